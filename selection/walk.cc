// The settlement loop: the export header line, the selection, and the walk
// over the selected headers with the branch check, the date filter, the
// progress bar, the settlement's body and its totals band.
#include <cstdio>
#include <string>

#include "host/nomdat.h"
#include "platform/day.h"
#include "platform/db/table.h"
#include "platform/face/ui.h"
#include "platform/text.h"
#include "procedure/run.h"
#include "selection/cycle.h"
#include "selection/statement.h"

namespace fmdeo {

using nomdat::GLO;
using platform::clip;

void Run::PROCESA_LQE() {
  ASC4.STRING.clear();
  destination_header_line();
  SELECCIONA_LQE();

  // Fixed for the whole walk.
  const bool branch_check = platform::same_text(LOC.TIPO_LIQ, "Clasificado") && LOC.SUC_OZE == 1;
  const bool date_filter = LOC.FILTRO_FECHA == 1;

  platform::Table& lqe = db.Files.LQE;
  while (lqe.next()) {
    start_settlement();
    if (!count_fetched_row(*this)) return;
    if (branch_check) {
      VERIFICA_SUC_OZE();
      if (LOC.SUC_OK == 0) continue;
    }
    if (date_filter && db.LQE.F_RETIRO != LOC.F_RETIRO) continue;
    AVANCE();
    PROCESA_LQD();
    // A settlement cut short by the cancel or a failed read gets no totals.
    if (cancelled()) return;
    if (!settlement_failed()) {
      IMPRIME_TOTALES();
      if (LOC.CON_LINEAS != 0) {
        ++printed_settlements;
        destination_totals_line();
      }
    }
    LOC.NETO = 0;
  }
  // The walk ends at the last header or at a failed fetch.
  (void)read_failed(lqe, "NEXT");
}

void Run::VERIFICA_SUC_OZE() {
  LOC.SUC_OK = 0;
  const nomdat::QclEntry& range = GLO.QCL.current_entry();
  std::string& sql = LOC.SELECT;
  platform::ValueMarks& marks = values.SELECT;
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
  append_literal(sql, marks, range.DESDE);
  sql += " AND ";
  sql += " LQD.SUCURSALOZE <= ";
  append_literal(sql, marks, range.HASTA);

  platform::Table& lqd = db.Files.LQD;
  static constexpr SendStopWording kRefused{[](const SendFailure& f) {
    return std::to_string(f.code) + " VERIFICA SUC OZE " + " LOC:SELECT " +
           std::string(f.statement) + " " + f.file_error_text;
  }};
  send_or_stop(lqd, clip(sql), &marks, kRefused);
  if (lqd.next()) {
    LOC.SUC_OK = 1;
  } else {
    (void)read_failed(lqd, "NEXT");
  }
}

void Run::AVANCE() {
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
