#include "platform/picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/day.h"
#include "platform/text.h"

// How numbers are rounded: a double is first written as the shortest decimal
// text that reads back as the same double (what a person typed or sees in a
// trace row), and that decimal text is rounded half away from zero on its
// digits. So 2.675, stored as 2.67499999..., still shows as 2.68 under two
// decimals, and values of any size (1e300) give their whole digits without
// overflowing an integer type.
//
// Values that are not numbers (NaN, infinities) show nothing under a numeric,
// date, time or page picture; plain_number writes them as "nan", "inf" and
// "-inf". A value that rounds to zero shows no minus sign. Dates show for day
// numbers 1 to 3652059 (9999-12-31) and nothing otherwise; times past 24
// hours wrap around.
//
// The picture's letter may be upper case ("D6."). A picture that does not
// follow the grammar shows the value as it is (a number in plain decimal) and
// has width 0.

namespace platform {
namespace {

constexpr size_t kMaxPictureSize = 255;
constexpr int32_t kLastDay = 3652059;  // 9999-12-31

enum class Kind { kInvalid, kText, kNumber, kDate, kTime, kPage };

struct Picture {
  Kind kind = Kind::kInvalid;
  size_t width = 0;  // text: characters kept; number: positions
  // Numbers.
  bool currency = false;
  bool zero_fill = false;
  size_t decimals = 0;
  // Pages: prefix, digit positions, suffix. Positions from the first "#" on
  // always show a digit; "<" positions before it show a blank for a leading
  // zero. The prefix and suffix are kept as places in the picture's text
  // (the prefix starts after the "p").
  size_t prefix_size = 0;
  size_t suffix_begin = 0;
  size_t suffix_size = 0;
  size_t positions = 0;
  size_t min_digits = 0;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits at the front of s as a size of 1..kMaxPictureSize
// (0 allowed when allow_zero); advances s past it.
std::optional<size_t> take_size(std::string_view* s, bool allow_zero) {
  size_t n = 0;
  size_t i = 0;
  while (i < s->size() && is_digit((*s)[i])) {
    n = n * 10 + static_cast<size_t>((*s)[i] - '0');
    if (n > kMaxPictureSize) return std::nullopt;
    ++i;
  }
  if (i == 0 || (n == 0 && !allow_zero)) return std::nullopt;
  s->remove_prefix(i);
  return n;
}

// "n" [ "$" ] [ "-" ] [ "0" ] W [ "." [ D ] ]
Picture parse_number(std::string_view s) {
  Picture p;
  if (!s.empty() && s.front() == '$') {
    p.currency = true;
    s.remove_prefix(1);
  }
  // The minus flag changes nothing: a negative number always shows its minus.
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.size() >= 2 && s[0] == '0' && is_digit(s[1])) {
    p.zero_fill = true;
    s.remove_prefix(1);
  }
  auto width = take_size(&s, false);
  if (!width) return {};
  p.width = *width;
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    if (!s.empty()) {
      auto decimals = take_size(&s, true);
      if (!decimals) return {};
      p.decimals = *decimals;
    }
  }
  if (!s.empty()) return {};
  p.kind = Kind::kNumber;
  return p;
}

// "p" PREFIX ( "<" | "#" )... SUFFIX "p"
Picture parse_page(std::string_view s) {
  if (s.empty() || lower(s.back()) != 'p') return {};
  s.remove_suffix(1);
  const size_t begin = s.find_first_of("<#");
  if (begin == std::string_view::npos) return {};
  size_t end = s.find_first_not_of("<#", begin);
  if (end == std::string_view::npos) end = s.size();
  Picture p;
  p.kind = Kind::kPage;
  p.prefix_size = begin;
  p.suffix_begin = 1 + end;
  p.suffix_size = s.size() - end;
  p.positions = end - begin;
  const size_t first_hash = s.find('#', begin);
  p.min_digits = first_hash < end ? end - first_hash : 0;
  p.width = char_count(s.substr(0, begin)) + p.positions + char_count(s.substr(end));
  return p;
}

Picture parse_picture(std::string_view picture) {
  if (picture.empty()) return {};
  const char type = lower(picture.front());
  std::string_view rest = picture.substr(1);
  switch (type) {
    case 's': {
      auto n = take_size(&rest, false);
      if (!n || !rest.empty()) return {};
      Picture p;
      p.kind = Kind::kText;
      p.width = *n;
      return p;
    }
    case 'n':
      return parse_number(rest);
    case 'd':
    case 't': {
      if (rest != (type == 'd' ? "6." : "4.")) return {};
      Picture p;
      p.kind = type == 'd' ? Kind::kDate : Kind::kTime;
      p.width = type == 'd' ? 10 : 8;
      return p;
    }
    case 'p':
      return parse_page(rest);
    default:
      return {};
  }
}

// The pictures parsed last on this thread, so that a picture shown on every
// line is parsed once: a form and an export use a few dozen. Each place
// holds one picture; a picture that comes to a taken place replaces the
// one there. Pictures longer than kMaxKept are
// parsed every time (there are none such in a form).
class ParsedPictures {
 public:
  const Picture& get(std::string_view picture) {
    if (picture.size() > kMaxKept) {
      scratch_ = parse_picture(picture);
      return scratch_;
    }
    // Found first by where its text lies (a form's pictures stay where they
    // are), then compared whole.
    const auto at = reinterpret_cast<uintptr_t>(picture.data());
    Place& place = places_[(at ^ (at >> 7) ^ picture.size()) % kPlaces];
    if (!place.same(picture)) {
      std::copy(picture.begin(), picture.end(), place.text);
      place.size = picture.size();
      place.parsed = parse_picture(picture);
    }
    return place.parsed;
  }

