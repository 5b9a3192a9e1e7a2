#include "host/nomdat.h"

#include <mutex>

namespace nomdat {

GloGlobals GLO;
QxfGlobals QXF;

namespace {

std::mutex database_mutex;
std::string database_uri;

using platform::Key;

}  // namespace

LqeRecord::LqeRecord() {
  Bind("CNS", CNS);
  Bind("EMPLEADO", EMPLEADO);
  BindDate("F_RETIRO", F_RETIRO);
  BindDate("F_LIQ", F_LIQ);
  BindDate("F_INGRESO", F_INGRESO);
  Bind("TIEMP_SERV", TIEMP_SERV);
  Bind("TIEMP_DSCTO", TIEMP_DSCTO);
  Bind("SAL_BAS_MES", SAL_BAS_MES);
  Bind("VLR_CES_PAR", VLR_CES_PAR);
  Bind("MOT_RETIRO", MOT_RETIRO);
}

LqdRecord::LqdRecord() {
  BindDate("F_RETIRO", F_RETIRO);
  Bind("CONCEPTO", CONCEPTO);
  Bind("VALOR", VALOR);
  Bind("HORAS", HORAS);
  Bind("SAL_PRO", SAL_PRO);
  Bind("DIAS_PORC", DIAS_PORC);
  Bind("CDG_OBR", CDG_OBR);
  Bind("IDF_CTR", IDF_CTR);
  Bind("MARCA", MARCA);
}

CptRecord::CptRecord() {
  Bind("CONCEPTO", CONCEPTO);
  Bind("DESCRIPCION", DESCRIPCION);
  Bind("CLASE", CLASE);
}

EmpRecord::EmpRecord() {
  Bind("CODIGO", CODIGO);
  Bind("NOMBRE1", NOMBRE1);
  Bind("NOMBRE2", NOMBRE2);
  Bind("OFICIO", OFICIO);
  Bind("REL_SINDICAL", REL_SINDICAL);
  Bind("DOCTO_IDENT", DOCTO_IDENT);
}

OfiRecord::OfiRecord() {
  Bind("OFICIO", OFICIO);
  Bind("DESCRIPCION", DESCRIPCION);
}

MtrRecord::MtrRecord() {
  Bind("CODIGO", CODIGO);
  Bind("MOTIVO", MOTIVO);
}

SbctRecord::SbctRecord() {
  Bind("IDF_SBC", IDF_SBC);
  Bind("IDF_CTR", IDF_CTR);
  Bind("CDG_OBR", CDG_OBR);
}

SmrRecord::SmrRecord() {
  BindDate("FCH_RET", FCH_RET);
  Bind("CDG_OBR", CDG_OBR);
  Bind("IDF_CTR", IDF_CTR);
}

CttRecord::CttRecord() {
  Bind("IDF_CTR", IDF_CTR);
  Bind("NOMBRE", NOMBRE);
}

ObrRecord::ObrRecord() {
  Bind("CDG_OBR", CDG_OBR);
  Bind("DSC_OBR", DSC_OBR);
}

FemRecord::FemRecord() { Bind("FONDO", FONDO); }

FncRecord::FncRecord() {
  Bind("FONDO", FONDO);
  Bind("DESCRIPCION", DESCRIPCION);
}

RruRecord::RruRecord() { Bind("TEXTO", TEXTO); }

VqxRecord::VqxRecord() {
  Bind("VARIABLE", VARIABLE);
  Bind("VALOR", VALOR);
  Bind("DESCRIPCION", DESCRIPCION);
  Bind("TIPO", TIPO);
}

Tables::Tables(ThreadData& d)
    : LQE("LQE", d.LQE, {Key{"LQE:LQELLAVE", {"CNS", "EMPLEADO"}}, Key{"LQE:CNSLLAVE", {"CNS"}}}),
      LQD("LQD", d.LQD),
      CPT("CPT", d.CPT, {Key{"CPT:CPTLLAVE", {"CONCEPTO"}}}),
      EMP("EMP", d.EMP, {Key{"EMP:EMPLLAVE", {"CODIGO"}}}),
      OFI("OFI", d.OFI, {Key{"OFI:OFILLAVE", {"OFICIO"}}}),
      MTR("MTR", d.MTR, {Key{"MTR:MTRLLAVE", {"CODIGO"}}}),
      SBCT("SBCT", d.SBCT),
      SMR("SMR", d.SMR),
      CTT("CTT", d.CTT, {Key{"CTT:CTTLLAVE", {"IDF_CTR"}}}),
      OBR("OBR", d.OBR, {Key{"OBR:OBRLLAVE", {"CDG_OBR"}}}),
      FEM("FEM", d.FEM),
      FNC("FNC", d.FNC, {Key{"FNC:FNCLLAVE", {"FONDO"}}}),
      RRU("RRU", d.RRU),
      VQX("VQX", d.VQX, {Key{"VQX:VQXLLAVE", {"VARIABLE"}}}) {}

std::vector<platform::Table*> Tables::all() {
  return {&LQE, &LQD, &CPT, &EMP, &OFI, &MTR, &SBCT, &SMR, &CTT, &OBR, &FEM, &FNC, &RRU, &VQX};
}

ThreadData::ThreadData() : Files(*this) {
  std::string uri;
  {
    std::lock_guard lock(database_mutex);
    uri = database_uri;
  }
  if (!uri.empty()) {
    std::string error;
    connection_ = platform::OpenConnection(uri, &error);
  }
  for (platform::Table* t : Files.all()) t->Attach(connection_.get());
}

ThreadData::~ThreadData() = default;

namespace {

thread_local std::unique_ptr<ThreadData> thread_data;

}  // namespace

bool SetDatabase(std::string_view uri, std::string* error) {
  {
    std::lock_guard lock(database_mutex);
    database_uri = uri;
  }
  thread_data.reset();
  thread_data = std::make_unique<ThreadData>();
  if (!thread_data->connection()) {
    // Say why, once, on the thread that asked.
    platform::OpenConnection(uri, error);
    return false;
  }
  return true;
}

const std::string& DatabaseUri() { return database_uri; }

ThreadData& Thread() {
  if (!thread_data) thread_data = std::make_unique<ThreadData>();
  return *thread_data;
}

const QclEntry& ClassificationQueue::Current() const {
  static const QclEntry kEmpty;
  if (current >= entries.size()) return kEmpty;
  return entries[current];
}

}  // namespace nomdat
