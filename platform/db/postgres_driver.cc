// The PostgreSQL driver: the server database for many users, over libpq.
//
// Pass-through statements run as server-side cursors, so that a result of
// any size is read in batches and the connection stays free for other
// statements in between (the header walk stays open while every settlement
// sends its own statements and keyed reads). The statement goes in a DECLARE
// sent by the extended protocol, which refuses a second statement in the
// text; DECLARE itself refuses anything but a query, and a query with a
// data-modifying WITH.
//
// Inside a transaction (Begin) a cursor lives in the run's transaction and
// every batch is fetched under a savepoint made read-only and rolled back
// afterwards: a query that would write (a function that writes, nextval) is
// refused by the server, and its refusal does not end the run's transaction.
// (The DECLARE itself only plans the query; what planning may evaluate are
// functions declared immutable or stable, which the server keeps from
// writing.) A cursor still open when the transaction ends is gone with it.
// Outside a transaction the cursor is declared WITH HOLD in a read-only
// transaction of its own: its rows are kept by the server when that
// transaction commits, and writes are refused there.
//
// Statements the platform composes itself (keyed reads, adds) are prepared
// once per text and run with their parameters bound as text; inside a
// transaction each runs under a savepoint, so a failed statement leaves the
// transaction usable, as it does in SQLite.
//
// A read-only transaction (a run's snapshot) refuses writes by itself, so
// there a statement goes out as one pipeline, one round trip, with no
// savepoint of its own: the DECLARE with the first FETCH, or the keyed read.
// One standing savepoint keeps a failure from ending the transaction (see
// Session). A pass-through statement with its values bound runs as a named
// prepared DECLARE of its bound form, the values sent untyped so that the
// server reads each from its context as it reads a literal; the query is
// planned at each DECLARE with the values at hand, as the text's would be.
// Its cursor's name is the prepared statement's own, so the cursor's FETCH
// and CLOSE are prepared once as well.
// Where the bound form fails before its rows come, the text runs in its
// place, so that the errors and refusals are the text's own.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/cancel.h"
#include "platform/day.h"
#include "platform/db/driver.h"
#include "platform/db/postgres_session.h"

namespace platform {
namespace {

// Type oids of the built-in types (pg_type.dat).
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kBpcharOid = 1042;
constexpr Oid kDateOid = 1082;
constexpr Oid kNumericOid = 1700;

// Rows fetched from a cursor at a time.
constexpr int kBatch = 500;
// Prepared statements kept per connection; further texts run unprepared.
constexpr size_t kCacheLimit = 1024;

using pg::message_of;
using pg::Result;
using pg::Session;
using pg::Step;
using pg::succeeded;

// Day number of a date column's text ("2024-01-31"); 0 for anything else
// (infinity, dates before the common era).
int64_t day_of_date_text(const char* text) {
  auto day = parse_iso_date(text);
  return day ? *day : 0;
}

Cell cell_of(const PGresult* r, int row, int column, Oid type) {
  Cell c;
  bool null = PQgetisnull(r, row, column);
  const char* v = PQgetvalue(r, row, column);
  switch (type) {
    case kDateOid:
      // No date is 0 in a record, as in SQLite.
      c.kind = Cell::kDate;
      c.i = null ? 0 : day_of_date_text(v);
      return c;
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
      if (null) return c;
      c.kind = Cell::kInt;
      c.i = std::strtoll(v, nullptr, 10);
      return c;
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid:
      if (null) return c;
      c.kind = Cell::kReal;
      c.r = std::strtod(v, nullptr);
      return c;
    default:
      if (null) return c;
      c.kind = Cell::kText;
      c.s.assign(v, PQgetlength(r, row, column));
      // CHAR(n) pads with blanks; a text reads as it was stored, as in SQLite.
      if (type == kBpcharOid) {
        while (!c.s.empty() && c.s.back() == ' ') c.s.pop_back();
      }
      return c;
  }
}

// Rows of one statement: a whole result (keyed reads, counts) or the
// batches of a named server-side cursor.
class PostgresCursor : public Cursor {
 public:
  // A whole result: the rows are all in `rows`.
  PostgresCursor(std::shared_ptr<Session> session, Result rows)
      : session_(std::move(session)), batch_(std::move(rows)), last_batch_(true) {}
  // A whole result that others read too (an answer told ahead).
  PostgresCursor(std::shared_ptr<Session> session, std::shared_ptr<PGresult> rows)
      : session_(std::move(session)), batch_(std::move(rows)), last_batch_(true) {}
  // A cursor named `name` with its first batch.
  PostgresCursor(std::shared_ptr<Session> session, std::string name, bool hold, Result first)
      : session_(std::move(session)),
        name_(std::move(name)),
        hold_(hold),
        transaction_(session_->transaction),
        batch_(std::move(first)) {
    last_batch_ = PQntuples(batch_.get()) < kBatch;
  }
  // A cursor of a read-only transaction with its first batch; the session
  // closes it once its rows are all here.
  PostgresCursor(std::shared_ptr<Session> session, std::shared_ptr<pg::CursorState> state,
                 Result first)
      : PostgresCursor(session, state->name, false, std::move(first)) {
    state_ = std::move(state);
    if (last_batch_) close_cursor();
  }
  ~PostgresCursor() override { close_cursor(); }

