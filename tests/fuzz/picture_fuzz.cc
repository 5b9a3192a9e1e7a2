// Display pictures: any picture text with any number or text gives an answer
// (no crash, no hang), and the answers keep to the picture's width where the
// picture promises one.
//
// Input: eight bytes of a double (NaN, infinities and huge values included),
// then the picture text, a NUL byte, and the text value.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/picture.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// N for a well-formed "sN" picture ("s" or "S", 1 to 255 in digits).
std::optional<size_t> text_width(std::string_view picture) {
  if (picture.size() < 2 || (picture[0] != 's' && picture[0] != 'S')) return std::nullopt;
  size_t n = 0;
  for (char c : picture.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
    if (n > 255) return std::nullopt;
  }
  if (n == 0) return std::nullopt;
  return n;
}

bool same_lower(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

void check_fixed_width(std::string_view picture, const std::string& out) {
  // Dates and times show all their characters or none.
  if (same_lower(picture, "d6.")) FUZZ_CHECK(out.empty() || out.size() == 10);
  if (same_lower(picture, "t4.")) FUZZ_CHECK(out.empty() || out.size() == 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double value = 0;
  const size_t head = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, head);
  const std::string_view rest(reinterpret_cast<const char*>(data + head), size - head);
  const size_t nul = rest.find('\0');
  const std::string_view picture = rest.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? "" : rest.substr(nul + 1);

  const std::string from_number = platform::format_picture(picture, value);
  const std::string from_text = platform::format_picture(picture, text);
  const size_t width = platform::picture_width(picture);
  const bool is_text = platform::is_text_picture(picture);
  platform::plain_number(value);

  if (auto n = text_width(picture)) {
    FUZZ_CHECK(is_text);
    FUZZ_CHECK(width == *n);
    FUZZ_CHECK(platform::char_count(from_number) <= *n);
    FUZZ_CHECK(platform::char_count(from_text) <= *n);
    // A text that fits comes back unchanged.
    if (text.size() <= *n) FUZZ_CHECK(from_text == text);
  }
  if (!is_text && width == 0) {
    // Not a picture: the value as it is.
    FUZZ_CHECK(from_number == platform::plain_number(value));
    FUZZ_CHECK(from_text == text);
  }
  check_fixed_width(picture, from_number);
  check_fixed_width(picture, from_text);
  return 0;
}
