#include "platform/text.h"

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The length of the well-formed UTF-8 sequence at s[at], 0 when there is
// none.
size_t utf8_sequence(std::string_view s, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const unsigned char b = byte(0);
  if (b < 0x80) return 1;
  size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong form
    if (b == 0xED) high = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed, and this test keeps the reads below
  // within s.
  if (at + n > s.size()) return 0;
  // Only the second byte has a narrowed range: E0 80 80 fails here because 80 is below A0.
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  // Most texts are plain ASCII: eight bytes at a time while no byte has its
  // high bit.
  size_t start = 0;
  while (start + 8 <= s.size()) {
    uint64_t bytes;
    std::memcpy(&bytes, s.data() + start, 8);
    if (bytes & 0x8080808080808080u) break;
    start += 8;
  }
  for (size_t at = start; at < s.size();) {
    size_t n = utf8_sequence(s, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string valid_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t at = 0; at < s.size();) {
    size_t n = utf8_sequence(s, at);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, not by the length the lead byte promised, so good text after a
      // broken sequence survives: E2 82 41 becomes two replacement characters and "A".
      ++at;
    } else {
      out.append(s.substr(at, n));
      at += n;
    }
  }
  return out;
}
namespace {

// Continuation bytes have the top bits 10: B1 gives 80 and matches, the lead byte C3 gives C0 and
// does not.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of character number n (0-based) in s, or s.size().
size_t offset_of_char(std::string_view s, size_t n) {
  size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) ++i;
    --n;
  }
  return i;
}

}  // namespace

size_t char_count(std::string_view s) {
  size_t n = 0;
  // Counts the bytes that start a character: "añb" has four bytes, one of them a continuation, so
  // 3.
  for (unsigned char c : s) n += !is_continuation(c);
  return n;
}

std::string_view cut_chars(std::string_view s, size_t n) {
  if (s.size() <= n) return s;  // fewer bytes than n: fewer characters too
  return s.substr(0, offset_of_char(s, n));
}

std::string_view sub_chars(std::string_view s, size_t from, size_t count) {
  if (from == 0 || count == 0) return {};
  // For "añb" from 2, count 1, begin is 1 and the cut keeps the two bytes of "ñ". A start past the
  // end gives an empty view.
  size_t begin = offset_of_char(s, from - 1);
  std::string_view rest = s.substr(begin);
  return cut_chars(rest, count);
}

std::string pad_chars(std::string_view s, size_t n) {
  std::string out(cut_chars(s, n));
  size_t have = char_count(out);
  // Padding goes by characters: "ñ" padded to 3 gets two blanks and takes four bytes.
  if (have < n) out.append(n - have, ' ');
  return out;
}

std::string_view clip(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size() &&
               is_continuation(static_cast<unsigned char>(out[i + 1]))) {
      // U+00E0..U+00FE (except U+00F7) upper-case to U+00C0..U+00DE. A lead
      // byte without its continuation is a character of its own.
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      // The byte length never changes: ñ, C3 B1, becomes C3 91. ÿ (C3 BF) stays, as its capital
      // lies outside this range.
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
      ++i;
    }
  }
  return out;
}

bool same_text(std::string_view a, std::string_view b) { return clip(a) == clip(b); }

// Accents still count: "ñ" equals "Ñ" but not "N".
bool same_text_upper(std::string_view a, std::string_view b) {
  return upper(clip(a)) == upper(clip(b));
}

}  // namespace platform
