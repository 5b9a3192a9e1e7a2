// The SQLite driver: the embedded database in one file.
#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cancel.h"
#include "platform/day.h"
#include "platform/db/driver.h"

namespace platform {
namespace {

bool only_space(const char* p) {
  while (*p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    ++p;
  }
  return true;
}

bool is_date_type(const char* decl) { return decl && sqlite3_stricmp(decl, "DATE") == 0; }

// The interrupt request of a connection. The progress handler stops the
// statement being stepped while it is set (after kProgressSteps steps of the
// virtual machine: short statements such as a commit always finish), and a
// step clears it before it starts unless the cancel is still pending, so a
// request that comes just before a long statement stops that one too.
// Unlike sqlite3_interrupt, it does not stay in force for every statement
// begun while another one is open. Shared by the connection and its
// cursors, which may outlive it.
using InterruptFlag = std::shared_ptr<std::atomic<bool>>;

void clear_interrupt(std::atomic<bool>& flag) {
  if (cancel_signal_number() == 0) flag.store(false);
}

int stop_when_interrupted(void* flag) {
  return static_cast<std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

constexpr int kProgressSteps = 1000;  // virtual machine steps between two looks

Status failure(sqlite3* db, int rc) {
  if (rc == SQLITE_INTERRUPT) return Status::interrupted(sqlite3_errmsg(db));
  return Status::database(sqlite3_errmsg(db));
}

// A new id for a set of columns (Cursor::columns_id), never 0.
uint64_t new_columns_id() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A prepared statement, finalized with its last owner: the connection's
// cache, a cursor reading it, or both. A cursor that outlives its
// connection keeps its statement (and so the database handle, which
// sqlite3_close_v2 closes once the last statement is gone).
//
// Its columns (count, names, which hold dates) are read from the engine
// once, not at every execution; they are read again only when the engine
// has prepared the statement again (a schema change: SQLite does that by
// itself at the step that finds it), and then take a new id.
struct Statement {
  explicit Statement(sqlite3_stmt* s) : stmt(s) { read_columns(); }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Ready for the next use: rows reset. The values stay bound until the
  // next use binds its own (bind_all binds every parameter or clears them).
  void release() {
    sqlite3_reset(stmt);
    in_use = false;
  }

  // The columns as the statement now stands.
  void refresh_columns() {
    if (sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != reprepares) read_columns();
  }

  sqlite3_stmt* stmt;
  bool in_use = false;  // a cursor is reading it
  // The texts bound to it, kept here until it binds others: the engine
  // reads them where they are (SQLITE_STATIC) and copies none.
  std::vector<std::string> texts;
  uint64_t columns_id = 0;
  std::vector<std::string> names;
  std::vector<bool> dates;  // per column: declared DATE

 private:
  void read_columns() {
    reprepares = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int n = sqlite3_column_count(stmt);
    names.resize(static_cast<size_t>(n));
    dates.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      names[static_cast<size_t>(i)] = name ? name : "";
      dates[static_cast<size_t>(i)] = is_date_type(sqlite3_column_decltype(stmt, i));
    }
    columns_id = new_columns_id();
  }

  int reprepares = 0;
};

class SqliteCursor : public Cursor {
 public:
  SqliteCursor(sqlite3* db, std::shared_ptr<Statement> statement, InterruptFlag interrupt)
      : db_(db),
        statement_(std::move(statement)),
        stmt_(statement_->stmt),
        interrupt_(std::move(interrupt)) {}
  ~SqliteCursor() override { statement_->release(); }

  bool next() override {
    if (done_) return false;
    clear_interrupt(*interrupt_);
    int rc = sqlite3_step(stmt_);
    // The first step is where the engine prepares the statement again
    // when the schema changed since it was prepared.
    if (!stepped_) {
      stepped_ = true;
      statement_->refresh_columns();
    }
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc != SQLITE_DONE) status_ = failure(db_, rc);
    return false;
  }
  int column_count() const override { return static_cast<int>(statement_->names.size()); }
  std::string_view column_name(int i) const override {
    return statement_->names[static_cast<size_t>(i)];
  }
  uint64_t columns_id() const override { return statement_->columns_id; }
  Cell get(int i) const override {
    Cell c;
    read_into(i, &c);
    return c;
  }
  void read_into(int i, Cell* cell) const override {
    Cell& c = *cell;
    c.kind = Cell::kNull;
    c.i = 0;
    c.r = 0;
    c.s.clear();
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_NULL:
        break;
      case SQLITE_INTEGER:
        c.i = sqlite3_column_int64(stmt_, i);
        c.kind = Cell::kInt;
        if (statement_->dates[static_cast<size_t>(i)]) {
          c.kind = Cell::kDate;
          c.i = day_from_yyyymmdd(c.i);
        }
        break;
      case SQLITE_FLOAT:
        c.kind = Cell::kReal;
        c.r = sqlite3_column_double(stmt_, i);
        break;
      default: {
        const unsigned char* t = sqlite3_column_text(stmt_, i);
        c.kind = Cell::kText;
        c.s.assign(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, i));
        break;
      }
    }
  }

 private:
  sqlite3* db_;
  std::shared_ptr<Statement> statement_;
  sqlite3_stmt* stmt_;
  InterruptFlag interrupt_;
  bool done_ = false;
  bool stepped_ = false;
};

