/*
 * Moves values between a record's typed members and the Value variant. The bind calls keep each
 * member's address under a column name; find looks a column up, and the FieldRef it returns reads
 * or writes the member through that address. NULL has no stored form: set turns it into an empty
 * text or 0, so get never returns it.
 */
#include "platform/db/record.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/picture.h"

namespace platform {
namespace {

int64_t to_integer(const Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return 0;
    // The clamp keeps the cast within int64_t, whose limit is about 9.22e18; beyond it the cast is
    // undefined. The fraction is dropped toward zero: -2.7 gives -2.
    return static_cast<int64_t>(std::trunc(std::clamp(*d, -9.2e18, 9.2e18)));
  }
  if (auto* s = std::get_if<std::string>(&v)) {
    int64_t out = 0;
    std::string_view t = *s;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    // Parsing stops at the first character that cannot continue the number, so "12.7" gives 12;
    // with no leading number, or one too large, out stays 0.
    std::from_chars(t.data(), t.data() + t.size(), out);
    return out;
  }
  return 0;
}

double to_real(const Value& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) {
    double out = 0;
    std::string_view t = *s;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    std::from_chars(t.data(), t.data() + t.size(), out);
    return out;
  }
  return 0;
}

int32_t to_int32(int64_t v) {
  // A whole number field holds 32 bits; wider values keep their low bits, as
  // a 32-bit store would.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

Value FieldRef::get() const {
  if (auto* t = std::get_if<Text*>(&target)) return (*t)->str();
  if (auto* n = std::get_if<int32_t*>(&target)) return int64_t{**n};
  return *std::get<double*>(target);
}

void FieldRef::set(const Value& v) const {
  // Null must leave here: the text branch below ends in std::get<double>, which would throw on it.
  if (std::holds_alternative<Null>(v)) {
    clear();
    return;
  }
  if (auto* t = std::get_if<Text*>(&target)) {
    if (auto* s = std::get_if<std::string>(&v)) {
      **t = *s;
    } else if (auto* i = std::get_if<int64_t>(&v)) {
      **t = std::to_string(*i);
    } else {
      **t = plain_number(std::get<double>(v));
    }
  } else if (auto* n = std::get_if<int32_t*>(&target)) {
    **n = to_int32(to_integer(v));
  } else {
    *std::get<double*>(target) = to_real(v);
  }
}

void FieldRef::set_text(std::string_view s) const { *std::get<Text*>(target) = s; }

void FieldRef::clear() const {
  if (auto* t = std::get_if<Text*>(&target)) {
    (*t)->clear();
  } else if (auto* n = std::get_if<int32_t*>(&target)) {
    **n = 0;
  } else {
    *std::get<double*>(target) = 0;
  }
}

size_t FieldRef::width() const {
  auto* t = std::get_if<Text*>(&target);
  return t ? (*t)->width() : 0;
}

void Record::clear() {
  for (const FieldRef& f : fields_) f.clear();
  ++writes_;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The first match in binding order wins. The pointer leads into fields_, so a later bind may
// invalidate it.
const FieldRef* Record::find(std::string_view column) const {
  for (const FieldRef& f : fields_) {
    if (same_name(f.name, column)) return &f;
  }
  return nullptr;
}

void Record::bind(std::string name, Text& field) {
  fields_.push_back({std::move(name), FieldKind::kText, &field});
}
void Record::bind(std::string name, int32_t& field) {
  fields_.push_back({std::move(name), FieldKind::kLong, &field});
}
void Record::bind(std::string name, double& field) {
  fields_.push_back({std::move(name), FieldKind::kReal, &field});
}
// Dates and whole numbers share int32_t, so an overload could not tell them apart; only the kind
// does.
void Record::bind_date(std::string name, int32_t& field) {
  fields_.push_back({std::move(name), FieldKind::kDate, &field});
}

}  // namespace platform
