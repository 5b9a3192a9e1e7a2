// The settlement reader: the selection (SELECCIONA_LQE) and the walk over
// the selected headers, with the branch check and the date filter, reading
// each settlement whole into a value the caller owns
// (procedure/settlement.h).
// It asks the database exactly what the walk asks, in the same order, but
// shows nothing: the trace rows, stops, clipboard texts, debug stops and
// concept lines it meets go into the settlement's list, for the run to show
// when it takes the settlement (Run::take_settlement). The routines of the
// reading keep their names (PROCESA_LQD, LEE_EMPLEADO, ...).
//
//   SettlementReader reader(run.reading);
//   Settlement settlement;
//   reader.select(settlement);
//   run.replay(settlement);  // the selection's trace row or stop
//   while (reader.next(settlement)) run.take_settlement(settlement);
//   run.replay(settlement);  // what the walk met after its last settlement
//
// The reader works on its reading's buffers and variables (db, LOC,
// procedure/reading.h); the run takes each settlement before the next is
// read.
#ifndef SELECTION_READER_H_
#define SELECTION_READER_H_

#include <string>
#include <string_view>

#include "platform/db/table.h"
#include "procedure/checked_send.h"
#include "procedure/reading.h"
#include "procedure/settlement.h"

namespace fmdeo {

// NORMALIZA_FILTRO: GLO:FILTRADO with its colons outside literals made
// points (selection/query.cc), as normalised_filter() makes them.
void NORMALIZA_FILTRO();
std::string normalised_filter(std::string_view filter);

class SettlementReader : public SettlementSource {
 public:
  explicit SettlementReader(Reading& reading);

  // SELECCIONA_LQE: the selection sent, what it met kept in `met`.
  void select(Settlement& met) override;

  // REQUIRES: the selection has been sent (select).
  // The next settlement that passes the walk's checks, read whole into
  // `settlement`: true. False at the walk's end (the last header, a failed
  // fetch, a cancel); `settlement` then holds no settlement, only what the
  // walk met since the last one, which is still to be shown. After a
  // settlement cut short by a cancel, the walk has ended.
  bool next(Settlement& settlement) override;

  // The settlement of the header in the reading's LQE buffer, read whole
  // into `settlement` as next() reads it once the header is fetched: after
  // the branch check when `branch_check`. False when the check leaves it
  // out (`settlement` then holds what the check met).
  bool read_header(Settlement& settlement, bool branch_check);

  // One routine's reading on its own, into `settlement` (as next() leaves
  // it): for the run's routines of the same names.
  template <class Routine>
  auto read_alone(Settlement& settlement, Routine routine) {
    begin(settlement);
    auto result = routine(*this);
    finish();
    return result;
  }

  void SELECCIONA_LQE();
  void VERIFICA_SUC_OZE();
  void PROCESA_LQD();
  void LEE_EMPLEADO();
  void RESUELVE_OBRA();
  bool LEE_SUBCONTRATO();
  void LEE_HISTORIA_OBRA();
  void LEE_FONDO();

 private:
  void begin(Settlement& settlement);
  // The buffers as the reading leaves them, and whether it was cut short.
  void finish();
  void met(Met::Kind kind, std::string_view text);
  void trace(std::string_view text) { met(Met::kTrace, text); }
  void debug_stop(std::string_view text);
  // The reading's read_failed(), its stop kept for the settlement.
  bool read_failed(const platform::Table& table, std::string_view operation);
  // Sends a statement; a refusal's clipboard text and stop are kept.
  void send(platform::Table& table, std::string_view statement, const platform::ValueMarks* values,
            const SendStopWording& wording);
  void accept_line();
  void trace_not_found(std::string_view label, std::string_view value);
  // The same of `value`, a field of `record`: when the record holds what it
  // held before the settlement, its place is left for the run's value.
  void trace_not_found(std::string_view label, const platform::Record& record, const char* table,
                       const char* field, std::string_view value);
  // Whether `record` holds what it held before the settlement, in a reader
  // beside the run (Reading::holds_from_before).
  bool from_before(const platform::Record& record) const;

  Reading& reading_;
  Settlement* settlement_ = nullptr;
  bool ended_ = false;
  std::string stop_;  // read_failed()'s text, kept from one call to the next
};

}  // namespace fmdeo

#endif  // SELECTION_READER_H_
