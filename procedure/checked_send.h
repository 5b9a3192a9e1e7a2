// A statement sent to a table's pass-through and checked: when the table
// refuses it, the failure becomes a stop whose text each caller composes in
// its own words (the words are the system's: they name the table and the
// statement as the user has always seen them).
#ifndef PROCEDURE_CHECKED_SEND_H_
#define PROCEDURE_CHECKED_SEND_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/bound_statement.h"
#include "platform/db/table.h"

namespace fmdeo {

// What a refused statement leaves, for its stop's text.
struct SendFailure {
  int code = 0;                 // platform::error_code()
  std::string error_text;       // platform::error_text()
  std::string file_error_text;  // platform::file_error_text()
  std::string_view statement;   // as sent
};

// How the stop of a refused statement reads, and whether the statement is
// put on the clipboard before it shows.
struct SendStopWording {
  std::string (*compose)(const SendFailure&);
  bool clipboard = false;
};

// The stop a refused statement gives: its text and, when the wording asks
// for it, the text for the clipboard.
struct SendStop {
  std::string text;
  std::optional<std::string> clipboard;
};

// Sends `statement` to `table`, its values bound where `values` marks them
// (sent as plain text when `values` is null). Returns the stop to show when
// the table refused it, nothing when it took it; the thread's error state is
// the send's either way.
std::optional<SendStop> send_checked(platform::Table& table, std::string_view statement,
                                     const platform::ValueMarks* values,
                                     const SendStopWording& wording);

}  // namespace fmdeo

#endif  // PROCEDURE_CHECKED_SEND_H_
