// A connection that writes down every call it passes on: the statements and
// keyed reads of a run with their values, in order, one line each, so that
// the benchmark (bench/floor.cc) can send the same work to the database on
// its own and measure what the database alone costs. The host wraps a
// thread's connections in it when FMDEO_STATEMENT_LOG names a file.
//
// The file: lines ended by LF, fields separated by a tab, appended by every
// connection of the process that logs to the same path (a line is written
// whole under a lock):
//
//   CONNECTION <tab> OP [<tab> SQL] [<tab> PARAM]...
//
//   CONNECTION  the name the wrapper was given ("run1", "trace1")
//   OP          P pass_through, Q query, E execute, S execute_script,
//               B begin (SQL is "ro" or "rw"), C commit, R rollback
//   PARAM       n (null), i:N (integer), d:N (integer bound as a date: a day
//               number), r:X (real, %.17g), s:TEXT (text)
//
// SQL and TEXT escape backslash, tab, LF and CR as \\ \t \n \r; nothing else
// is changed. Calls that fail are logged too: the log holds what was asked.
#ifndef PLATFORM_DB_STATEMENT_LOG_H_
#define PLATFORM_DB_STATEMENT_LOG_H_

#include <memory>
#include <string>

#include "platform/db/driver.h"

namespace platform {

class StatementSink;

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
  void read_ahead(std::vector<AheadStatement>& statements) override {
    inner_->read_ahead(statements);
  }
  std::vector<std::string> told_column(const AheadStatement& statement,
                                       std::string_view column) override {
    return inner_->told_column(statement, column);
  }
  bool in_hot_standby() const override { return inner_->in_hot_standby(); }
  Status query(std::string_view sql, const std::vector<Value>& params,
               const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) override;
  Status execute(std::string_view sql, const std::vector<Value>& params,
                 const std::vector<FieldKind>& kinds) override;
  Status execute_script(std::string_view sql) override;
  std::string_view engine() const override { return inner_->engine(); }
  Status begin(bool read_only = false) override;
  Status commit() override;
  Status rollback() override;
  std::string placeholder(int n) const override { return inner_->placeholder(n); }

 private:
  void log(char op, std::string_view sql, const std::vector<Value>* params = nullptr,
           const std::vector<FieldKind>* kinds = nullptr);

  std::unique_ptr<Connection> inner_;
  std::string name_;
  std::shared_ptr<StatementSink> sink_;
  Status status_;
};

// The connection as it is, or wrapped in a StatementLog named `name` when
// the environment variable FMDEO_STATEMENT_LOG names a file. A log that
// cannot be opened is said once on standard error; the run goes on unlogged.
std::unique_ptr<Connection> log_statements_if_asked(std::unique_ptr<Connection> connection,
                                                    std::string_view role);

}  // namespace platform

#endif  // PLATFORM_DB_STATEMENT_LOG_H_
