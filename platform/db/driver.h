// The database driver interface behind the tables. One Connection per
// database per thread; the SQLite driver and the PostgreSQL driver implement
// it. Nothing outside platform/ sees a driver.
#ifndef PLATFORM_DB_DRIVER_H_
#define PLATFORM_DB_DRIVER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/bound_statement.h"
#include "platform/db/conninfo.h"
#include "platform/db/record.h"
#include "platform/status.h"

namespace platform {

// A value in a result row. Dates come as kDate with a day number, so the
// record needs no knowledge of the engine's date form.
struct Cell {
  enum Kind { kNull, kInt, kReal, kText, kDate } kind = kNull;
  int64_t i = 0;
  double r = 0;
  std::string s;
};

// Rows of one statement, read forward once.
class Cursor {
 public:
  virtual ~Cursor() = default;
  // Moves to the next row: true when a row came. False at the end of the
  // rows and on a failure; status() tells which (ok at the plain end).
  virtual bool next() = 0;
  const Status& status() const { return status_; }
  virtual int column_count() const = 0;
  virtual std::string_view column_name(int i) const = 0;
  // Names the cursor's columns as a whole, once next() has been called:
  // two cursors with the same id other than 0 have the same columns (count,
  // names and order), so that what a reader makes of the names can be kept
  // under the id and not made again for every execution. A statement whose
  // columns change (the schema changed under it) gets a new id. 0 when the
  // engine does not tell: the names must be read again.
  virtual uint64_t columns_id() const { return 0; }
  virtual Cell get(int i) const = 0;
  // The same value into *cell, whose text keeps its room from one row to
  // the next: for a reader of many rows. A driver that keeps its own row
  // buffer fills the cell from it without making a new text.
  virtual void read_into(int i, Cell* cell) const { *cell = get(i); }

  // The rows after the current one that are already here, read with the
  // statement or its last batch, so that what depends on them can be asked
  // for before they are reached: how many, and a column of one of them
  // (0 is the next row). An engine that reads row by row has none.
  virtual int rows_ahead() const { return 0; }
  virtual Cell peek(int ahead, int column) const {
    (void)ahead;
    (void)column;
    return Cell();
  }

 protected:
  Status status_;
};

// A statement the run is about to make, told to the connection ahead of
// time (read_ahead): a keyed read as query() takes it, or a pass-through
// statement in its bound form as pass_through_bound() takes it.
struct AheadStatement {
  enum Kind { kQuery, kBound } kind = kQuery;
  std::string sql;  // kQuery: the statement; kBound: the text it stands for
  std::vector<Value> params;
  std::vector<FieldKind> kinds;
  BoundStatement bound;
};

// A statement told ahead (Connection::read_ahead) as its connection answers
// it, for whoever tells what depends on its rows.
class Told {
 public:
  virtual ~Told() = default;
  // Whether its rows are here, so that rows() need not wait for them.
  virtual bool here() = 0;
  // Its rows, waited for when they are not here; null when it was not sent
  // or failed (the call itself then fails as it would alone).
  virtual std::unique_ptr<Cursor> rows() = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;

  // Exactly one read-only statement from outside text; anything else
  // (a second statement, a statement that writes) is refused.
  virtual Status pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) = 0;

  // The same statement run in its bound form (bound_statement.h): prepared
  // once and kept, with the values bound. It answers as the text does: the
  // same rows, and where the bound form fails the text runs instead, so the
  // errors and refusals are the text's own. An engine without a prepared
  // form runs the text.
  virtual Status pass_through_bound(std::string_view sql, const BoundStatement& bound,
                                    std::unique_ptr<Cursor>* rows) {
    (void)bound;
    return pass_through(sql, rows);
  }

  // A statement the platform composes itself, with parameters bound, never
  // pasted into the text. kind_hint gives each parameter's field kind so
  // dates are stored in the engine's date form.
  virtual Status query(std::string_view sql, const std::vector<Value>& params,
                       const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) = 0;
  virtual Status execute(std::string_view sql, const std::vector<Value>& params,
                         const std::vector<FieldKind>& kinds) = 0;
  // The writes in order, in one transaction of their own, committed
  // together or not at all (the first failure rolls them all back). An
  // engine behind a network sends them in one round trip. REQUIRES: no
  // transaction is open.
  struct Write {
    std::string sql;
    std::vector<Value> params;
    std::vector<FieldKind> kinds;
  };
  virtual Status execute_batch(const std::vector<Write>& writes);

  // Runs a script of several statements of the platform's own (a schema).
  virtual Status execute_script(std::string_view sql) = 0;

  // Which engine this is: "sqlite" or "postgresql".
  virtual std::string_view engine() const = 0;

