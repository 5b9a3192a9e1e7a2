#include "selection/reader.h"

#include "platform/error_state.h"
#include "platform/face/ui.h"

namespace fmdeo {

void SettlementReader::begin(Settlement& settlement) {
  settlement_ = &settlement;
  settlement.clear();
}

void SettlementReader::finish() {
  settlement_->found.take(run_.db, run_.LOC);
  settlement_->cut_short = run_.settlement_failed() || run_.cancelled();
}

void SettlementReader::met(Met::Kind kind, std::string_view text) {
  settlement_->met.push_back({kind, std::string(text), 0});
}

void SettlementReader::debug_stop(std::string_view text) {
  if (run_.LOC.DEBUG != 0) met(Met::kDebugStop, text);
}

bool SettlementReader::read_failed(const platform::Table& table, std::string_view operation) {
  const bool failed = run_.read_failed_quietly(table, operation, &stop_);
  if (!stop_.empty()) met(Met::kStop, stop_);
  return failed;
}

void SettlementReader::send(platform::Table& table, std::string_view statement,
                            const platform::ValueMarks* values, const SendStopWording& wording) {
  if (std::optional<SendStop> refused = send_checked(table, statement, values, wording)) {
    if (refused->clipboard) met(Met::kClipboard, *refused->clipboard);
    met(Met::kStop, refused->text);
  }
}

void SettlementReader::accept_line() {
  SettlementLine& line = settlement_->lines.emplace_back();
  line.LQD.take(run_.db.LQD);
  line.CPT.take(run_.db.CPT);
  line.VALOR = run_.LOC.VALOR;
  line.VLR_DED = run_.LOC.VLR_DED;
  line.NETO = run_.LOC.NETO;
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

}  // namespace fmdeo
