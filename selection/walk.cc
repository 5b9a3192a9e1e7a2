// The walk over the selected headers with the branch check and the date
// filter, each settlement read whole for the run to take; the progress bar.
#include <cstdio>
#include <string>

#include "host/nomdat.h"
#include "platform/day.h"
#include "platform/db/table.h"
#include "platform/face/progress.h"
#include "platform/face/ui.h"
#include "platform/text.h"
#include "procedure/reading.h"
#include "selection/cycle.h"
#include "selection/reader.h"
#include "selection/statement.h"

namespace fmdeo {

using platform::clip;

bool SettlementReader::next(Settlement& settlement) {
  begin(settlement);
  if (ended_) return false;
  // Fixed for the whole walk.
  const bool branch_check =
      platform::same_text(reading_.LOC.TIPO_LIQ, "Clasificado") && reading_.LOC.SUC_OZE == 1;
  const bool date_filter = reading_.LOC.FILTRO_FECHA == 1;

  platform::Table& lqe = reading_.db.Files.LQE;
  while (lqe.next()) {
    reading_.start_settlement();
    if (!count_fetched_row(reading_)) {
      ended_ = true;
      finish();
      return false;
    }
    if (branch_check) {
      VERIFICA_SUC_OZE();
      if (reading_.LOC.SUC_OK == 0) continue;
    }
    if (date_filter && reading_.db.LQE.F_RETIRO != reading_.LOC.F_RETIRO) continue;
    PROCESA_LQD();
    finish();
    // A settlement cut short by the cancel ends the walk.
    if (reading_.cancelled()) ended_ = true;
    return true;
  }
  // The walk ends at the last header or at a failed fetch.
  (void)read_failed(lqe, "NEXT");
  ended_ = true;
  finish();
  return false;
}

bool SettlementReader::read_header(Settlement& settlement, bool branch_check) {
  begin(settlement);
  reading_.start_settlement();
  if (branch_check) {
    VERIFICA_SUC_OZE();
    if (reading_.LOC.SUC_OK == 0) {
      finish();
      return false;
    }
  }
  PROCESA_LQD();
  finish();
  return true;
}

void SettlementReader::VERIFICA_SUC_OZE() {
  LocVariables& LOC = reading_.LOC;
  nomdat::ThreadData& db = reading_.db;
  LOC.SUC_OK = 0;
  const RunRequest& request = reading_.request;
  std::string& sql = LOC.SELECT;
  platform::ValueMarks& marks = reading_.values.SELECT;
  sql.assign("SELECT * FROM LQD WHERE  LQD.EMPLEADO = ");
  marks.clear();
  append_literal(sql, marks, db.LQE.EMPLEADO);
  sql += " AND ";
  sql += " LQD.CNS_LQE = ";
  append_decimal(sql, marks, db.LQE.CNS);
  sql += " AND ";
  sql += " LQD.F_RETIRO = ";
  // The date as eight digits, YYYYMMDD.
  char date[24];
  int n = std::snprintf(date, sizeof date, "%08lld",
                        static_cast<long long>(platform::yyyymmdd_from_day(db.LQE.F_RETIRO)));
  append_literal(sql, marks, std::string_view(date, n > 0 ? static_cast<size_t>(n) : 0));
  sql += " AND ";
  sql += " LQD.SUCURSALOZE >= ";
  append_literal(sql, marks, request.branch_from);
  sql += " AND ";
  sql += " LQD.SUCURSALOZE <= ";
  append_literal(sql, marks, request.branch_to);

  platform::Table& lqd = db.Files.LQD;
  static constexpr SendStopWording kRefused{[](const SendFailure& f) {
    return std::to_string(f.code) + " VERIFICA SUC OZE " + " LOC:SELECT " +
           std::string(f.statement) + " " + f.file_error_text;
  }};
  send(lqd, clip(sql), &marks, kRefused);
  if (lqd.next()) {
    LOC.SUC_OK = 1;
  } else {
    (void)read_failed(lqd, "NEXT");
  }
}

void AVANCE(ProgressVariables& Progress, platform::ProgressWindow* progress) {
  ++Progress.Count;
  if (Progress.Percent >= 100) return;
  // Whole percent, cut toward zero; with no expected rows the bar stays at 0.
  int64_t percent = 0;
  if (Progress.Total > 0) {
    percent = static_cast<int64_t>(Progress.Count) * 100 / Progress.Total;
  }
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  Progress.Percent = static_cast<uint8_t>(percent);
  if (Progress.Percent != Progress.Thermometer) {
    Progress.Thermometer = Progress.Percent;
    if (progress) {
      progress->set_thermometer(Progress.Thermometer);
      progress->display();
    }
  }
}

}  // namespace fmdeo
