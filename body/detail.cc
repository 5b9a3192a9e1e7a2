// The settlement's detail lines: the contractor and work-site pass over its
// first line of the settlement's date, the lookups, and the detail pass that
// classifies each accepted line as earned or deducted and keeps the net; each
// accepted line goes into the settlement, to be printed and exported when
// the run takes it.
#include <memory>
#include <string>

#include "body/read_ahead_plan.h"
#include "form/form.h"
#include "host/nomdat.h"
#include "platform/db/table.h"
#include "platform/face/ui.h"
#include "platform/picture.h"
#include "platform/text.h"
#include "procedure/reading.h"
#include "selection/cycle.h"
#include "selection/reader.h"
#include "selection/statement.h"

namespace fmdeo {

using platform::clip;

namespace {

constexpr std::string_view kDetailSelect = "SELECT * FROM LQD WHERE  LQD.CNS_LQE = ";
constexpr std::string_view kFilteredSelect =
    "SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO AND "
    "LQD.F_RETIRO = LQE.F_RETIRO AND  LQD.CNS_LQE = ";
constexpr std::string_view kAnd = " AND ";
constexpr std::string_view kEmpleado = "LQD.EMPLEADO = ";
constexpr std::string_view kOrder = " ORDER BY LQD.F_RETIRO";

}  // namespace

// The detail statement; with a filter, the filtered statement.
void compose_detail(std::string& sql, platform::ValueMarks& values, const nomdat::LqeRecord& lqe,
                    std::string_view filter) {
  sql.assign(filter.empty() ? kDetailSelect : kFilteredSelect);
  values.clear();
  append_decimal(sql, values, lqe.CNS);
  sql += kAnd;
  if (!filter.empty()) {
    sql += filter;
    sql += kAnd;
  }
  sql += kEmpleado;
  append_literal(sql, values, lqe.EMPLEADO);
  sql += kOrder;
}

namespace {

// The stop of a refused detail statement: the statement and the reason.
constexpr SendStopWording kDetailRefused{[](const SendFailure& f) {
  return std::to_string(f.code) + " lqd " + " LOC:SELECT " + std::string(f.statement) + " " +
         f.file_error_text;
}};

}  // namespace

void SettlementReader::PROCESA_LQD() {
  nomdat::ThreadData& db = reading_.db;
  LocVariables& LOC = reading_.LOC;
  StatementValues& values = reading_.values;
  nomdat::LqeRecord& lqe = db.LQE;
  nomdat::LqdRecord& lqd = db.LQD;
  platform::Table& lqd_table = db.Files.LQD;
  const std::string_view filter = reading_.request.filter;

  LOC.FCH_RETIRO = lqe.F_RETIRO;
  LOC.CTT.clear();
  LOC.OBR.clear();
  LOC.CON_LINEAS = 0;
  if (!reading_.read_ahead_plan) reading_.read_ahead_plan = std::make_shared<ReadAheadPlan>();
  reading_.read_ahead_plan->start(reading_);

  // Contractor and work site: the first line of the settlement's date,
  // whatever its mark. The filter does not apply here.
  compose_detail(LOC.SELECT, values.SELECT, lqe, {});
  send(lqd_table, clip(LOC.SELECT), &values.SELECT, kDetailRefused);
  bool first_line = false;
  while (lqd_table.next()) {
    if (!count_fetched_row(reading_)) return;
    if (lqd.F_RETIRO != LOC.FCH_RETIRO) continue;
    LOC.CTT = lqd.IDF_CTR;
    LOC.OBR = lqd.CDG_OBR;
    first_line = true;
    break;
  }
  if (!first_line && read_failed(lqd_table, "NEXT")) return;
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
    trace(text);
  }

  LEE_EMPLEADO();
  if (reading_.settlement_failed()) return;
  LEE_FONDO();
  if (reading_.settlement_failed()) return;

  // The detail pass. Without a filter LOC:SELECT still holds the detail
  // statement of the first pass: the lookups compose theirs in LOC:SQL.
  if (!filter.empty()) compose_detail(LOC.SELECT, values.SELECT, lqe, filter);
  if (LOC.TRAZA != 0) {
    std::string text(" LQE:EMPLEADO ");
    text += lqe.EMPLEADO;
    text += " LOC:SELECT ";
    text += clip(LOC.SELECT);
    trace(text);
  }
  send(lqd_table, clip(LOC.SELECT), &values.SELECT, kDetailRefused);

  nomdat::CptRecord& cpt = db.CPT;
  platform::Table& cpt_table = db.Files.CPT;
  std::string trace_text;
  while (lqd_table.next()) {
    if (!count_fetched_row(reading_)) return;
    if (lqd.F_RETIRO != LOC.FCH_RETIRO) continue;
    // "2" has no lower case: the mark's upper case equals "2" only when the
    // mark without trailing blanks is "2".
    if (clip(lqd.MARCA) == "2") continue;
    LOC.CON_LINEAS = 1;

    if (!read_keyed(db.Files, cpt, kConceptRead, lqd.CONCEPTO)) {
      cpt.clear();
      if (read_failed(cpt_table, "GET CPT:CPTLLAVE")) return;
    }

    // The line's amount in whole pesos, as it is printed: the group totals,
    // the net, the receipt and the export are sums of these, so that every
    // printed total is the sum of the printed amounts above it. Whole
    // numbers add exactly in floating point.
    const double amount = static_cast<double>(platform::round_whole(lqd.VALOR));
    LOC.VALOR = 0;
    LOC.VLR_DED = 0;
    if (clip(cpt.CLASE) == "1") {
      LOC.VALOR = amount;
    } else {
      LOC.VLR_DED = amount;
    }
    LOC.NETO += LOC.VALOR - LOC.VLR_DED;

    if (LOC.TRAZA != 0) {
      trace_text.assign(" LQE:EMPLEADO ");
      trace_text += lqe.EMPLEADO;
      trace_text += " loc:neto ";
      trace_text += platform::plain_number(LOC.NETO);
      trace_text += " lqd:valor ";
      trace_text += platform::plain_number(lqd.VALOR);
      trace_text += " loc:vlr_ded ";
      trace_text += platform::plain_number(LOC.VLR_DED);
      trace_text += " cpt:concepto ";
      trace_text += cpt.CONCEPTO;
      trace(trace_text);
    }

    // Printed and exported when the run takes the settlement.
    accept_line();
  }
  (void)read_failed(lqd_table, "NEXT");
  reading_.read_ahead_plan->step(reading_);
}

}  // namespace fmdeo
