// A connection that writes down the work a run asks of the database, in the
// form it asks it, so that the benchmark (bench/floor.cc) can send the same
// work to the database on its own and measure what the database alone
// costs: each distinct statement text once, and for each execution the text
// it ran, its values in their types, how many rows the run stepped and which
// columns it read. The host wraps a thread's connections in it when
// FMDEO_STATEMENT_LOG names a file.
//
// The file: lines ended by LF, fields separated by a tab, appended by every
// connection of the process that logs to the same path (a batch of lines is
// written whole under a lock). A connection's lines are in the order its
// calls began; a statement's line is written once its rows are done (its
// cursor read to the end or dropped), so the lines after it wait for it.
//
//   CONNECTION <tab> T <tab> ID <tab> SQL
//   CONNECTION <tab> OP <tab> ID <tab> STEPS <tab> COLUMNS <tab> GETS [<tab> PARAM]...
//   CONNECTION <tab> B <tab> ro|rw          begin (read-only or not)
//   CONNECTION <tab> C | R                  commit, rollback
//   CONNECTION <tab> S <tab> SQL            execute_script
//
//   CONNECTION  the name the wrapper was given ("run1", "trace1")
//   T           defines text ID (1, 2, ... per connection) before its first
//               execution: the text exactly as the engine prepares it
//   OP          P pass_through (the text as sent, nothing bound), V
//               pass_through_bound (the bound form, its values bound), Q
//               query, E execute
//   STEPS       the next() calls that returned a row, followed by "$" when a
//               next() then found the end; "!" when the call was refused
//               (no rows, nothing read)
//   COLUMNS     the columns read (Cursor::get), ascending, each INDEX:KIND
//               with KIND the cell's kind: i integer, r real, s text, d date,
//               n only nulls; joined by ","; "-" for none
//   GETS        the get() calls in all (a run reads the same columns of
//               every row, so this is STEPS times the columns)
//   PARAM       as the engine is given it: n (null), i:N (integer), r:X
//               (real, %.17g), s:TEXT (text). A date parameter is already in
//               the engine's form: SQLite's i:YYYYMMDD (0 no date),
//               PostgreSQL's s:YYYY-MM-DD (n no date).
//
// SQL and TEXT escape backslash, tab, LF and CR as \\ \t \n \r; nothing else
// is changed. A connection's bound form may still fall back to its text
// inside the driver (bound_statement.h); the log keeps the bound form.
//
// Not thread-safe beyond the shared file: one owner, like the connection,
// and its cursors on the same thread.
#ifndef PLATFORM_DB_STATEMENT_LOG_H_
#define PLATFORM_DB_STATEMENT_LOG_H_

#include <memory>
#include <string>

#include "platform/db/driver.h"

namespace platform {

class StatementSink;
class StatementTrail;

class StatementLog : public Connection {
 public:
  // Logs the calls on `inner` as `name` to the file at `path`, which is
  // opened for appending (created when missing) and shared by every
  // StatementLog of the process with the same path. status() tells whether
  // the file could be opened; calls go to `inner` either way.
  StatementLog(std::unique_ptr<Connection> inner, std::string name, const std::string& path);
  ~StatementLog() override;

  const Status& status() const { return status_; }

  Status pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) override;
  Status pass_through_bound(std::string_view sql, const BoundStatement& bound,
                            std::unique_ptr<Cursor>* rows) override;
  void interrupt() override { inner_->interrupt(); }
  void never_interrupt() override { inner_->never_interrupt(); }
  void release_memory() override { inner_->release_memory(); }
  // What is told ahead is no call of the run's: the calls come after it and
  // are logged as they come.
  bool reads_ahead() const override { return inner_->reads_ahead(); }
  void read_ahead(std::vector<AheadStatement>& statements,
                  std::vector<std::shared_ptr<Told>>* told = nullptr) override {
    inner_->read_ahead(statements, told);
  }
  bool in_hot_standby() const override { return inner_->in_hot_standby(); }
  Status export_snapshot(std::string* name) override { return inner_->export_snapshot(name); }
  // A reader beside is logged as a connection of its own ("reader1", ...),
  // its transaction begun where it takes the snapshot.
  Status open_beside(std::unique_ptr<Connection>* out) override;
  Status begin_in_snapshot(const std::string& name) override;
  void snapshot_shared() override { inner_->snapshot_shared(); }
  Status query(std::string_view sql, const std::vector<Value>& params,
               const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) override;
  Status execute(std::string_view sql, const std::vector<Value>& params,
                 const std::vector<FieldKind>& kinds) override;
  // Logged as its begin, its writes and its commit (or its rollback, every
  // write refused, when it failed), as the writes one by one would be.
  Status execute_batch(const std::vector<Write>& writes) override;
  Status execute_script(std::string_view sql) override;
  std::string_view engine() const override { return inner_->engine(); }
  Status begin(bool read_only = false) override;
  Status commit() override;
  Status rollback() override;
  std::string placeholder(int n) const override { return inner_->placeholder(n); }

 private:
  std::unique_ptr<Connection> inner_;
  // The connection's lines not yet written; shared with its cursors, which
  // may outlive the connection.
  std::shared_ptr<StatementTrail> trail_;
  Status status_;
};

// The connection as it is, or wrapped in a StatementLog named `name` when
// the environment variable FMDEO_STATEMENT_LOG names a file. A log that
// cannot be opened is said once on standard error; the run goes on unlogged.
std::unique_ptr<Connection> log_statements_if_asked(std::unique_ptr<Connection> connection,
                                                    std::string_view role);

}  // namespace platform

#endif  // PLATFORM_DB_STATEMENT_LOG_H_
