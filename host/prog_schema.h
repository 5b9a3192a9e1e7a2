// The payroll database's schema: the tables, keys and indexes of the host's
// database in the form of each engine, made from the catalogue of tables.
// host/schema/<engine>.sql hold the same text for readers and installers (a
// test keeps them equal).
#ifndef HOST_PROG_SCHEMA_H_
#define HOST_PROG_SCHEMA_H_

#include <string>
#include <string_view>
#include <vector>

#include "host/catalogue.h"
#include "platform/db/driver.h"

namespace hostprog {

// The schema script of an engine ("sqlite" or "postgresql") for the tables;
// empty for any other engine.
std::string schema_text(std::string_view engine, const std::vector<nomdat::TableDef>& tables);
// The same for the catalogue's tables.
std::string schema_text(std::string_view engine);

// Creates every table, key and index in db, all or nothing.
// REQUIRES: no transaction open on db; the tables do not exist yet.
platform::Status init_schema(platform::Connection& db);

// Whether db already holds the settlement headers' table LQE.
bool schema_present(platform::Connection& db);

}  // namespace hostprog

#endif  // HOST_PROG_SCHEMA_H_
