// One libpq connection as the PostgreSQL driver and its cursors share it:
// owned results, the server's messages, and statements sent in one round
// trip (a pipeline). Internal to the driver.
#ifndef PLATFORM_DB_POSTGRES_SESSION_H_
#define PLATFORM_DB_POSTGRES_SESSION_H_

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/driver.h"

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

// Counts a failure or a message of the server that says a hot standby
// cancelled a statement or ended the session for a conflict with its
// recovery (platform::recovery_conflicts); message_of counts it too.
void note_recovery_conflict(PGconn* conn, const PGresult* r);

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

// The answer of a statement sent ahead (Session::send_ahead): its result
// once it has been read, or that it failed (itself, or because a statement
// before it failed and the server skipped it).
struct Answer {
  std::shared_ptr<PGresult> rows;
  bool arrived = false;
  bool failed = false;
};

// A cursor declared in a read-only transaction, as the session and the
// cursor reading it both see it.
struct CursorState {
  std::string name;
  // Its FETCH and CLOSE as statements prepared on the connection; empty
  // where they go out as text.
  std::string fetch_statement;
  std::string close_statement;
  uint64_t transaction = 0;  // the transaction it lives in
  bool on_server = true;     // not closed, not gone with a rollback
  bool closing = false;      // its CLOSE goes out with the next pipeline
};

// What the connection and its cursors share. A cursor may outlive its
// connection object (a table can keep an unfinished result): it then finds
// conn null and stops.
struct Session {
  PGconn* conn = nullptr;
  int depth = 0;             // begin() levels
  uint64_t transaction = 0;  // transactions ended: a cursor of an ended one is gone
  uint64_t next_cursor = 0;
  PGcancel* cancel = nullptr;  // the connection's, to stop its statement

  // Runs simple statements (one or several); reports the first failure.
  // Whatever was sent ahead is read first.
  Status exec(const std::string& sql);

  // Sends the steps as one pipeline, one round trip, and reads every
  // result. The first failure is reported and the steps after it are not
  // run; *failed is its index (steps.size() when none failed). The result
  // of step `keep` is left in *out.
  // With `all`, every step's last result is left there too, by its index.
  Status pipeline(const std::vector<Step>& steps, size_t keep, Result* out, size_t* failed,
                  std::vector<Result>* all = nullptr);
  // The next result of what was sent (PQgetResult), stopping a read of the
  // snapshot that a cancel did not reach.
  PGresult* next_result();

  // ---- Statements in a read-only transaction (a snapshot) ----------------
  //
  // A read-only transaction refuses writes by itself, so its statements run
  // without savepoints of their own. One standing savepoint, made with the
  // transaction, keeps a failure from ending it: after a failure the
  // transaction rolls back to it and goes on. That rollback closes the
  // cursors declared since the savepoint, so the savepoint moves forward
  // past every cursor that stays open after its first batch (a walk that
  // goes on while other statements come and go); a cursor whose rows all
  // came in its first batch needs nothing more from the server and is
  // closed. The move and the closes go out in front of the next pipeline:
  // no round trip of their own.

  // Begins the read-only transaction with its standing savepoint.
  Status begin_snapshot(const std::string& begin);
  // In a snapshot begun so, before anything else is sent in it: the
  // snapshot's name, for other sessions of the server to take.
  Status export_snapshot(std::string* name);
  // The transaction ended: nothing of it is left on the server.
  void end_transaction();
  bool in_snapshot() const { return snapshot_; }

  // Runs the steps after whatever is deferred, in one round trip. After a
  // failure the transaction is back at the standing savepoint; *failed
  // indexes `steps`.
  Status snapshot_pipeline(const std::vector<Step>& steps, size_t keep, Result* out, size_t* failed,
                           std::vector<Result>* results = nullptr);
  // A cursor just declared under the standing savepoint.
  void declared(const std::shared_ptr<CursorState>& cursor);
  // The cursor stays open: the savepoint moves past it.
  void keep_open();
  // The cursor is done with: its CLOSE is deferred.
  void close(const std::shared_ptr<CursorState>& cursor);

  // ---- Statements sent ahead, in a read-only transaction -----------------
  //
  // The steps go out as a pipeline of their own (behind what is deferred)
  // and the call returns at once: the server works on them while the run
  // goes on, and their results are read when something needs them or when
  // a later statement's are read (results come in the order sent). A
  // failure among them aborts the transaction for everything sent after
  // it: those answers fail too, and once everything sent is read the
  // transaction goes back to the standing savepoint; a statement of the
  // run's own caught behind such a failure is sent again, so that its
  // answer is its own.

  // answers[i], where not null, receives step i's result.
  void send_ahead(const std::vector<Step>& steps,
                  const std::vector<std::shared_ptr<Answer>>& answers);
  // Reads what has come, without waiting.
  void poll();
  // Reads until `answer` has arrived (at the latest, everything sent).
  void wait_for(const Answer& answer);
  // Reads everything sent, leaves pipeline mode and, after a failure of a
  // statement sent ahead, takes the transaction back to the savepoint.
  void finish();

 private:
  // A result the session waits for: a step's (with the answer that takes
  // it, if any) or a pipeline's end.
  struct Expected {
    std::shared_ptr<Answer> answer;
    bool sync = false;
  };

  void rolled_back();
  // The deferred CLOSEs and savepoint move, as steps in front of `all`
  // (texts holds the texts they point into).
  void deferred_steps(std::vector<std::string>* texts, std::vector<Step>* all);
  bool enter_pipeline();
  // Reads the first expected result; without `wait` only when it is here.
  // False when nothing was read.
  bool read_expected(bool wait);

  std::deque<Expected> expected_;
  bool pipelined_ = false;      // in pipeline mode
  bool ahead_failed_ = false;   // a statement sent ahead failed: back to the savepoint due
  bool caught_behind_ = false;  // pipeline(): refused behind such a failure

  bool snapshot_ = false;
  bool move_savepoint_ = false;
  std::vector<std::shared_ptr<CursorState>> closes_;  // deferred
  std::vector<std::weak_ptr<CursorState>> since_savepoint_;
};

}  // namespace platform::pg

#endif  // PLATFORM_DB_POSTGRES_SESSION_H_
