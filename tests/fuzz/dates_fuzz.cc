// Dates and clocks from outside ("--clock", ISO dates in files): a text that
// parses names a real day whose calendar date reads back as the same digits,
// and day numbers round-trip through their calendar dates.
//
// Input: the text to parse; its first bytes are also read as a day number
// (four bytes) and as a YYYYMMDD number (eight bytes).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/day.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr int32_t kLastDay = 3652059;  // 9999-12-31

int digits(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

void check_day(int32_t day) {
  FUZZ_CHECK(day >= 1 && day <= kLastDay);
  const platform::Ymd ymd = platform::ymd_from_day(day);
  FUZZ_CHECK(platform::day_from_ymd(ymd.year, ymd.month, ymd.day) == day);
  FUZZ_CHECK(platform::day_from_yyyymmdd(platform::yyyymmdd_from_day(day)) == day);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto day = platform::parse_iso_date(text)) {
    check_day(*day);
    const platform::Ymd ymd = platform::ymd_from_day(*day);
    FUZZ_CHECK(ymd.year == digits(text.substr(0, 4)));
    FUZZ_CHECK(ymd.month == digits(text.substr(5, 2)));
    FUZZ_CHECK(ymd.day == digits(text.substr(8, 2)));
  }

  if (auto clock = platform::parse_clock(text)) {
    auto day = platform::parse_iso_date(text.substr(0, 10));
    FUZZ_CHECK(day && *day == clock->day);
    const int h = digits(text.substr(11, 2));
    const int m = digits(text.substr(14, 2));
    const int s = digits(text.substr(17, 2));
    FUZZ_CHECK(h < 24 && m < 60 && s < 60);
    FUZZ_CHECK(clock->time == platform::time_from_hms(h, m, s));
    FUZZ_CHECK(clock->time >= 1 && clock->time <= 8'640'000);
  }

  int32_t day = 0;
  std::memcpy(&day, data, size < sizeof day ? size : sizeof day);
  if (day >= 1 && day <= kLastDay) check_day(day);

  int64_t yyyymmdd = 0;
  std::memcpy(&yyyymmdd, data, size < sizeof yyyymmdd ? size : sizeof yyyymmdd);
  if (const int32_t from = platform::day_from_yyyymmdd(yyyymmdd); from != 0) {
    check_day(from);
    FUZZ_CHECK(platform::yyyymmdd_from_day(from) == yyyymmdd);
  }
  return 0;
}
