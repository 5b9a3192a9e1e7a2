#include "platform/day.h"

#include <charconv>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 (day 1) using the civil-from-days algorithm on an
// epoch of 0000-03-01.
constexpr int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;  // days since 0000-03-01
}

// A constant, so that callers from other files' static initialisers see it.
constexpr int64_t kDay1 = days_from_civil(1, 1, 1) - 1;

std::mutex clock_mutex;
std::optional<FixedClock> fixed_clock;

// Digits only: a sign would let "T-1:00:00" through as hour -1.
template <typename T>
bool parse_int(std::string_view s, T* out) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

int32_t day_from_ymd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month)) {
    return 0;
  }
  return static_cast<int32_t>(days_from_civil(year, month, day) - kDay1);
}

Ymd ymd_from_day(int32_t day) {
  int64_t z = day + kDay1;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  return {static_cast<int>(y), m, d};
}

int32_t day_from_yyyymmdd(int64_t v) {
  // Beyond 9999-12-31 the year would not fit an int and could wrap into range.
  if (v <= 0 || v > 99991231) return 0;
  return day_from_ymd(static_cast<int>(v / 10000), static_cast<int>(v / 100 % 100),
                      static_cast<int>(v % 100));
}

int64_t yyyymmdd_from_day(int32_t day) {
  if (day <= 0) return 0;
  Ymd d = ymd_from_day(day);
  return int64_t{d.year} * 10000 + d.month * 100 + d.day;
}

std::optional<int32_t> parse_iso_date(std::string_view t) {
  int y, m, d;
  if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !parse_int(t.substr(0, 4), &y) ||
      !parse_int(t.substr(5, 2), &m) || !parse_int(t.substr(8, 2), &d)) {
    return std::nullopt;
  }
  int32_t day = day_from_ymd(y, m, d);
  if (day == 0) return std::nullopt;
  return day;
}

int32_t time_from_hms(int h, int m, int s, int hundredths) {
  return ((h * 60 + m) * 60 + s) * 100 + hundredths + 1;
}

int32_t today() {
  {
    std::lock_guard lock(clock_mutex);
    if (fixed_clock) return fixed_clock->day;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return day_from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int32_t clock_time() {
  {
    std::lock_guard lock(clock_mutex);
    if (fixed_clock) return fixed_clock->time;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return time_from_hms(tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 10000000));
}

void set_fixed_clock(std::optional<FixedClock> clock) {
  std::lock_guard lock(clock_mutex);
  fixed_clock = clock;
}

std::optional<FixedClock> parse_clock(std::string_view t) {
  if (t.size() != 19 || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
  auto day = parse_iso_date(t.substr(0, 10));
  int h, m, s;
  if (!day || !parse_int(t.substr(11, 2), &h) || !parse_int(t.substr(14, 2), &m) ||
      !parse_int(t.substr(17, 2), &s) || h > 23 || m > 59 || s > 59) {
    return std::nullopt;
  }
  return FixedClock{*day, time_from_hms(h, m, s)};
}

}  // namespace platform
