// Display pictures: numbers, dates, times, page numbers and texts as the form
// and the export show them.
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/day.h"

namespace platform {
namespace {

// Most tests here are tables of picture, input and expected text, run through format_picture by
// check_numbers or by a loop of their own. Numbers, dates, times and page numbers share one path,
// since each is passed as a double and the picture alone decides how it is read. Texts take the
// string overload, and the last tests cover picture_width, is_text_picture and plain_number. The
// tests share no state and can run in any order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct NumberCase {
  const char* picture;
  // Whole-number literals in the tables are converted inside braces, so the compiler takes only
  // those a double holds exactly: 9007199254740992 is accepted, 9007199254740993 would not build.
  double value;
  std::string expected;
};

// Gives the day number as a double, so that dates fit the number tables. Day 1 is 01.01.0001,
// which makes 31.01.2024 day 738916.
double day(int year, int month, int day) { return day_from_ymd(year, month, day); }
// Times count hundredths of a second from 1, because 0 means no time: 1 to 100 are the first
// second of the day and 101 begins the next.
double hms(int h, int m, int s, int hundredths = 0) { return time_from_hms(h, m, s, hundredths); }

// A failure is reported at this function's line and not at the table row, so the picture and value
// in the message are what identify the row. EXPECT lets the remaining rows run.
void check_numbers(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    EXPECT_EQ(format_picture(c.picture, c.value), c.expected)
        << "picture \"" << c.picture << "\" value " << plain_number(c.value);
  }
}

// The width counts commas, sign and currency mark: 1000 under n7 is five characters after two
// blanks. Halves round away from zero, so 2.5 gives 3 and -0.5 gives -1. The sign is decided after
// rounding. With n$-13 the minus stands before the $, and both stand right against the digits.
TEST(PictureTest, GroupedWholeNumbers) {
  check_numbers({
      {"n7", 0, "      0"},
      {"n7", 999, "    999"},
      {"n7", 1000, "  1,000"},
      {"n7", 999999, "999,999"},
      {"n7", 1000000, "1,000,000"},  // too wide: whole
      {"n7", -5, "     -5"},         // no minus in the picture: still shown
      {"n7", -1234, " -1,234"},
      {"n7", 1234.5, "  1,235"},
      {"n7", 1234.4999, "  1,234"},
      {"n7", 0.5, "      1"},
      {"n7", 2.5, "      3"},
      {"n7", -0.5, "     -1"},
      {"n7", -0.4, "      0"},  // rounds to zero: no minus
      {"n7", -0.0, "      0"},
      {"n10", 1234567, " 1,234,567"},
      {"n10", -1234567, "-1,234,567"},
      {"n11", 999999999, "999,999,999"},
      {"n11", 1e9, "1,000,000,000"},
      {"n-12", -1234.5, "      -1,235"},
      {"n-12", 0, "           0"},
      {"n-12", 999999999.5, "1,000,000,000"},
      {"n-12", -1234567890, "-1,234,567,890"},
      {"n-12", 1e15, "1,000,000,000,000,000"},
      {"n-13", 1234567.89, "    1,234,568"},
      {"n-13", -999, "         -999"},
      {"n$-13", 1098000, "   $1,098,000"},
      {"n$-13", -1234, "      -$1,234"},
      {"n$-13", 0, "           $0"},
      {"n$-13", 1234567890.4, "$1,234,567,890"},
      // Either side of 2^53, where doubles stop holding every whole number.
      {"n7", 9007199254740991, "9,007,199,254,740,991"},
      {"n7", 9007199254740992, "9,007,199,254,740,992"},
      {"n7", -9007199254740994, "-9,007,199,254,740,994"},
  });
}

// Rounding follows the shortest decimal form of the value, not its binary one: printf's %.2f would
// turn 2.675 into 2.67 and 1.005 into 1.00. Commas are placed after rounding, as 999.995 shows by
// growing a new group.
TEST(PictureTest, GroupedDecimals) {
  check_numbers({
      {"n7.2", 0, "   0.00"},
      {"n7.2", 999.99, " 999.99"},
      {"n7.2", 1234.5, "1,234.50"},   // too wide: whole
      {"n7.2", 999.995, "1,000.00"},  // carry into a new group
      {"n7.2", 12.345, "  12.35"},
      {"n7.2", 2.675, "   2.68"},  // stored as 2.67499999...
      {"n7.2", 1.005, "   1.01"},  // stored as 1.00499999...
      {"n7.2", 0.125, "   0.13"},
      {"n7.2", -0.125, "  -0.13"},
      {"n7.2", -0.004, "   0.00"},
      {"n7.2", 0.005, "   0.01"},
      {"n6.2", 999.99, "999.99"},
      {"n6.2", -999.99, "-999.99"},
      {"n6.2", 0.5, "  0.50"},
      {"n6.2", 1e-300, "  0.00"},
  });
}

