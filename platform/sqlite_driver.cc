// The SQLite driver: the embedded database in one file.
#include <sqlite3.h>

#include <cctype>
#include <map>
#include <string>

#include "platform/day.h"
#include "platform/driver.h"

namespace platform {
namespace {

// Walks up to the terminating NUL, so it needs a terminated string; an empty one counts as only
// space. The cast to unsigned char matters because std::isspace is undefined for negative values,
// which plain char can give for bytes above 0x7F.
bool only_space(const char* p) {
  while (*p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    ++p;
  }
  return true;
}

// Compares the declared type without regard to case and as a whole, so "date" matches and
// "DATETIME" does not. The null test covers expressions such as count(*), for which SQLite reports
// no declared type.
bool is_date_type(const char* decl) { return decl && sqlite3_stricmp(decl, "DATE") == 0; }

// Steps one prepared statement and turns its columns into Cells. The destructor decides the
// statement's fate: an owned one is finalized, a cached one is reset and marked free for the next
// user. A cursor on a cached statement must be destroyed before its connection, because its
// destructor still touches that statement and the flag inside the cache.
class SqliteCursor : public Cursor {
 public:
  // Owns the statement when `owned`; otherwise resets it when done.
  SqliteCursor(sqlite3* db, sqlite3_stmt* stmt, bool owned, bool* in_use)
      : db_(db), stmt_(stmt), owned_(owned), in_use_(in_use) {
    // The date columns are worked out once here, so get() needs only an index lookup for each row.
    // The size of dates_ also serves as the column count.
    int n = sqlite3_column_count(stmt_);
    dates_.resize(n);
    for (int i = 0; i < n; ++i) dates_[i] = is_date_type(sqlite3_column_decltype(stmt_, i));
  }
  ~SqliteCursor() override {
    if (owned_) {
      sqlite3_finalize(stmt_);
    } else {
      // The reset ends the read the statement holds open on the database. Bindings survive a
      // reset, so they are cleared separately, and the flag drops last, when the statement is
      // ready for reuse.
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
      if (in_use_) *in_use_ = false;
    }
  }

