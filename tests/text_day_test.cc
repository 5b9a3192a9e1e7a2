// Texts counted in characters and dates kept as day numbers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/day.h"
#include "platform/text.h"

namespace platform {
namespace {

// Characters here are UTF-8 code points, not bytes: "Peña Núñez" takes 13 bytes but counts 10, and
// the three bytes of "€" count 1.
TEST(TextTest, CharCount) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("Peña Núñez"), 10u);
  EXPECT_EQ(char_count("ÁÉÍÓÚÑ"), 6u);
  EXPECT_EQ(char_count("€"), 1u);
}

TEST(TextTest, CutChars) {
  struct Case {
    const char* text;
    size_t n;
    const char* expected;
  };
  // A cut falls between characters, so 3 keeps the four bytes of "Peñ". A count past the end
  // returns the text as it is, where pad_chars would fill it with blanks.
  const Case cases[] = {
      {"Peña Núñez", 3, "Peñ"},
      {"Peña Núñez", 7, "Peña Nú"},
      {"Peña Núñez", 10, "Peña Núñez"},
      {"Peña Núñez", 50, "Peña Núñez"},
      {"ÁÉÍÓÚÑ", 1, "Á"},
      {"ÁÉÍÓÚÑ", 0, ""},
      {"abc", 2, "ab"},
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_chars(c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(TextTest, SubChars) {
  struct Case {
    const char* text;
    size_t from;
    size_t count;
    const char* expected;
  };
  // Positions start at 1: in "Peña Núñez" the second word begins at 6. Position 0 lies outside the
  // text and gives nothing, instead of being taken as the first character.
  const Case cases[] = {
      {"Peña Núñez", 1, 4, "Peña"}, {"Peña Núñez", 6, 5, "Núñez"},
      {"Peña Núñez", 3, 1, "ñ"},    {"Peña Núñez", 8, 10, "ñez"},  // runs past the end: no padding
      {"Peña Núñez", 11, 2, ""},    {"Peña Núñez", 0, 3, ""},
      {"Peña Núñez", 2, 0, ""},     {"ÁÉÍÓÚÑ", 6, 1, "Ñ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sub_chars(c.text, c.from, c.count), c.expected) << c.text << " " << c.from;
  }
}

// The result has exactly the requested number of characters, filled with blanks or cut, so "Peña"
// padded to 6 takes 7 bytes.
TEST(TextTest, PadChars) {
  EXPECT_EQ(pad_chars("Peña", 6), "Peña  ");
  EXPECT_EQ(pad_chars("Peña Núñez", 6), "Peña N");
  EXPECT_EQ(pad_chars("ÁÉÍ", 3), "ÁÉÍ");
  EXPECT_EQ(pad_chars("", 2), "  ");
  EXPECT_EQ(pad_chars("abc", 0), "");
}

TEST(TextTest, ClipAndBlank) {
  EXPECT_EQ(clip("Núñez   "), "Núñez");
  EXPECT_EQ(clip("  lead  "), "  lead");
  EXPECT_EQ(clip("    "), "");
  EXPECT_EQ(clip(""), "");
  EXPECT_TRUE(is_blank("   "));
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank(" x "));
}

TEST(TextTest, Upper) {
  EXPECT_EQ(upper("Peña Núñez"), "PEÑA NÚÑEZ");
  EXPECT_EQ(upper("áéíóúñü"), "ÁÉÍÓÚÑÜ");
  EXPECT_EQ(upper("ÁÉÍÓÚÑ"), "ÁÉÍÓÚÑ");
  // In UTF-8 this sign is C3 B7, in the middle of the accented small letters. Subtracting hex 20
  // from the second byte, which is right for its neighbours, would turn it into the multiplication
  // sign.
  EXPECT_EQ(upper("a÷b"), "A÷B");  // the division sign has no upper case
  EXPECT_EQ(upper("abc-123_xyz"), "ABC-123_XYZ");
  EXPECT_EQ(upper("\xC3\x61\xC3"), "\xC3\x41\xC3");  // a lead byte cut short hides no "a"
}

// Blanks at the end are ignored, so an empty text equals a blank one. The upper-case comparison
// evens out letter case but not accents: "n" stays different from "ñ".
TEST(TextTest, Comparisons) {
  EXPECT_TRUE(same_text("Peña", "Peña   "));
  EXPECT_FALSE(same_text(" Peña", "Peña"));  // leading blanks count
  EXPECT_FALSE(same_text("peña", "Peña"));
  EXPECT_TRUE(same_text("", "   "));
  EXPECT_TRUE(same_text_upper("peña núñez ", "PEÑA NÚÑEZ"));
  EXPECT_FALSE(same_text_upper("pena", "PEÑA"));
}

TEST(TextTest, FixedCapacityText) {
  Text t(4);
  t = "Peña Núñez";
  EXPECT_EQ(t.str(), "Peña");
  EXPECT_EQ(t.width(), 4u);
  t = "ab  ";
  EXPECT_EQ(t.clip(), "ab");
  // The copy takes over the capacity of 4 as well, which is why the six letters assigned next are
  // cut to four.
  Text copy(t);
  copy = std::string("ÁÉÍÓÚÑ");
  EXPECT_EQ(copy.str(), "ÁÉÍÓ");
  t.clear();
  EXPECT_TRUE(t.empty());
}

TEST(DayTest, DayNumbers) {
  struct Case {
    int year, month, day;
    int32_t number;
  };
  // Day 1 is 1 January of year 1, with Gregorian rules carried back to it. The two 1 March rows
  // fix the century rule: 1900 has no 29 February, 2000 has one.
  const Case cases[] = {
      {1, 1, 1, 1},          {1, 1, 2, 2},
      {1, 12, 31, 365},      {2, 1, 1, 366},
      {1970, 1, 1, 719163},  {1900, 3, 1, 693655},
      {2000, 3, 1, 730180},  {2024, 1, 31, 738916},
      {2024, 2, 29, 738945}, {9999, 12, 31, 3652059},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_from_ymd(c.year, c.month, c.day), c.number) << c.year << "-" << c.month;
    const Ymd back = ymd_from_day(c.number);
    EXPECT_EQ(back.year, c.year) << c.number;
    EXPECT_EQ(back.month, c.month) << c.number;
    EXPECT_EQ(back.day, c.day) << c.number;
  }
}

// A day number read from a damaged row still names a date (the PostgreSQL
// driver writes it as a parameter), past year 9999 and before year 1 alike.
TEST(DayTest, DayNumbersOutsideFourDigitYears) {
  struct Case {
    int32_t number;
    int year, month, day;
  };
  // Years run through 0 into negatives. The 400-year cycle has 146097 days, so -146096, which is 1
  // - 146097, is 1 January 400 years before year 1. The last two rows are the limits of int32_t,
  // where an offset added in 32 bits could overflow.
  const Case cases[] = {
      {0, 0, 12, 31},
      {-146096, -399, 1, 1},
      {3652060, 10000, 1, 1},
      {2147483647, 5879611, 7, 11},
      {-2147483647 - 1, -5879610, 6, 22},
  };
  for (const Case& c : cases) {
    const Ymd d = ymd_from_day(c.number);
    EXPECT_EQ(d.year, c.year) << c.number;
    EXPECT_EQ(d.month, c.month) << c.number;
    EXPECT_EQ(d.day, c.day) << c.number;
  }
}

TEST(DayTest, InvalidDatesGiveZero) {
  struct Case {
    int year, month, day;
  };
  // Zero can mark an invalid date because valid ones start at 1. Years outside 1 to 9999 are
  // refused too, although ymd_from_day can return them.
  const Case cases[] = {
      {2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 2, 30}, {2024, 4, 31}, {2024, 13, 1},
      {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}, {-1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(day_from_ymd(c.year, c.month, c.day), 0) << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_NE(day_from_ymd(2000, 2, 29), 0);  // divisible by 400
  EXPECT_NE(day_from_ymd(2024, 2, 29), 0);
}

TEST(DayTest, EveryDayRoundTrips) {
  // Walk every day and check that consecutive numbers are consecutive dates.
  Ymd prev = ymd_from_day(1);
  for (int32_t n = 2; n <= 3652059; ++n) {
    const Ymd d = ymd_from_day(n);
    // One of three steps must hold: 28 to 29 February 2024 is next_day, 29 February to 1 March
    // next_month, 31 December to 1 January next_year.
    const bool next_day = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
    const bool next_month = d.year == prev.year && d.month == prev.month + 1 && d.day == 1;
    const bool next_year = d.year == prev.year + 1 && d.month == 1 && d.day == 1;
    // ASSERT ends the walk at the first bad day; EXPECT could report millions.
    ASSERT_TRUE(next_day || next_month || next_year) << n;
    ASSERT_EQ(day_from_ymd(d.year, d.month, d.day), n);
    prev = d;
  }
  EXPECT_EQ(prev.year, 9999);
}

TEST(DayTest, Yyyymmdd) {
  EXPECT_EQ(yyyymmdd_from_day(738916), 20240131);
  EXPECT_EQ(yyyymmdd_from_day(1), 10101);
  EXPECT_EQ(yyyymmdd_from_day(0), 0);
  EXPECT_EQ(yyyymmdd_from_day(-3), 0);
  EXPECT_EQ(day_from_yyyymmdd(20240131), 738916);
  EXPECT_EQ(day_from_yyyymmdd(99991231), 3652059);
  EXPECT_EQ(day_from_yyyymmdd(0), 0);
  EXPECT_EQ(day_from_yyyymmdd(-20240131), 0);
  EXPECT_EQ(day_from_yyyymmdd(20230229), 0);
  EXPECT_EQ(day_from_yyyymmdd(20241301), 0);
  // A year that does not fit must not wrap around into a valid one.
  EXPECT_EQ(day_from_yyyymmdd(int64_t{4294967296} * 10000 + 20240131), 0);
  // Days 59 and 60 are 28 February and 1 March of year 1, on either side of a month's end.
  for (int32_t n : {1, 59, 60, 738916, 738945, 3652059}) {
    EXPECT_EQ(day_from_yyyymmdd(yyyymmdd_from_day(n)), n) << n;
  }
}

TEST(DayTest, ParseIsoDate) {
  EXPECT_EQ(parse_iso_date("2024-01-31"), std::optional<int32_t>(738916));
  EXPECT_EQ(parse_iso_date("0001-01-01"), std::optional<int32_t>(1));
  EXPECT_EQ(parse_iso_date("2024-02-29"), std::optional<int32_t>(738945));
  // The form is strict: ten characters, digits padded with zeros. "2024-+1-01" has the right
  // length and dashes, so it fails only if a sign is not accepted as part of a number.
  for (const char* bad :
       {"", "2024-1-31", "2024-01-31 ", " 2024-01-31", "2024/01/31", "2023-02-29", "0000-01-01",
        "2024-00-10", "2024-01-32", "2024-+1-01", "2024--1-01", "abcd-01-01", "20240131"}) {
    EXPECT_EQ(parse_iso_date(bad), std::nullopt) << bad;
  }
}

// Times count hundredths of a second since midnight, plus 1: 12:30:00 is 45000 seconds, hence
// 4500001. Midnight is therefore 1, and the day's last hundredth 8640000.
TEST(DayTest, TimeFromHms) {
  EXPECT_EQ(time_from_hms(0, 0, 0), 1);
  EXPECT_EQ(time_from_hms(0, 0, 1), 101);
  EXPECT_EQ(time_from_hms(0, 0, 0, 99), 100);
  EXPECT_EQ(time_from_hms(23, 59, 59), 8639901);
  EXPECT_EQ(time_from_hms(23, 59, 59, 99), 8640000);
  EXPECT_EQ(time_from_hms(12, 30, 0), 4500001);
}

TEST(DayTest, ParseClock) {
  const auto clock = parse_clock("2024-01-31T13:45:07");
  ASSERT_TRUE(clock.has_value());
  EXPECT_EQ(clock->day, 738916);
  EXPECT_EQ(clock->time, time_from_hms(13, 45, 7));
  const auto midnight = parse_clock("0001-01-01T00:00:00");
  ASSERT_TRUE(midnight.has_value());
  EXPECT_EQ(midnight->day, 1);
  EXPECT_EQ(midnight->time, 1);
  // "2024-01-31T1:00:000" has the full 19 characters but a colon out of place, so checking the
  // length alone would not reject it.
  for (const char* bad :
       {"", "2024-01-31", "2024-01-31 13:45:07", "2024-01-31T24:00:00", "2024-01-31T23:60:00",
        "2024-01-31T23:59:60", "2024-02-30T10:00:00", "2024-01-31T-1:00:00", "2024-01-31T00:-1:00",
        "2024-01-31T00:00:-1", "2024-01-31T1:00:000", "2024-01-31T13:45:07Z"}) {
    EXPECT_EQ(parse_clock(bad).has_value(), false) << bad;
  }
}

TEST(DayTest, FixedClock) {
  set_fixed_clock(FixedClock{738916, time_from_hms(8, 0, 0)});
  EXPECT_EQ(today(), 738916);
  EXPECT_EQ(clock_time(), time_from_hms(8, 0, 0));
  // The fixed clock outlasts a test unless it is taken away, and later tests would then read its
  // date. The checks above use EXPECT, so a failure there still reaches this line.
  set_fixed_clock(std::nullopt);
  EXPECT_GT(today(), day_from_ymd(2020, 1, 1));
  EXPECT_GE(clock_time(), 1);
  EXPECT_LE(clock_time(), 8640000);
}

}  // namespace
}  // namespace platform
