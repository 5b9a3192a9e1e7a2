/*
 * Runs SQL over one libpq connection and turns libpq's results into Status values. Both exec() and
 * pipeline() stop early when conn is null, judge results with succeeded() and build errors through
 * failure(), which takes its text from message_of(). pipeline() queues its steps, marks their end
 * with a sync, then reads the results back in the order sent.
 */
#include "platform/postgres_session.h"

#include <cctype>
#include <string_view>

namespace platform::pg {

bool succeeded(const PGresult* r) {
  ExecStatusType st = PQresultStatus(r);
  return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

std::string trim_end(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

// Tries the result's primary text, then its whole message, then the connection's; a null r goes
// straight to the last.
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
  // PQexec can return null; the reason is then only on the connection.
  if (!r || !succeeded(r.get())) return failure(conn, r.get());
  return Status();
}

Status Session::pipeline(const std::vector<Step>& steps, size_t keep, Result* out, size_t* failed) {
  out->reset();
  *failed = 0;
  if (!conn) return Status::database("the connection is closed");
  if (!PQenterPipelineMode(conn)) return Status::database(message_of(conn, nullptr));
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
  // The message is taken before the sync, since later libpq calls may replace it.
  if (sent < steps.size()) st = Status::database(message_of(conn, nullptr));
  PQpipelineSync(conn);
  *failed = sent;
  for (size_t i = 0; i < sent; ++i) {
    // Each step's results end with a null; after a failure the later steps
    // report that the pipeline was aborted.
    while (PGresult* raw = PQgetResult(conn)) {
      Result r(raw);
      // Only the first failure sets st; results after it are still read and freed.
      if (st.ok() && !succeeded(r.get())) {
        st = failure(conn, r.get());
        *failed = i;
      } else if (st.ok() && i == keep) {
        *out = std::move(r);
      }
    }
  }
  // The sync answers with a result of its own, and libpq refuses to leave pipeline mode while
  // results are unread.
  while (PGresult* raw = PQgetResult(conn)) {
    bool end = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
    PQclear(raw);
    if (end) break;
  }
  PQexitPipelineMode(conn);
  if (st.ok()) *failed = steps.size();
  // The kept step may have succeeded before a later one failed.
  if (!st.ok()) out->reset();
  return st;
}

}  // namespace platform::pg