// A 0 before the width fills with zeros and leaves out the commas. The minus takes one of the
// places, so -1234 under n015 is a minus and 14 digits; under n010.3 the point and three decimals
// leave six places for the whole part.
TEST(PictureTest, ZeroFilled) {
  check_numbers({
      {"n015", 0, "000000000000000"},
      {"n015", 1234.4, "000000000001234"},
      {"n015", 1234.5, "000000000001235"},
      {"n015", -1234, "-00000000001234"},
      {"n015", -0.4, "000000000000000"},
      {"n015", 999999999999999, "999999999999999"},
      {"n015", 1e15, "1000000000000000"},  // too wide: whole
      {"n015", -1e15, "-1000000000000000"},
      {"n015", 9.99e18, "9990000000000000000"},
      {"n015", 1234567890123.0, "001234567890123"},
      {"n010.3", 12.5, "000012.500"},
      {"n010.3", -12.5, "-00012.500"},
      {"n010.3", 0, "000000.000"},
      {"n010.3", 0.0005, "000000.001"},
      {"n010.3", 123456.7894, "123456.789"},
      {"n010.3", 1234567.5, "1234567.500"},
      {"n010.2", 7.255, "0000007.26"},
      {"n010.2", -7.255, "-000007.26"},
      {"n010.2", 2.675, "0000002.68"},
      {"n010.2", 1.005, "0000001.01"},
      {"n010.2", 8, "0000008.00"},
      {"n010.2", 9999999.995, "10000000.00"},
      {"n010.2", -9007199254740991, "-9007199254740991.00"},
      {"n010.2", 9007199254740992, "9007199254740992.00"},
      {"n010.2", -0.0, "0000000.00"},
  });
  // The digits past the shortest form are zeros. Printing the exact binary value of 1e300 would
  // give other digits from about the 17th on. The result has 301 characters, so the picture's
  // width can't serve as a bound on its length.
  EXPECT_EQ(format_picture("n015", 1e300), "1" + std::string(300, '0'));
}

// The result is empty, not blanks of the picture's width. This differs from plain_number, which
// writes nan, inf and -inf.
TEST(PictureTest, NotANumberPrintsNothing) {
  for (const char* picture : {"n7", "n-12", "n015", "n010.2", "d6.", "t4.", "pPagina <<<#p"}) {
    EXPECT_EQ(format_picture(picture, kNaN), "") << picture;
    EXPECT_EQ(format_picture(picture, kInf), "") << picture;
    EXPECT_EQ(format_picture(picture, -kInf), "") << picture;
  }
}

// Days outside 1 to 31.12.9999 give an empty text, and the letter may be of either case.
TEST(PictureTest, Dates) {
  check_numbers({
      {"d6.", 0, ""},
      {"d6.", -5, ""},
      {"d6.", 1, "01.01.0001"},
      {"d6.", 738916, "31.01.2024"},
      {"d6.", day(2024, 2, 29), "29.02.2024"},
      {"d6.", day(2024, 3, 1), "01.03.2024"},
      {"d6.", day(9999, 12, 31), "31.12.9999"},
      {"d6.", day(9999, 12, 31) + 1, ""},
      {"D6.", 738916, "31.01.2024"},
  });
}

// Hundredths are cut, not rounded: 23:59:59 and 99 hundredths stays 23.59.59.
TEST(PictureTest, Times) {
  check_numbers({
      {"t4.", 0, ""},
      {"t4.", 1, "00.00.00"},
      {"t4.", 100, "00.00.00"},
      {"t4.", 101, "00.00.01"},
      {"t4.", hms(9, 5, 7), "09.05.07"},
      {"t4.", hms(12, 0, 0), "12.00.00"},
      {"t4.", hms(23, 59, 59), "23.59.59"},
      {"t4.", hms(23, 59, 59, 99), "23.59.59"},
      {"t4.", -1, ""},
  });
}

// The text between the two p's is copied, except for the run of < and #, which holds the number
// right-aligned. A leading zero shows as a blank under < and as 0 under #: 7 in <<## gives two
// blanks and 07, and 0 in <<<< gives only blanks. A number too long widens the run.
TEST(PictureTest, PageNumbers) {
  check_numbers({
      {"pPagina <<<#p", 1, "Pagina    1"},
      {"pPagina <<<#p", 12, "Pagina   12"},
      {"pPagina <<<#p", 9999, "Pagina 9999"},
      {"pPagina <<<#p", 10000, "Pagina 10000"},
      {"pPagina <<<#p", 0, "Pagina    0"},
      {"p<<<<p", 0, "    "},
      {"p<<##p", 7, "  07"},
      {"pHoja <<# de 9p", 3, "Hoja   3 de 9"},
  });
}

