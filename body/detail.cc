// The settlement's detail lines: the contractor and work-site pass over its
// first line of the settlement's date, the lookups, and the detail pass that
// classifies each accepted line as earned or deducted, keeps the net, prints
// the concept line and, for "Archivo", writes its export line.
#include <string>

#include "host/nomdat.h"
#include "output/form.h"
#include "platform/picture.h"
#include "platform/table.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "procedure/run.h"
#include "selection/cycle.h"
#include "selection/statement.h"

namespace fmdeo {

using nomdat::GLO;
using platform::Clip;

namespace {

constexpr std::string_view kDetailSelect = "SELECT * FROM LQD WHERE  LQD.CNS_LQE = ";
constexpr std::string_view kFilteredSelect =
    "SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO AND "
    "LQD.F_RETIRO = LQE.F_RETIRO AND  LQD.CNS_LQE = ";
constexpr std::string_view kAnd = " AND ";
constexpr std::string_view kEmpleado = "LQD.EMPLEADO = ";
constexpr std::string_view kOrder = " ORDER BY LQD.F_RETIRO";

// The detail statement; with a filter, the filtered statement.
void ComposeDetail(std::string& sql, const nomdat::LqeRecord& lqe, std::string_view filter) {
  sql.assign(filter.empty() ? kDetailSelect : kFilteredSelect);
  AppendDecimal(sql, lqe.CNS);
  sql += kAnd;
  if (!filter.empty()) {
    sql += filter;
    sql += kAnd;
  }
  sql += kEmpleado;
  AppendLiteral(sql, lqe.EMPLEADO);
  sql += kOrder;
}

// Sends LOC:SELECT to LQD; a refusal stops with the statement and the reason.
void SendDetail(Run& run) {
  std::string_view statement = Clip(run.LOC.SELECT);
  run.db.Files.LQD.Send(statement);
  if (const int code = platform::ErrorCode(); code != 0) {
    platform::Stop(std::to_string(code) + " lqd " + " LOC:SELECT " + std::string(statement) + " " +
                   platform::FileErrorText());
  }
}

}  // namespace

void Run::PROCESA_LQD() {
  nomdat::LqeRecord& lqe = db.LQE;
  nomdat::LqdRecord& lqd = db.LQD;
  platform::Table& lqd_table = db.Files.LQD;
  const bool archivo = IsArchivo();
  const std::string_view filter = Clip(GLO.FILTRADO);

  LOC.FCH_RETIRO = lqe.F_RETIRO;
  LOC.CTT.clear();
  LOC.OBR.clear();
  LOC.CON_LINEAS = 0;

  // Contractor and work site: the first line of the settlement's date,
  // whatever its mark. The filter does not apply here.
  ComposeDetail(LOC.SELECT, lqe, {});
  SendDetail(*this);
  while (lqd_table.Next()) {
    if (!CountFetchedRow(*this)) return;
    if (lqd.F_RETIRO != LOC.FCH_RETIRO) continue;
    LOC.CTT = lqd.IDF_CTR;
    LOC.OBR = lqd.CDG_OBR;
    break;
  }
  if (LOC.TRAZA != 0) {
    std::string text(" LQE:EMPLEADO ");
    text += lqe.EMPLEADO;
    text += " LOC:CTT ";
    text += LOC.CTT;
    text += " LOC:OBR ";
    text += LOC.OBR;
    text += " glo:filtrado ";
    text += filter;
    text += " glo:tipo_liq ";
    text += LOC.TIPO_LIQ;
    Traza(text);
  }

  LEE_EMPLEADO();
  LEE_FONDO();

  // The detail pass. Without a filter LOC:SELECT still holds the detail
  // statement of the first pass: the lookups compose theirs in LOC:SQL.
  if (!filter.empty()) ComposeDetail(LOC.SELECT, lqe, filter);
  if (LOC.TRAZA != 0) {
    std::string text(" LQE:EMPLEADO ");
    text += lqe.EMPLEADO;
    text += " LOC:SELECT ";
    text += Clip(LOC.SELECT);
    Traza(text);
  }
  SendDetail(*this);

  static const std::string concept_band(kConceptBand);
  nomdat::CptRecord& cpt = db.CPT;
  platform::Table& cpt_table = db.Files.CPT;
  std::string trace;
  while (lqd_table.Next()) {
    if (!CountFetchedRow(*this)) return;
    if (lqd.F_RETIRO != LOC.FCH_RETIRO) continue;
    // "2" has no lower case: the mark's upper case equals "2" only when the
    // mark without trailing blanks is "2".
    if (Clip(lqd.MARCA) == "2") continue;
    LOC.CON_LINEAS = 1;

    cpt.Clear();
    cpt.CONCEPTO = lqd.CONCEPTO;
    if (!cpt_table.Get("CPT:CPTLLAVE")) cpt.Clear();

    LOC.VALOR = 0;
    LOC.VLR_DED = 0;
    if (Clip(cpt.CLASE) == "1") {
      LOC.VALOR = lqd.VALOR;
    } else {
      LOC.VLR_DED = lqd.VALOR;
    }
    LOC.NETO += LOC.VALOR - LOC.VLR_DED;

    if (LOC.TRAZA != 0) {
      trace.assign(" LQE:EMPLEADO ");
      trace += lqe.EMPLEADO;
      trace += " loc:neto ";
      trace += platform::PlainNumber(LOC.NETO);
      trace += " lqd:valor ";
      trace += platform::PlainNumber(lqd.VALOR);
      trace += " loc:vlr_ded ";
      trace += platform::PlainNumber(LOC.VLR_DED);
      trace += " cpt:concepto ";
      trace += cpt.CONCEPTO;
      Traza(trace);
    }

    if (report) report->Print(concept_band);
    ASC4.STRING.clear();
    if (archivo) EscribeLineaExportacion();
  }
}

}  // namespace fmdeo
