/*
 * Holds one code and reason per thread; both setters overwrite the pair, so a reader sees only the
 * outcome set last on its own thread.
 */
#include "platform/error_state.h"

#include <utility>

namespace platform {
namespace {

struct ErrorState {
  int code = kNoError;
  std::string reason;
};
thread_local ErrorState last_error;

}  // namespace

int error_code() { return last_error.code; }

std::string error_text() {
  switch (last_error.code) {
    case kNoError:
      return "";
    case kNoRecords:
      return "Record Not Available";
    case kNotFound:
      return "Record Not Found";
    case kNotOpen:
      return "File Not Open";
    case kDriverError:
      return "File System Error";
  }
  // A code outside the table still gets a text: 12 reads "Error 12".
  return "Error " + std::to_string(last_error.code);
}

std::string file_error_text() { return last_error.reason; }

void set_error_state(int code, std::string reason) {
  last_error.code = code;
  last_error.reason = std::move(reason);
}

void set_error_state(const Status& status) {
  if (status.ok()) {
    // The default empty reason also clears what an earlier failure left.
    set_error_state(kNoError);
  } else {
    set_error_state(kDriverError, status.text());
  }
}

}  // namespace platform
