// Tables: a record buffer, its keys and a connection, with the operations the
// procedure uses (send statement, fetch next, keyed read, add, row count,
// access mode, open and close).
//
// A failure is reported three ways. The operation returns it (a Status; for
// next(), get() and records() a false or -1, and the thread's state says
// why). The table keeps its first failure, like a stream's state, so that a failure
// between two calls that nobody read is not lost: status() stays the first
// failure until the table is opened again from closed, or clear_status().
// And every operation sets the calling thread's error state, error_code(),
// error_text() and file_error_text() (error_state.h), from its own outcome
// alone, for the procedure, which reads it after each operation.
//
// No more rows and a keyed read that finds nothing are answers, not
// failures. A statement or a read stopped by the cancel returns
// Status::interrupted and is kept, but the thread's state reads it as no
// row: the run is ending, and there is no refusal to report.
#ifndef PLATFORM_DB_TABLE_H_
#define PLATFORM_DB_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/access_mode.h"
#include "platform/db/bound_statement.h"
#include "platform/db/driver.h"
#include "platform/db/record.h"
#include "platform/error_state.h"

namespace platform {

// A named key: "CPT:CPTLLAVE" on the columns CONCEPTO.
struct Key {
  std::string name;
  std::vector<std::string> columns;
};

// Text read from the database that is not well-formed UTF-8 is bound with
// U+FFFD for each byte that is not. The first record that held such bytes
// since clear_invalid_text() is named here ("EMP CODIGO 1001 (NOMBRE1)"),
// empty when none did. Process-wide.
std::string first_invalid_text();
void clear_invalid_text();

class Table {
 public:
  // name is the table's code ("LQE"); the record outlives the table.
  Table(std::string name, Record& record, std::vector<Key> keys = {});
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& name() const { return name_; }
  Record& record() { return record_; }
  const Key* find_key(std::string_view key_name) const;

  // The connection the table works on (owned elsewhere, per thread).
  void attach(Connection* connection);
  Connection* connection() const { return connection_; }

  // Open stacks an opening (mode as above); Close undoes the last one. The
  // first opening of a closed table clears status(); a further opening
  // keeps it, and so does close(), so that it can be read after the work.
  // REQUIRES for open(): a connection attached.
  Status open(int mode = kOpenReadWrite);
  Status close();
  // The mode of the latest opening still in force, 0 when closed.
  int access_mode() const { return modes_.empty() ? 0 : modes_.back(); }

  // Pass-through statement: the next fetches answer it. A statement the
  // database refuses leaves none pending.
  Status send(std::string_view sql);
  // The same, for a statement whose values stand where `values` say: it runs
  // prepared with the values bound (bound_statement.h), with the same rows,
  // errors and refusals as the text.
  Status send(std::string_view sql, const ValueMarks& values);
  // Next row of the pending statement into the record: true when a row came;
  // false at the end of the rows or on a failure, which status() keeps.
  bool next();
  // Lets go of the rows of the last send or get that were not read: the
  // statement is finished, and on an engine whose open statement holds a
  // snapshot, that snapshot is let go. The record keeps its values.
  void end_rows() {
    rows_.reset();
    rows_map_ = nullptr;
  }
  // Keyed read: key fields set in the buffer before the call. True when the
  // row was found; a failure (not a miss) is kept in status().
  bool get(std::string_view key_name);
  // The statements of send() and get() as they will go to the connection,
  // for telling it ahead of time (Connection::read_ahead): get()'s with the
  // key's values given in `key` (each as the key's field would hold it),
  // not taken from the buffer, which stays as it is. False where the call
  // would not reach the connection (closed, no such key, no bound form).
  bool ahead_get(std::string_view key_name, const std::vector<Value>& key, AheadStatement* out);
  bool ahead_send(std::string_view sql, const ValueMarks& values, AheadStatement* out) const;
  // The texts of `column` in the rows of the pending statement that are
  // already here and not yet fetched, in their order; none when the
  // connection reads row by row.
  std::vector<std::string> upcoming(std::string_view column) const;
  // A row of the pending statement after the current one (`ahead` 0 is
  // the next), when it is already here, into `other` (a record of the same
  // columns, not the table's own buffer), without fetching it: false when
  // it is not here.
  bool upcoming_row(Record& other, int ahead = 0) const;
  // The current row of `rows` into `other`, its columns by name, as a
  // table binds them.
  static void read_row(const Cursor& rows, Record& other);

  // Appends the buffer as a new row.
  Status add();
  // Number of rows in the table (-1 on failure, kept in status()).
  int64_t records();

  // The first failure since the table was opened from closed or since
  // clear_status(); ok when there was none. Neither a later success nor a
  // later failure replaces it.
  const Status& status() const { return status_; }
  void clear_status() { status_ = Status(); }

 private:
  bool is_open() const { return !modes_.empty() && connection_; }
  // The table's answer to an operation on it while closed (kNotOpen).
  Status not_open();
  // Keeps `st` when it is the first failure; gives it back.
  const Status& keep(const Status& st);
  // Keeps a failure and sets the thread's state from it; gives it back.
  Status fail(Status st);
  // Which field each column of a statement's rows goes to (null for none),
  // made once for the statement's columns (Cursor::columns_id) and kept.
  struct ColumnMap {
    uint64_t columns_id = 0;  // 0: made for one cursor only
    std::vector<const FieldRef*> fields;
  };
  // The map for the rows' columns: `kept` when it was made for them, else
  // made again into it.
  const ColumnMap& column_map(const Cursor& rows, ColumnMap* kept) const;
  // The pending statement's map, from the few kept for send().
  const ColumnMap& send_map(const Cursor& rows);
  void bind_row(const Cursor& rows, const ColumnMap& map);
  // The index of the key named so among keys_ (the last of that name);
  // keys_.size() when there is none.
  size_t key_index(std::string_view key_name) const;
  // The keyed read's statement of key `index`, composed on first use.
  const std::string& key_sql(size_t index);
  // The key's fields, found in the record on first use; false (and the
  // error kept) when a key column is not in the record.
  bool key_fields(size_t index);
  // Notes the record just bound as holding text that was not UTF-8, when
  // none was noted yet (first_invalid_text()).
  void note_invalid_text(const FieldRef& field);

  std::string name_;
  Record& record_;
  std::vector<Key> keys_;
  Connection* connection_ = nullptr;
  std::vector<int> modes_;
  std::unique_ptr<Cursor> rows_;
  const ColumnMap* rows_map_ = nullptr;  // rows_'s, from its first row on
  static constexpr size_t kSendMaps = 8;
  ColumnMap send_maps_[kSendMaps];  // for the texts sent, the latest kept
  size_t next_send_map_ = 0;        // the one to make next
  Cell cell_;                       // the column being bound, its text's room kept between rows
  std::string insert_sql_;
  // What a keyed read needs of its key, made on first use and kept.
  struct KeyRead {
    std::string sql;
    std::vector<const FieldRef*> fields;  // the key's columns, when found
    ColumnMap map;
  };
  std::vector<KeyRead> key_reads_;  // per key
  std::vector<Value> params_;       // a keyed read's values, room kept
  std::vector<FieldKind> kinds_;
  mutable BoundForms bound_forms_;  // of the texts sent, for send()
  BoundStatement bound_;            // the bound form being sent, room kept
  Status status_;                   // the first failure, see status()
};

}  // namespace platform

#endif  // PLATFORM_DB_TABLE_H_
