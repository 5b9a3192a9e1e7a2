// The payroll database's schema: the tables, keys and indexes of the host's
// database in the form of each engine. The text of host/schema/<engine>.sql
// is compiled into the program, so creating a database needs no source tree.
#ifndef HOST_PROG_SCHEMA_H_
#define HOST_PROG_SCHEMA_H_

#include <string>
#include <string_view>

#include "platform/driver.h"

namespace hostprog {

// The schema script of an engine ("sqlite" or "postgresql"); empty for any
// other engine.
std::string_view schema_text(std::string_view engine);

// Creates every table, key and index in db, all or nothing.
// REQUIRES: no transaction open on db; the tables do not exist yet.
// On failure returns false with *error naming the engine's reason.
bool init_schema(platform::Connection& db, std::string* error);

// Whether db already holds the settlement headers' table LQE.
bool schema_present(platform::Connection& db);

}  // namespace hostprog

#endif  // HOST_PROG_SCHEMA_H_
