#include "platform/db/postgres_session.h"

#include <poll.h>

#include <cctype>
#include <cerrno>
#include <string_view>

#include "platform/cancel.h"
#include "platform/db/replica.h"

namespace platform::pg {

namespace {
constexpr const char* kStanding = "fmdeo_run";

// Sends one step into the pipeline; false when libpq refused it.
bool send_step(PGconn* conn, const Step& s) {
  switch (s.kind) {
    case Step::kText:
      return PQsendQueryParams(conn, s.text, s.count, nullptr, s.values, nullptr, nullptr, 0) != 0;
    case Step::kPrepare:
      return PQsendPrepare(conn, s.name, s.text, s.count, nullptr) != 0;
    case Step::kPrepared:
      return PQsendQueryPrepared(conn, s.name, s.count, s.values, nullptr, nullptr, 0) != 0;
  }
  return false;
}

}  // namespace

bool succeeded(const PGresult* r) {
  ExecStatusType st = PQresultStatus(r);
  return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

std::string trim_end(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

namespace {

// A hot standby cancels a statement, or ends an idle session, whose
// snapshot still needs rows that the primary's cleanup removed, once its
// replay has waited max_standby_streaming_delay: SQLSTATE 40001 from a
// standby (the server's text "... due to conflict with recovery").
bool is_recovery_conflict(PGconn* conn, const PGresult* r) {
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  if (state == nullptr || std::string_view(state) != "40001") return false;
  const char* standby = conn ? PQparameterStatus(conn, "in_hot_standby") : nullptr;
  const char* text = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  return (standby != nullptr && std::string_view(standby) == "on") ||
         (text != nullptr &&
          std::string_view(text).find("conflict with recovery") != std::string_view::npos);
}

}  // namespace

void note_recovery_conflict(PGconn* conn, const PGresult* r) {
  if (r && is_recovery_conflict(conn, r)) count_recovery_conflict();
}

std::string message_of(PGconn* conn, const PGresult* r) {
  note_recovery_conflict(conn, r);
  if (r) {
    if (const char* m = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) return m;
    if (const char* m = PQresultErrorMessage(r); m && *m) return trim_end(m);
  }
  std::string m = trim_end(PQerrorMessage(conn));
  return m.empty() ? "the database did not answer" : m;
}

Status failure(PGconn* conn, const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  if (state != nullptr && std::string_view(state) == "57014") {
    return Status::interrupted(message_of(conn, r));
  }
  return Status::database(message_of(conn, r));
}

Status Session::exec(const std::string& sql) {
  if (!conn) return Status::database("the connection is closed");
  finish();
  Result r(PQexec(conn, sql.c_str()));
  if (!r || !succeeded(r.get())) return failure(conn, r.get());
  return Status();
}

PGresult* Session::next_result() {
  // The server drops a cancel that comes before the statement has started
  // (the signal's own cancel may): while the run is being cancelled, a read
  // of its snapshot is asked again to stop, every kCancelAgainMs.
  constexpr int kCancelAgainMs = 200;
  if (cancel != nullptr && in_snapshot()) {
    while (PQisBusy(conn)) {
      pollfd ready{PQsocket(conn), POLLIN, 0};
      const int n = ::poll(&ready, 1, kCancelAgainMs);
      // An interrupted poll just goes round again, and only 200 ms without input leads to another
      // cancel. Any other poll error leaves the wait to PQgetResult, which blocks.
      if (n < 0 && errno != EINTR) break;
      if (n == 0) {
        if (cancel_signal_number() != 0) {
          char why[256];
          (void)PQcancel(cancel, why, sizeof why);
        }
        continue;
      }
      if (n > 0 && !PQconsumeInput(conn)) break;  // PQgetResult says why
    }
  }
  return PQgetResult(conn);
}

Status Session::pipeline(const std::vector<Step>& steps, size_t keep, Result* out, size_t* failed,
                         std::vector<Result>* all) {
  out->reset();
  if (all) {
    all->clear();
    all->resize(steps.size());
  }
  *failed = 0;
  caught_behind_ = false;
  if (!conn) return Status::database("the connection is closed");
  if (!enter_pipeline()) return Status::database(message_of(conn, nullptr));
  size_t sent = 0;
  for (const Step& s : steps) {
    if (!send_step(conn, s)) break;
    ++sent;
  }
  Status st;
  if (sent < steps.size()) st = Status::database(message_of(conn, nullptr));
  PQpipelineSync(conn);
  // A cancel that came while the statements were being sent found nothing
  // running to stop: the run's reads are stopped now. (The trace writer's
  // statements, outside a snapshot, always finish.)
  if (cancel != nullptr && in_snapshot() && cancel_signal_number() != 0) {
    char why[256];
    (void)PQcancel(cancel, why, sizeof why);
  }
  // What was sent ahead before these comes first.
  while (read_expected(true)) {
  }
  const bool behind = ahead_failed_;
  *failed = sent;
  for (size_t i = 0; i < sent; ++i) {
    // Each step's results end with a null; after a failure the later steps
    // report that the pipeline was aborted.
    while (PGresult* raw = next_result()) {
      Result r(raw);
      if (st.ok() && !succeeded(r.get())) {
        st = failure(conn, r.get());
        *failed = i;
      } else if (st.ok() && i == keep) {
        *out = std::move(r);
      } else if (st.ok() && all) {
        (*all)[i] = std::move(r);
      }
    }
  }
  while (PGresult* raw = next_result()) {
    bool end = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
    PQclear(raw);
    if (end) break;
  }
  PQexitPipelineMode(conn);
  pipelined_ = false;
  if (st.ok()) *failed = steps.size();
  if (!st.ok()) {
    out->reset();
    if (all) all->clear();
    caught_behind_ = behind;
  }
  return st;
}

bool Session::enter_pipeline() {
  if (pipelined_) return true;
  if (!PQenterPipelineMode(conn)) return false;
  pipelined_ = true;
  return true;
}

bool Session::read_expected(bool wait) {
  if (expected_.empty() || !conn) return false;
  // A broken connection is left for a read that waits to report.
  if (!wait && PQisBusy(conn)) return false;
  Expected e = std::move(expected_.front());
  expected_.pop_front();
  if (e.sync) {
    while (PGresult* raw = next_result()) {
      const bool end = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
      PQclear(raw);
      if (end) break;
    }
    if (expected_.empty()) {
      PQexitPipelineMode(conn);
      pipelined_ = false;
    }
    return true;
  }
  // A step's results end with a null; a step the server skipped after a
  // failure reports that the pipeline was aborted.
  Result first;
  bool any = false;
  bool failed = false;
  while (PGresult* raw = next_result()) {
    Result r(raw);
    any = true;
    if (!succeeded(r.get())) {
      // The statement is asked again when it is reached; what ended the
      // session is counted now, while its result says it.
      note_recovery_conflict(conn, r.get());
      failed = true;
    } else if (!first) {
      first = std::move(r);
    }
  }
  failed = failed || !any;
  if (failed) ahead_failed_ = true;
  if (e.answer) {
    e.answer->arrived = true;
    e.answer->failed = failed;
    if (!failed) e.answer->rows = std::shared_ptr<PGresult>(std::move(first));
  }
  return true;
}

void Session::send_ahead(const std::vector<Step>& steps,
                         const std::vector<std::shared_ptr<Answer>>& answers) {
  auto fail_from = [&](size_t from) {
    for (size_t i = from; i < answers.size(); ++i) {
      if (!answers[i]) continue;
      answers[i]->arrived = true;
      answers[i]->failed = true;
    }
  };
  if (!conn || !snapshot_) return fail_from(0);
  poll();
  // Nothing more goes into a transaction that waits for its rollback.
  if (ahead_failed_) finish();
  // The savepoint moves first (a failure among these must not take a kept
  // cursor with it); the deferred CLOSEs wait for a pipeline of the run's.
  std::vector<Step> all;
  const std::string release = std::string("RELEASE SAVEPOINT ") + kStanding;
  const std::string savepoint = std::string("SAVEPOINT ") + kStanding;
  const bool move = move_savepoint_;
  if (move) {
    all.push_back({Step::kText, release.c_str()});
    all.push_back({Step::kText, savepoint.c_str()});
  }
  const size_t ahead = all.size();
  all.insert(all.end(), steps.begin(), steps.end());
  if (!enter_pipeline()) return fail_from(0);
  size_t sent = 0;
  for (const Step& s : all) {
    if (!send_step(conn, s)) break;
    expected_.push_back(
        {sent >= ahead && sent - ahead < answers.size() ? answers[sent - ahead] : nullptr});
    ++sent;
  }
  if (sent < all.size()) {
    ahead_failed_ = true;
    fail_from(sent > ahead ? sent - ahead : 0);
  }
  if (PQpipelineSync(conn)) expected_.push_back({nullptr, true});
  if (move && sent >= ahead) {
    move_savepoint_ = false;
    since_savepoint_.clear();
  }
}

void Session::poll() {
  if (expected_.empty() || !conn || !PQconsumeInput(conn)) return;
  while (read_expected(false)) {
  }
}

void Session::wait_for(const Answer& answer) {
  while (!answer.arrived && read_expected(true)) {
  }
}

void Session::finish() {
  while (read_expected(true)) {
  }
  if (pipelined_ && conn) {
    PQexitPipelineMode(conn);
    pipelined_ = false;
  }
  if (!ahead_failed_) return;
  ahead_failed_ = false;
  if (!snapshot_ || !conn) return;
  Result r(PQexec(conn, (std::string("ROLLBACK TO SAVEPOINT ") + kStanding).c_str()));
  rolled_back();
}

Status Session::begin_snapshot(const std::string& begin) {
  Status st = exec(begin + "; SAVEPOINT " + kStanding);
  if (!st.ok()) {
    // The BEGIN may have gone through before the savepoint failed.
    (void)exec("ROLLBACK");
    return st;
  }
  snapshot_ = true;
  return st;
}

Status Session::export_snapshot(std::string* name) {
  name->clear();
  if (!conn) return Status::database("the connection is closed");
  if (!snapshot_) return Status::database("no snapshot to share");
  finish();
  // A subtransaction cannot export its snapshot: the standing savepoint
  // goes for the export and comes back, with nothing sent in between.
  Status st = exec(std::string("RELEASE SAVEPOINT ") + kStanding);
  if (!st.ok()) return st;
  Result r(PQexec(conn, "SELECT pg_export_snapshot()"));
  if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) {
    st = failure(conn, r.get());
  } else {
    *name = PQgetvalue(r.get(), 0, 0);
  }
  r.reset();
  const Status back = exec(std::string("SAVEPOINT ") + kStanding);
  return st.ok() ? back : st;
}

void Session::end_transaction() {
  snapshot_ = false;
  move_savepoint_ = false;
  for (const auto& c : closes_) c->on_server = false;
  closes_.clear();
  since_savepoint_.clear();
}

void Session::declared(const std::shared_ptr<CursorState>& cursor) {
  // Only the cursors still on the server are the savepoint's to lose.
  std::erase_if(since_savepoint_, [](const std::weak_ptr<CursorState>& w) {
    auto c = w.lock();
    return !c || !c->on_server || c->closing;
  });
  since_savepoint_.push_back(cursor);
}

void Session::keep_open() { move_savepoint_ = true; }

// A repeated call, a cursor already gone and one of another transaction are ignored, so each CLOSE
// is queued once. The queue shares the state, which keeps the name alive until the CLOSE is sent.
void Session::close(const std::shared_ptr<CursorState>& cursor) {
  if (!cursor->on_server || cursor->closing || cursor->transaction != transaction) return;
  cursor->closing = true;
  closes_.push_back(cursor);
}

void Session::rolled_back() {
  for (const auto& w : since_savepoint_) {
    if (auto c = w.lock()) c->on_server = false;
  }
  since_savepoint_.clear();
  // The flags are set first so that this drops the queued closes of lost cursors: a CLOSE of a
  // cursor that no longer exists would fail the next pipeline.
  std::erase_if(closes_, [](const std::shared_ptr<CursorState>& c) { return !c->on_server; });
}

Status Session::snapshot_pipeline(const std::vector<Step>& steps, size_t keep, Result* out,
                                  size_t* failed, std::vector<Result>* results) {
  // A statement sent ahead that failed takes the transaction back first.
  poll();
  if (ahead_failed_) finish();
  std::vector<std::string> texts;
  std::vector<Step> all;
  for (const auto& c : closes_) {
    if (!c->on_server) continue;
    if (!c->close_statement.empty()) {
      all.push_back({Step::kPrepared, nullptr, c->close_statement.c_str()});
    } else {
      texts.push_back("CLOSE " + c->name);
    }
  }
  const bool move = move_savepoint_;
  if (move) {
    texts.push_back(std::string("RELEASE SAVEPOINT ") + kStanding);
    texts.push_back(std::string("SAVEPOINT ") + kStanding);
  }
  all.reserve(all.size() + texts.size() + steps.size());
  for (const std::string& t : texts) all.push_back({Step::kText, t.c_str()});
  const size_t ahead = all.size();
  all.insert(all.end(), steps.begin(), steps.end());
  size_t at = 0;
  std::vector<Result> each;
  Status st = pipeline(all, keep + ahead, out, &at, results ? &each : nullptr);
  if (caught_behind_) {
    // Refused only because a statement sent ahead had failed: once the
    // transaction is back at the savepoint, the steps go again.
    caught_behind_ = false;
    finish();
    return snapshot_pipeline(steps, keep, out, failed, results);
  }
  if (results && st.ok()) {
    results->clear();
    for (size_t i = ahead; i < each.size(); ++i) results->push_back(std::move(each[i]));
  }
  if (at >= ahead) {
    for (const auto& c : closes_) c->on_server = false;
    closes_.clear();
    if (move) {
      // What was declared before the new savepoint outlives its rollback.
      move_savepoint_ = false;
      since_savepoint_.clear();
    }
  }
  *failed = at >= ahead ? at - ahead : 0;
  if (!st.ok()) {
    Status back = exec(std::string("ROLLBACK TO SAVEPOINT ") + kStanding);
    rolled_back();
    if (!back.ok()) return back;
  }
  return st;
}

}  // namespace platform::pg
