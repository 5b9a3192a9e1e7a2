// Dates and times as the host keeps them. A date is a day number: the
// proleptic Gregorian ordinal, day 1 = 0001-01-01 (2024-01-31 is 738916);
// 0 is no date. A time is hundredths of a second since midnight plus one;
// 0 is no time.
#ifndef PLATFORM_DAY_H_
#define PLATFORM_DAY_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct Ymd {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Day number of a calendar date; 0 for a date that does not exist.
int32_t day_from_ymd(int year, int month, int day);
// Calendar date of a day number (day >= 1).
Ymd ymd_from_day(int32_t day);

// YYYYMMDD as a number (20240131) and back; 0 stands for no date both ways.
int32_t day_from_yyyymmdd(int64_t yyyymmdd);
int64_t yyyymmdd_from_day(int32_t day);

// "YYYY-MM-DD" to a day number; nullopt when it is not a valid date.
std::optional<int32_t> parse_iso_date(std::string_view text);

// Time of day from hours, minutes, seconds and hundredths.
int32_t time_from_hms(int hours, int minutes, int seconds, int hundredths = 0);

// Today's date and the current time, local time, or the fixed clock when one
// is set.
int32_t today();
int32_t clock_time();

// Fixes what today() and clock_time() report ("--clock"); nullopt restores the
// system clock.
struct FixedClock {
  int32_t day = 0;
  int32_t time = 0;
};
void set_fixed_clock(std::optional<FixedClock> clock);

// "YYYY-MM-DDTHH:MM:SS" to a fixed clock; nullopt when malformed.
std::optional<FixedClock> parse_clock(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_DAY_H_