 private:
  static constexpr size_t kMaxKept = 24;
  static constexpr size_t kPlaces = 64;
  struct Place {
    bool same(std::string_view picture) const {
      if (size != picture.size()) return false;
      for (size_t i = 0; i < size; ++i) {
        if (text[i] != picture[i]) return false;
      }
      return true;
    }
    size_t size = kMaxKept + 1;  // no picture yet
    char text[kMaxKept];
    Picture parsed;
  };
  std::array<Place, kPlaces> places_{};
  Picture scratch_;
};

const Picture& parse(std::string_view picture) {
  thread_local ParsedPictures pictures;
  return pictures.get(picture);
}

// The magnitude of a finite number in decimal digits, rounded half away from
// zero to a number of decimals.
class Decimal {
 public:
  Decimal(double value, size_t decimals);
  bool negative() const { return negative_; }
  std::string_view whole() const { return {digits_.data() + begin_, whole_end_ - begin_}; }
  std::string_view fraction() const { return {digits_.data() + whole_end_, end_ - whole_end_}; }

 private:
  // Room for the whole digits of the largest double, a carry, the largest
  // number of decimals and the digit that rounds them.
  std::array<char, 2 + std::numeric_limits<double>::max_exponent10 + kMaxPictureSize + 2> digits_;
  bool negative_ = false;
  size_t begin_ = 1;  // digits_[0] is kept for a carry
  size_t whole_end_ = 0;
  size_t end_ = 0;
};

// The shortest digits of a magnitude that is a whole number of cents or
// thousandths (most amounts are), found without the general search: the
// first k of 1 to 3 for which magnitude * 10^k rounds to a whole r that reads
// back as the magnitude (r / 10^k, both exact, divides to the nearest double,
// as reading "r e-k" does). Below 10^9 two decimals of k digits are further
// apart than the doubles around the magnitude, so r is the only candidate
// of k decimals and none of fewer reads back: r's digits are the shortest.
// False when no such k is found.
bool few_decimals(double magnitude, char* digits, size_t* count, int* exponent) {
  if (!(magnitude > 0 && magnitude < 1e9)) return false;
  constexpr double kScale[] = {1, 10, 100, 1000};
  for (int k = 1; k <= 3; ++k) {
    const double r = std::round(magnitude * kScale[k]);
    if (r / kScale[k] != magnitude) continue;
    const auto res = std::to_chars(digits, digits + 31, static_cast<int64_t>(r));
    *count = static_cast<size_t>(res.ptr - digits);
    while (*count > 1 && digits[*count - 1] == '0') --*count;  // none when k is the first
    *exponent = static_cast<int>(res.ptr - digits) - 1 - k;
    return true;
  }
  return false;
}

Decimal::Decimal(double value, size_t decimals) {
  negative_ = std::signbit(value);
  // A whole number below 2^53 is its own shortest digits (every whole
  // number there is a double of its own), with no fraction to round: most
  // amounts, days and counts are.
  if (const double magnitude = std::fabs(value);
      magnitude < 9007199254740992.0 && magnitude == std::trunc(magnitude)) {
    const auto res = std::to_chars(digits_.data() + begin_, digits_.data() + digits_.size(),
                                   static_cast<int64_t>(magnitude));
    whole_end_ = static_cast<size_t>(res.ptr - digits_.data());
    std::fill_n(digits_.data() + whole_end_, decimals, '0');
    end_ = whole_end_ + decimals;
    if (magnitude == 0) negative_ = false;  // no minus for zero
    return;
  }
  // Shortest round-trip digits and the exponent of the first one.
  char shortest[32];
  size_t count = 0;
  int exponent = 0;
  if (!few_decimals(std::fabs(value), shortest, &count, &exponent)) {
    // "d.ddde+XX".
    char sci[64];
    const auto res =
        std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
    const std::string_view text(sci, static_cast<size_t>(res.ptr - sci));
    const size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
      if (c != '.') shortest[count++] = c;
    }
    const char* exp_begin = text.data() + e + 1;
    if (*exp_begin == '+') ++exp_begin;
    std::from_chars(exp_begin, text.data() + text.size(), exponent);
  }
  // The decimal point sits after `point` digits (it may fall outside them);
  // the fraction is taken to one digit past the decimals, which rounds them.
  const long point = exponent + 1;
  const size_t wanted = decimals + 1;
  size_t at = begin_;
  auto put = [&](char c, size_t n) {
    for (size_t i = 0; i < n; ++i) digits_[at++] = c;
  };
  if (point <= 0) {
    put('0', 1);
    whole_end_ = at;
    const size_t zeros = std::min(static_cast<size_t>(-point), wanted);
    put('0', zeros);
    for (size_t i = 0; i < count && at - whole_end_ < wanted; ++i) digits_[at++] = shortest[i];
  } else if (static_cast<size_t>(point) >= count) {
    for (size_t i = 0; i < count; ++i) digits_[at++] = shortest[i];
    put('0', static_cast<size_t>(point) - count);
    whole_end_ = at;
  } else {
    for (size_t i = 0; i < static_cast<size_t>(point); ++i) digits_[at++] = shortest[i];
    whole_end_ = at;
    for (size_t i = static_cast<size_t>(point); i < count && at - whole_end_ < wanted; ++i) {
      digits_[at++] = shortest[i];
    }
  }
  bool round_up = false;
  if (at - whole_end_ > decimals) {
    round_up = digits_[whole_end_ + decimals] >= '5';
    at = whole_end_ + decimals;
  }
  put('0', whole_end_ + decimals - at);
  end_ = at;
  if (round_up) {
    size_t i = end_;
    while (i > begin_ && digits_[i - 1] == '9') digits_[--i] = '0';
    if (i == begin_) {
      digits_[--begin_] = '1';
    } else {
      ++digits_[i - 1];
    }
  }
  while (whole_end_ - begin_ > 1 && digits_[begin_] == '0') ++begin_;
  if (whole() == "0" && fraction().find_first_not_of('0') == std::string_view::npos) {
    negative_ = false;  // rounds to zero: no minus
  }
}