Status open_handle(const std::string& path, bool create, sqlite3** out);

// A connection's snapshot shared with the readers beside it: the write lock
// of the database, taken on a handle of its own, that keeps every other
// writer out while the run and its readers begin their reads, so that all
// of them see the same last commit. Let go once they have (snapshot_shared),
// or when the run's transaction ends.
struct SnapshotHold {
  sqlite3* lock = nullptr;
  ~SnapshotHold() {
    if (lock == nullptr) return;
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(lock);
  }
};

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db)
      : db_(db), interrupt_(std::make_shared<std::atomic<bool>>(false)) {
    sqlite3_progress_handler(db_, kProgressSteps, stop_when_interrupted, interrupt_.get());
    register_connection(this);
    // A signal's interrupt that went out before this connection was
    // registered missed it: it is taken now (one after this is not missed).
    if (cancel_signal_number() != 0 && interrupts_watched()) interrupt();
  }
  ~SqliteConnection() override {
    unregister_connection(this);
    while (depth_ > 0) (void)commit();
    cache_.clear();
    bound_cache_.clear();
    sqlite3_close_v2(db_);
  }

  Status pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) override {
    rows->reset();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) return Status::database(sqlite3_errmsg(db_));
    if (!stmt) return Status::database("empty statement");
    // The tail points into sql, which need not be terminated: check by offset.
    std::string rest(tail, sql.data() + sql.size() - tail);
    if (!only_space(rest.c_str())) {
      sqlite3_finalize(stmt);
      return Status::database("only one statement may be sent");
    }
    if (!sqlite3_stmt_readonly(stmt)) {
      sqlite3_finalize(stmt);
      return Status::database("attempt to write in a read-only statement");
    }
    *rows = std::make_unique<SqliteCursor>(db_, std::make_shared<Statement>(stmt), interrupt_);
    return Status();
  }

  // Inside a transaction the bound form is prepared once and kept until the
  // transaction ends: the schema cannot change under the transaction's
  // snapshot, so a kept statement fails nowhere the text would not. Outside
  // one it is prepared afresh. A template the checks of pass_through would
  // refuse, and any failure to prepare or bind, runs the text instead.
  Status pass_through_bound(std::string_view sql, const BoundStatement& bound,
                            std::unique_ptr<Cursor>* rows) override {
    rows->reset();
    std::shared_ptr<Statement> statement;
    auto it = bound_cache_.find(bound.text);
    if (it != bound_cache_.end() && !it->second->in_use) {
      statement = it->second;
    } else {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      const std::string& text = bound.text;
      int rc = sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()),
                                  depth_ > 0 ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, &tail);
      if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return pass_through(sql, rows);
      }
      statement = std::make_shared<Statement>(stmt);
      if (!only_space(std::string(tail, text.data() + text.size() - tail).c_str()) ||
          !sqlite3_stmt_readonly(stmt) ||
          sqlite3_bind_parameter_count(stmt) != static_cast<int>(bound.values.size())) {
        return pass_through(sql, rows);
      }
      if (depth_ > 0 && it == bound_cache_.end() && bound_cache_.size() < 256) {
        bound_cache_.emplace(text, statement);
      }
    }
    statement->in_use = true;
    if (!bind_all(*statement, bound.values, {}).ok()) {
      statement->release();
      return pass_through(sql, rows);
    }
    *rows = std::make_unique<SqliteCursor>(db_, std::move(statement), interrupt_);
    return Status();
  }

  Status query(std::string_view sql, const std::vector<Value>& params,
               const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) override {
    rows->reset();
    std::shared_ptr<Statement> statement;
    Status st = prepare(sql, &statement);
    if (!st.ok()) return st;
    st = bind_all(*statement, params, kinds);
    if (!st.ok()) {
      statement->release();
      return st;
    }
    *rows = std::make_unique<SqliteCursor>(db_, std::move(statement), interrupt_);
    return Status();
  }

  Status execute(std::string_view sql, const std::vector<Value>& params,
                 const std::vector<FieldKind>& kinds) override {
    std::shared_ptr<Statement> statement;
    Status st = prepare(sql, &statement);
    if (!st.ok()) return st;
    st = bind_all(*statement, params, kinds);
    if (st.ok()) {
      clear_interrupt(*interrupt_);
      int rc;
      while ((rc = sqlite3_step(statement->stmt)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) st = failure(db_, rc);
    }
    statement->release();
    return st;
  }

  Status execute_script(std::string_view sql) override {
    // A script may change the schema the kept bound forms were made for.
    bound_cache_.clear();
    std::string text(sql);
    char* message = nullptr;
    clear_interrupt(*interrupt_);
    if (int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message); rc != SQLITE_OK) {
      std::string m = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      return rc == SQLITE_INTERRUPT ? Status::interrupted(m) : Status::database(m);
    }
    return Status();
  }

  std::string_view engine() const override { return "sqlite"; }

  Status begin(bool /*read_only*/) override {
    if (depth_++ > 0) return Status();
    bound_cache_.clear();
    // Deferred: a transaction that only reads takes no write lock, and in
    // write-ahead logging its reads are one snapshot.
    Status st = execute_script("BEGIN");
    if (!st.ok()) depth_ = 0;
    return st;
  }

  Status commit() override {
    hold_.reset();
    if (depth_ == 0) return Status::database("no transaction");
    if (--depth_ > 0) return Status();
    Status st = execute_script("COMMIT");
    // A commit that failed (another writer held the lock too long) leaves
    // the transaction open: it is abandoned, not left for the next call.
    if (!st.ok() && sqlite3_get_autocommit(db_) == 0) (void)execute_script("ROLLBACK");
    return st;
  }

  Status rollback() override {
    hold_.reset();
    if (depth_ == 0) return Status::database("no transaction");
    depth_ = 0;
    return execute_script("ROLLBACK");
  }

  std::string placeholder(int n) const override { return "?" + std::to_string(n); }

  // Readers beside the run, each on a handle of its own (so they read in
  // parallel), all in the snapshot of the run's transaction. The snapshot
  // is not named, as SQLite names none: it is the last commit, held while
  // the run and its readers begin their reads, before any of its reading.
  Status export_snapshot(std::string* name) override {
    name->clear();
    if (depth_ == 0) return Status::database("no transaction to share");
    if (sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE) {
      return Status::database("the transaction has read already");
    }
    const char* file = sqlite3_db_filename(db_, "main");
    if (file == nullptr || *file == '\0') return Status::database("a database without a file");
    auto hold = std::make_shared<SnapshotHold>();
    if (Status st = open_handle(file, false, &hold->lock); !st.ok()) return st;
    // A writer in the middle of its transaction is not waited for long:
    // the run then reads on its connection alone.
    sqlite3_busy_timeout(hold->lock, 250);
    if (sqlite3_exec(hold->lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return Status::database(sqlite3_errmsg(hold->lock));
    }
    if (Status st = read_snapshot(); !st.ok()) return st;
    hold_ = std::move(hold);
    return Status();
  }
  Status open_beside(std::unique_ptr<Connection>* out) override {
    out->reset();
    const char* file = sqlite3_db_filename(db_, "main");
    if (file == nullptr || *file == '\0') return Status::database("a database without a file");
    sqlite3* db = nullptr;
    if (Status st = open_handle(file, false, &db); !st.ok()) return st;
    auto beside = std::make_unique<SqliteConnection>(db);
    beside->hold_ = hold_;
    *out = std::move(beside);
    return Status();
  }
  void snapshot_shared() override { hold_.reset(); }
  Status begin_in_snapshot(const std::string& /*name*/) override {
    if (!hold_) return Status::database("no snapshot is held to begin in");
    if (Status st = begin(true); !st.ok()) return st;
    Status st = read_snapshot();
    hold_.reset();
    return st;
  }

  void interrupt() override {
    if (interruptible_.load()) interrupt_->store(true);
  }
  void never_interrupt() override {
    interruptible_.store(false);
    interrupt_->store(false);
  }

  void release_memory() override { (void)sqlite3_db_release_memory(db_); }

 private:
  // The transaction's snapshot, taken now by a read of the schema.
  Status read_snapshot() { return execute_script("SELECT count(*) FROM sqlite_master"); }

  // The cached statement for the text, or a fresh one when the cached one
  // is still being read; marked in use until released.
  Status prepare(std::string_view sql, std::shared_ptr<Statement>* out) {
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second->in_use) {
      it->second->in_use = true;
      *out = it->second;
      return Status();
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return Status::database(sqlite3_errmsg(db_));
    if (!stmt) return Status::database("empty statement");
    *out = std::make_shared<Statement>(stmt);
    (*out)->in_use = true;
    if (it == cache_.end() && cache_.size() < 256) cache_.emplace(std::string(sql), *out);
    return Status();
  }

  // Binds every parameter of the statement: those params gives and, should
  // the statement have more, NULL for the rest (no value of an earlier use
  // stays bound).
  Status bind_all(Statement& statement, const std::vector<Value>& params,
                  const std::vector<FieldKind>& kinds) {
    sqlite3_stmt* stmt = statement.stmt;
    if (sqlite3_bind_parameter_count(stmt) > static_cast<int>(params.size())) {
      sqlite3_clear_bindings(stmt);
    }
    if (statement.texts.size() < params.size()) statement.texts.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      int n = static_cast<int>(i + 1);
      const Value& v = params[i];
      bool date = i < kinds.size() && kinds[i] == FieldKind::kDate;
      int rc = SQLITE_OK;
      if (std::holds_alternative<Null>(v)) {
        rc = sqlite3_bind_null(stmt, n);
      } else if (auto* iv = std::get_if<int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt, n, date ? yyyymmdd_from_day(static_cast<int32_t>(*iv)) : *iv);
      } else if (auto* dv = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(stmt, n, *dv);
      } else {
        std::string& kept = statement.texts[i];
        kept = std::get<std::string>(v);
        rc = sqlite3_bind_text(stmt, n, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
      }
      if (rc != SQLITE_OK) return Status::database(sqlite3_errmsg(db_));
    }
    return Status();
  }

  sqlite3* db_;
  InterruptFlag interrupt_;
  std::atomic<bool> interruptible_{true};
  int depth_ = 0;
  std::shared_ptr<SnapshotHold> hold_;  // while readers begin beside
  std::map<std::string, std::shared_ptr<Statement>, std::less<>> cache_;
  // Bound forms of pass-through statements kept for the transaction.
  std::map<std::string, std::shared_ptr<Statement>, std::less<>> bound_cache_;
};

