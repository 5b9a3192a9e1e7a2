/*
 * Carries rows between a database connection and a Record: statements and keyed reads fill the
 * record's fields, add() inserts from them and records() counts the table's rows. send() leaves a
 * pending cursor that next() steps, matching columns to fields by name through a cached map, while
 * get() runs a query of its own and leaves the pending rows alone. attach() has to supply a
 * connection before open(), and open() has to come before the calls that reach the database. Those
 * calls report through the error state and keep the first failure as the table's status; the ahead
 * and upcoming methods touch neither.
 */
#include "platform/db/table.h"

#include <charconv>
#include <mutex>

#include "platform/day.h"
#include "platform/error_state.h"
#include "platform/picture.h"
#include "platform/text.h"

namespace platform {
namespace {

// A date held as text that is not YYYY-MM-DD: YYYYMMDD digits (blanks around
// them allowed), or no date.
int32_t day_from_date_text(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  // Only blanks are trimmed, so " 20240305 " is read as 20240305.
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  int64_t yyyymmdd = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), yyyymmdd);
  // The whole text has to be digits: "2024-3-5" stops the parse at the first dash and counts as no
  // date.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return day_from_yyyymmdd(yyyymmdd);
}

// Converts only where a date is involved: a date field gets a day number from a YYYYMMDD number or
// a date text. Other pairs keep the cell's own type, and fitting it to the field is left to
// FieldRef::set().
Value cell_to_value(Cell&& c, FieldKind kind) {
  switch (c.kind) {
    case Cell::kNull:
      return Null{};
    case Cell::kInt:
      if (kind == FieldKind::kDate) return int64_t{day_from_yyyymmdd(c.i)};
      return c.i;
    case Cell::kReal:
      if (kind == FieldKind::kDate) return int64_t{day_from_yyyymmdd(static_cast<int64_t>(c.r))};
      return c.r;
    case Cell::kText:
      if (kind == FieldKind::kDate) {
        if (auto day = parse_iso_date(c.s)) return int64_t{*day};
        return int64_t{day_from_date_text(c.s)};
      }
      return std::move(c.s);
    case Cell::kDate:
      // A text field receives a date as its eight digits, such as "20240305", not as the day
      // number.
      if (kind == FieldKind::kText)
        return std::to_string(yyyymmdd_from_day(static_cast<int32_t>(c.i)));
      return c.i;
  }
  return Null{};
}

}  // namespace

// key_reads_ runs parallel to keys_: the same index gives a key and its cached fields, SQL and
// column map. It is sized from the member, because the parameter has already been moved from.
Table::Table(std::string name, Record& record, std::vector<Key> keys)
    : name_(std::move(name)), record_(record), keys_(std::move(keys)), key_reads_(keys_.size()) {}

void Table::attach(Connection* connection) {
  if (connection == connection_) return;
  connection_ = connection;
  // The statements composed for the last one may not suit this one (its
  // placeholders).
  bound_forms_.clear();
  // An empty text means "not composed yet", so add() and key_sql() build theirs again with the new
  // connection's placeholders. The resolved key fields stay, since they depend on the record and
  // not on the connection.
  insert_sql_.clear();
  for (KeyRead& read : key_reads_) read.sql.clear();
}

const Key* Table::find_key(std::string_view key_name) const {
  for (const Key& k : keys_) {
    if (k.name == key_name) return &k;
  }
  return nullptr;
}

// Only the first failure is stored; later ones leave status_ as it is. The return value is the
// argument, so a caller still passes on its own result.
const Status& Table::keep(const Status& st) {
  if (status_.ok() && !st.ok()) status_ = st;
  return st;
}

Status Table::fail(Status st) {
  set_error_state(st);
  keep(st);
  return st;
}

Status Table::not_open() {
  set_error_state(kNotOpen);
  // keep() returns a reference to this temporary, which is copied into the returned Status before
  // the temporary ends. Returning a reference from here instead would dangle.
  return keep(Status::invalid("table " + name_ + " is not open"));
}

