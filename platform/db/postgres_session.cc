/*
 * Runs statements on one libpq connection and turns failed results into a Status. Plain SQL goes
 * through exec, and lists of steps go through pipeline, which sends them before it reads the
 * results back in order. Inside a snapshot, snapshot_pipeline puts the pending closes and the
 * savepoint move in front of the caller's steps, and after a failure rolls back to the standing
 * savepoint. The cursor states are shared with the cursors, so their flags must follow what
 * happened on the server.
 */
#include "platform/db/postgres_session.h"

#include <poll.h>

#include <cctype>
#include <cerrno>
#include <string_view>

#include "platform/cancel.h"

namespace platform::pg {

bool succeeded(const PGresult* r) {
  ExecStatusType st = PQresultStatus(r);
  return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

std::string trim_end(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

std::string message_of(PGconn* conn, const PGresult* r) {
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
  if (!conn) return Status::database("the connection is closed");
  if (!PQenterPipelineMode(conn)) return Status::database(message_of(conn, nullptr));
  // Counts the steps libpq took. If the third of five is refused, sent is 2: the first two still
  // run and their results must be read, and *failed stays 2 because st already holds a failure.
  size_t sent = 0;
  for (const Step& s : steps) {
    int accepted = 0;
    switch (s.kind) {
      case Step::kText:
        accepted = PQsendQueryParams(conn, s.text, s.count, nullptr, s.values, nullptr, nullptr, 0);
        break;
      case Step::kPrepare:
        accepted = PQsendPrepare(conn, s.name, s.text, s.count, nullptr);
        break;
      case Step::kPrepared:
        accepted = PQsendQueryPrepared(conn, s.name, s.count, s.values, nullptr, nullptr, 0);
        break;
    }
    if (!accepted) break;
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
  *failed = sent;
  // Only the first failure is recorded, since st is no longer ok after it. The result of step keep
  // goes to *out alone, so its slot in *all stays empty.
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
  // The sync result must be read before PQexitPipelineMode, which refuses while results are
  // pending.
  while (PGresult* raw = next_result()) {
    bool end = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
    PQclear(raw);
    if (end) break;
  }
  PQexitPipelineMode(conn);
  if (st.ok()) *failed = steps.size();
  if (!st.ok()) {
    out->reset();
    if (all) all->clear();
  }
  return st;
}

namespace {
constexpr const char* kStanding = "fmdeo_run";
}  // namespace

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
  // A Step holds bare pointers, so texts must be complete by now: adding to it later could move
  // its strings and leave these pointers dangling.
  for (const std::string& t : texts) all.push_back({Step::kText, t.c_str()});
  // With one cursor to close and the savepoint to move, ahead is 3: the caller's step 0 becomes
  // step 3, and a failure at 4 is reported as 1.
  const size_t ahead = all.size();
  all.insert(all.end(), steps.begin(), steps.end());
  size_t at = 0;
  std::vector<Result> each;
  Status st = pipeline(all, keep + ahead, out, &at, results ? &each : nullptr);
  if (results && st.ok()) {
    results->clear();
    for (size_t i = ahead; i < each.size(); ++i) results->push_back(std::move(each[i]));
  }
  // An index at or past ahead means that the failure, if any, was not in the closes or the move,
  // so they count as done even when a caller's step failed.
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
  // A failed statement leaves the transaction refusing others until it is rolled back. If that
  // fails too, its failure is returned in place of the first.
  if (!st.ok()) {
    Status back = exec(std::string("ROLLBACK TO SAVEPOINT ") + kStanding);
    rolled_back();
    if (!back.ok()) return back;
  }
  return st;
}

}  // namespace platform::pg
