// Amounts in words: any 64-bit amount spells as upper-case words separated by
// single blanks and ends in "M/CTE"; negatives start with "MENOS".
//
// Input: up to eight bytes of the amount (missing bytes are 0).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "host/nomlib.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t amount = 0;
  std::memcpy(&amount, data, size < sizeof amount ? size : sizeof amount);
  const std::string words = nomlib::O_LETRAS(amount);

  for (char c : words) FUZZ_CHECK((c >= 'A' && c <= 'Z') || c == ' ' || c == '/');
  FUZZ_CHECK(words.find("  ") == std::string::npos);
  FUZZ_CHECK(!words.empty() && words.front() != ' ');
  constexpr std::string_view kEnd = " M/CTE";
  FUZZ_CHECK(words.size() > kEnd.size() &&
             std::string_view(words).substr(words.size() - kEnd.size()) == kEnd);
  FUZZ_CHECK(words.find('/') == words.size() - 4);  // only in "M/CTE"
  FUZZ_CHECK((amount < 0) == (words.rfind("MENOS ", 0) == 0));
  FUZZ_CHECK((amount == 0) == (words == "CERO PESOS M/CTE"));
  return 0;
}