Status Table::open(int mode) {
  // Opens nest, one entry in modes_ for each. Only the outermost open() clears the kept status, so
  // an inner one cannot hide an earlier failure.
  if (modes_.empty()) clear_status();
  if (!connection_) return fail(Status::database("no database connection"));
  modes_.push_back(mode);
  set_error_state(kNoError);
  return Status();
}

Status Table::close() {
  if (modes_.empty()) return not_open();
  modes_.pop_back();
  // An inner close() leaves the pending rows to whoever still has the table open. The map pointer
  // goes with the cursor, because it describes that cursor's columns.
  if (modes_.empty()) {
    rows_.reset();
    rows_map_ = nullptr;
  }
  set_error_state(kNoError);
  return Status();
}

Status Table::send(std::string_view sql) { return send(sql, ValueMarks()); }

Status Table::send(std::string_view sql, const ValueMarks& values) {
  // The previous statement's rows are gone even if this one fails or the table is not open, so
  // next() cannot go on with old rows.
  rows_.reset();
  rows_map_ = nullptr;
  if (!is_open()) return not_open();
  Status st;
  // Without marked values, or when no bound form can be made, the text is sent as it stands.
  if (!values.empty() && bound_forms_.bind(sql, values, *connection_, &bound_)) {
    st = connection_->pass_through_bound(sql, bound_, &rows_);
  } else {
    st = connection_->pass_through(sql, &rows_);
  }
  if (st.ok()) {
    set_error_state(kNoError);
    return st;
  }
  // A statement stopped by the cancel is no refusal to report: the run is
  // ending, and the fetch that follows finds no row.
  if (st.code() == Status::Code::kInterrupted) {
    set_error_state(kNoError);
    // The error state shows no error, but the interruption is still kept as the table's status if
    // nothing failed earlier.
    return keep(st);
  }
  rows_.reset();
  return fail(st);
}

const Table::ColumnMap& Table::column_map(const Cursor& rows, ColumnMap* kept) const {
  const uint64_t id = rows.columns_id();
  // An id of 0 identifies no column set, so such a map is built anew on each call.
  if (id != 0 && kept->columns_id == id) return *kept;
  kept->columns_id = id;
  // The first column of a name wins: in a joined statement the table's own
  // columns come first. The columns mostly come in the record's order (a
  // keyed read names them so, and a table's own come so): column i is tried
  // as field i first.
  const int n = rows.column_count();
  // A column left at nullptr has no field to go to, and bind_row() skips it.
  kept->fields.assign(static_cast<size_t>(n), nullptr);
  const std::vector<FieldRef>& fields = record_.fields();
  std::vector<bool> taken(fields.size(), false);
  for (int i = 0; i < n; ++i) {
    const std::string_view name = rows.column_name(i);
    const auto at = static_cast<size_t>(i);
    const FieldRef* f =
        at < fields.size() && same_name(fields[at].name, name) ? &fields[at] : record_.find(name);
    if (!f) continue;
    // The subtraction needs find() to return a pointer into this same fields() vector. With
    // columns id, name, id, the third finds the place of id taken and stays unmapped.
    const auto place = static_cast<size_t>(f - fields.data());
    if (taken[place]) continue;
    taken[place] = true;
    kept->fields[at] = f;
  }
  return *kept;
}

const Table::ColumnMap& Table::send_map(const Cursor& rows) {
  if (const uint64_t id = rows.columns_id(); id != 0) {
    for (const ColumnMap& map : send_maps_) {
      if (map.columns_id == id) return map;
    }
  }
  // Slots are reused in turn, overwriting the one filled longest ago. next() asks for a map only
  // while rows_map_ is null, so the slot overwritten is not the one its current rows use.
  ColumnMap& slot = send_maps_[next_send_map_];
  next_send_map_ = (next_send_map_ + 1) % kSendMaps;
  slot.columns_id = 0;
  return column_map(rows, &slot);
}

