/*
 * Moves rows between a bound record and a database connection, and keeps the outcome of the latest
 * operation per thread for callers to ask about afterwards. Send starts a statement whose rows
 * Next then copies into the record one by one; Get, Add and Records run statements of their own
 * and leave that pending one alone. A table must be opened before any of these, and opens nest.
 * Columns are matched to record fields by name, and values are converted to the kind of the field
 * that receives them.
 */
#include "platform/table.h"

#include <cstdlib>

#include "platform/day.h"

namespace platform {
namespace {

struct ErrorState {
  int code = 0;
  std::string file_error;
};
// One per thread, shared by all tables on it: an operation on one table overwrites the error left
// by another, so it must be read before the next call.
thread_local ErrorState last_error;

// Called without a text it also clears the old driver message, so a stale one cannot outlive a
// later success.
void SetError(int code, std::string file_error = {}) {
  last_error.code = code;
  last_error.file_error = std::move(file_error);
}

// The field's kind decides, not only the cell's: a date field always receives a day number,
// whether the driver delivered a yyyymmdd number, a text or a ready date.
Value CellToValue(const Cell& c, FieldKind kind) {
  switch (c.kind) {
    case Cell::kNull:
      return Null{};
    case Cell::kInt:
      if (kind == FieldKind::kDate) return int64_t{DayFromYyyymmdd(c.i)};
      return c.i;
    case Cell::kReal:
      if (kind == FieldKind::kDate) return int64_t{DayFromYyyymmdd(static_cast<int64_t>(c.r))};
      return c.r;
    case Cell::kText:
      if (kind == FieldKind::kDate) {
        // ISO text is tried first; anything else is read as yyyymmdd digits. "2024-03-15" and
        // "20240315" lead to the same day, while text without leading digits is converted as 0.
        if (auto day = ParseIsoDate(c.s)) return int64_t{*day};
        return int64_t{DayFromYyyymmdd(std::atoll(c.s.c_str()))};
      }
      return c.s;
    case Cell::kDate:
      // A date going into a text field is written as its eight yyyymmdd digits, not as the day
      // number.
      if (kind == FieldKind::kText)
        return std::to_string(YyyymmddFromDay(static_cast<int32_t>(c.i)));
      return c.i;
  }
  return Null{};
}

}  // namespace

int ErrorCode() { return last_error.code; }

std::string ErrorText() {
  switch (last_error.code) {
    case kNoError:
      return "";
    case kNoRecords:
      return "Record Not Available";
    case kNotFound:
      return "Record Not Found";
    case kNotOpen:
      return "File Not Open";
    case kDriverError:
      return "File System Error";
  }
  return "Error " + std::to_string(last_error.code);
}

std::string FileErrorText() { return last_error.file_error; }

Table::Table(std::string name, Record& record, std::vector<Key> keys)
    : name_(std::move(name)), record_(record), keys_(std::move(keys)), key_sql_(keys_.size()) {}

const Key* Table::FindKey(std::string_view key_name) const {
  for (const Key& k : keys_) {
    if (k.name == key_name) return &k;
  }
  return nullptr;
}

void Table::Open(int mode) {
  if (!connection_) {
    SetError(kDriverError, "no database connection");
    return;
  }
  // Each Open pushes its mode and each Close pops one, so nested users can open and close the same
  // table without ending each other's use.
  modes_.push_back(mode);
  SetError(kNoError);
}

void Table::Close() {
  if (modes_.empty()) {
    SetError(kNotOpen);
    return;
  }
  modes_.pop_back();
  // Only the last Close drops the pending statement and its column mapping.
  if (modes_.empty()) {
    rows_.reset();
    column_fields_.clear();
  }
  SetError(kNoError);
}

// Sets an error only when it refuses; on success the caller must record its own outcome.
bool Table::RequireOpen() {
  if (modes_.empty() || !connection_) {
    SetError(kNotOpen);
    return false;
  }
  return true;
}

void Table::Send(std::string_view sql) {
  // The previous statement goes first, even if this one then fails, so Next cannot continue with
  // rows of an older statement.
  rows_.reset();
  column_fields_.clear();
  if (!RequireOpen()) return;
  DriverStatus st = connection_->PassThrough(sql, &rows_);
  if (!st.ok) {
    rows_.reset();
    SetError(kDriverError, st.message);
    return;
  }
  SetError(kNoError);
}

void Table::BindRow(const Cursor& rows) {
  int n = rows.ColumnCount();
  // An empty mapping means a new statement. Whoever replaces rows_ must therefore clear
  // column_fields_, or values would land in the fields of the earlier statement.
  if (column_fields_.empty() && n > 0) {
    // Map once per statement. The first column of a name wins: in a joined
    // statement the table's own columns come first.
    column_fields_.assign(n, nullptr);
    std::vector<const FieldRef*> taken;
    for (int i = 0; i < n; ++i) {
      const FieldRef* f = record_.Find(rows.ColumnName(i));
      if (!f) continue;
      bool seen = false;
      for (const FieldRef* t : taken) seen = seen || t == f;
      if (seen) continue;
      taken.push_back(f);
      column_fields_[i] = f;
    }
  }
  for (int i = 0; i < n; ++i) {
    // Columns without a field are skipped, and fields without a column keep their earlier value.
    if (const FieldRef* f = column_fields_[i]) f->Set(CellToValue(rows.Get(i), f->kind));
  }
}

bool Table::Next() {
  if (!RequireOpen()) return false;
  if (!rows_) {
    SetError(kNoRecords);
    return false;
  }
  DriverStatus error;
  if (rows_->Next(&error)) {
    BindRow(*rows_);
    SetError(kNoError);
    return true;
  }
  // At the end or on an error the cursor is released at once; further calls then report kNoRecords
  // until another Send.
  rows_.reset();
  column_fields_.clear();
  if (!error.ok) {
    SetError(kDriverError, error.message);
  } else {
    SetError(kNoRecords);
  }
  return false;
}

// Reads by the key values now in the record, so the caller fills those fields first. Only the
// first matching row is taken, and when none is found the record stays as it was.
bool Table::Get(std::string_view key_name) {
  if (!RequireOpen()) return false;
  size_t index = keys_.size();
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].name == key_name) index = i;
  }
  if (index == keys_.size()) {
    SetError(kDriverError, "no key named " + std::string(key_name));
    return false;
  }
  const Key& key = keys_[index];
  std::vector<Value> params;
  std::vector<FieldKind> kinds;
  for (const std::string& column : key.columns) {
    const FieldRef* f = record_.Find(column);
    if (!f) {
      SetError(kDriverError, "key column " + column + " is not in the record");
      return false;
    }
    // A null key value finds nothing, since "column = NULL" is not true in SQL.
    params.push_back(f->Get());
    kinds.push_back(f->kind);
  }
  std::string& sql = key_sql_[index];
  // Built at first use and kept per key; the values travel as parameters, so the text stays the
  // same and a driver can reuse its prepared statement.
  if (sql.empty()) {
    sql = "SELECT * FROM " + name_ + " WHERE ";
    for (size_t i = 0; i < key.columns.size(); ++i) {
      if (i) sql += " AND ";
      sql += key.columns[i] + " = " + connection_->Placeholder(static_cast<int>(i + 1));
    }
  }
  std::unique_ptr<Cursor> rows;
  DriverStatus st = connection_->Query(sql, params, kinds, &rows);
  if (!st.ok) {
    SetError(kDriverError, st.message);
    return false;
  }
  DriverStatus error;
  if (!rows->Next(&error)) {
    if (!error.ok) {
      SetError(kDriverError, error.message);
    } else {
      SetError(kNotFound);
    }
    return false;
  }
  // A keyed read has its own mapping; the pending statement's stays.
  std::vector<const FieldRef*> saved;
  // The swap leaves column_fields_ empty, which makes BindRow map this cursor afresh. Swapping
  // back lets a loop over Next call Get in between.
  saved.swap(column_fields_);
  BindRow(*rows);
  column_fields_.swap(saved);
  SetError(kNoError);
  return true;
}

