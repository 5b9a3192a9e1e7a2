/*
 * Sends one statement, judges it by the error code left behind instead of the call's result, and
 * has the caller's wording compose the stop.
 */
#include "procedure/checked_send.h"

#include "platform/error_state.h"
#include "platform/face/ui.h"

namespace fmdeo {

std::optional<SendStop> send_checked(platform::Table& table, std::string_view statement,
                                     const platform::ValueMarks* values,
                                     const SendStopWording& wording) {
  if (values) {
    (void)table.send(statement, *values);
  } else {
    (void)table.send(statement);
  }
  const int code = platform::error_code();
  if (code == 0) return std::nullopt;
  SendFailure failure{code, platform::error_text(), platform::file_error_text(), statement};
  SendStop stop{wording.compose(failure), std::nullopt};
  // An owned copy, because the stop may outlive the characters `statement` views; `failure` only
  // borrows them during compose.
  if (wording.clipboard) stop.clipboard = std::string(statement);
  return stop;
}

}  // namespace fmdeo
