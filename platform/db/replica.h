// Reading from a hot standby without reading the past: the position in the
// primary's write-ahead log that covers every transaction committed there
// so far, and whether a standby has replayed its log that far. A position
// is PostgreSQL's text form of an LSN ("0/3000060").
#ifndef PLATFORM_DB_REPLICA_H_
#define PLATFORM_DB_REPLICA_H_

#include <string>
#include <string_view>

#include "platform/db/driver.h"

namespace platform {

// The primary's position that covers everything committed on it so far:
// the end of its last record, once a short transaction of its own has been
// committed with synchronous_commit on, which sends on to the standbys
// also what was committed with it off. REQUIRES: a connection that may
// write (the primary), outside any transaction.
Status primary_position(Connection& primary, std::string* lsn);

// Whether the standby has replayed the primary's log up to `lsn`.
Status replayed_up_to(Connection& standby, std::string_view lsn, bool* done);

}  // namespace platform

#endif  // PLATFORM_DB_REPLICA_H_
