/*
 * Gives each thread its own payroll tables, attached to a database connection, and a second
 * connection for the trace rows. set_database stores both URIs and builds the calling thread's
 * data; in other threads thread() builds it on first use from the stored URIs. The tables hold raw
 * pointers to connections that ThreadData owns, so replacing a connection must be followed by
 * attach_tables. Constructors and table lists come from including the catalogue under different
 * macro definitions.
 */
#include "host/nomdat.h"

#include <malloc.h>

#include <mutex>

#include "host/catalogue.h"
#include "platform/db/replica.h"
#include "platform/db/statement_log.h"

namespace nomdat {

GloGlobals GLO;
QxfGlobals QXF;
RunOptions RUN;

namespace {

// Guards the two URIs below, which any thread may read while set_database changes them. It is held
// only for copying, never while a connection is being opened.
std::mutex database_mutex;
std::string configured_uri;
std::string configured_trace_uri;

using platform::Key;

}  // namespace

// Each record binds its fields by their column names, in the catalogue's
// order.
#define NOMDAT_BIND_Text(name) bind(#name, name);
#define NOMDAT_BIND_Long(name) bind(#name, name);
#define NOMDAT_BIND_Real(name) bind(#name, name);
#define NOMDAT_BIND_Date(name) bind_date(#name, name);
// The three macros together write one constructor per table: this one opens it, each column adds a
// bind call picked by its kind, and the end macro closes it. A Date column named F becomes
// bind_date("F", F);.
#define NOMDAT_TABLE(table, record, text) record::record() {
#define NOMDAT_COLUMN(table, name, kind, width) NOMDAT_BIND_##kind(name)
#define NOMDAT_END(table) }
#include "host/catalogue.def"
#undef NOMDAT_BIND_Text
#undef NOMDAT_BIND_Long
#undef NOMDAT_BIND_Real
#undef NOMDAT_BIND_Date

std::vector<Key> record_keys(std::string_view table) {
  std::vector<Key> keys;
  for (const KeyDef& k : table_def(table).keys) keys.push_back(Key{k.name, k.columns});
  return keys;
}

// The pointers lead to members of this object and are valid only as long as it lives.
std::vector<platform::Table*> Tables::all() {
  return {
#define NOMDAT_TABLE(table, record, text) &table,
#include "host/catalogue.def"
  };
}

// set_database passes a connection that is already open; thread() passes none, and the stored URI
// is opened here instead.
ThreadData::ThreadData(std::unique_ptr<platform::Connection> connection)
    : connection_(std::move(connection)) {
  std::string uri;
  {
    std::lock_guard lock(database_mutex);
    uri = configured_uri;
    trace_uri_ = configured_trace_uri;
  }
  // A database that cannot be opened leaves the tables without a
  // connection: their operations then fail with "File Not Open".
  if (!connection_ && !uri.empty()) {
    (void)platform::open_connection(uri, /*create=*/false, &connection_);
  }
  connection_ = platform::log_statements_if_asked(std::move(connection_), "run");
  // The trace writer is optional. If it cannot be opened, trace_ stays null and attach_tables
  // leaves RRU on the reading connection with the other tables.
  if (connection_ && !uri.empty()) {
    std::unique_ptr<platform::Connection> writer;
    if (platform::open_connection(trace_uri_, /*create=*/false, &writer).ok()) {
      // A writer whose connection fails opens a new one once, on the same
      // parameters (the primary of a host list).
      auto reconnect = [uri = trace_uri_](std::unique_ptr<platform::Connection>* out) {
        std::unique_ptr<platform::Connection> fresh;
        platform::Status st = platform::open_connection(uri, /*create=*/false, &fresh);
        if (st.ok()) *out = platform::log_statements_if_asked(std::move(fresh), "trace");
        return st;
      };
      trace_ = std::make_unique<platform::BatchedConnection>(
          platform::log_statements_if_asked(std::move(writer), "trace"), std::move(reconnect));
    }
  }
  attach_tables();
}

// Uses just the connection given: no stored URI is read and no trace writer is made. The tables
// are opened at once, and a failure to open one is not reported here.
ThreadData::ThreadData(std::unique_ptr<platform::Connection> connection, ReadingOnly)
    : connection_(std::move(connection)) {
  attach_tables();
  for (platform::Table* t : Files.all()) (void)t->open();
}

// The name must match the catalogue exactly, including case; an unknown one gives null.
const platform::Record* Records::find(std::string_view table) const {
#define NOMDAT_TABLE(name, record, text) \
  if (table == #name) return &name;
#include "host/catalogue.def"
  return nullptr;
}

void ThreadData::attach_tables() {
  for (platform::Table* t : Files.all()) t->attach(connection_.get());
  // Must come after the loop, which has just attached RRU to the reading connection like the rest.
  if (trace_) Files.RRU.attach(trace_.get());
}

int64_t ThreadData::trace_lost() const { return trace_ ? trace_->lost() : 0; }

void ThreadData::reset_trace_counts() {
  if (trace_) trace_->reset_counts();
}

// Having no trace writer counts as success, as there is nothing to commit.
platform::Status ThreadData::flush_trace() {
  return trace_ ? trace_->commit() : platform::Status();
}

platform::Status ThreadData::flush_trace_if_due() {
  return trace_ ? trace_->commit_if_due() : platform::Status();
}

bool ThreadData::reads_on_standby() const { return connection_ && connection_->in_hot_standby(); }

platform::Status ThreadData::open_primary(std::unique_ptr<platform::Connection>* out) const {
  return platform::open_connection(trace_uri_, /*create=*/false, out);
}

platform::Status ThreadData::standby_settings(platform::StandbySettings* out) {
  if (!connection_) return platform::Status::database("File Not Open");
  return platform::standby_settings(*connection_, out);
}

platform::Status ThreadData::standby_replayed(const std::string& lsn, bool* done) {
  *done = false;
  if (!connection_) return platform::Status::database("File Not Open");
  return platform::replayed_up_to(*connection_, lsn, done);
}

// The new connection is opened before the old one is given up, so a failure leaves the tables
// working as before. After the assignment they point to a destroyed connection until attach_tables
// has run.
platform::Status ThreadData::read_from_primary() {
  std::unique_ptr<platform::Connection> primary;
  platform::Status st = platform::open_connection(trace_uri_, /*create=*/false, &primary);
  if (!st.ok()) return st;
  connection_ = platform::log_statements_if_asked(std::move(primary), "run");
  attach_tables();
  return platform::Status();
}

void ThreadData::release_memory() {
  if (connection_) connection_->release_memory();
  if (trace_) trace_->release_memory();
  // The caches' pages and whatever else the walks freed go back to the
  // system, instead of staying mapped under what comes next.
  malloc_trim(0);
}

ThreadData::~ThreadData() = default;

namespace {

thread_local std::unique_ptr<ThreadData> thread_data;

}  // namespace

platform::Status set_database(std::string_view uri, std::string_view trace_uri) {
  {
    std::lock_guard lock(database_mutex);
    configured_uri = uri;
    configured_trace_uri =
        trace_uri.empty() ? platform::read_write_conninfo(uri) : std::string(trace_uri);
  }
  // Only the calling thread's data is dropped; other threads keep theirs. If the opening below
  // fails, the new URIs stay stored and the next thread() call tries them again.
  thread_data.reset();
  std::unique_ptr<platform::Connection> connection;
  platform::Status st = platform::open_connection(uri, /*create=*/false, &connection);
  if (!st.ok()) return st;
  thread_data = std::make_unique<ThreadData>(std::move(connection));
  return platform::Status();
}

// The reference is good only until this thread calls set_database, which destroys the object.
ThreadData& thread() {
  if (!thread_data) thread_data = std::make_unique<ThreadData>();
  return *thread_data;
}

const QclEntry& ClassificationQueue::current_entry() const {
  static const QclEntry kEmpty;
  // With two entries, a current of 2 is past the end and gives the shared empty entry, so callers
  // get a valid reference even for an empty queue.
  if (current >= entries.size()) return kEmpty;
  return entries[current];
}

}  // namespace nomdat
