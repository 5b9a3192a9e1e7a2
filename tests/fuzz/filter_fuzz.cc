// The host's filter expression GLO:FILTRADO through the run's normalisation,
// checked by its properties rather than by a second implementation: the
// length stays; only colons change, and each into a point; no colon is left
// outside the single-quoted literals (a double-quoted name opens none);
// inside them nothing changes; a second pass changes nothing more.
//
// Input: the filter text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/nomdat.h"
#include "platform/text.h"
#include "selection/reader.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Which characters lie inside a single-quoted literal. A quote opens or
// closes a literal; a doubled quote closes and reopens it, so what follows
// stays inside. A double-quoted name is no literal, and a single quote in it
// opens none.
std::vector<bool> in_literal(std::string_view filter) {
  std::vector<bool> inside(filter.size());
  bool literal = false, name = false;
  for (size_t i = 0; i < filter.size(); ++i) {
    if (filter[i] == '\'' && !name) literal = !literal;
    if (filter[i] == '"' && !literal) name = !name;
    inside[i] = literal;
  }
  return inside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nomdat::GLO.FILTRADO = std::string_view(reinterpret_cast<const char*>(data), size);
  const std::string before = nomdat::GLO.FILTRADO.str();
  fmdeo::NORMALIZA_FILTRO();
  const std::string after = nomdat::GLO.FILTRADO.str();

  FUZZ_CHECK(after.size() == before.size());
  const std::vector<bool> inside = in_literal(before);
  for (size_t i = 0; i < before.size(); ++i) {
    if (after[i] != before[i]) FUZZ_CHECK(!inside[i] && before[i] == ':' && after[i] == '.');
  }
  // Up to the last character that is not blank, no colon outside a literal.
  const size_t end = platform::clip(before).size();
  for (size_t i = 0; i < end; ++i) {
    if (!inside[i]) FUZZ_CHECK(after[i] != ':');
  }
  fmdeo::NORMALIZA_FILTRO();
  FUZZ_CHECK(nomdat::GLO.FILTRADO.str() == after);
  return 0;
}
