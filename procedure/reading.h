// What a reading of settlements works on (selection/reader.h): the tables
// and record buffers of its connection, the LOC: variables it composes its
// statements in and leaves its values in, where the values stand in the
// statement buffers, what it tells ahead to a server, and its own failure
// and cancel. The run's reading works on the thread's tables and records
// and the run's LOC: variables, as the form binds them; the run takes each
// settlement before the next is read.
#ifndef PROCEDURE_READING_H_
#define PROCEDURE_READING_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "form/variables.h"
#include "host/nomdat.h"
#include "platform/db/bound_statement.h"
#include "platform/db/table.h"
#include "platform/text.h"
#include "procedure/settlement.h"

namespace fmdeo {

using platform::Text;

class ReadAheadPlan;

}  // namespace fmdeo

namespace platform {
class ProgressWindow;
class Report;
}  // namespace platform

namespace fmdeo {

// The procedure-level LOC: variables: the form's own (form/variables.h) and
// the run's.
struct LocVariables : LocFormVariables {
  // Statement buffers. They grow as a statement needs: nothing is cut.
  std::string SELECT;
  std::string SQL;
  std::string CONSULTA;

  // Run parameters and configuration.
  Text TIPO_LIQ{15};
  Text CON_FECHA{1};
  int32_t F_RETIRO = 0;
  int32_t SUC_OZE = 0;
  uint8_t TRAZA = 0;
  uint8_t DEBUG = 0;
  Text LOGO{254};

  // Working counters and flags.
  int32_t FILTRO_FECHA = 0;
  int32_t CICLO = 0;
  int32_t SUC_OK = 0;
  int32_t FCH_RETIRO = 0;
  int32_t CON_LINEAS = 0;
  Text CTT{20};
  Text OBR{20};
  int32_t ABRIO_CTT = 0;
  int32_t ABRIO_OBR = 0;
  int32_t ABRIO_SBCT = 0;
  int32_t ABRIO_SMR = 0;
};

// Where the values stand in the statement buffers LOC:SELECT and LOC:SQL
// (selection/statement.h).
struct StatementValues {
  platform::ValueMarks SELECT;
  platform::ValueMarks SQL;
};

// The GLO: globals a reading reads, read once into the run's request (after
// the run's parameters, whose own writes it holds) so that no reading goes
// back to the host's globals.
struct RunRequest {
  // GLO:FILTRADO without trailing blanks; the selection puts it as
  // NORMALIZA_FILTRO leaves it.
  std::string filter;
  Text E_D{20};  // GLO:E_D, GLO:E_H: the employees' range
  Text E_H{20};
  // The branch range of the queue's current entry (GLO:QCL).
  std::string branch_from;
  std::string branch_to;
  // How many connections read the settlements (the host's --readers); 0:
  // the database's default (default_readers).
  int readers = 0;

  // The globals as they stand now.
  static RunRequest read();
};

class Reading {
 public:
  // `cancelled` is the flag the reading sets when a cancel stops it, and
  // reads to know whether one has.
  Reading(nomdat::ThreadData& db, LocVariables& LOC, bool& cancelled)
      : db(db), LOC(LOC), cancelled_(cancelled) {}
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  nomdat::ThreadData& db;
  LocVariables& LOC;
  RunRequest request;
  StatementValues values;
  // What the walk will read, told ahead to a server (body/read_ahead_plan.h).
  std::shared_ptr<ReadAheadPlan> read_ahead_plan;
  // Made at every 100th row fetched (LOC:CICLO, selection/cycle.h): the
  // run's event pass, which notices a cancel. None: the cancel and the
  // signals are looked at alone.
  std::function<void()> event_pass;
  // The headers this reading will read next, after the current one, for
  // what it tells ahead: the `ahead`th (0 is the next) into *row, false
  // past the last known. None: the header walk's rows already here.
  std::function<bool(int ahead, nomdat::LqeRecord* row)> upcoming_header;
  // For a reader beside the run, whose buffers held another settlement:
  // whether `record` still holds what it held when the settlement began, so
  // that a text showing its value takes the run's value instead
  // (ValueFromBefore). None: the buffers are the run's own.
  std::function<bool(const platform::Record& record)> holds_from_before;
  // Rows fetched by the walks so far (counted with LOC:CICLO).
  uint64_t rows_fetched = 0;

  bool cancelled() const { return cancelled_; }
  void cancel() { cancelled_ = true; }

  // After a send, a keyed read or a fetch on `table`: whether it failed
  // with a driver error, as opposed to finding no row. A failure's stop
  // text, with the error code, the table, the operation and the driver's
  // text ("90 CPT GET CPT:CPTLLAVE no such column: CLASE"), goes to *stop
  // (left empty when there is none); whoever shows it marks the run
  // incomplete. The settlement in progress is cut short: its walk ends and
  // it gets no totals. `operation` names the read ("GET CPT:CPTLLAVE",
  // "NEXT"). With a cancel or a signal pending, every read that found
  // nothing is taken as stopped by it: the settlement is cut short the same
  // way, with no stop, and the reading is cancelled.
  bool read_failed(const platform::Table& table, std::string_view operation, std::string* stop);
  // Whether the settlement in progress was cut short by a failed read.
  bool settlement_failed() const { return settlement_failed_; }
  void start_settlement() { settlement_failed_ = false; }
  // Forgets the statements composed (at the run's end).
  void release();

 private:
  bool& cancelled_;
  bool settlement_failed_ = false;
};

// The reading's side of the run, in selection/ and body/, which stand
// above procedure/: a walk over the selected settlements read whole, and
// the routines that show what the run takes.
class SettlementSource {
 public:
  virtual ~SettlementSource() = default;
  // SELECCIONA_LQE: the selection's statement composed and sent; what it
  // met (its trace row, a refusal's stop) goes into `met`.
  virtual void select(Settlement& met) = 0;
  // The next settlement that passes the walk's checks, read whole: true.
  // False at the walk's end; `settlement` then holds only what the walk met
  // since the last one.
  virtual bool next(Settlement& settlement) = 0;
};

// The reader of the settlements on `reading` (selection/reader.cc); with
// `readers` above 1, the settlements are read on that many connections
// beside the run's, in its snapshot (selection/parallel_reader.h), or on
// the run's alone, with a notice, where the database cannot share it. 0
// asks for the database's default, and nothing is told when it cannot be.
std::unique_ptr<SettlementSource> make_settlement_reader(Reading& reading, int readers = 1);

// Readers a run has unless asked for another number: kSqliteReaders on
// SQLite, 1 on a server.
inline constexpr int kSqliteReaders = 2;
int default_readers(const Reading& reading);

// AVANCE (selection/walk.cc): one more settlement taken; the progress bar
// follows in whole percent when `window` is there.
void AVANCE(ProgressVariables& Progress, platform::ProgressWindow* window);

// IMPRIME_TOTALES (body/totals.cc): the settlement's totals band, with the
// total to pay in words, when it has lines; printed when `report` is there.
void IMPRIME_TOTALES(LocVariables& LOC, SavVariables& SAV, const nomdat::Records& db,
                     platform::Report* report);

}  // namespace fmdeo

#endif  // PROCEDURE_READING_H_