std::string pad_left(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// The text is put together in a buffer and made a string once: a figure
// is shown on every line.
std::string format_number(const Picture& p, double value) {
  if (!std::isfinite(value)) return {};
  const Decimal d(value, p.decimals);
  const std::string_view whole = d.whole();
  const size_t commas = p.zero_fill || whole.empty() ? 0 : (whole.size() - 1) / 3;
  const size_t sign = (d.negative() ? 1 : 0) + (p.currency ? 1 : 0);
  const std::string_view fraction = d.fraction();
  const size_t size = sign + whole.size() + commas + (p.decimals > 0 ? 1 + fraction.size() : 0);
  // Blanks before the sign, or zeros after it, up to the picture's width.
  const size_t fill = size < p.width ? p.width - size : 0;
  std::string out(size + fill, ' ');
  char* at = out.data();
  if (!p.zero_fill) at += fill;
  if (d.negative()) *at++ = '-';
  if (p.currency) *at++ = '$';
  if (p.zero_fill) at = std::fill_n(at, fill, '0');
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && commas > 0 && (whole.size() - i) % 3 == 0) *at++ = ',';
    *at++ = whole[i];
  }
  if (p.decimals > 0) {
    *at++ = '.';
    std::copy(fraction.begin(), fraction.end(), at);
  }
  return out;
}

// A whole number of a day, time or page from a double; nullopt when it is not
// finite or out of [low, high].
std::optional<int64_t> whole_in(double value, int64_t low, int64_t high) {
  if (!std::isfinite(value)) return std::nullopt;
  const double r = std::round(value);
  if (r < static_cast<double>(low) || r > static_cast<double>(high)) return std::nullopt;
  return static_cast<int64_t>(r);
}

