// Record buffers: one object per table with the fields the system uses, each
// registered by its column name so that drivers can fill the buffer from a
// result row and bind its key fields.
#ifndef PLATFORM_DB_RECORD_H_
#define PLATFORM_DB_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text.h"

namespace platform {

enum class FieldKind { kText, kLong, kReal, kDate };

// A value as it crosses between a record and a driver. A date travels as a
// day number (kind kDate of its field tells the driver how to store it).
struct Null {};
using Value = std::variant<Null, int64_t, double, std::string>;

struct FieldRef {
  std::string name;  // column name, upper case ("EMPLEADO")
  FieldKind kind;    // kLong and kDate both hold an int32_t
  std::variant<Text*, int32_t*, double*> target;

  Value get() const;
  // Stores a driver value, converting as the field's kind needs: a text is
  // cut to the field's width, a number into a text is written in plain
  // decimal, NULL clears the field. For a date field an integer is a day
  // number; drivers convert their own date forms before calling this.
  void set(const Value& v) const;
  // set() of a text value without making one. REQUIRES: kind is kText.
  void set_text(std::string_view s) const;
  void clear() const;
  // A text's width in characters; 0 for the other kinds.
  size_t width() const;
};

// Base of every record buffer. Not copyable: the field list points into the
// object itself.
// Column names compare without regard to case, as SQL compares them.
bool same_name(std::string_view a, std::string_view b);

class Record {
 public:
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  virtual ~Record() = default;

  // Every text empty, every number and date 0.
  void clear();
  // How many times the whole record has been written: cleared, or filled
  // from a row (Table). A field set on its own does not count.
  uint64_t writes() const { return writes_; }
  void note_written() { ++writes_; }
  const std::vector<FieldRef>& fields() const { return fields_; }
  // The field with that column name (case-insensitive), or nullptr.
  const FieldRef* find(std::string_view column) const;

 protected:
  Record() = default;
  void bind(std::string name, Text& field);
  void bind(std::string name, int32_t& field);
  void bind(std::string name, double& field);
  void bind_date(std::string name, int32_t& field);

 private:
  std::vector<FieldRef> fields_;
  uint64_t writes_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_DB_RECORD_H_
