// Code points of UTF-8 text and its form in Windows code page 1252, the
// character set of the page pictures. Used by the page writers and the text
// metrics; not part of the platform's interface.
#ifndef PLATFORM_CP1252_H_
#define PLATFORM_CP1252_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The code points of s, as utf8cpp reads it: each invalid sequence (a stray
// byte, a sequence cut short, an overlong or surrogate form, with the
// continuation bytes that follow it) reads as one U+FFFD.
std::vector<char32_t> code_points(std::string_view s);

// s in code page 1252; a character that the code page lacks becomes '?'.
std::string to_cp1252(std::string_view s);

}  // namespace platform

#endif  // PLATFORM_CP1252_H_
