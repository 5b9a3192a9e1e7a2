// The C interface of the host's libraries (fmdeo_host.h): the database and
// the tables, the face and its silent answers, the clock, the event log, and
// what the run came to. The globals, the dialog's answers and the record
// fields are in c_values.cc. Each does what `fmdeo run` does around its call
// of FMDEO, through the same NOMDAT, NOMDEV and platform calls.
#include "host/fmdeo_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "host/c_results.h"
#include "host/nomdat.h"
#include "platform/cancel.h"
#include "platform/day.h"
#include "platform/db/table.h"
#include "platform/face/desktop_module.h"
#include "platform/face/event_log.h"
#include "platform/face/face.h"
#include "platform/face/outcome.h"
#include "platform/pages/printer.h"
#include "platform/text.h"

namespace nomhost {
namespace {

// The face chosen, so that new silent answers reach a silent face.
struct FaceChoice {
  bool silent = true;  // the platform's start: the silent face
  platform::SilentAnswers answers;
  // True while the host has named a printer itself; choosing a database then leaves the printer
  // alone.
  bool printer_chosen = false;
};

// One choice for the whole process, as the face is, while the tables and the last error belong to
// a thread.
FaceChoice& face_choice() {
  static FaceChoice choice;
  return choice;
}

// Looks among the calling thread's tables, with letters in either case; nullptr when none has the
// name.
platform::Table* find_table(std::string_view name) {
  for (platform::Table* t : nomdat::thread().Files.all()) {
    if (platform::same_text_upper(t->name(), name)) return t;
  }
  return nullptr;
}

// The tables a run opens itself when it finds them closed. The comparison is exact, so it expects
// the name as the table gives it, not as a caller typed it.
bool is_run_table(std::string_view name) {
  return name == "CTT" || name == "OBR" || name == "SBCT" || name == "SMR";
}

int table_failure(const platform::Table& t, const platform::Status& st) {
  return fail(FMDEO_HOST_DATABASE, "cannot open the table " + t.name() + ": " + st.text());
}

}  // namespace

// Kept per thread, so a failure on one thread does not overwrite the text another is about to
// read.
std::string& last_error() {
  thread_local std::string text;
  return text;
}

// Stores the text and hands the result back, so a caller can fail in one return statement. Storing
// may run out of memory; the text is then left empty and the result still reaches the caller.
int fail(int result, std::string_view text) noexcept {
  try {
    last_error().assign(text);
  } catch (...) {
    last_error().clear();
  }
  return result;
}

// Joining the name to the message can throw as well, hence the fixed text as a fallback.
int null_text(const char* what) noexcept {
  try {
    return fail(FMDEO_HOST_INVALID, std::string(what) + " is NULL");
  } catch (...) {
    return fail(FMDEO_HOST_INVALID, "a text is NULL");
  }
}

// The length given is counted in characters, not bytes, to match the limit: an accented letter of
// two bytes in UTF-8 counts once.
int too_long(std::string_view what, std::string_view value, size_t limit) {
  return fail(FMDEO_HOST_INVALID, std::string(what) + ": at most " + std::to_string(limit) +
                                      " characters (" +
                                      std::to_string(platform::char_count(value)) + " given)");
}

// The length is stored before the size is checked, so a caller can ask with a NULL buffer and call
// again with enough room. The final zero needs a byte of its own: "LQ" fits in 3 bytes, while a
// buffer of 2 gets an empty text and FMDEO_HOST_TOO_SMALL.
int copy_out(std::string_view value, char* buffer, size_t size, size_t* length) {
  if (length) *length = value.size();
  if (buffer == nullptr || size <= value.size()) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return fail(FMDEO_HOST_TOO_SMALL, "the buffer holds " + std::to_string(size) +
                                          " bytes; the text needs " +
                                          std::to_string(value.size() + 1));
  }
  std::memcpy(buffer, value.data(), value.size());
  buffer[value.size()] = '\0';
  return FMDEO_HOST_OK;
}

}  // namespace nomhost

using nomhost::fail;
using nomhost::guarded;
using nomhost::null_text;

