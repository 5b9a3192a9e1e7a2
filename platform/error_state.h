// The calling thread's error state, as the platform's table and file
// operations leave it: the code of the last operation (0 when it succeeded),
// its standard text, and for a driver or system failure the whole reason.
// The procedure reads it after each operation, as the host's runtime has it;
// the operations themselves report failures to platform code as a Status.
#ifndef PLATFORM_ERROR_STATE_H_
#define PLATFORM_ERROR_STATE_H_

#include <string>

#include "platform/status.h"

namespace platform {

// Error codes of the table and file operations.
inline constexpr int kNoError = 0;
inline constexpr int kNoRecords = 33;    // "Record Not Available": no more rows
inline constexpr int kNotFound = 35;     // "Record Not Found": keyed read missed
inline constexpr int kNotOpen = 37;      // "File Not Open"
inline constexpr int kDriverError = 90;  // "File System Error": see file_error_text

int error_code();
std::string error_text();
std::string file_error_text();

// Sets the calling thread's state; `reason` is what file_error_text() gives.
void set_error_state(int code, std::string reason = {});
// kNoError for an ok status, else kDriverError with the status's text.
void set_error_state(const Status& status);

}  // namespace platform

#endif  // PLATFORM_ERROR_STATE_H_
