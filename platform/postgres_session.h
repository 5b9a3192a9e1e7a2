// One libpq connection as the PostgreSQL driver and its cursors share it:
// owned results, the server's messages, and statements sent in one round
// trip (a pipeline). Internal to the driver.
#ifndef PLATFORM_POSTGRES_SESSION_H_
#define PLATFORM_POSTGRES_SESSION_H_

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/driver.h"

namespace platform::pg {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Whether a result is a success (a command done or rows).
bool succeeded(const PGresult* r);

// The server's own message for a failed result (its primary text), else
// libpq's, trimmed.
std::string message_of(PGconn* conn, const PGresult* r);

std::string trim_end(std::string s);

// The failure of a result: interrupted when the server cancelled the
// statement (SQLSTATE 57014, as PQcancel asks), else a database failure with
// message_of's text.
Status failure(PGconn* conn, const PGresult* r);

// One statement of a pipeline, sent by the extended protocol: a text (one
// statement only), the preparation of a named statement, or the run of one.
struct Step {
  enum Kind { kText, kPrepare, kPrepared } kind = kText;
  const char* text = nullptr;  // kText, kPrepare
  const char* name = nullptr;  // kPrepare, kPrepared
  int count = 0;               // parameters
  const char* const* values = nullptr;
};

// What the connection and its cursors share. A cursor may outlive its
// connection object (a table can keep an unfinished result): it then finds
// conn null and stops.
struct Session {
  PGconn* conn = nullptr;
  int depth = 0;             // begin() levels
  uint64_t transaction = 0;  // transactions ended: a cursor of an ended one is gone
  uint64_t next_cursor = 0;

  // Runs simple statements (one or several); reports the first failure.
  Status exec(const std::string& sql);

  // Sends the steps as one pipeline, one round trip, and reads every
  // result. The first failure is reported and the steps after it are not
  // run; *failed is its index (steps.size() when none failed). The result
  // of step `keep` is left in *out.
  Status pipeline(const std::vector<Step>& steps, size_t keep, Result* out, size_t* failed);
};

}  // namespace platform::pg

#endif  // PLATFORM_POSTGRES_SESSION_H_