  // A transaction: reads see one state of the data and writes are kept
  // together. A read-only one is a snapshot that takes no write lock and
  // refuses writes. Nested calls are counted; the outermost decides.
  virtual Status begin(bool read_only = false) = 0;
  virtual Status commit() = 0;
  // Abandons the whole transaction, whatever its nesting, with all it wrote.
  virtual Status rollback() = 0;

  // The placeholder for parameter n (1-based) in this engine's dialect.
  virtual std::string placeholder(int n) const = 0;

  // Stops the statement in progress, if any: it fails with an interrupted
  // status (Status::Code::kInterrupted). Safe to call from another thread
  // while the connection's own thread is inside a call. While the cancel
  // request is pending (ui.h), a long statement of the walk that starts
  // later stops as well; short ones (commit, a trace row) are not affected.
  virtual void interrupt() {}
  // From now on interrupt() leaves the connection's statements alone: for a
  // connection whose writes must be kept whatever stops the run (the trace
  // rows), and which runs only short statements of the platform's.
  virtual void never_interrupt() {}

  // Whether the server is a hot standby: it serves reads while it replays
  // its primary's changes, and refuses writes. As the server last said
  // (PostgreSQL reports it at the start and when it changes); false for
  // an engine without standbys.
  virtual bool in_hot_standby() const { return false; }

  // Whether read_ahead() can save anything: an engine that answers in
  // round trips to a server does, one in the process does not.
  virtual bool reads_ahead() const { return false; }
  // The statements the run makes next, in its order, with the values they
  // will have. The connection may send them together, in one round trip,
  // without waiting for their answers, and keep the answers for the calls
  // that come; a call answered so gives exactly the rows the call alone
  // would, and a call told of that does not come (or comes with other
  // values) costs nothing but the work. A failure here is forgotten: the
  // call itself fails as it would alone. What was told long ago and not
  // asked for is dropped. With `told`, each statement's answer as it comes
  // (null where the statement is not sent), so that what depends on it can
  // be told in turn.
  virtual void read_ahead(std::vector<AheadStatement>& statements,
                          std::vector<std::shared_ptr<Told>>* told = nullptr) {
    (void)statements;
    if (told) told->assign(statements.size(), nullptr);
  }

  // Gives back the memory the connection keeps only to read faster (a page
  // cache), for a stretch of the run that reads little; what it reads later
  // is read from the database again.
  virtual void release_memory() {}

  // Several connections reading one snapshot (readers of one run). In a
  // read-only transaction begun here, the name of its snapshot, which a
  // connection to the same server can take (begin_in_snapshot). An engine
  // or a server that cannot share its snapshot fails, saying why.
  virtual Status export_snapshot(std::string* name) {
    (void)name;
    return Status::database("this database cannot share its snapshot");
  }
  // A new connection to the very server this one is connected to (not
  // through a list of hosts again), with the same login and settings.
  virtual Status open_beside(std::unique_ptr<Connection>* out) {
    out->reset();
    return Status::database("this database cannot open a connection beside another");
  }
  // Begins a read-only transaction that sees the snapshot `name`, exported
  // by a connection to the same server whose transaction is still open.
  virtual Status begin_in_snapshot(const std::string& name) {
    (void)name;
    return Status::database("this database cannot share a snapshot");
  }
  // Every reader has begun in the snapshot export_snapshot named (or none
  // will): whatever this connection holds so that they could is let go.
  virtual void snapshot_shared() {}
};

// One transaction on a connection for the guard's scope: begun by the
// constructor (status() tells whether it began), committed by commit(), and
// rolled back by the destructor unless committed, whatever ends the scope.
// REQUIRES: the connection outlives the guard.
class Transaction {
 public:
  explicit Transaction(Connection& connection, bool read_only = false);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  const Status& status() const { return status_; }
  Status commit();

 private:
  Connection& connection_;
  Status status_;
  bool open_ = false;
};

// Opens a database into *out: PostgreSQL for a postgresql:// or postgres://
// URI (scheme in any case) or a key=value string, else a SQLite file path
// (see conninfo.h). A SQLite file must exist unless `create` is set. A
// failure's text never shows a password.
Status open_connection(std::string_view uri, bool create, std::unique_ptr<Connection>* out);

// The engine-specific openers behind open_connection.
Status open_sqlite(std::string_view path, bool create, std::unique_ptr<Connection>* out);
Status open_postgres(std::string_view uri, std::unique_ptr<Connection>* out);

// Every connection registers itself so that an orderly exit from a stop can
// commit what its run has written (see ui.h, exit_application), and so that
// a cancel request interrupts its statement in progress (add_interrupt_hook).
void register_connection(Connection* c);
void unregister_connection(Connection* c);

}  // namespace platform

#endif  // PLATFORM_DB_DRIVER_H_