void Table::Add() {
  if (!RequireOpen()) return;
  std::vector<Value> params;
  std::vector<FieldKind> kinds;
  for (const FieldRef& f : record_.fields()) {
    params.push_back(f.Get());
    kinds.push_back(f.kind);
  }
  // The text is built once from the record's field list. Parameters are gathered in that same
  // order, so the nth placeholder belongs to the nth field; with ?n placeholders, fields a and b
  // give "(a, b) VALUES (?1, ?2)".
  if (insert_sql_.empty()) {
    std::string columns, values;
    int n = 0;
    for (const FieldRef& f : record_.fields()) {
      if (n) {
        columns += ", ";
        values += ", ";
      }
      columns += f.name;
      values += connection_->Placeholder(++n);
    }
    insert_sql_ = "INSERT INTO " + name_ + " (" + columns + ") VALUES (" + values + ")";
  }
  DriverStatus st = connection_->Execute(insert_sql_, params, kinds);
  if (!st.ok) {
    SetError(kDriverError, st.message);
    return;
  }
  SetError(kNoError);
}

// Returns -1 on failure, which keeps it apart from 0 for an empty table. The cursor is local, so a
// pending Send is not disturbed.
int64_t Table::Records() {
  if (!RequireOpen()) return -1;
  std::unique_ptr<Cursor> rows;
  DriverStatus st = connection_->Query("SELECT count(*) FROM " + name_, {}, {}, &rows);
  DriverStatus error;
  if (!st.ok || !rows->Next(&error)) {
    SetError(kDriverError, st.ok ? error.message : st.message);
    return -1;
  }
  SetError(kNoError);
  return rows->Get(0).i;
}

}  // namespace platform

namespace platform {

// Lets code outside this file report through the same per-thread error, which the unnamed
// namespace otherwise hides.
void SetFileError(int code, std::string text) { SetError(code, std::move(text)); }

}  // namespace platform
