// NOMDAT, the host's data library: the shared globals (GLO:, QXF:), and per
// thread the tables, their record buffers and the request and response
// bytes. The globals exist once per process; thread() gives the calling
// thread's own instance of everything else, created on first use and bound
// to the database set with set_database().
#ifndef HOST_NOMDAT_H_
#define HOST_NOMDAT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/batched_connection.h"
#include "platform/db/record.h"
#include "platform/db/replica.h"
#include "platform/db/table.h"
#include "platform/text.h"

namespace nomdat {

using platform::Text;

// ---- Records of the host's tables -----------------------------------------

// One record buffer per table of catalogue.def (LqeRecord, LqdRecord, ...),
// with a member for each of its record columns, spelled as the column:
// texts as fixed texts of the column's width, whole numbers and dates (day
// numbers) as int32_t, amounts as double.
#define NOMDAT_MEMBER_Text(name, width) Text name{width};
#define NOMDAT_MEMBER_Long(name, width) int32_t name = 0;
#define NOMDAT_MEMBER_Date(name, width) int32_t name = 0;
#define NOMDAT_MEMBER_Real(name, width) double name = 0;
#define NOMDAT_TABLE(table, record, text) \
  struct record : platform::Record {      \
    record();
#define NOMDAT_COLUMN(table, name, kind, width) NOMDAT_MEMBER_##kind(name, width)
#define NOMDAT_END(table) \
  }                       \
  ;
#include "host/catalogue.def"
#undef NOMDAT_MEMBER_Text
#undef NOMDAT_MEMBER_Long
#undef NOMDAT_MEMBER_Date
#undef NOMDAT_MEMBER_Real

// ---- Per-thread instance ---------------------------------------------------

// A thread's record buffers, one member per table (LQE, LQD, ...).
struct Records {
#define NOMDAT_TABLE(table, record, text) record table;
#include "host/catalogue.def"
  // The record of the table named `table` ("SBCT"), or nullptr.
  const platform::Record* find(std::string_view table) const;
};

// The keys of a table's keyed reads, from the catalogue.
std::vector<platform::Key> record_keys(std::string_view table);

// The tables over a thread's records, one member per table (LQE, LQD, ...).
struct Tables {
  explicit Tables(Records& r) : records(r) {}
  Records& records;
#define NOMDAT_TABLE(table, record, text) \
  platform::Table table{#table, records.table, record_keys(#table)};
#include "host/catalogue.def"
  // Every table, in the catalogue's order.
  std::vector<platform::Table*> all();
};

struct ThreadData : Records {
  // Works on `connection`, or when none is given opens the database that
  // set_database() chose.
  explicit ThreadData(std::unique_ptr<platform::Connection> connection = nullptr);
  // Only reads, on `connection`, with every table open: for a reader beside
  // a run (its trace rows are the run's, through the run's own writer).
  struct ReadingOnly {};
  ThreadData(std::unique_ptr<platform::Connection> connection, ReadingOnly);
  ~ThreadData();
  ThreadData(const ThreadData&) = delete;
  ThreadData& operator=(const ThreadData&) = delete;

  Tables Files{*this};  // the tables over the records

  uint8_t GLOBALREQUEST = 0;
  uint8_t GLOBALRESPONSE = 0;

  // The thread's database connection (null when none could be opened).
  platform::Connection* connection() const { return connection_.get(); }

