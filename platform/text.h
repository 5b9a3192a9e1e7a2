// Texts as the host keeps them: UTF-8, widths counted in characters, values
// cut to their width, comparisons that ignore trailing blanks.
#ifndef PLATFORM_TEXT_H_
#define PLATFORM_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Whether s is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF).
bool is_valid_utf8(std::string_view s);
// s with each byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string valid_utf8(std::string_view s);

// Number of characters (UTF-8 code points) in s.
size_t char_count(std::string_view s);

// The first n characters of s (never splits a UTF-8 sequence).
std::string_view cut_chars(std::string_view s, size_t n);

// Characters from..from+count-1, counted from 1, of s; positions past the end
// read as nothing (no padding).
std::string_view sub_chars(std::string_view s, size_t from, size_t count);

// s padded with blanks, or cut, to exactly n characters (a fixed text).
std::string pad_chars(std::string_view s, size_t n);

// s without trailing blanks.
std::string_view clip(std::string_view s);

// Upper case of ASCII letters and of the Latin letters with accents and Ñ.
std::string upper(std::string_view s);

// Equal when both sides, trailing blanks removed, are the same bytes.
bool same_text(std::string_view a, std::string_view b);

// As same_text, with both sides taken in upper case.
bool same_text_upper(std::string_view a, std::string_view b);

// Blank means empty or only blanks.
inline bool is_blank(std::string_view s) { return clip(s).empty(); }

// A terminated text of a fixed capacity: assignment cuts the value to the
// width in characters. A fixed (blank-padded) text compares and prints as the
// same characters without its padding, so it is kept unpadded here.
class Text {
 public:
  explicit Text(size_t width) : width_(width) {}
  Text(const Text&) = default;
  // A text no wider than this one is already cut to its width.
  Text& operator=(const Text& other) {
    if (other.width_ <= width_) {
      value_ = other.value_;
      return *this;
    }
    return assign(other.value_);
  }
  Text& operator=(std::string_view s) { return assign(s); }
  Text& operator=(const std::string& s) { return assign(s); }
  Text& operator=(const char* s) { return assign(s); }

  Text& assign(std::string_view s) {
    value_.assign(cut_chars(s, width_));
    return *this;
  }
  void clear() { value_.clear(); }
  // Swaps the values of two texts of one width (each stays cut to it).
  // REQUIRES: width() == other.width().
  void swap_value(Text& other) noexcept { value_.swap(other.value_); }
  size_t width() const { return width_; }
  const std::string& str() const { return value_; }
  std::string_view view() const { return value_; }
  std::string_view clip() const { return platform::clip(value_); }
  bool empty() const { return value_.empty(); }
  operator std::string_view() const { return value_; }

 private:
  size_t width_;
  std::string value_;
};

}  // namespace platform

#endif  // PLATFORM_TEXT_H_