// Fields without a column in the map are not reset here, so a statement that selects few columns
// changes only those fields.
void Table::bind_row(const Cursor& rows, const ColumnMap& map) {
  record_.note_written();
  const int n = static_cast<int>(map.fields.size());
  const FieldRef* invalid = nullptr;
  for (int i = 0; i < n; ++i) {
    const FieldRef* f = map.fields[static_cast<size_t>(i)];
    if (!f) continue;
    Cell& cell = cell_;
    rows.read_into(i, &cell);
    if (cell.kind == Cell::kText && !is_valid_utf8(cell.s)) {
      // Every output is UTF-8 (or code page 1252 from it): bytes that are
      // not become U+FFFD here, once, for all of them.
      cell.s = valid_utf8(cell.s);
      if (!invalid) invalid = f;
    }
    // A text into a text field goes straight from the cell, as set() would
    // store it; every other pair through a value.
    if (cell.kind == Cell::kText && f->kind == FieldKind::kText) {
      f->set_text(cell.s);
    } else {
      f->set(cell_to_value(std::move(cell), f->kind));
    }
  }
  // Noted after the loop because the note quotes the key fields: a key column placed after the bad
  // one would otherwise still hold the previous row's value.
  if (invalid) note_invalid_text(*invalid);
}

namespace {

// Guards the one note shared by all tables of the process.
std::mutex invalid_text_mutex;
std::string& invalid_text_note() {
  static std::string note;
  return note;
}

std::string value_text(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return std::string(clip(*s));
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* r = std::get_if<double>(&v)) return plain_number(*r);
  return "";
}

}  // namespace

// Keeps the first case only, until clear_invalid_text(). For table orders with first key column id
// at 42 and bad text in field name, the note reads "orders id 42 (name)".
void Table::note_invalid_text(const FieldRef& field) {
  std::lock_guard lock(invalid_text_mutex);
  std::string& note = invalid_text_note();
  if (!note.empty()) return;
  note = name_;
  if (!keys_.empty()) {
    for (const std::string& column : keys_.front().columns) {
      if (const FieldRef* f = record_.find(column)) {
        note += " " + column + " " + value_text(f->get());
      }
    }
  }
  note += " (" + field.name + ")";
}

std::string first_invalid_text() {
  std::lock_guard lock(invalid_text_mutex);
  return invalid_text_note();
}

void clear_invalid_text() {
  std::lock_guard lock(invalid_text_mutex);
  invalid_text_note().clear();
}

bool Table::next() {
  if (!is_open()) {
    (void)not_open();
    return false;
  }
  // Also the case after the end has been reached, so calling again goes on reporting no records.
  if (!rows_) {
    set_error_state(kNoRecords);
    return false;
  }
  if (rows_->next()) {
    // Chosen at the first row and kept for the rest, so columns are matched once per statement and
    // not once per row.
    if (!rows_map_) rows_map_ = &send_map(*rows_);
    bind_row(*rows_, *rows_map_);
    set_error_state(kNoError);
    return true;
  }
  // The status is copied out before the cursor that holds it is destroyed. It tells a real end of
  // rows from a failed fetch, as next() returns false for both.
  Status fetch = rows_->status();
  rows_.reset();
  rows_map_ = nullptr;
  if (!fetch.ok() && fetch.code() != Status::Code::kInterrupted) {
    (void)fail(fetch);
  } else {
    keep(fetch);
    set_error_state(kNoRecords);
  }
  return false;
}

