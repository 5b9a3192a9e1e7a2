// UTF-8 texts, valid or not: cutting, taking, padding and upper-casing never
// read outside the text, never end a piece inside a character, and keep to the
// counts asked for; the code points agree with the character count on valid
// text; and a page holding the text as its one item goes through the
// metafile writer.
//
// Input: two bytes of counts (n, from), then the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pages/cp1252.h"
#include "platform/pages/page.h"
#include "platform/pages/page_writers.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    char32_t cp = 0, min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char b = static_cast<unsigned char>(s[i + k]);
      if (!is_continuation(b)) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// piece lies inside s and ends where a character ends.
void check_piece(std::string_view s, std::string_view piece, size_t max_chars) {
  FUZZ_CHECK(piece.empty() ||
             (piece.data() >= s.data() && piece.data() + piece.size() <= s.data() + s.size()));
  const size_t end =
      piece.empty() ? 0 : static_cast<size_t>(piece.data() - s.data()) + piece.size();
  if (!piece.empty() && end < s.size())
    FUZZ_CHECK(!is_continuation(static_cast<unsigned char>(s[end])));
  FUZZ_CHECK(platform::char_count(piece) <= max_chars);
}

void check_upper(std::string_view s) {
  const std::string upper = platform::upper(s);
  FUZZ_CHECK(upper.size() == s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const unsigned char u = static_cast<unsigned char>(upper[i]);
    if (c >= 'a' && c <= 'z') {
      FUZZ_CHECK(u == c - 32);  // every ASCII letter, whatever stands before it
    } else if (c < 0x80) {
      FUZZ_CHECK(u == c);
    } else {
      // Only the second byte of a Latin small letter with accent changes.
      FUZZ_CHECK(u == c || (i > 0 && static_cast<unsigned char>(s[i - 1]) == 0xC3 && c >= 0xA0 &&
                            c <= 0xBE && c != 0xB7 && u == c - 0x20));
    }
  }
  FUZZ_CHECK(platform::char_count(upper) == platform::char_count(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t n = data[0];
  const size_t from = data[1];
  const std::string_view s(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t chars = platform::char_count(s);

  const std::string_view cut = platform::cut_chars(s, n);
  check_piece(s, cut, n);
  FUZZ_CHECK(cut.empty() || cut.data() == s.data());
  if (n >= s.size()) FUZZ_CHECK(platform::cut_chars(s, n) == s);
  check_piece(s, platform::sub_chars(s, from, n), n);

  const std::string padded = platform::pad_chars(s, n);
  FUZZ_CHECK(platform::char_count(padded) == n);
  FUZZ_CHECK(std::string_view(padded).substr(0, cut.size()) == cut);

  check_upper(s);
  platform::clip(s);
  FUZZ_CHECK(platform::same_text(s, s));

  const std::vector<char32_t> points = platform::code_points(s);
  const std::string cp1252 = platform::to_cp1252(s);
  FUZZ_CHECK(cp1252.size() == points.size());
  FUZZ_CHECK(points.size() <= s.size());
  if (is_valid_utf8(s)) {
    FUZZ_CHECK(points.size() == chars);
    for (size_t i = 0, at = 0; i < points.size(); ++i) {
      // Each code point starts at the next character's first byte.
      FUZZ_CHECK(at < s.size() && !is_continuation(static_cast<unsigned char>(s[at])));
      at += platform::cut_chars(s.substr(at), 1).size();
    }
  }

  platform::Page page;
  platform::TextItem item;
  item.x = 100 + static_cast<int>(n);
  item.y = 200;
  item.w = 3000;
  item.h = 200;
  item.clip = (from & 1) != 0;
  item.align = static_cast<platform::Align>(from % 3);
  item.text = std::string(s);
  page.items.push_back(item);
  const std::string wmf = platform::wmf_bytes(page);
  FUZZ_CHECK(wmf.size() % 2 == 0);
  return 0;
}
