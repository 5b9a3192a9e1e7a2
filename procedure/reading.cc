#include "procedure/reading.h"

#include "platform/cancel.h"
#include "platform/error_state.h"

namespace fmdeo {

RunRequest RunRequest::read() {
  using nomdat::GLO;
  RunRequest request;
  request.filter = std::string(GLO.FILTRADO.clip());
  request.E_D = GLO.E_D;
  request.E_H = GLO.E_H;
  const nomdat::QclEntry& branch = GLO.QCL.current_entry();
  request.branch_from = branch.DESDE;
  request.branch_to = branch.HASTA;
  request.readers = nomdat::RUN.readers;
  return request;
}

bool Reading::read_failed(const platform::Table& table, std::string_view operation,
                          std::string* stop) {
  stop->clear();
  // Once a cancel or a signal is pending, a read that found nothing may be
  // one the interrupt stopped: its blanks are no answer. The settlement in
  // progress ends there, unprinted and untraced, and the run ends as a
  // cancel does.
  if (platform::cancel_signal_number() != 0 || platform::cancel_requested()) {
    settlement_failed_ = true;
    cancelled_ = true;
    return true;
  }
  if (platform::error_code() != platform::kDriverError) return false;
  *stop = std::to_string(platform::error_code()) + " " + table.name() + " " +
          std::string(operation) + " " + platform::file_error_text();
  settlement_failed_ = true;
  return true;
}

void Reading::release() {
  values.SELECT.clear();
  values.SQL.clear();
}

}  // namespace fmdeo
