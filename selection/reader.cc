/*
 * Fills settlements for a walk and chooses whether one connection or several read them. A reading
 * opens with begin(), which sets the settlement the other methods write to, and closes with
 * finish(), which takes the records and variables as they then stand. Stops, clipboard texts and
 * lines met on the way are queued in `met` in order rather than shown here, so a reader on another
 * thread can hand them to the run.
 */
#include "selection/reader.h"

#include "platform/error_state.h"
#include "platform/face/ui.h"
#include "platform/own_texts.h"
#include "selection/parallel_reader.h"

namespace fmdeo {

SettlementReader::SettlementReader(Reading& reading) : reading_(reading) {}

int default_readers(const Reading& reading) {
  // The embedded database reads on handles of the run's own process, beside
  // the run's thread: two keep the run's thread busy (more only wait for it
  // there). A server's connections are its administrator's to spend: one.
  const platform::Connection* connection = reading.db.connection();
  // No connection also gives one, so the default then never tries the parallel reader.
  return connection != nullptr && connection->engine() == "sqlite" ? kSqliteReaders : 1;
}

std::unique_ptr<SettlementSource> make_settlement_reader(Reading& reading, int readers) {
  // Zero or less means the default; this is noted before `readers` is overwritten.
  const bool asked = readers > 0;
  if (!asked) readers = default_readers(reading);
  if (readers > 1) {
    std::string why;
    if (std::unique_ptr<SettlementSource> beside = make_parallel_reader(reading, readers, &why)) {
      return beside;
    }
    // Only what was asked for is told: a database that cannot share its
    // snapshot now is read as it always could be.
    if (asked) {
      platform::notice(
          platform::fill(platform::tr("The settlements are read on one connection, not {}: {}"),
                         {std::to_string(readers), why}));
    }
  }
  return std::make_unique<SettlementReader>(reading);
}

void SettlementReader::select(Settlement& met) {
  begin(met);
  SELECCIONA_LQE();
  finish();
}

void SettlementReader::begin(Settlement& settlement) {
  // Only the address is kept, so the caller's settlement must outlive the reading.
  settlement_ = &settlement;
  settlement.clear();
}

void SettlementReader::finish() {
  settlement_->found.take(reading_.db, reading_.LOC);
  settlement_->cut_short = reading_.settlement_failed() || reading_.cancelled();
}

void SettlementReader::met(Met::Kind kind, std::string_view text) {
  settlement_->met.push_back({kind, std::string(text), 0});
}

void SettlementReader::debug_stop(std::string_view text) {
  if (reading_.LOC.DEBUG != 0) met(Met::kDebugStop, text);
}

bool SettlementReader::read_failed(const platform::Table& table, std::string_view operation) {
  const bool failed = reading_.read_failed(table, operation, &stop_);
  // The text, not the result, decides whether a stop is queued.
  if (!stop_.empty()) met(Met::kStop, stop_);
  return failed;
}

void SettlementReader::send(platform::Table& table, std::string_view statement,
                            const platform::ValueMarks* values, const SendStopWording& wording) {
  if (std::optional<SendStop> refused = send_checked(table, statement, values, wording)) {
    // Queued ahead of its stop, so playing `met` back in order reaches the clipboard text first.
    if (refused->clipboard) met(Met::kClipboard, *refused->clipboard);
    met(Met::kStop, refused->text);
  }
}

void SettlementReader::accept_line() {
  SettlementLine& line = settlement_->lines.emplace_back();
  line.LQD.take(reading_.db.LQD);
  line.CPT.take(reading_.db.CPT);
  line.VALOR = reading_.LOC.VALOR;
  line.VLR_DED = reading_.LOC.VLR_DED;
  line.NETO = reading_.LOC.NETO;
  // The entry carries the line's index: the third line is met as 2.
  settlement_->met.push_back({Met::kLine, {}, settlement_->lines.size() - 1});
}

// " <label> <value> NO ENCONTRADO <table error text>"
void SettlementReader::trace_not_found(std::string_view label, std::string_view value) {
  std::string text(label);
  text += value;
  text += " NO ENCONTRADO ";
  text += platform::file_error_text();
  trace(text);
}

void SettlementReader::trace_not_found(std::string_view label, const platform::Record& record,
                                       const char* table, const char* field,
                                       std::string_view value) {
  if (!from_before(record)) return trace_not_found(label, value);
  trace_not_found(label, {});
  // The value is left out of the row just traced and its place noted instead: after a label of 5
  // characters it belongs at offset 5, before " NO ENCONTRADO ". This relies on the trace being
  // the last entry in `met`.
  settlement_->from_before.push_back({settlement_->met.size() - 1, label.size(), table, field});
}

bool SettlementReader::from_before(const platform::Record& record) const {
  // Without the callback, the record's own value is traced.
  return reading_.holds_from_before && reading_.holds_from_before(record);
}

}  // namespace fmdeo
