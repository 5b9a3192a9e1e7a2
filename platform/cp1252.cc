/*
 * Decodes UTF-8 and re-encodes it at one byte per character: to_cp1252 has code_points decode the
 * whole string, then maps each result through byte_of. Malformed input does not stop the decoding;
 * its U+FFFD has no entry in the table, so it comes out as '?'.
 */
#include "platform/cp1252.h"

#include <array>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code page 1252 bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char byte_of(char32_t c) {
  // These ranges have equal values in both sets; U+0080 to U+009F are left out and end as '?'.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t n = 1;
    for (; n <= extra && i + n < s.size(); ++n) {
      const unsigned char b = static_cast<unsigned char>(s[i + n]);
      // The offending byte is not consumed, so it is read next as a lead: E2 82 41 gives U+FFFD,
      // then 'A'.
      if ((b & 0xC0) != 0x80) break;
      c = (c << 6) | (b & 0x3F);
    }
    if (n <= extra) {  // cut short: the bytes read so far stand for one bad character
      out.push_back(kReplacement);
      i += n;
      continue;
    }
    // min rejects overlong forms: C1 81 decodes to 0x41, below 0x80.
    const bool valid = c >= min && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    out.push_back(valid ? c : kReplacement);
    i += n;
  }
  return out;
}

std::string to_cp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : code_points(s)) out.push_back(byte_of(c));
  return out;
}

}  // namespace platform
