/*
 * Refuses every PostgreSQL open: returns null and leaves the redacted URI in *error.
 */
#include "platform/driver.h"

namespace platform {

std::unique_ptr<Connection> OpenPostgres(std::string_view uri, std::string* error) {
  *error = "PostgreSQL databases are not supported yet: " + RedactUri(uri);
  return nullptr;
}

}  // namespace platform
