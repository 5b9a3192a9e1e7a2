#include "platform/day.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

namespace chr = std::chrono;

// Day 1 is 0001-01-01, so day 0 is the day before it. A constant, so that
// callers from other files' static initialisers see it.
constexpr chr::sys_days kDay0 = chr::sys_days{chr::year{1} / chr::January / 1} - chr::days{1};

// The Gregorian calendar repeats every 400 years, which are 146097 days.
constexpr int64_t kCycleDays = 146097;
constexpr int kCycleYears = 400;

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
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return 0;  // 30 February and the like
  return static_cast<int32_t>((chr::sys_days{ymd} - kDay0).count());
}

Ymd ymd_from_day(int32_t day) {
  // chrono's years end at 32767; whole 400-year cycles carry every int32_t
  // day number (a corrupt one included) to a calendar date all the same.
  const int64_t since_day1 = int64_t{day} - 1;
  const int64_t cycles =
      (since_day1 >= 0 ? since_day1 : since_day1 - (kCycleDays - 1)) / kCycleDays;
  const chr::year_month_day ymd{kDay0 + chr::days{1 + since_day1 - cycles * kCycleDays}};
  return {static_cast<int>(ymd.year()) + static_cast<int>(cycles) * kCycleYears,
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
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
