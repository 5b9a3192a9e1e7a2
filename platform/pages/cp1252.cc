/*
 * Turns UTF-8 text into code points or into code page 1252, where plain ASCII is copied whole and
 * other text is looked up one code point at a time, each giving one byte.
 */
#include "platform/pages/cp1252.h"

#include <utf8.h>

#include <array>
#include <iterator>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code page 1252 bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char byte_of(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  // U+20AC stands at index 0 and gives 0x80, U+0178 at index 31 gives 0x9F; U+0081 is not in the
  // table and gives '?'.
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::vector<char32_t> code_points(std::string_view s) {
  const std::string valid = utf8::replace_invalid(s, kReplacement);
  std::vector<char32_t> out;
  out.reserve(valid.size());
  // The unchecked reader needs valid input, which the replacement above ensures.
  utf8::unchecked::utf8to32(valid.begin(), valid.end(), std::back_inserter(out));
  return out;
}

void to_cp1252(std::string_view s, std::string* out) {
  out->clear();
  if (is_ascii(s)) {
    out->assign(s);  // the same bytes in the code page
    return;
  }
  for_each_code_point(s, [out](char32_t c) { out->push_back(byte_of(c)); });
}

std::string to_cp1252(std::string_view s) {
  std::string out;
  to_cp1252(s, &out);
  return out;
}

}  // namespace platform