  // Trace rows (RRU) go through a connection of their own, committed in
  // small batches, so that they are kept whatever the run's own
  // transaction does and hold no other writer up. Without it (no database
  // chosen by set_database) they go through connection().
  //
  // Commits the open batch of trace rows; its failure names the rows lost.
  platform::Status flush_trace();
  // Trace rows the writer lost since reset_trace_counts() (batches refused
  // even after its retry on a new connection).
  int64_t trace_lost() const;
  void reset_trace_counts();
  // The same, once the open batch is old enough; for the walks' event pass.
  platform::Status flush_trace_if_due();
  // Reads from a hot standby (PostgreSQL) trail its primary by the changes
  // the standby has yet to replay. These let a run wait for them, and read
  // from the primary instead when it will not:
  //
  // Whether the thread's reads go to a hot standby.
  bool reads_on_standby() const;
  // A short connection of its own to the trace rows' database, the
  // primary, for its position (platform/db/replica.h).
  platform::Status open_primary(std::unique_ptr<platform::Connection>* out) const;
  // What the standby the thread reads from is set to do when its replay
  // and a long read collide.
  platform::Status standby_settings(platform::StandbySettings* out);
  // Whether the standby the thread reads from has replayed up to `lsn`.
  platform::Status standby_replayed(const std::string& lsn, bool* done);
  // From now on the thread reads from the trace rows' database, the
  // primary. REQUIRES: no statement pending on the tables.
  platform::Status read_from_primary();

  // Gives back to the system what the connections keep only to read faster
  // (see Connection::release_memory) and the memory freed so far; for when
  // the walks are over.
  void release_memory();

 private:
  void attach_tables();

  std::string trace_uri_;  // the trace rows' database: the primary
  std::unique_ptr<platform::Connection> connection_;
  std::unique_ptr<platform::BatchedConnection> trace_;
};

// Sets the database every thread opens; fails when it cannot be opened
// (checked on the calling thread, whose instance is bound). Trace rows go
// to `trace_uri`; when it is empty, to `uri` with
// target_session_attrs=read-write (platform::read_write_conninfo), so that
// of a list of a primary and its standbys they go to the primary.
platform::Status set_database(std::string_view uri, std::string_view trace_uri = {});

// The calling thread's instance.
ThreadData& thread();

// ---- Shared globals (once per process) -------------------------------------

// One entry of the classification queue GLO:QCL.
struct QclEntry {
  int32_t MARCA = 0;   // not in force when 0 or negative
  std::string NOMBRE;  // the criterion's name
  std::string DESDE;   // lower bound
  std::string HASTA;   // upper bound
};

struct ClassificationQueue {
  std::vector<QclEntry> entries;
  size_t current = 0;  // index of the current entry
  size_t size() const { return entries.size(); }
  // The current entry; an empty entry when the queue is empty.
  const QclEntry& current_entry() const;
  void get(size_t pointer) { current = pointer; }  // 0-based
};

struct GloGlobals {
  Text STRING{255};
  Text E_D{20};
  Text E_H{20};
  ClassificationQueue QCL;
  Text FILTRADO{10039};
  Text USUARIO{30};
  int32_t FECHA = 0;
  int32_t HORA = 0;
};

struct QxfGlobals {
  Text PROCESO{25};
  Text DESTINO{9};
  Text GENPRINT{30};
  Text SAVPRINTER{30};
  Text TMPFILE{60};
  int16_t NCOPIAS = 1;
  uint8_t SLCFONT = 0;
  Text TYPEFACE{20};
  int32_t FONTSIZE = 0;
  int32_t FONTCOLOR = 0;
  int32_t FONTSTYLE = 0;
  uint8_t LANDSCAPE = 0;
};

// What the host program asks of a run beyond the host's own globals, set
// before the call like them: options of this host, not of the output dialog.
struct RunOptions {
  bool workbook = false;  // "Archivo" also writes the export as the workbook T.xlsx
  // How long a run reading from a hot standby waits for it to catch up with
  // its primary before it reads from the primary instead.
  int standby_wait_seconds = 10;
  // How long a run waits for another run writing the same output files.
  int lock_wait_seconds = 60;
  // A folder of one PDF per settlement on the form and its index.csv,
  // besides the destination; empty: none.
  std::string archive;
  // How many connections read the settlements, each in the run's snapshot,
  // beside the run's own when more than 1; 0: the database's default (2 on
  // SQLite, 1 on PostgreSQL).
  int readers = 0;
};

extern GloGlobals GLO;
extern QxfGlobals QXF;
extern RunOptions RUN;

}  // namespace nomdat

#endif  // HOST_NOMDAT_H_
