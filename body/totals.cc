// The settlement's totals band: total, partial severance, total to pay with
// the mark of a negative settlement, and the total to pay in words for the
// receipt (15 characters on the paragraph's first line, 80 on its second).
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "form/form.h"
#include "host/nomlib.h"
#include "platform/text.h"
#include "procedure/run.h"

namespace fmdeo {

namespace {

// The whole amount: the fraction dropped toward zero; beyond the range of
// a 64-bit number, its nearest end.
int64_t whole_amount(double amount) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(amount)) return 0;
  if (amount >= kLimit) return std::numeric_limits<int64_t>::max();
  if (amount <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(amount);
}

}  // namespace

void Run::IMPRIME_TOTALES() {
  if (LOC.CON_LINEAS == 0) return;
  LOC.VLR_PAG = LOC.NETO;
  LOC.DSC_LIQ.clear();
  if (LOC.VLR_PAG < 0) LOC.DSC_LIQ = "Liquidacion Negativa";
  // Both pieces come from the same words of the same amount.
  const std::string words = nomlib::O_LETRAS(whole_amount(LOC.VLR_PAG));
  LOC.MONTO = platform::sub_chars(words, 1, 15);
  LOC.MONTO2 = platform::sub_chars(words, 16, 80);
  SAV.VLR_CES_PAR = db.LQE.VLR_CES_PAR;
  static const std::string totals_band(kTotalsBand);
  if (report) report->print(totals_band);
}

}  // namespace fmdeo
