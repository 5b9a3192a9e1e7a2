// The host's filter expression GLO:FILTRADO through the run's normalisation,
// checked by its properties rather than by a second implementation: the
// length stays; only colons change, and each into a point; no colon is left
// outside the single-quoted literals; inside them nothing changes; the quotes
// stay where they were; a second pass changes nothing more.
//
// Input: the filter text. The run is made once, with no database bound.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/nomdat.h"
#include "procedure/run.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

fmdeo::Run& the_run() {
  static fmdeo::Run run;
  return run;
}

// The text cut at each single quote: the even pieces lie outside literals,
// the odd ones inside (a doubled quote gives an empty piece and the text
// after it stays inside, as SQL reads it).
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t quote = text.find('\'');
    out.push_back(text.substr(0, quote));
    if (quote == std::string_view::npos) return out;
    text.remove_prefix(quote + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fmdeo::Run& run = the_run();
  nomdat::GLO.FILTRADO = std::string_view(reinterpret_cast<const char*>(data), size);
  const std::string before = nomdat::GLO.FILTRADO.str();
  run.NORMALIZA_FILTRO();
  const std::string after = nomdat::GLO.FILTRADO.str();

  FUZZ_CHECK(after.size() == before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    FUZZ_CHECK(after[i] == before[i] || (before[i] == ':' && after[i] == '.'));
  }
  const std::vector<std::string_view> was = pieces(before);
  const std::vector<std::string_view> is = pieces(after);
  FUZZ_CHECK(was.size() == is.size());  // every quote where it was
  for (size_t k = 0; k < was.size() && k < is.size(); ++k) {
    if (k % 2 == 1) {
      FUZZ_CHECK(is[k] == was[k]);
    } else {
      FUZZ_CHECK(is[k].find(':') == std::string_view::npos);
    }
  }
  run.NORMALIZA_FILTRO();
  FUZZ_CHECK(nomdat::GLO.FILTRADO.str() == after);
  return 0;
}