  bool next() override {
    // Once the rows have ended or a step has failed, the statement must not be stepped again:
    // SQLite would start it over and deliver the first row a second time.
    if (done_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc != SQLITE_DONE) status_ = Status::database(sqlite3_errmsg(db_));
    return false;
  }
  int column_count() const override { return static_cast<int>(dates_.size()); }
  std::string_view column_name(int i) const override { return sqlite3_column_name(stmt_, i); }
  Cell get(int i) const override {
    Cell c;
    // Chosen by the type of the value in this row, not by the column's declaration, since SQLite
    // may store different types in one column. A NULL leaves the Cell as constructed.
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_NULL:
        break;
      case SQLITE_INTEGER:
        c.i = sqlite3_column_int64(stmt_, i);
        c.kind = Cell::kInt;
        // A DATE column holds its day as a yyyymmdd integer: 20240315 is read as 15 March 2024 and
        // handed on as a day number. Only integers are converted; text in a DATE column stays
        // text.
        if (dates_[i]) {
          c.kind = Cell::kDate;
          c.i = day_from_yyyymmdd(c.i);
        }
        break;
      case SQLITE_FLOAT:
        c.kind = Cell::kReal;
        c.r = sqlite3_column_double(stmt_, i);
        break;
      default: {
        // The text is fetched before its length, because sqlite3_column_text may convert the value
        // and so change the byte count. Blobs take this path too. The bytes are copied, as the
        // pointer lasts only until the next step.
        const unsigned char* t = sqlite3_column_text(stmt_, i);
        c.kind = Cell::kText;
        c.s.assign(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, i));
        break;
      }
    }
    return c;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool owned_;
  bool* in_use_;
  bool done_ = false;
  std::vector<bool> dates_;
};

// Owns the database handle, a cache of prepared statements keyed by their SQL text, and the
// transaction depth. query() and execute() share prepare() and bind_all(); pass_through() compiles
// its statement afresh each time and bypasses the cache.
class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) { register_connection(this); }
  ~SqliteConnection() override {
    // Leaves the register first, then commits a transaction still open, whatever its depth, so
    // destroying a connection keeps its pending work. Cached statements are finalized before the
    // handle closes.
    unregister_connection(this);
    while (depth_ > 0) commit();
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
    // Unlike sqlite3_close, the v2 form accepts statements not yet finalized and frees the handle
    // when the last of them goes.
    sqlite3_close_v2(db_);
  }

  Status pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) override {
    rows->reset();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) return Status::database(sqlite3_errmsg(db_));
    // SQLite returns success with a null statement when the text holds only blanks or comments.
    if (!stmt) return Status::database("empty statement");
    // The tail points into sql, which need not be terminated: check by offset.
    std::string rest(tail, sql.data() + sql.size() - tail);
    if (!only_space(rest.c_str())) {
      sqlite3_finalize(stmt);
      return Status::database("only one statement may be sent");
    }
    // Asked of SQLite after compiling, so the answer rests on what the statement does and not on
    // its first word.
    if (!sqlite3_stmt_readonly(stmt)) {
      sqlite3_finalize(stmt);
      return Status::database("attempt to write in a read-only statement");
    }
    *rows = std::make_unique<SqliteCursor>(db_, stmt, true, nullptr);
    return Status();
  }

  Status query(std::string_view sql, const std::vector<Value>& params,
               const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) override {
    rows->reset();
    sqlite3_stmt* stmt = nullptr;
    bool* in_use = nullptr;
    Status st = prepare(sql, &stmt, &in_use);
    if (!st.ok()) return st;
    // From here the statement is claimed: a failed bind must release it, or a cached entry would
    // stay marked in use for good. On success that duty passes to the cursor.
    st = bind_all(stmt, params, kinds);
    if (!st.ok()) {
      release(stmt, in_use);
      return st;
    }
    *rows = std::make_unique<SqliteCursor>(db_, stmt, in_use == nullptr, in_use);
    return Status();
  }

  Status execute(std::string_view sql, const std::vector<Value>& params,
                 const std::vector<FieldKind>& kinds) override {
    sqlite3_stmt* stmt = nullptr;
    bool* in_use = nullptr;
    Status st = prepare(sql, &stmt, &in_use);
    if (!st.ok()) return st;
    st = bind_all(stmt, params, kinds);
    if (st.ok()) {
      int rc;
      // Rows are stepped over and dropped, so that a statement which returns some still runs to
      // its end.
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      // The message is copied before release() resets the statement.
      if (rc != SQLITE_DONE) st = Status::database(sqlite3_errmsg(db_));
    }
    release(stmt, in_use);
    return st;
  }

  Status execute_script(std::string_view sql) override {
    // sqlite3_exec needs a terminated string, which a string_view does not promise.
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string m = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      return Status::database(m);
    }
    return Status();
  }

  std::string_view engine() const override { return "sqlite"; }

  Status begin() override {
    // Only the outermost begin reaches the database; inner ones just count. Two begins give depth
    // 2, the first commit lowers it to 1 without sending anything, and the second sends COMMIT.
    if (depth_++ > 0) return Status();
    Status st = execute_script("BEGIN");
    // Without this a refused BEGIN would leave depth 1, and the next begin would report success
    // with no transaction open.
    if (!st.ok()) depth_ = 0;
    return st;
  }

  Status commit() override {
    if (depth_ == 0) return Status::database("no transaction");
    if (--depth_ > 0) return Status();
    return execute_script("COMMIT");
  }

  Status rollback() override {
    if (depth_ == 0) return Status::database("no transaction");
    // A rollback at any depth undoes the whole transaction. Outer levels that commit afterwards
    // get "no transaction".
    depth_ = 0;
    return execute_script("ROLLBACK");
  }

  // Numbered from 1, matching the positions bind_all() uses.
  std::string placeholder(int n) const override { return "?" + std::to_string(n); }

 private:
  // Callers hold a pointer to in_use while they use the statement. That works because std::map
  // does not move its entries when others are added; a container that relocates its elements would
  // break it.
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };

  // A cached statement for the text, or a fresh one when the cached one is
  // still being read (in_use null then: the cursor owns it).
  Status prepare(std::string_view sql, sqlite3_stmt** stmt, bool** in_use) {
    auto it = cache_.find(std::string(sql));
    if (it != cache_.end() && !it->second.in_use) {
      it->second.in_use = true;
      *stmt = it->second.stmt;
      *in_use = &it->second.in_use;
      return Status();
    }
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
    if (rc != SQLITE_OK) return Status::database(sqlite3_errmsg(db_));
    if (!*stmt) return Status::database("empty statement");
    // Only the first 256 distinct texts are kept, and none is evicted. Later texts, and a second
    // simultaneous use of a cached one, get a statement that is finalized after use.
    if (it == cache_.end() && cache_.size() < 256) {
      Cached& c = cache_[std::string(sql)];
      c.stmt = *stmt;
      c.in_use = true;
      *in_use = &c.in_use;
    } else {
      *in_use = nullptr;
    }
    return Status();
  }

  // The counterpart of prepare() for callers that made no cursor; a null in_use means the
  // statement is not in the cache.
  void release(sqlite3_stmt* stmt, bool* in_use) {
    if (in_use) {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      *in_use = false;
    } else {
      sqlite3_finalize(stmt);
    }
  }

  Status bind_all(sqlite3_stmt* stmt, const std::vector<Value>& params,
                  const std::vector<FieldKind>& kinds) {
    for (size_t i = 0; i < params.size(); ++i) {
      int n = static_cast<int>(i + 1);
      const Value& v = params[i];
      // kinds may be shorter than params: a parameter without a kind is bound as its plain value.
      bool date = i < kinds.size() && kinds[i] == FieldKind::kDate;
      int rc = SQLITE_OK;
      if (std::holds_alternative<Null>(v)) {
        rc = sqlite3_bind_null(stmt, n);
      } else if (auto* iv = std::get_if<int64_t>(&v)) {
        // The reverse of SqliteCursor::get(): a day number goes out as the yyyymmdd integer that
        // the column stores, so comparisons in SQL follow calendar order.
        rc = sqlite3_bind_int64(stmt, n, date ? yyyymmdd_from_day(static_cast<int32_t>(*iv)) : *iv);
      } else if (auto* dv = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(stmt, n, *dv);
      } else {
        const std::string& s = std::get<std::string>(v);
        // SQLITE_TRANSIENT makes SQLite copy the bytes. A cursor is stepped after query() returns,
        // when the caller's params may already be gone.
        rc = sqlite3_bind_text(stmt, n, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
      if (rc != SQLITE_OK) return Status::database(sqlite3_errmsg(db_));
    }
    return Status();
  }

  sqlite3* db_;
  int depth_ = 0;
  std::map<std::string, Cached, std::less<>> cache_;
};

}  // namespace

// On failure *out stays empty and the half-opened handle is closed. Without create, a missing file
// is an error instead of a new empty database.
Status open_sqlite(std::string_view path, bool create, std::unique_ptr<Connection>* out) {
  out->reset();
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the handle, so two threads must not use one
  // connection at the same time.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  std::string p(path);
  int rc = sqlite3_open_v2(p.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Status st = Status::database("cannot open database " + p + ": " +
                                 (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    // SQLite usually hands back a handle even when opening fails, and it must be closed; closing a
    // null one does nothing.
    sqlite3_close_v2(db);
    return st;
  }
  // A statement that meets another connection's lock retries for up to 10 seconds before it fails
  // as busy.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_extended_result_codes(db, 0);
  // A file that is not a database shows here, not at the first statement.
  char* message = nullptr;
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message) !=
      SQLITE_OK) {
    Status st = Status::database("cannot open database " + p + ": " +
                                 (message ? message : sqlite3_errmsg(db)));
    sqlite3_free(message);
    sqlite3_close_v2(db);
    return st;
  }
  *out = std::make_unique<SqliteConnection>(db);
  return Status();
}

}  // namespace platform
