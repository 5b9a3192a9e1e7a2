// The settlement's totals band: total, partial severance, total to pay with
// the mark of a negative settlement, and the total to pay in words for the
// receipt (whole words on the paragraph's first line, up to its 15
// characters, the rest on its second).
#include <cstdint>
#include <string>
#include <string_view>

#include "form/form.h"
#include "host/nomlib.h"
#include "platform/picture.h"
#include "platform/report/report.h"
#include "platform/text.h"
#include "procedure/reading.h"

namespace fmdeo {

namespace {

// Room on the paragraph's first line for the words, in characters.
constexpr size_t kFirstLineChars = 15;

struct WordPieces {
  std::string first;  // the longest run of whole words that fits
  std::string rest;   // every word after it
};

// Splits the words between two blanks only, never inside a word.
WordPieces split_words(std::string_view words) {
  size_t cut = 0;  // the first piece is words[0, cut)
  size_t from = 0;
  while (from <= words.size()) {
    size_t end = words.find(' ', from);
    if (end == std::string_view::npos) end = words.size();
    if (platform::char_count(words.substr(0, end)) > kFirstLineChars) break;
    cut = end;
    from = end + 1;
  }
  WordPieces pieces;
  pieces.first = words.substr(0, cut);
  const size_t next = words.find_first_not_of(' ', cut);
  if (next != std::string_view::npos) pieces.rest = words.substr(next);
  return pieces;
}

}  // namespace

void IMPRIME_TOTALES(LocVariables& LOC, SavVariables& SAV, const nomdat::Records& db,
                     platform::Report* report) {
  if (LOC.CON_LINEAS == 0) return;
  // The total to pay is the net, a sum of whole pesos (PROCESA_LQD); the
  // figure, its words and the mark all come from it.
  LOC.VLR_PAG = LOC.NETO;
  LOC.DSC_LIQ.clear();
  if (LOC.VLR_PAG < 0) LOC.DSC_LIQ = "Liquidacion Negativa";
  // The whole amount W, the one the "n$-13" picture shows.
  const WordPieces words = split_words(nomlib::O_LETRAS(platform::round_whole(LOC.VLR_PAG)));
  LOC.MONTO = words.first;
  LOC.MONTO2 = words.rest;
  SAV.VLR_CES_PAR = db.LQE.VLR_CES_PAR;
  static const std::string totals_band(kTotalsBand);
  if (report) report->print(totals_band);
}

}  // namespace fmdeo
