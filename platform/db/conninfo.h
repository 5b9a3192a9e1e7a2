// Connection strings: which engine a database string names, the text libpq
// takes for it, and where it carries a password, so that no message shows
// one. A PostgreSQL database is a URI (postgresql:// or postgres://, the
// scheme in any case) or a libpq key=value string ("host=db1 dbname=nomina");
// anything else is a SQLite file path.
#ifndef PLATFORM_DB_CONNINFO_H_
#define PLATFORM_DB_CONNINFO_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// True for a postgres(ql):// URI in any case, and for a string with an "="
// that libpq's own parser (PQconninfoParse) accepts as key=value pairs.
bool is_postgres_conninfo(std::string_view text);

// The text for libpq: a URI's scheme in lower case (libpq knows only that),
// anything else unchanged.
std::string libpq_conninfo(std::string_view text);

// The same database for a connection that must be able to write: a
// PostgreSQL string as libpq reads it (host lists and every other
// parameter kept), written as key=value pairs with target_session_attrs
// set to read-write, so that libpq picks the primary among the hosts. A
// SQLite path, or a string libpq refuses, comes back as it is.
std::string read_write_conninfo(std::string_view text);

// Where the string carries a password, as [begin, end) byte ranges in
// order, none overlapping: the user part's password of any scheme://user:
// password@host (also when the password holds "/", "@" or blanks that libpq
// would not take there), every password= parameter of a URI's query, and
// the value of every password keyword of a key=value string, quoted or not
// (keywords in any case).
std::vector<std::pair<size_t, size_t>> password_spans(std::string_view text);

// The same string with every password replaced by "****", for messages.
std::string redact_uri(std::string_view text);

// A message with anything that could echo the string's password masked as
// "****": the password as written, percent-decoded, and as libpq reads it.
std::string scrub_secrets(std::string message, std::string_view text);

}  // namespace platform

#endif  // PLATFORM_DB_CONNINFO_H_