char* put_two(char* at, int64_t v) {
  *at++ = static_cast<char>('0' + v / 10 % 10);
  *at++ = static_cast<char>('0' + v % 10);
  return at;
}

std::string format_date(double value) {
  auto day = whole_in(value, 1, kLastDay);
  if (!day) return {};
  const Ymd ymd = ymd_from_day(static_cast<int32_t>(*day));
  char text[10];
  char* at = put_two(text, ymd.day);
  *at++ = '.';
  at = put_two(at, ymd.month);
  *at++ = '.';
  at = put_two(at, ymd.year / 100);
  at = put_two(at, ymd.year % 100);
  return std::string(text, at);
}

std::string format_time(double value) {
  auto time = whole_in(value, 1, INT32_MAX);
  if (!time) return {};
  const int64_t seconds = (*time - 1) / 100;
  char text[8];
  char* at = put_two(text, seconds / 3600 % 24);
  *at++ = '.';
  at = put_two(at, seconds / 60 % 60);
  *at++ = '.';
  at = put_two(at, seconds % 60);
  return std::string(text, at);
}

std::string format_page(const Picture& p, std::string_view picture, double value) {
  auto page = whole_in(value, -999'999'999'999, 999'999'999'999);
  if (!page) return {};
  std::string digits = std::to_string(std::llabs(*page));
  if (*page == 0 && p.min_digits == 0) digits.clear();
  if (digits.size() < p.min_digits) digits.insert(0, p.min_digits - digits.size(), '0');
  if (*page < 0) digits.insert(0, 1, '-');
  std::string out(picture.substr(1, p.prefix_size));
  out += pad_left(std::move(digits), p.positions);
  out += picture.substr(p.suffix_begin, p.suffix_size);
  return out;
}

// A text read as a number: optional blanks, an optional sign, plain decimal
// digits with an optional point and exponent. Anything else reads as 0.
double read_number(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return 0;
  text = text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) {
    return 0;
  }
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return 0;
  }
  return value;
}

}  // namespace

namespace {

std::string format_parsed(const Picture& p, std::string_view picture, double value) {
  switch (p.kind) {
    case Kind::kText:
      return std::string(cut_chars(plain_number(value), p.width));
    case Kind::kNumber:
      return format_number(p, value);
    case Kind::kDate:
      return format_date(value);
    case Kind::kTime:
      return format_time(value);
    case Kind::kPage:
      return format_page(p, picture, value);
    case Kind::kInvalid:
      break;
  }
  return plain_number(value);
}

}  // namespace

std::string format_picture(std::string_view picture, double value) {
  return format_parsed(parse(picture), picture, value);
}

std::string format_picture(std::string_view picture, std::string_view text) {
  const Picture& p = parse(picture);
  switch (p.kind) {
    case Kind::kText:
      return std::string(cut_chars(text, p.width));
    case Kind::kInvalid:
      return std::string(text);
    default:
      return format_parsed(p, picture, read_number(text));
  }
}

double round_cents(double value) {
  if (!std::isfinite(value)) return value;
  const Decimal d(value, 2);
  std::string text;
  if (d.negative()) text += '-';
  text += d.whole();
  text += '.';
  text += d.fraction();
  double cents = 0;
  std::from_chars(text.data(), text.data() + text.size(), cents);
  return cents;
}

int64_t round_whole(double value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (std::isnan(value)) return 0;
  if (std::isinf(value)) return value < 0 ? kMin : kMax;
  const Decimal d(value, 0);
  // The magnitude's limit: 2^63 - 1, or 2^63 for a negative number.
  const uint64_t limit = d.negative() ? uint64_t{1} << 63 : static_cast<uint64_t>(kMax);
  uint64_t magnitude = 0;
  for (char c : d.whole()) {
    const auto digit = static_cast<uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) return d.negative() ? kMin : kMax;
    magnitude = magnitude * 10 + digit;
  }
  return d.negative() ? static_cast<int64_t>(uint64_t{0} - magnitude)
                      : static_cast<int64_t>(magnitude);
}

size_t picture_width(std::string_view picture) { return parse(picture).width; }

bool is_text_picture(std::string_view picture) { return parse(picture).kind == Kind::kText; }

std::string plain_number(double value) {
  if (value == 0) return "0";  // also -0
  char buf[64];
  // Amounts and counts read best without an exponent ("100000", not the
  // shorter "1e+05"); only very large or very small values take one.
  const double magnitude = std::fabs(value);
  const bool fixed = magnitude >= 1e-5 && magnitude < 1e15;
  const auto res = fixed ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

}  // namespace platform