// Text widths count characters, not bytes: Peña is four characters in five bytes of UTF-8, and a
// cut by bytes would split a letter. Under a numeric picture the whole text, apart from blanks
// around it, must be a number; otherwise it counts as 0, so 12abc doesn't become 12.
TEST(PictureTest, TextPictures) {
  struct Case {
    const char* picture;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"s2", "SI", "SI"},
      {"s2", "SINDICATO", "SI"},
      {"s4", "Peña Núñez", "Peña"},
      {"s6", "ÁÉÍÓÚÑX", "ÁÉÍÓÚÑ"},
      {"s20", "abc", "abc"},  // no padding
      {"s30", "  lead", "  lead"},
      {"s80", "", ""},
      {"S12", "abcdefghijklmno", "abcdefghijkl"},
      // Under a numeric picture the text is read as a number.
      {"n7", "1234", "  1,234"},
      {"n7", " -12.5 ", "    -13"},
      {"n7", "+42", "     42"},
      {"n7", "1e3", "  1,000"},
      {"n7", "", "      0"},
      {"n7", "abc", "      0"},
      {"n7", "12abc", "      0"},
      {"n7", "nan", "      0"},
      {"n7", "1,234", "      0"},
      {"n015", "-7", "-00000000000007"},
      {"d6.", "738916", "31.01.2024"},
      {"d6.", "", ""},
      // Not a picture: the text as it is.
      {"x9", "as is", "as is"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_picture(c.picture, std::string_view(c.text)), c.expected)
        << "picture \"" << c.picture << "\" text \"" << c.text << "\"";
  }
}

// The number is first written as plain_number writes it and then cut like any text: 12345 under s4
// keeps its first four characters, with no rounding.
TEST(PictureTest, NumbersUnderTextPictures) {
  EXPECT_EQ(format_picture("s4", 12345.0), "1234");
  EXPECT_EQ(format_picture("s30", 1500.0), "1500");
  EXPECT_EQ(format_picture("s30", -0.4), "-0.4");
}

// Widths run from 1 to 255, so s0, s256, n0 and n256 are refused. Dates and times need their
// closing point, and a page picture needs both its closing p and a number run.
TEST(PictureTest, MalformedPicturesShowThePlainValue) {
  for (const char* picture : {"", "x", "s", "s0", "s256", "n", "n0", "n-", "n7.2x", "n7,2", "d5.",
                              "d6", "t4", "p<<<", "pPagina p", "n256"}) {
    EXPECT_EQ(format_picture(picture, 1.5), "1.5") << picture;
    // A width of 0 marks a picture that wasn't understood, as no valid one in these tests has it.
    EXPECT_EQ(picture_width(picture), 0u) << picture;
    EXPECT_FALSE(is_text_picture(picture)) << picture;
  }
}

// Widths are in characters too: Pagina and Página give the same 11. A date takes 10 and a time 8,
// whatever digit their picture carries.
TEST(PictureTest, Widths) {
  struct Case {
    const char* picture;
    size_t width;
  };
  const Case cases[] = {
      {"s2", 2},     {"s80", 80},           {"s255", 255},         {"n7", 7},      {"n10", 10},
      {"n11", 11},   {"n7.2", 7},           {"n6.2", 6},           {"n-12", 12},   {"n-13", 13},
      {"n$-13", 13}, {"n015", 15},          {"n010.3", 10},        {"n010.2", 10}, {"d6.", 10},
      {"t4.", 8},    {"pPagina <<<#p", 11}, {"pPágina <<<#p", 11},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_width(c.picture), c.width) << c.picture;
  EXPECT_TRUE(is_text_picture("s30"));
  EXPECT_TRUE(is_text_picture("S30"));
  EXPECT_FALSE(is_text_picture("n7"));
  EXPECT_FALSE(is_text_picture("d6."));
}

// Whole numbers stay in full up to 15 digits, and 1e15 is the first here with an exponent. Small
// values keep the fixed form longer than printf's %.15g, which would write 0.00001 as 1e-05.
// Negative zero loses its sign.
TEST(PictureTest, PlainNumbers) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {1500, "1500"},
      {-0.4, "-0.4"},
      {0, "0"},
      {-0.0, "0"},
      {1e20, "1e+20"},
      {100000, "100000"},
      {0.1, "0.1"},
      {2.675, "2.675"},
      {123456.789, "123456.789"},
      {-42, "-42"},
      {999999999999999, "999999999999999"},
      {1e15, "1e+15"},
      {0.00001, "0.00001"},
      {1.5e-7, "1.5e-07"},
      {kNaN, "nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_number(c.value), c.expected) << c.expected;
}

}  // namespace
}  // namespace platform
