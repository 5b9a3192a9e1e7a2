// Reading from a hot standby without reading the past: the position in the
// primary's write-ahead log that covers every transaction committed there
// so far, and whether a standby has replayed its log that far. A position
// is PostgreSQL's text form of an LSN ("0/3000060"). Also what a standby
// is set to do when its replay and a long read of it collide.
#ifndef PLATFORM_DB_REPLICA_H_
#define PLATFORM_DB_REPLICA_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/driver.h"

namespace platform {

// The primary's position that covers everything committed on it so far:
// the end of its last record. `*flushed` says whether the primary has
// already flushed its log that far, and so sent it on to its standbys;
// when it has not (commits made with synchronous_commit off), the
// standbys get it only with flush_primary() or the log writer's next
// flush. Reads only: nothing is written. REQUIRES: the primary.
Status primary_position(Connection& primary, std::string* lsn, bool* flushed);

// Flushes the primary's log up to its current end, so that what was
// committed with synchronous_commit off goes to the standbys now: a short
// transaction of its own committed with synchronous_commit on. REQUIRES:
// a connection that may write (the primary), outside any transaction.
Status flush_primary(Connection& primary);

// Whether the standby has replayed the primary's log up to `lsn`.
Status replayed_up_to(Connection& standby, std::string_view lsn, bool* done);

// How a hot standby settles a conflict between its replay and a read: with
// hot_standby_feedback off, the primary's cleanup may remove rows a long
// read still needs, and the standby cancels that read once its replay has
// waited max_standby_streaming_delay ("-1": never). The values as the
// server shows them ("on", "30s").
struct StandbySettings {
  std::string hot_standby_feedback;
  std::string max_standby_streaming_delay;
};
Status standby_settings(Connection& standby, StandbySettings* out);

// Statements a hot standby cancelled, and sessions it ended, for a
// conflict with its recovery (SQLSTATE 40001 from a standby), counted by
// the PostgreSQL driver since the process started; any thread.
int64_t recovery_conflicts();
// For the driver: one more such failure.
void count_recovery_conflict();

}  // namespace platform

#endif  // PLATFORM_DB_REPLICA_H_
