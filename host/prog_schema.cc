/*
 * Picks the schema script built into the program for the connection's engine, runs it in one
 * transaction, and tells whether the schema is already there. init_schema() does not call
 * schema_present(), so checking first is up to the caller.
 */
#include "host/prog_schema.h"

#include <memory>

namespace hostprog {
namespace {

// Generated from host/schema/*.sql by host/CMakeLists.txt.
constexpr char kSqliteSchema[] =
#include "schema/sqlite.sql.inc"
    ;
constexpr char kPostgresqlSchema[] =
#include "schema/postgresql.sql.inc"
    ;

}  // namespace

std::string_view schema_text(std::string_view engine) {
  if (engine == "sqlite") return kSqliteSchema;
  if (engine == "postgresql") return kPostgresqlSchema;
  return {};
}

bool init_schema(platform::Connection& db, std::string* error) {
  std::string_view script = schema_text(db.engine());
  if (script.empty()) {
    *error = "no schema for the database engine " + std::string(db.engine());
    return false;
  }
  platform::DriverStatus st = db.begin();
  if (st.ok) {
    st = db.execute_script(script);
    if (!st.ok) {
      // Nothing of a schema that failed half way stays behind.
      db.rollback();
    } else {
      st = db.commit();
    }
  }
  if (!st.ok) {
    *error = "cannot create the schema: " + st.message;
    return false;
  }
  return true;
}

// PostgreSQL folds unquoted names to lower case, hence 'lqe' there and 'LQE' in SQLite. A failed
// query also gives false, so false does not prove the table absent.
bool schema_present(platform::Connection& db) {
  std::string_view sql =
      db.engine() == "postgresql"
          ? "SELECT count(*) FROM information_schema.tables"
            " WHERE table_schema = current_schema() AND table_name = 'lqe'"
          : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'LQE'";
  std::unique_ptr<platform::Cursor> rows;
  platform::DriverStatus error;
  if (!db.query(sql, {}, {}, &rows).ok || !rows->next(&error)) return false;
  platform::Cell count = rows->get(0);
  // The count may arrive as text or as a number; as text, "0" has to be told from other digits.
  if (count.kind == platform::Cell::kText) return !count.s.empty() && count.s != "0";
  return count.i > 0 || count.r > 0;
}

}  // namespace hostprog