extern "C" {

const char* fmdeo_host_last_error(void) { return nomhost::last_error().c_str(); }

int fmdeo_host_set_database(const char* database, const char* trace_database) {
  return guarded([&] {
    if (!database) return null_text("the database");
    if (!*database) return fail(FMDEO_HOST_INVALID, "the database is empty");
    platform::Status st = nomdat::set_database(database, trace_database ? trace_database : "");
    if (!st.ok()) return fail(FMDEO_HOST_DATABASE, st.text());
    // Reached only once the database is set, so a failed choice leaves the printer as it was.
    if (!nomhost::face_choice().printer_chosen) {
      platform::printer().device = platform::default_printer_name();
    }
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_open_tables(void) {
  return guarded([&] {
    nomdat::ThreadData& db = nomdat::thread();
    if (!db.connection()) return fail(FMDEO_HOST_DATABASE, "no database is open on this thread");
    for (platform::Table* t : db.Files.all()) {
      // A table already open is passed over, so calling this twice does not add a second opening
      // that would need its own close.
      if (nomhost::is_run_table(t->name()) || t->access_mode() != 0) continue;
      if (platform::Status st = t->open(platform::kOpenReadWrite); !st.ok()) {
        return nomhost::table_failure(*t, st);
      }
    }
    return FMDEO_HOST_OK;
  });
}

// Unlike fmdeo_host_open_tables, this also opens the run's own tables and opens an open table
// again. The name is checked before the connection, so an unknown table is reported as invalid
// even with no database.
int fmdeo_host_open_table(const char* table, int read_only) {
  return guarded([&] {
    if (!table) return null_text("the table");
    platform::Table* t = nomhost::find_table(table);
    if (!t) return fail(FMDEO_HOST_INVALID, std::string("no table ") + table + " among the host's");
    if (!nomdat::thread().connection()) {
      return fail(FMDEO_HOST_DATABASE, "no database is open on this thread");
    }
    platform::Status st = t->open(read_only ? platform::kOpenReadOnly : platform::kOpenReadWrite);
    return st.ok() ? FMDEO_HOST_OK : nomhost::table_failure(*t, st);
  });
}

int fmdeo_host_close_tables(void) {
  return guarded([&] {
    // Openings are counted, so a table is closed until its access mode is 0: one opened twice
    // takes two closes.
    for (platform::Table* t : nomdat::thread().Files.all()) {
      while (t->access_mode() != 0) (void)t->close();
    }
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_face(const char* face) {
  return guarded([&] {
    const std::string word = face ? face : "";
    if (!word.empty() && word != "gtk" && word != "terminal" && word != "none") {
      return fail(FMDEO_HOST_INVALID,
                  "the face \"" + word + "\" is not one of gtk, terminal and none");
    }
    nomhost::FaceChoice& choice = nomhost::face_choice();
    // Both are needed: questions are written to standard error and answered on standard input, so
    // redirecting either one rules the terminal out as a default.
    const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
    bool use_terminal = word == "terminal" || (word.empty() && terminal);
    if (word == "gtk" || (word.empty() && platform::display_present())) {
      // Only an explicit "gtk" can fail here; with no word given, the branch is entered only when
      // a display is present.
      if (!platform::display_present()) {
        return fail(FMDEO_HOST_INVALID,
                    "the face gtk needs a display (DISPLAY or WAYLAND_DISPLAY)");
      }
      std::string why;
      if (std::unique_ptr<platform::Face> desktop = platform::load_desktop_face(&why)) {
        platform::set_face(std::move(desktop));
        choice.silent = false;
        return FMDEO_HOST_OK;
      }
      std::cerr << "fmdeo: no desktop windows (" << why << "); the run goes on in the terminal\n";
      // The desktop did not load. An explicit "gtk" falls back to the terminal in any case; with
      // no word given, the terminal is used only if there is one, and otherwise the silent face.
      use_terminal = word == "gtk" || terminal;
    }
    platform::set_face(use_terminal ? platform::make_terminal_face()
                                    : platform::make_silent_face(choice.answers));
    // Recorded after the face is in place, so that fmdeo_host_set_silent_answers knows whether it
    // may replace the current face.
    choice.silent = !use_terminal;
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_silent_answers(int print, int stops_continue) {
  return guarded([&] {
    nomhost::FaceChoice& choice = nomhost::face_choice();
    choice.answers.print = print != 0;
    choice.answers.on_stop =
        stops_continue ? platform::StopAnswer::kContinue : platform::StopAnswer::kExit;
    // The silent face receives its answers when it is made, so new answers need a new face. With
    // another face in use they are just kept, and apply when a silent face is next chosen.
    if (choice.silent) platform::set_face(platform::make_silent_face(choice.answers));
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_current_printer(const char* printer) {
  return guarded([&] {
    if (printer && platform::char_count(printer) > nomdat::QXF.SAVPRINTER.width()) {
      return nomhost::too_long("the current printer", printer, nomdat::QXF.SAVPRINTER.width());
    }
    platform::printer().device = printer ? printer : platform::default_printer_name();
    // NULL also withdraws an earlier choice, so the next fmdeo_host_set_database sets the system's
    // default again.
    nomhost::face_choice().printer_chosen = printer != nullptr;
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_event_log(const char* path) {
  return guarded([&] {
    const std::string file = path ? path : "";
    if (!file.empty()) {
      // The log is appended to, never through a symbolic link; one not
      // there yet is made to try it and removed again (the run makes it).
      struct stat link {};
      // lstat looks at the link itself, not its target, which allows a clear message. O_NOFOLLOW
      // below still refuses a link put there after this check.
      if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return fail(FMDEO_HOST_INVALID, "cannot write " + file + ": it is a symbolic link");
      }
      // Opened first without O_CREAT, to learn whether the file was already there: only ENOENT
      // leads to making it.
      int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
      const bool made = fd < 0 && errno == ENOENT;
      // O_EXCL makes this fail if the file has appeared in the meantime, so a success means that
      // this call created it.
      if (made)
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        return fail(FMDEO_HOST_INVALID, "cannot write " + file + ": " + std::strerror(errno));
      }
      ::close(fd);
      // An existing log is never removed, since made is true only when the first open found no
      // file.
      if (made) ::unlink(file.c_str());
    }
    platform::set_event_log(file);
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_clock(const char* clock) {
  return guarded([&] {
    if (!clock || !*clock) {
      platform::set_fixed_clock(std::nullopt);
      return FMDEO_HOST_OK;
    }
    std::optional<platform::FixedClock> fixed = platform::parse_clock(clock);
    // A malformed text is refused before anything is set, so the clock in force stays.
    if (!fixed) {
      return fail(FMDEO_HOST_INVALID,
                  std::string("the clock must be YYYY-MM-DDTHH:MM:SS: ") + clock);
    }
    platform::set_fixed_clock(*fixed);
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_outcome(int* status) {
  return guarded([&] {
    if (!status) return fail(FMDEO_HOST_INVALID, "the status is NULL");
    // As `fmdeo run` ends: once the run's outputs were in place, a cancel
    // undid nothing and the run's own outcome stands.
    int outcome = platform::run_incomplete() ? FMDEO_RUN_INCOMPLETE : FMDEO_RUN_COMPLETE;
    // The order decides: a busy output comes first, then a committed run keeps its 0 or 4, and
    // only an uncommitted run can report a cancel.
    if (platform::output_busy()) {
      outcome = FMDEO_RUN_BUSY;
    } else if (!platform::run_committed()) {
      // A signal gives its own status: SIGTERM, 15, gives 143, and SIGINT, 2, gives 130, the same
      // as FMDEO_RUN_CANCELLED.
      if (int signal_number = platform::cancel_signal_number(); signal_number != 0) {
        outcome = 128 + signal_number;
      } else if (platform::cancel_requested()) {
        outcome = FMDEO_RUN_CANCELLED;
      }
    }
    *status = outcome;
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_summary(int64_t* settlements, int64_t* selected, int64_t* printed, int64_t* pages) {
  return guarded([&] {
    const std::optional<platform::RunSummary>& summary = platform::last_run_summary();
    // Checked before any number is written, so on failure the caller's variables keep their
    // values.
    if (!summary) return fail(FMDEO_HOST_NOT_FOUND, "the last run ended before its walk");
    if (settlements) *settlements = summary->settlements;
    if (selected) *selected = summary->selected;
    if (printed) *printed = summary->printed;
    if (pages) *pages = summary->pages;
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_summary_file(size_t index, char* buffer, size_t size, size_t* length) {
  return guarded([&] {
    const std::optional<platform::RunSummary>& summary = platform::last_run_summary();
    if (!summary) return fail(FMDEO_HOST_NOT_FOUND, "the last run ended before its walk");
    // With two files, 0 and 1 are valid and 2 is not found. A caller can therefore count up from 0
    // until the result is not FMDEO_HOST_OK, though a buffer too small ends such a loop as well.
    if (index >= summary->files.size()) {
      return fail(FMDEO_HOST_NOT_FOUND,
                  "the last run wrote " + std::to_string(summary->files.size()) + " files");
    }
    return nomhost::copy_out(summary->files[index], buffer, size, length);
  });
}

int fmdeo_host_catch_signals(void) {
  return guarded([&] {
    platform::install_cancel_handler();
    return FMDEO_HOST_OK;
  });
}

// Returns a day number rather than a result code, so an exception is caught here and becomes 0,
// the same answer as for a date that does not exist.
int32_t fmdeo_host_day_number(int year, int month, int day) {
  try {
    return platform::day_from_ymd(year, month, day);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