Status open_handle(const std::string& p, bool create, sqlite3** out) {
  *out = nullptr;
  // No count of the memory SQLite holds is read here: without it SQLite
  // takes no process-wide lock around each of its allocations. Possible
  // only before SQLite is first used in the process; later it stays as it is.
  static const bool quiet_memory = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)quiet_memory;
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(p.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Status st = Status::database("cannot open database " + redact_uri(p) + ": " +
                                 (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_close_v2(db);
    return st;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_extended_result_codes(db, 0);
  // A file that is not a database shows here, not at the first statement.
  char* message = nullptr;
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message) !=
      SQLITE_OK) {
    Status st = Status::database("cannot open database " + redact_uri(p) + ": " +
                                 (message ? message : sqlite3_errmsg(db)));
    sqlite3_free(message);
    sqlite3_close_v2(db);
    return st;
  }
  // Write-ahead logging: a run's reads are one snapshot that never blocks a
  // writer, and writers (trace rows of runs side by side) wait for each
  // other only as long as a batch takes. The mode stays with the file; a
  // database that cannot change it now (another process has it open in the
  // old mode) keeps working as it is. The page cache is held to 1 MiB: a
  // run reads a payroll of any size in one pass and by key, so a larger one
  // only grows with the file.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-1024",
               nullptr, nullptr, nullptr);
  *out = db;
  return Status();
}

}  // namespace

Status open_sqlite(std::string_view path, bool create, std::unique_ptr<Connection>* out) {
  out->reset();
  sqlite3* db = nullptr;
  if (Status st = open_handle(std::string(path), create, &db); !st.ok()) return st;
  *out = std::make_unique<SqliteConnection>(db);
  return Status();
}

}  // namespace platform