  bool next() override {
    if (++row_ < PQntuples(batch_.get())) return true;
    if (last_batch_) {
      close_cursor();
      row_ = PQntuples(batch_.get());
      return false;
    }
    if (!alive()) {
      status_ = Status::database(state_ && state_->transaction == session_->transaction
                                     ? "the cursor was closed by a failure before it"
                                     : "the cursor ended with its transaction");
      last_batch_ = true;
      open_ = false;
      return false;
    }
    Result next;
    Status st = state_ ? fetch_in_snapshot(&next) : fetch_batch(*session_, name_, &next);
    if (!st.ok()) {
      status_ = st;
      last_batch_ = true;
      // A cursor whose run failed is left to the end of its transaction.
      if (state_) {
        open_ = false;
      } else {
        close_cursor();
      }
      return false;
    }
    batch_ = std::shared_ptr<PGresult>(std::move(next));
    row_ = 0;
    last_batch_ = PQntuples(batch_.get()) < kBatch;
    if (last_batch_ && state_) close_cursor();
    if (PQntuples(batch_.get()) > 0) return true;
    close_cursor();
    return false;
  }

  // Every batch describes the columns alike; batch_ always holds one.
  int column_count() const override { return PQnfields(batch_.get()); }
  std::string_view column_name(int i) const override { return PQfname(batch_.get(), i); }
  Cell get(int i) const override {
    return cell_of(batch_.get(), row_, i, PQftype(batch_.get(), i));
  }
  int rows_ahead() const override {
    return std::max(0, PQntuples(batch_.get()) - std::max(row_, -1) - 1);
  }
  Cell peek(int ahead, int column) const override {
    return cell_of(batch_.get(), row_ + 1 + ahead, column, PQftype(batch_.get(), column));
  }

  // The steps that fetch the next batch of cursor `name`. Inside a
  // transaction the batch is fetched under a read-only savepoint that is
  // rolled back: what the query would write is refused, and its failure
  // leaves the transaction usable. Returns the index of the FETCH.
  static size_t fetch_steps(const Session& s, const std::string& fetch, std::vector<Step>* steps) {
    if (s.depth == 0) {
      steps->push_back({Step::kText, fetch.c_str()});
      return steps->size() - 1;
    }
    steps->push_back({Step::kText, "SAVEPOINT fmdeo_ro"});
    steps->push_back({Step::kText, "SET LOCAL transaction_read_only = on"});
    steps->push_back({Step::kText, fetch.c_str()});
    steps->push_back({Step::kText, "ROLLBACK TO SAVEPOINT fmdeo_ro"});
    steps->push_back({Step::kText, "RELEASE SAVEPOINT fmdeo_ro"});
    return steps->size() - 3;
  }
  static std::string fetch_text(const std::string& name) {
    return "FETCH " + std::to_string(kBatch) + " FROM " + name;
  }

  static Status fetch_batch(Session& s, const std::string& name, Result* rows) {
    std::string fetch = fetch_text(name);
    std::vector<Step> steps;
    size_t keep = fetch_steps(s, fetch, &steps);
    size_t failed = 0;
    Status st = s.pipeline(steps, keep, rows, &failed);
    if (!st.ok() && s.depth > 0)
      (void)s.exec("ROLLBACK TO SAVEPOINT fmdeo_ro; RELEASE SAVEPOINT fmdeo_ro");
    return st;
  }

 private:
  // A cursor of an ended transaction is gone; one WITH HOLD lives on.
  bool alive() const {
    return session_->conn && (hold_ || transaction_ == session_->transaction) &&
           (!state_ || state_->on_server);
  }

  void close_cursor() {
    if (!open_ || name_.empty()) return;
    open_ = false;
    if (!alive()) return;
    if (state_) {
      session_->close(state_);
    } else {
      (void)session_->exec("CLOSE " + name_);
    }
  }

  Status fetch_in_snapshot(Result* rows) {
    size_t failed = 0;
    if (!state_->fetch_statement.empty()) {
      return session_->snapshot_pipeline(
          {{Step::kPrepared, nullptr, state_->fetch_statement.c_str()}}, 0, rows, &failed);
    }
    std::string fetch = fetch_text(name_);
    return session_->snapshot_pipeline({{Step::kText, fetch.c_str()}}, 0, rows, &failed);
  }

  std::shared_ptr<Session> session_;
  std::string name_;                        // empty for a whole result
  std::shared_ptr<pg::CursorState> state_;  // a cursor of a read-only transaction
  bool hold_ = false;
  uint64_t transaction_ = 0;
  bool open_ = true;
  std::shared_ptr<PGresult> batch_;
  int row_ = -1;
  bool last_batch_ = false;
};

// A parameter as text: dates as YYYY-MM-DD (day 0 is NULL), numbers in
// their plain form; the server reads each as its column's type.
std::optional<std::string> parameter_text(const Value& v, bool date) {
  if (std::holds_alternative<Null>(v)) return std::nullopt;
  if (auto* i = std::get_if<int64_t>(&v)) {
    if (!date) return std::to_string(*i);
    if (*i <= 0) return std::nullopt;
    Ymd d = ymd_from_day(static_cast<int32_t>(*i));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return std::string(text);
  }
  if (auto* d = std::get_if<double>(&v)) {
    if (std::isnan(*d)) return std::string("NaN");
    if (std::isinf(*d)) return std::string(*d > 0 ? "Infinity" : "-Infinity");
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", *d);
    return std::string(text);
  }
  return std::get<std::string>(v);
}

// The parameters of a statement as sent: each as text, a date field's
// integer as a date.
std::vector<std::optional<std::string>> parameter_texts(const std::vector<Value>& params,
                                                        const std::vector<FieldKind>& kinds) {
  std::vector<std::optional<std::string>> texts;
  texts.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    texts.push_back(parameter_text(params[i], i < kinds.size() && kinds[i] == FieldKind::kDate));
  }
  return texts;
}

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(PGconn* conn)
      : session_(std::make_shared<Session>()), cancel_(PQgetCancel(conn)) {
    session_->cancel = cancel_;
    session_->conn = conn;
    register_connection(this);
  }
  ~PostgresConnection() override {
    unregister_connection(this);
    session_->cancel = nullptr;
    if (cancel_ != nullptr) PQfreeCancel(cancel_);
    while (session_->depth > 0) (void)commit();
    PQfinish(session_->conn);
    session_->conn = nullptr;
  }

