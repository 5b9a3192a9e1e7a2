// The contractor and the work site of the settlement. The codes come from
// the settlement's detail lines (LOC:CTT, LOC:OBR); the employee's
// subcontract and its work-site history for the retirement date may replace
// the work-site code. A work site unknown by its code is searched once more
// by its fax code. Whatever is not found leaves a trace row and a cleared
// buffer.
#include <string>

#include "body/read_ahead_plan.h"
#include "host/nomdat.h"
#include "platform/db/table.h"
#include "platform/face/ui.h"
#include "platform/picture.h"
#include "platform/text.h"
#include "procedure/reading.h"
#include "selection/reader.h"
#include "selection/statement.h"

namespace fmdeo {

using platform::clip;

namespace {

std::string day(int32_t day) { return platform::format_picture("d6.", static_cast<double>(day)); }

}  // namespace

void SettlementReader::RESUELVE_OBRA() {
  nomdat::ThreadData& db = reading_.db;
  LocVariables& LOC = reading_.LOC;
  StatementValues& values = reading_.values;
  const bool subcontract = LEE_SUBCONTRATO();
  if (reading_.settlement_failed()) return;
  // The work site's code is known now: its read is told.
  if (reading_.read_ahead_plan) reading_.read_ahead_plan->need(reading_, ReadAheadPlan::kHistory);
  if (!subcontract) {
    trace_not_found(" sbcT:idf_sbc ", db.SBCT, "SBCT", "IDF_SBC", db.SBCT.IDF_SBC);
    db.SBCT.clear();
  }

  db.CTT.clear();
  db.CTT.IDF_CTR = clip(LOC.CTT);  // its first 12 characters
  if (!db.Files.CTT.get("CTT:CTTLLAVE")) {
    if (read_failed(db.Files.CTT, "GET CTT:CTTLLAVE")) return;
    trace_not_found(" LOC:CTT ", LOC.CTT);
    db.CTT.clear();
  }
  LOC.EMPRESA = clip(db.CTT.NOMBRE);

  db.OBR.clear();
  bool found = false;
  db.OBR.CDG_OBR = LOC.OBR;
  platform::Table& obr = db.Files.OBR;
  if (obr.get("OBR:OBRLLAVE")) {
    found = true;
  } else if (read_failed(obr, "GET OBR:OBRLLAVE")) {
    return;
  } else {
    if (reading_.read_ahead_plan) reading_.read_ahead_plan->need(reading_, ReadAheadPlan::kSite);
    std::string& sql = LOC.SQL;
    compose_site_by_fax(sql, values.SQL, LOC.OBR);
    static constexpr SendStopWording kRefused{
        [](const SendFailure& f) { return std::to_string(f.code) + " OBR " + f.file_error_text; },
        /*clipboard=*/true};
    send(obr, clip(sql), &values.SQL, kRefused);
    found = obr.next();
    if (!found && read_failed(obr, "NEXT")) return;
  }
  if (!found) {
    trace_not_found(" LOC:OBR ", LOC.OBR);
    db.OBR.clear();
  }
}

bool SettlementReader::LEE_SUBCONTRATO() {
  nomdat::ThreadData& db = reading_.db;
  LocVariables& LOC = reading_.LOC;
  StatementValues& values = reading_.values;
  bool found = false;
  std::string& sql = LOC.SQL;
  compose_subcontract(sql, values.SQL, db.EMP.DOCTO_IDENT);
  platform::Table& sbct = db.Files.SBCT;
  static constexpr SendStopWording kRefused{[](const SendFailure& f) {
                                              return f.error_text + " SBCT " + f.file_error_text +
                                                     " " + std::string(f.statement);
                                            },
                                            /*clipboard=*/true};
  send(sbct, clip(sql), &values.SQL, kRefused);
  if (sbct.next()) {
    LEE_HISTORIA_OBRA();
    found = true;
  } else {
    (void)read_failed(sbct, "NEXT");
  }
  return found;
}

void SettlementReader::LEE_HISTORIA_OBRA() {
  nomdat::ThreadData& db = reading_.db;
  LocVariables& LOC = reading_.LOC;
  StatementValues& values = reading_.values;
  nomdat::SbctRecord& sbct = db.SBCT;
  nomdat::SmrRecord& smr = db.SMR;
  const bool debug = LOC.DEBUG != 0;
  if (debug) debug_stop(" SBCT:CDG_OBR " + sbct.CDG_OBR.str());

  if (reading_.read_ahead_plan)
    reading_.read_ahead_plan->need(reading_, ReadAheadPlan::kSubcontract);
  std::string& sql = LOC.SQL;
  compose_history(sql, values.SQL, db.EMP.CODIGO);
  if (debug) {
    debug_stop(clip(sql));
    met(Met::kClipboard, clip(sql));
  }

  platform::Table& history = db.Files.SMR;
  static constexpr SendStopWording kRefused{[](const SendFailure& f) {
                                              return f.error_text + " SMR " + f.file_error_text +
                                                     " " + std::string(f.statement);
                                            },
                                            /*clipboard=*/true};
  send(history, clip(sql), &values.SQL, kRefused);
  while (history.next()) {
    if (debug) {
      debug_stop("SMR:FCH_RET " + day(smr.FCH_RET) + " LQE:F_RETIRO " + day(db.LQE.F_RETIRO));
    }
    if (smr.FCH_RET == db.LQE.F_RETIRO) {
      sbct.IDF_CTR = smr.IDF_CTR;  // its first 12 characters
      sbct.CDG_OBR = smr.CDG_OBR;  // its first 20 characters
      LOC.OBR = sbct.CDG_OBR;
      break;
    }
  }
  if (reading_.settlement_failed()) return;
  if (read_failed(history, "NEXT")) return;

  if (debug) {
    // A history without rows leaves SMR as it was before the settlement.
    const bool before = from_before(smr);
    std::string text = " NUEVO SBCT:CDG_OBR " + sbct.CDG_OBR.str() + " SMR:CDG_OBR ";
    const size_t at = text.size();
    if (!before) text += smr.CDG_OBR.str();
    text += " SBCT:CDG_OBR " + sbct.CDG_OBR.str();
    const size_t shown = settlement_->met.size();
    debug_stop(text);
    if (before && settlement_->met.size() > shown) {
      settlement_->from_before.push_back({shown, at, "SMR", "CDG_OBR"});
    }
  }
}

}  // namespace fmdeo
