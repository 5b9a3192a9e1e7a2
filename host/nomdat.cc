#include "host/nomdat.h"

#include <mutex>

namespace nomdat {

GloGlobals GLO;
QxfGlobals QXF;

namespace {

std::mutex database_mutex;
std::string configured_uri;

using platform::Key;

}  // namespace

LqeRecord::LqeRecord() {
  bind("CNS", CNS);
  bind("EMPLEADO", EMPLEADO);
  bind_date("F_RETIRO", F_RETIRO);
  bind_date("F_LIQ", F_LIQ);
  bind_date("F_INGRESO", F_INGRESO);
  bind("TIEMP_SERV", TIEMP_SERV);
  bind("TIEMP_DSCTO", TIEMP_DSCTO);
  bind("SAL_BAS_MES", SAL_BAS_MES);
  bind("VLR_CES_PAR", VLR_CES_PAR);
  bind("MOT_RETIRO", MOT_RETIRO);
}

LqdRecord::LqdRecord() {
  bind_date("F_RETIRO", F_RETIRO);
  bind("CONCEPTO", CONCEPTO);
  bind("VALOR", VALOR);
  bind("HORAS", HORAS);
  bind("SAL_PRO", SAL_PRO);
  bind("DIAS_PORC", DIAS_PORC);
  bind("CDG_OBR", CDG_OBR);
  bind("IDF_CTR", IDF_CTR);
  bind("MARCA", MARCA);
}

CptRecord::CptRecord() {
  bind("CONCEPTO", CONCEPTO);
  bind("DESCRIPCION", DESCRIPCION);
  bind("CLASE", CLASE);
}

EmpRecord::EmpRecord() {
  bind("CODIGO", CODIGO);
  bind("NOMBRE1", NOMBRE1);
  bind("NOMBRE2", NOMBRE2);
  bind("OFICIO", OFICIO);
  bind("REL_SINDICAL", REL_SINDICAL);
  bind("DOCTO_IDENT", DOCTO_IDENT);
}

OfiRecord::OfiRecord() {
  bind("OFICIO", OFICIO);
  bind("DESCRIPCION", DESCRIPCION);
}

MtrRecord::MtrRecord() {
  bind("CODIGO", CODIGO);
  bind("MOTIVO", MOTIVO);
}

SbctRecord::SbctRecord() {
  bind("IDF_SBC", IDF_SBC);
  bind("IDF_CTR", IDF_CTR);
  bind("CDG_OBR", CDG_OBR);
}

SmrRecord::SmrRecord() {
  bind_date("FCH_RET", FCH_RET);
  bind("CDG_OBR", CDG_OBR);
  bind("IDF_CTR", IDF_CTR);
}

CttRecord::CttRecord() {
  bind("IDF_CTR", IDF_CTR);
  bind("NOMBRE", NOMBRE);
}

ObrRecord::ObrRecord() {
  bind("CDG_OBR", CDG_OBR);
  bind("DSC_OBR", DSC_OBR);
}

FemRecord::FemRecord() { bind("FONDO", FONDO); }

FncRecord::FncRecord() {
  bind("FONDO", FONDO);
  bind("DESCRIPCION", DESCRIPCION);
}

RruRecord::RruRecord() { bind("TEXTO", TEXTO); }

VqxRecord::VqxRecord() {
  bind("VARIABLE", VARIABLE);
  bind("VALOR", VALOR);
  bind("DESCRIPCION", DESCRIPCION);
  bind("TIPO", TIPO);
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
    uri = configured_uri;
  }
  if (!uri.empty()) {
    std::string error;
    connection_ = platform::open_connection(uri, &error);
  }
  for (platform::Table* t : Files.all()) t->attach(connection_.get());
}

ThreadData::~ThreadData() = default;

namespace {

thread_local std::unique_ptr<ThreadData> thread_data;

}  // namespace

bool set_database(std::string_view uri, std::string* error) {
  {
    std::lock_guard lock(database_mutex);
    configured_uri = uri;
  }
  thread_data.reset();
  thread_data = std::make_unique<ThreadData>();
  if (!thread_data->connection()) {
    // Say why, once, on the thread that asked.
    platform::open_connection(uri, error);
    return false;
  }
  return true;
}

const std::string& database_uri() { return configured_uri; }

ThreadData& thread() {
  if (!thread_data) thread_data = std::make_unique<ThreadData>();
  return *thread_data;
}

const QclEntry& ClassificationQueue::current_entry() const {
  static const QclEntry kEmpty;
  if (current >= entries.size()) return kEmpty;
  return entries[current];
}

}  // namespace nomdat