  Status pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) override {
    rows->reset();
    Session& s = *session_;
    if (!s.conn) return Status::database("the connection is closed");
    // A cancel that came before the statement was sent stops it too: the
    // server is asked for nothing more of the walk.
    if (cancel_signal_number() != 0) return Status::interrupted("the run was cancelled");
    if (s.in_snapshot()) return declare_in_snapshot(sql, nullptr, rows);
    std::string name = "fmdeo_c" + std::to_string(++s.next_cursor);
    bool hold = s.depth == 0;
    std::string declare = "DECLARE " + name + " NO SCROLL CURSOR " + (hold ? "WITH HOLD " : "") +
                          "FOR " + std::string(sql);
    Result first;
    Status st = hold ? declare_held(declare, name, &first) : declare_in_run(declare, name, &first);
    if (!st.ok()) return st;
    *rows = std::make_unique<PostgresCursor>(session_, std::move(name), hold, std::move(first));
    return Status();
  }

  // The bound form runs in a read-only transaction; elsewhere the text does.
  Status pass_through_bound(std::string_view sql, const BoundStatement& bound,
                            std::unique_ptr<Cursor>* rows) override {
    rows->reset();
    if (!session_->conn) return Status::database("the connection is closed");
    if (!session_->in_snapshot()) return pass_through(sql, rows);
    if (cancel_signal_number() != 0) return Status::interrupted("the run was cancelled");
    if (std::shared_ptr<PGresult> told =
            take_told(AheadStatement::kBound, bound.text, bound.values, {})) {
      *rows = std::make_unique<PostgresCursor>(session_, std::move(told));
      return Status();
    }
    return declare_in_snapshot(sql, &bound, rows);
  }

  // FMDEO_NO_READ_AHEAD=1 makes every call go alone: to compare the two.
  bool reads_ahead() const override { return reads_ahead_; }

  // The statements go out as one pipeline, sent without waiting for it:
  // each one prepared once per text (a keyed read, or a pass-through
  // statement's bound form when it is a query) and run with its values, its
  // rows fetched whole. Their answers wait for the calls. Only in the run's
  // snapshot, where an answer read now is the answer read later.
  void read_ahead(std::vector<AheadStatement>& statements,
                  std::vector<std::shared_ptr<Told>>* told) override {
    if (told) told->assign(statements.size(), nullptr);
    drop_ahead();
    ++telling_;
    Session& s = *session_;
    if (!s.conn || !s.in_snapshot() || statements.empty()) return;
    if (cancel_signal_number() != 0) return;
    resolve_prepares();
    // Room for every value first: the steps point into it.
    std::vector<std::vector<std::optional<std::string>>> texts(statements.size());
    std::vector<std::vector<const char*>> values(statements.size());
    std::vector<std::string> names;  // statements this pipeline prepares
    names.reserve(statements.size());
    std::vector<Step> steps;
    std::vector<std::shared_ptr<pg::Answer>> answers;
    for (size_t k = 0; k < statements.size(); ++k) {
      AheadStatement& a = statements[k];
      const bool bound = a.kind == AheadStatement::kBound;
      const std::string& text = bound ? a.bound.text : a.sql;
      // A pass-through statement that is no query goes as its call sends it.
      if (bound && !is_query(text)) continue;
      texts[k] = bound ? parameter_texts(a.bound.values, {}) : parameter_texts(a.params, a.kinds);
      for (const auto& t : texts[k]) values[k].push_back(t ? t->c_str() : nullptr);
      const int n = static_cast<int>(values[k].size());
      const char* name = nullptr;
      if (auto it = prepared_.find(text); it != prepared_.end()) {
        name = it->second.c_str();
      } else if (auto made = preparing_.find(text); made != preparing_.end()) {
        name = made->second.name.c_str();
      } else if (prepared_.size() + preparing_.size() < kCacheLimit) {
        Preparing& p = preparing_[text];
        p.name = "fmdeo_s" + std::to_string(++next_statement_);
        p.answer = std::make_shared<pg::Answer>();
        name = p.name.c_str();
        steps.push_back({Step::kPrepare, text.c_str(), name, n});
        answers.push_back(p.answer);
      } else {
        continue;  // asked for as it comes
      }
      steps.push_back({Step::kPrepared, nullptr, name, n, values[k].data()});
      auto entry = std::make_shared<Ahead>();
      entry->key = ahead_key(a.kind, text, texts[k]);
      entry->answer = std::make_shared<pg::Answer>();
      entry->telling = telling_;
      answers.push_back(entry->answer);
      if (told) (*told)[k] = std::make_shared<ToldAnswer>(session_, entry->answer);
      told_index_[entry->key].push_back(entry);
      told_order_.push_back(std::move(entry));
    }
    if (!steps.empty()) s.send_ahead(steps, answers);
  }

  Status query(std::string_view sql, const std::vector<Value>& params,
               const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) override {
    rows->reset();
    if (std::shared_ptr<PGresult> told = take_told(AheadStatement::kQuery, sql, params, kinds)) {
      *rows = std::make_unique<PostgresCursor>(session_, std::move(told));
      return Status();
    }
    Result r;
    Status st = run_statement(sql, params, kinds, &r);
    if (!st.ok()) return st;
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
      return Status::database("the statement returns no rows");
    }
    *rows = std::make_unique<PostgresCursor>(session_, std::move(r));
    return Status();
  }

  Status execute(std::string_view sql, const std::vector<Value>& params,
                 const std::vector<FieldKind>& kinds) override {
    Result r;
    return run_statement(sql, params, kinds, &r);
  }

  Status execute_script(std::string_view sql) override {
    std::string text(sql);
    Session& s = *session_;
    if (s.depth == 0) return s.exec(text);
    // Inside a transaction a script that fails is undone and the
    // transaction goes on.
    Status st = s.exec("SAVEPOINT fmdeo_sp");
    if (!st.ok()) return st;
    st = s.exec(text);
    (void)s.exec(st.ok() ? "RELEASE SAVEPOINT fmdeo_sp"
                         : "ROLLBACK TO SAVEPOINT fmdeo_sp; RELEASE SAVEPOINT fmdeo_sp");
    return st;
  }

  std::string_view engine() const override { return "postgresql"; }

  // The batch as one pipeline: BEGIN, each write (its text prepared once,
  // with the first write that needs it), COMMIT, one round trip. The first
  // failure skips the rest, COMMIT included; the transaction it leaves
  // aborted is rolled back.
  Status execute_batch(const std::vector<Write>& writes) override {
    Session& s = *session_;
    if (s.depth > 0 || writes.empty()) return Connection::execute_batch(writes);
    if (!s.conn) return Status::database("the connection is closed");
    resolve_prepares();
    std::vector<std::vector<std::optional<std::string>>> texts;
    std::vector<std::vector<const char*>> values;
    std::map<std::string, std::string, std::less<>> fresh;  // prepared here: text, name
    texts.reserve(writes.size());
    values.reserve(writes.size());
    std::vector<Step> steps;
    steps.push_back({Step::kText, "BEGIN ISOLATION LEVEL REPEATABLE READ"});
    std::vector<std::pair<size_t, const std::string*>> prepares;  // step, text
    for (const Write& w : writes) {
      texts.push_back(parameter_texts(w.params, w.kinds));
      std::vector<const char*>& v = values.emplace_back();
      for (const auto& t : texts.back()) v.push_back(t ? t->c_str() : nullptr);
      const int n = static_cast<int>(v.size());
      const char* name = nullptr;
      if (auto it = prepared_.find(w.sql); it != prepared_.end()) {
        name = it->second.c_str();
      } else if (auto f = fresh.find(w.sql); f != fresh.end()) {
        name = f->second.c_str();
      } else if (prepared_.size() + fresh.size() < kCacheLimit) {
        name = fresh.emplace(w.sql, "fmdeo_s" + std::to_string(++next_statement_))
                   .first->second.c_str();
        prepares.emplace_back(steps.size(), &w.sql);
        steps.push_back({Step::kPrepare, w.sql.c_str(), name, n});
      }
      if (name) {
        steps.push_back({Step::kPrepared, nullptr, name, n, v.data()});
      } else {
        steps.push_back({Step::kText, w.sql.c_str(), nullptr, n, v.data()});
      }
    }
    steps.push_back({Step::kText, "COMMIT"});
    Result out;
    size_t failed = 0;
    Status st = s.pipeline(steps, steps.size() - 1, &out, &failed);
    // A prepared statement outlives a rollback: kept once it is made.
    for (const auto& [step, text] : prepares) {
      if (failed > step) prepared_.emplace(*text, fresh.find(*text)->second);
    }
    if (st.ok() && out && std::string_view(PQcmdStatus(out.get())) == "ROLLBACK") {
      st = Status::database("the transaction was rolled back");
    }
    if (!st.ok() && failed > 0) (void)s.exec("ROLLBACK");
    return st;
  }

  Status begin(bool read_only) override {
    Session& s = *session_;
    if (s.depth++ > 0) return Status();
    // One snapshot for the whole run: every read sees the same data.
    Status st = read_only ? s.begin_snapshot("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                          : s.exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
    if (!st.ok()) s.depth = 0;
    return st;
  }

  Status commit() override {
    Session& s = *session_;
    if (s.depth == 0) return Status::database("no transaction");
    if (--s.depth > 0) return Status();
    s.finish();
    clear_ahead();
    ++s.transaction;
    s.end_transaction();
    if (!s.conn) return Status::database("the connection is closed");
    Result r(PQexec(s.conn, "COMMIT"));
    if (!r || !succeeded(r.get())) return Status::database(message_of(s.conn, r.get()));
    // COMMIT of a transaction that failed rolls it back instead.
    if (std::string_view(PQcmdStatus(r.get())) == "ROLLBACK") {
      return Status::database("the transaction was rolled back");
    }
    return Status();
  }

  Status rollback() override {
    Session& s = *session_;
    if (s.depth == 0) return Status::database("no transaction");
    s.depth = 0;
    s.finish();
    clear_ahead();
    ++s.transaction;
    s.end_transaction();
    return s.exec("ROLLBACK");
  }

  std::string placeholder(int n) const override { return "$" + std::to_string(n); }

  // PQcancel asks the server, on a connection of its own, to cancel what
  // runs; an idle session ignores it. Safe from any thread.
  void interrupt() override {
    char why[256];
    if (cancel_ != nullptr && interruptible_.load()) (void)PQcancel(cancel_, why, sizeof why);
  }
  void never_interrupt() override { interruptible_.store(false); }

  Status export_snapshot(std::string* name) override {
    name->clear();
    if (session_->depth == 0) return Status::database("no transaction");
    return session_->export_snapshot(name);
  }

  Status open_beside(std::unique_ptr<Connection>* out) override;

  Status begin_in_snapshot(const std::string& name) override {
    Session& s = *session_;
    // The server's own name of a snapshot: hexadecimal digits and hyphens.
    if (name.empty() || name.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos) {
      return Status::database("not a snapshot's name: " + name);
    }
    if (s.depth++ > 0) {
      --s.depth;
      return Status::database("a transaction is open already");
    }
    Status st = s.begin_snapshot(
        "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SET TRANSACTION SNAPSHOT '" + name + "'");
    if (!st.ok()) s.depth = 0;
    return st;
  }

  bool in_hot_standby() const override {
    const PGconn* conn = session_->conn;
    const char* value = conn ? PQparameterStatus(conn, "in_hot_standby") : nullptr;
    return value != nullptr && std::string_view(value) == "on";
  }

 private:
  // The extended protocol takes exactly one statement.
  Status declare(const std::string& declare) {
    Session& s = *session_;
    Result r(PQexecParams(s.conn, declare.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (!r || !succeeded(r.get())) return Status::database(message_of(s.conn, r.get()));
    return Status();
  }

  // In the run's transaction, under a savepoint, with the first batch
  // fetched at once so that a refusal shows when the statement is sent: one
  // round trip.
  Status declare_in_run(const std::string& declare, const std::string& name, Result* first) {
    Session& s = *session_;
    std::string fetch = PostgresCursor::fetch_text(name);
    std::vector<Step> steps{{Step::kText, "SAVEPOINT fmdeo_sp"}, {Step::kText, declare.c_str()}};
    size_t keep = PostgresCursor::fetch_steps(s, fetch, &steps);
    steps.push_back({Step::kText, "RELEASE SAVEPOINT fmdeo_sp"});
    size_t failed = 0;
    Status st = s.pipeline(steps, keep, first, &failed);
    // A failure rolls back the cursor with the savepoint.
    if (!st.ok()) (void)s.exec("ROLLBACK TO SAVEPOINT fmdeo_sp; RELEASE SAVEPOINT fmdeo_sp");
    return st;
  }

  // In a read-only transaction: the DECLARE and the first FETCH in one
  // pipeline, behind whatever the session deferred. With `bound`, the
  // DECLARE is a prepared statement of the bound form; where it fails, the
  // text runs instead.
  Status declare_in_snapshot(std::string_view sql, const BoundStatement* bound,
                             std::unique_ptr<Cursor>* rows) {
    Session& s = *session_;
    Slot* slot = bound ? free_slot(bound->text) : nullptr;
    auto state = std::make_shared<pg::CursorState>();
    state->transaction = s.transaction;
    std::string declare;
    std::vector<const char*> values;
    std::vector<std::string> texts;
    std::vector<Step> steps;
    size_t prepare_step = 0;
    size_t helpers_step = 0;  // the last preparation of the FETCH and CLOSE
    std::string fetch;
    std::string close;
    if (slot) {
      state->name = slot->cursor;
      texts.reserve(bound->values.size());
      for (const Value& v : bound->values) texts.push_back(*parameter_text(v, false));
      for (const std::string& t : texts) values.push_back(t.c_str());
      const int n = static_cast<int>(values.size());
      // The slot's cursor has one name, so its FETCH and CLOSE are prepared
      // once too, and go out without being parsed again.
      if (!slot->helpers_prepared) {
        fetch = PostgresCursor::fetch_text(state->name);
        close = "CLOSE " + state->name;
        steps.push_back({Step::kPrepare, fetch.c_str(), slot->fetch.c_str(), 0});
        steps.push_back({Step::kPrepare, close.c_str(), slot->close.c_str(), 0});
        helpers_step = steps.size() - 1;
      }
      if (!slot->prepared) {
        declare = "DECLARE " + slot->cursor + " NO SCROLL CURSOR FOR " + bound->text;
        steps.push_back({Step::kPrepare, declare.c_str(), slot->statement.c_str(), n});
      }
      prepare_step = steps.size();
      steps.push_back({Step::kPrepared, nullptr, slot->statement.c_str(), n, values.data()});
    } else {
      state->name = "fmdeo_c" + std::to_string(++s.next_cursor);
      declare = "DECLARE " + state->name + " NO SCROLL CURSOR FOR " + std::string(sql);
      steps.push_back({Step::kText, declare.c_str()});
    }
    const size_t declare_step = steps.size() - 1;
    if (slot) {
      steps.push_back({Step::kPrepared, nullptr, slot->fetch.c_str()});
    } else {
      fetch = PostgresCursor::fetch_text(state->name);
      steps.push_back({Step::kText, fetch.c_str()});
    }
    Result first;
    size_t failed = 0;
    Status st = s.snapshot_pipeline(steps, steps.size() - 1, &first, &failed);
    if (slot && !slot->helpers_prepared && failed > helpers_step) slot->helpers_prepared = true;
    if (slot && failed > prepare_step) slot->prepared = true;
    if (!st.ok()) {
      if (slot && failed <= declare_step) return declare_in_snapshot(sql, nullptr, rows);
      return st;
    }
    if (slot) {
      state->fetch_statement = slot->fetch;
      state->close_statement = slot->close;
      slot->state = state;
    }
    s.declared(state);
    if (PQntuples(first.get()) >= kBatch) s.keep_open();
    *rows = std::make_unique<PostgresCursor>(session_, std::move(state), std::move(first));
    return Status();
  }

  // A prepared DECLARE of the bound form whose cursor is not in use, made
  // anew when every one is; null when the cache is full.
  struct Slot {
    std::string statement;
    std::string cursor;
    std::string fetch;  // the prepared FETCH and CLOSE of the cursor
    std::string close;
    bool prepared = false;
    bool helpers_prepared = false;
    std::shared_ptr<pg::CursorState> state;  // its latest cursor
  };
  Slot* free_slot(const std::string& text) {
    std::deque<Slot>& slots = slots_[text];
    for (Slot& slot : slots) {
      const auto& c = slot.state;
      if (!c || !c->on_server || c->closing || c->transaction != session_->transaction) {
        return &slot;
      }
    }
    if (prepared_.size() + slot_count_ >= kCacheLimit) return nullptr;
    ++slot_count_;
    const std::string n = std::to_string(++next_statement_);
    Slot& slot = slots.emplace_back();
    slot.statement = "fmdeo_s" + n;
    slot.cursor = "fmdeo_p" + n;
    slot.fetch = "fmdeo_f" + n;
    slot.close = "fmdeo_x" + n;
    return &slot;
  }

  // Outside a transaction: the query runs in a read-only transaction of its
  // own, whose commit keeps the rows for the cursor.
  Status declare_held(const std::string& statement, const std::string& name, Result* first) {
    Session& s = *session_;
    Status st = s.exec("BEGIN READ ONLY");
    if (!st.ok()) return st;
    st = declare(statement);
    if (st.ok()) {
      Result r(PQexec(s.conn, "COMMIT"));
      if (!r || !succeeded(r.get())) {
        st = Status::database(message_of(s.conn, r.get()));
      } else if (std::string_view(PQcmdStatus(r.get())) == "ROLLBACK") {
        st = Status::database("the statement's transaction was rolled back");
      }
    }
    if (!st.ok()) {
      (void)s.exec("ROLLBACK");
      return st;
    }
    st = PostgresCursor::fetch_batch(s, name, first);
    if (!st.ok()) (void)s.exec("CLOSE " + name);
    return st;
  }

  // Runs a statement of the platform's with its parameters, prepared once
  // per text while the cache has room. One round trip: inside a transaction
  // the savepoint, the preparation of a new text, the run and the release go
  // out together as one pipeline.
  Status run_statement(std::string_view sql, const std::vector<Value>& params,
                       const std::vector<FieldKind>& kinds, Result* out) {
    out->reset();
    Session& s = *session_;
    if (!s.conn) return Status::database("the connection is closed");
    resolve_prepares();
    const std::vector<std::optional<std::string>> texts = parameter_texts(params, kinds);
    std::vector<const char*> values;
    for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
    int n = static_cast<int>(values.size());
    auto it = prepared_.find(sql);
    // The text goes out only with a statement not prepared before.
    const std::string text = it == prepared_.end() ? std::string(sql) : std::string();
    std::string fresh;  // a statement name this call prepares
    if (it == prepared_.end() && prepared_.size() < kCacheLimit) {
      fresh = "fmdeo_s" + std::to_string(++next_statement_);
    }
    const char* name = it != prepared_.end() ? it->second.c_str()
                       : fresh.empty()       ? nullptr
                                             : fresh.c_str();
    bool guard = s.depth > 0 && !s.in_snapshot();
    std::vector<Step> steps;
    if (guard) steps.push_back({Step::kText, "SAVEPOINT fmdeo_sp"});
    size_t prepare_step = steps.size();
    if (!fresh.empty()) steps.push_back({Step::kPrepare, text.c_str(), name, n});
    size_t run_step = steps.size();
    if (name) {
      steps.push_back({Step::kPrepared, nullptr, name, n, values.data()});
    } else {
      steps.push_back({Step::kText, text.c_str(), nullptr, n, values.data()});
    }
    if (guard) steps.push_back({Step::kText, "RELEASE SAVEPOINT fmdeo_sp"});
    size_t failed = 0;
    Status st = s.in_snapshot() ? s.snapshot_pipeline(steps, run_step, out, &failed)
                                : s.pipeline(steps, run_step, out, &failed);
    // A prepared statement outlives a rollback: keep it once it is made.
    if (!fresh.empty() && failed > prepare_step) prepared_.emplace(text, fresh);
    if (!st.ok()) {
      if (guard) (void)s.exec("ROLLBACK TO SAVEPOINT fmdeo_sp; RELEASE SAVEPOINT fmdeo_sp");
      return st;
    }
    if (!*out) return Status::database("the database did not answer");
    return st;
  }

  // A statement told ahead (read_ahead) and its answer, found by its key:
  // the kind, the text and the values as sent.
  struct Ahead {
    std::string key;
    std::shared_ptr<pg::Answer> answer;
    uint64_t telling = 0;  // the read_ahead() call that told it
    bool taken = false;
  };
  // Tellings an answer not asked for is kept through: the run tells a few
  // settlements ahead, a few tellings a settlement.
  static constexpr uint64_t kKeepTellings = 256;

  static std::string ahead_key(AheadStatement::Kind kind, std::string_view text,
                               const std::vector<std::optional<std::string>>& params) {
    std::string key(1, kind == AheadStatement::kQuery ? 'q' : 'b');
    key += text;
    for (const auto& p : params) {
      key += p ? '\x01' : '\x02';
      if (p) key += *p;
    }
    return key;
  }

  // Whether a bound form is a query, to be fetched whole by a prepared
  // statement of its own: it starts with SELECT.
  static bool is_query(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    constexpr std::string_view kSelect = "select";
    if (text.size() - i <= kSelect.size()) return false;
    for (size_t k = 0; k < kSelect.size(); ++k) {
      if (std::tolower(static_cast<unsigned char>(text[i + k])) != kSelect[k]) return false;
    }
    const char after = text[i + kSelect.size()];
    return after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '*' ||
           after == '(';
  }

  // The rows told ahead for this call, if they came: the same statement
  // with the same values as sent, in this transaction. The answer is taken.
  std::shared_ptr<PGresult> take_told(AheadStatement::Kind kind, std::string_view text,
                                      const std::vector<Value>& params,
                                      const std::vector<FieldKind>& kinds) {
    if (told_index_.empty() || !session_->in_snapshot()) return nullptr;
    auto it = told_index_.find(ahead_key(kind, text, parameter_texts(params, kinds)));
    if (it == told_index_.end()) return nullptr;
    std::deque<std::shared_ptr<Ahead>>& entries = it->second;
    std::shared_ptr<PGresult> rows;
    while (!entries.empty() && !rows) {
      std::shared_ptr<Ahead> a = std::move(entries.front());
      entries.pop_front();
      a->taken = true;
      if (!a->answer->arrived) session_->wait_for(*a->answer);
      if (a->answer->arrived && !a->answer->failed) rows = a->answer->rows;
    }
    if (entries.empty()) told_index_.erase(it);
    return rows;
  }

  // Forgets the answers told long ago and not asked for.
  void drop_ahead() {
    while (!told_order_.empty() && (told_order_.front()->taken ||
                                    told_order_.front()->telling + kKeepTellings <= telling_)) {
      std::shared_ptr<Ahead> a = std::move(told_order_.front());
      told_order_.pop_front();
      if (a->taken) continue;
      auto it = told_index_.find(a->key);
      if (it == told_index_.end()) continue;
      std::erase(it->second, a);
      if (it->second.empty()) told_index_.erase(it);
    }
  }
  void clear_ahead() {
    told_index_.clear();
    told_order_.clear();
  }

  // Statements whose preparation was sent ahead become prepared once it
  // succeeded; they are waited for, so that a statement of the run's never
  // names one whose preparation failed.
  void resolve_prepares() {
    for (auto it = preparing_.begin(); it != preparing_.end();) {
      if (!it->second.answer->arrived) session_->wait_for(*it->second.answer);
      if (it->second.answer->arrived && !it->second.answer->failed) {
        prepared_.emplace(it->first, it->second.name);
      }
      it = preparing_.erase(it);
    }
  }

  // The answer of a statement told ahead, for the telling of what depends
  // on it.
  class ToldAnswer : public Told {
   public:
    ToldAnswer(std::shared_ptr<Session> session, std::shared_ptr<pg::Answer> answer)
        : session_(std::move(session)), answer_(std::move(answer)) {}
    bool here() override {
      if (!answer_->arrived) session_->poll();
      return answer_->arrived;
    }
    std::unique_ptr<Cursor> rows() override {
      if (!answer_->arrived) session_->wait_for(*answer_);
      if (!answer_->arrived || answer_->failed || !answer_->rows) return nullptr;
      return std::make_unique<PostgresCursor>(session_, answer_->rows);
    }

   private:
    std::shared_ptr<Session> session_;
    std::shared_ptr<pg::Answer> answer_;
  };

  struct Preparing {
    std::string name;
    std::shared_ptr<pg::Answer> answer;
  };

  std::shared_ptr<Session> session_;
  PGcancel* cancel_;
  std::atomic<bool> interruptible_{true};
  std::unordered_map<std::string, std::deque<std::shared_ptr<Ahead>>> told_index_;
  std::deque<std::shared_ptr<Ahead>> told_order_;  // as told
  uint64_t telling_ = 0;
  const bool reads_ahead_ = [] {
    const char* off = std::getenv("FMDEO_NO_READ_AHEAD");
    return !(off && std::string_view(off) == "1");
  }();
  std::map<std::string, std::string, std::less<>> prepared_;  // text -> statement name
  std::map<std::string, Preparing, std::less<>> preparing_;   // sent ahead
  // Bound form -> DECLAREs; a slot stays where it was made, since one
  // pipeline takes several slots of a text.
  std::map<std::string, std::deque<Slot>, std::less<>> slots_;
  size_t slot_count_ = 0;
  uint64_t next_statement_ = 0;
};

}  // namespace

namespace {

// libpq's message for a host list says, for each attempt, which server it
// tried and why that failed, on a line of its own with indented hints
// below it. With target_session_attrs=prefer-standby (or prefer-any) it
// goes through the list twice, saying everything twice: each attempt is
// kept once, in order.
std::string each_attempt_once(std::string_view message) {
  std::vector<std::string> attempts;
  size_t pos = 0;
  while (pos < message.size()) {
    size_t end = message.find('\n', pos);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(pos, end - pos);
    if (!line.empty() && line[0] == '\t' && !attempts.empty()) {
      attempts.back().append("\n").append(line);
    } else {
      attempts.emplace_back(line);
    }
    pos = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < attempts.size(); ++i) {
    if (std::find(attempts.begin(), attempts.begin() + static_cast<std::ptrdiff_t>(i),
                  attempts[i]) != attempts.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    if (!out.empty()) out += '\n';
    out += attempts[i];
  }
  return out;
}

}  // namespace

namespace {

// The settings every connection of the run has: texts in UTF-8, dates as
// YYYY-MM-DD, backslashes plain in literals, and floating-point numbers
// that read back exactly; notices unprinted.
Status settle_connection(PGconn* conn) {
  // Notices ("drop cascades to ...") are the server's chatter, not the
  // user's business: the terminal belongs to the host program. But a
  // standby that ends an idle session for a conflict with its recovery
  // says so as such a message, before the session's next statement finds
  // no connection: it is counted as the failure it is.
  PQsetNoticeReceiver(
      conn,
      [](void* arg, const PGresult* r) {
        pg::note_recovery_conflict(static_cast<PGconn*>(arg), r);
      },
      conn);
  Result r(PQexec(conn,
                  "SET client_encoding TO 'UTF8'; SET DateStyle TO 'ISO, YMD'; "
                  "SET standard_conforming_strings TO on; SET extra_float_digits TO 3"));
  if (!r || !succeeded(r.get())) return Status::database(message_of(conn, r.get()));
  return Status();
}

}  // namespace

Status PostgresConnection::open_beside(std::unique_ptr<Connection>* out) {
  out->reset();
  PGconn* here = session_->conn;
  if (!here) return Status::database("the connection is closed");
  // The parameters this connection was opened with, but the host, address
  // and port it reached: the very server, whatever list it was chosen from.
  PQconninfoOption* options = PQconninfo(here);
  if (options == nullptr) return Status::database("out of memory");
  std::vector<std::string> keys;
  std::vector<std::string> values;
  const char* host = PQhost(here);
  const char* address = PQhostaddr(here);
  const char* port = PQport(here);
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    const std::string_view key = o->keyword;
    if (key == "host" || key == "hostaddr" || key == "port" || key == "target_session_attrs" ||
        key == "load_balance_hosts" || key == "application_name") {
      continue;
    }
    if (o->val == nullptr) continue;
    keys.emplace_back(key);
    values.emplace_back(o->val);
  }
  PQconninfoFree(options);
  auto add = [&](const char* key, const char* value) {
    if (value == nullptr || *value == '\0') return;
    keys.emplace_back(key);
    values.emplace_back(value);
  };
  add("host", host);
  add("hostaddr", address);
  add("port", port);
  // What the server's views show of it: a reader beside a run.
  add("application_name", "fmdeo reader");
  std::vector<const char*> key_texts;
  std::vector<const char*> value_texts;
  for (size_t i = 0; i < keys.size(); ++i) {
    key_texts.push_back(keys[i].c_str());
    value_texts.push_back(values[i].c_str());
  }
  key_texts.push_back(nullptr);
  value_texts.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(key_texts.data(), value_texts.data(), 0);
  if (!conn) return Status::database("out of memory");
  Status st = PQstatus(conn) == CONNECTION_OK
                  ? settle_connection(conn)
                  : Status::database(pg::trim_end(PQerrorMessage(conn)));
  if (!st.ok()) {
    PQfinish(conn);
    return Status::database("cannot open a connection beside the run's: " + st.text());
  }
  *out = std::make_unique<PostgresConnection>(conn);
  return Status();
}

Status open_postgres(std::string_view uri, std::unique_ptr<Connection>* out) {
  out->reset();
  std::string text(uri);
  PGconn* conn = PQconnectdb(text.c_str());
  auto fail = [&](std::string why) {
    PQfinish(conn);
    return Status::database("cannot open database " + redact_uri(uri) + ": " +
                            scrub_secrets(each_attempt_once(pg::trim_end(std::move(why))), uri));
  };
  if (!conn) return fail("out of memory");
  if (PQstatus(conn) != CONNECTION_OK) return fail(PQerrorMessage(conn));
  if (Status st = settle_connection(conn); !st.ok()) return fail(st.text());
  *out = std::make_unique<PostgresConnection>(conn);
  return Status();
}

}  // namespace platform