// The key's values are taken from the record's current fields, so the caller sets those first. A
// row found then overwrites the record; only the first matching row is read.
bool Table::get(std::string_view key_name) {
  if (!is_open()) {
    (void)not_open();
    return false;
  }
  const size_t index = key_index(key_name);
  if (index == keys_.size()) {
    (void)fail(Status::invalid("no key named " + std::string(key_name)));
    return false;
  }
  if (!key_fields(index)) return false;
  KeyRead& read = key_reads_[index];
  params_.resize(read.fields.size());
  kinds_.resize(read.fields.size());
  for (size_t i = 0; i < read.fields.size(); ++i) {
    params_[i] = read.fields[i]->get();
    kinds_[i] = read.fields[i]->kind;
  }
  const std::string& sql = key_sql(index);
  std::unique_ptr<Cursor> rows;
  Status st = connection_->query(sql, params_, kinds_, &rows);
  const bool found = st.ok() && rows->next();
  if (!found) {
    // The query succeeded but gave no row, so the cursor's status decides between not found and a
    // failed fetch.
    if (st.ok()) st = rows->status();
    // No row; or a read stopped by the cancel, which is no failure to report
    // either: the run is ending, and the record is not found.
    if (st.ok() || st.code() == Status::Code::kInterrupted) {
      keep(st);
      set_error_state(kNotFound);
    } else {
      (void)fail(st);
    }
    return false;
  }
  // A keyed read has its own map; the pending statement's stays.
  bind_row(*rows, column_map(*rows, &read.map));
  set_error_state(kNoError);
  return true;
}

// Returns keys_.size() when no key has the name; callers test for that before indexing.
size_t Table::key_index(std::string_view key_name) const {
  size_t index = keys_.size();
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].name == key_name) index = i;
  }
  return index;
}

bool Table::key_fields(size_t index) {
  KeyRead& read = key_reads_[index];
  const Key& key = keys_[index];
  // Equal sizes mean the columns were resolved by an earlier call. A failure clears the list, so
  // the next call tries again.
  if (read.fields.size() == key.columns.size()) return true;
  read.fields.clear();
  for (const std::string& column : key.columns) {
    const FieldRef* f = record_.find(column);
    if (!f) {
      read.fields.clear();
      (void)fail(Status::invalid("key column " + column + " is not in the record"));
      return false;
    }
    read.fields.push_back(f);
  }
  return true;
}

const std::string& Table::key_sql(size_t index) {
  std::string& sql = key_reads_[index].sql;
  if (sql.empty()) {
    // The record's columns by name: a column the table lacks is an error,
    // not a field left blank.
    const Key& key = keys_[index];
    sql = "SELECT ";
    for (size_t i = 0; i < record_.fields().size(); ++i) {
      sql += (i ? ", " : "") + record_.fields()[i].name;
    }
    sql += " FROM " + name_ + " WHERE ";
    for (size_t i = 0; i < key.columns.size(); ++i) {
      if (i) sql += " AND ";
      // Placeholders count from 1, in the order of the key's columns, which is also the order in
      // which get() and ahead_get() fill the parameters.
      sql += key.columns[i] + " = " + connection_->placeholder(static_cast<int>(i + 1));
    }
  }
  return sql;
}

// Composes the statement a later get() with these key values would run, without changing the
// record. On false, out may be partly filled and is not to be used.
bool Table::ahead_get(std::string_view key_name, const std::vector<Value>& key,
                      AheadStatement* out) {
  if (!is_open()) return false;
  const size_t index = key_index(key_name);
  if (index == keys_.size() || key.size() != keys_[index].columns.size()) return false;
  out->kind = AheadStatement::kQuery;
  out->params.clear();
  out->kinds.clear();
  for (size_t i = 0; i < key.size(); ++i) {
    const FieldRef* f = record_.find(keys_[index].columns[i]);
    if (!f) return false;
    // As the field holds it: a text cut to its width, a number whole.
    if (const auto* text = std::get_if<std::string>(&key[i]); text && f->kind == FieldKind::kText) {
      out->params.emplace_back(std::string(cut_chars(*text, f->width())));
    } else if (std::holds_alternative<int64_t>(key[i]) && f->kind != FieldKind::kText &&
               f->kind != FieldKind::kReal) {
      out->params.push_back(key[i]);
    } else {
      // Null and real key values, and those whose type does not match the field, are turned down,
      // not converted.
      return false;
    }
    out->kinds.push_back(f->kind);
  }
  out->sql = key_sql(index);
  return true;
}

