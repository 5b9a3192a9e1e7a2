// Code points of UTF-8 text and its form in Windows code page 1252, the
// character set of the page pictures. Used by the page writers and the text
// metrics; not part of the platform's interface.
#ifndef PLATFORM_PAGES_CP1252_H_
#define PLATFORM_PAGES_CP1252_H_

#include <utf8.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The code points of s, as utf8cpp reads it: each invalid sequence (a stray
// byte, a sequence cut short, an overlong or surrogate form, with the
// continuation bytes that follow it) reads as one U+FFFD.
std::vector<char32_t> code_points(std::string_view s);

// Calls f with each code point of s, read as code_points() reads it; valid
// text (plain ASCII or not) is read in place, without a copy.
// Whether s is plain ASCII: every byte is its own code point.
inline bool is_ascii(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  return ascii;
}

template <typename F>
void for_each_code_point(std::string_view s, F&& f) {
  if (is_ascii(s)) {
    for (char c : s) f(static_cast<char32_t>(c));
  } else if (utf8::find_invalid(s.begin(), s.end()) == s.end()) {
    for (auto it = s.begin(); it != s.end();) f(utf8::unchecked::next(it));
  } else {
    for (char32_t c : code_points(s)) f(c);
  }
}

// s in code page 1252; a character that the code page lacks becomes '?'.
std::string to_cp1252(std::string_view s);
// The same into *out, whose room is kept from one call to the next.
void to_cp1252(std::string_view s, std::string* out);

}  // namespace platform

#endif  // PLATFORM_PAGES_CP1252_H_
