// Display pictures: the one place where dates, times, numbers and texts are
// turned into the characters that the form and the export show.
//
// Supported pictures:
//   "sN"            text, the first N characters (N from 1 to 255)
//   "nW", "nW.D"    number, right-aligned in W characters, thousands grouped
//                   with ",", D decimals after "."
//   "n-W", "n$-W"   as above, minus sign in front of negatives ("$" currency)
//   "n0W", "n0W.D"  W positions, zero-filled on the left, no grouping
//   "d6."           date DD.MM.YYYY
//   "t4."           time HH.MM.SS
//   "p...<<<#p"     page-number picture: the text before the first "<" or
//                   "#", then the number in as many digit positions as there
//                   are "<" and "#", leading zeros as blanks
// Rules: numbers round half away from zero to the decimals shown; a number
// too wide for its picture prints whole; a negative number always shows its
// minus; a date or time of 0 prints empty.
#ifndef PLATFORM_PICTURE_H_
#define PLATFORM_PICTURE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A number, date, time or page number under a numeric, date, time or page
// picture. Under a text picture the number is first written in plain decimal.
std::string format_picture(std::string_view picture, double value);

// A text under a text picture. Under any other picture the text is first read
// as a number.
std::string format_picture(std::string_view picture, std::string_view text);

// Number of characters the picture's output takes at most (the "full width"
// of a field shown with it): "n-12" gives 12, "s30" 30, "d6." 10, "t4." 8.
size_t picture_width(std::string_view picture);

// True for "s" pictures.
bool is_text_picture(std::string_view picture);

// An amount rounded as the pictures round it: its shortest decimal text,
// rounded half away from zero on its digits. round_cents gives the double
// nearest to the amount in whole cents (NaN and infinities unchanged);
// round_whole the whole number that a picture without decimals shows,
// clamped to the 64-bit range (NaN gives 0). So a figure under "n$-13" and
// the whole amount spelt out from round_whole always agree.
double round_cents(double value);
int64_t round_whole(double value);

// Plain decimal form of a floating-point number as trace rows show it:
// shortest text that reads back as the same double ("1500", "-0.4", "1e+20").
std::string plain_number(double value);

}  // namespace platform

#endif  // PLATFORM_PICTURE_H_