bool Table::ahead_send(std::string_view sql, const ValueMarks& values, AheadStatement* out) const {
  // Only a bound form can be told ahead; send() without marks passes plain text.
  if (!is_open() || values.empty()) return false;
  out->kind = AheadStatement::kBound;
  out->params.clear();
  out->kinds.clear();
  if (!bound_forms_.bind(sql, values, *connection_, &out->bound)) return false;
  out->sql.assign(sql);
  return true;
}

std::vector<std::string> Table::upcoming(std::string_view column) const {
  std::vector<std::string> texts;
  if (!rows_) return texts;
  const int n = rows_->rows_ahead();
  int index = -1;
  for (int i = 0; i < rows_->column_count() && n > 0; ++i) {
    if (same_name(rows_->column_name(i), column)) {
      index = i;
      break;
    }
  }
  // Covers both an unknown column and no rows ahead, since the search does not run when n is 0.
  if (index < 0) return texts;
  texts.reserve(static_cast<size_t>(n));
  for (int ahead = 0; ahead < n; ++ahead) {
    Cell cell = rows_->peek(ahead, index);
    // Cells that are not text are left out, so an entry's position need not equal its row's
    // distance ahead.
    if (cell.kind == Cell::kText) texts.push_back(std::move(cell.s));
  }
  return texts;
}

bool Table::upcoming_row(Record& other, int ahead) const {
  // Rows ahead count from 0: with three of them, 0 to 2 are valid. The check comes before the
  // clear, so a false return leaves the other record unchanged.
  if (!rows_ || ahead < 0 || rows_->rows_ahead() <= ahead) return false;
  other.clear();
  for (int i = 0; i < rows_->column_count(); ++i) {
    if (const FieldRef* f = other.find(rows_->column_name(i))) {
      f->set(cell_to_value(rows_->peek(ahead, i), f->kind));
    }
  }
  return true;
}

// Reads the row the cursor stands on without stepping it. Clearing first leaves fields without a
// matching column blank.
void Table::read_row(const Cursor& rows, Record& other) {
  other.clear();
  for (int i = 0; i < rows.column_count(); ++i) {
    if (const FieldRef* f = other.find(rows.column_name(i))) {
      f->set(cell_to_value(rows.get(i), f->kind));
    }
  }
}

Status Table::add() {
  if (!is_open()) return not_open();
  std::vector<Value> params;
  std::vector<FieldKind> kinds;
  // The values follow the order of record_.fields(), the same order that names the columns in the
  // cached INSERT; the two loops have to stay in step.
  for (const FieldRef& f : record_.fields()) {
    params.push_back(f.get());
    kinds.push_back(f.kind);
  }
  if (insert_sql_.empty()) {
    std::string columns, values;
    int n = 0;
    for (const FieldRef& f : record_.fields()) {
      if (n) {
        columns += ", ";
        values += ", ";
      }
      columns += f.name;
      // The increment numbers placeholders from 1 and also turns on the separators from the second
      // field: fields id and name give "(id, name)" with placeholders 1 and 2.
      values += connection_->placeholder(++n);
    }
    insert_sql_ = "INSERT INTO " + name_ + " (" + columns + ") VALUES (" + values + ")";
  }
  Status st = connection_->execute(insert_sql_, params, kinds);
  if (!st.ok()) return fail(st);
  set_error_state(kNoError);
  return st;
}

// Returns -1 on failure, which keeps it apart from an empty table's 0.
int64_t Table::records() {
  if (!is_open()) {
    (void)not_open();
    return -1;
  }
  std::unique_ptr<Cursor> rows;
  Status st = connection_->query("SELECT count(*) FROM " + name_, {}, {}, &rows);
  if (st.ok() && !rows->next()) {
    st = rows->status();
    // A count always has its row; its absence is the database's failure.
    if (st.ok()) st = Status::database("no row count for " + name_);
  }
  if (!st.ok()) {
    (void)fail(st);
    return -1;
  }
  set_error_state(kNoError);
  return rows->get(0).i;
}

}  // namespace platform
