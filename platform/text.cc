#include "platform/text.h"

namespace platform {
namespace {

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
  for (unsigned char c : s) n += !is_continuation(c);
  return n;
}

std::string_view cut_chars(std::string_view s, size_t n) {
  if (s.size() <= n) return s;  // fewer bytes than n: fewer characters too
  return s.substr(0, offset_of_char(s, n));
}

std::string_view sub_chars(std::string_view s, size_t from, size_t count) {
  if (from == 0 || count == 0) return {};
  size_t begin = offset_of_char(s, from - 1);
  std::string_view rest = s.substr(begin);
  return cut_chars(rest, count);
}

std::string pad_chars(std::string_view s, size_t n) {
  std::string out(cut_chars(s, n));
  size_t have = char_count(out);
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
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
      ++i;
    }
  }
  return out;
}

bool same_text(std::string_view a, std::string_view b) { return clip(a) == clip(b); }

bool same_text_upper(std::string_view a, std::string_view b) {
  return upper(clip(a)) == upper(clip(b));
}

}  // namespace platform
