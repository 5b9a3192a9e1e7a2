// The user-facing side of the platform: message box, stop, clipboard, the
// event log, the event pass and the cancel request. On the desktop they are
// windows (platform/desktop.h), on a terminal messages and stops ask the
// person; otherwise the answers come from the settings the host program
// gives. Every message, stop, clipboard change and preview is
// also written to the event log (one JSON object a line) when one is set.
#ifndef PLATFORM_FACE_UI_H_
#define PLATFORM_FACE_UI_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class Icon { kNone, kQuestion, kInformation, kExclamation, kHand, kAsterisk };

enum class StopAnswer { kContinue, kExit };

struct UiSettings {
  bool interactive = false;                // a person answers on the terminal
  bool desktop = false;                    // a person answers in windows (desktop.h)
  StopAnswer on_stop = StopAnswer::kExit;  // the answer when nobody asks
  std::optional<bool> print_answer;        // the preview's answer when nobody asks
  std::string events_path;                 // event log file, empty for none
  std::string preview_pdf;                 // keep the previewed pages here
};
// The settings are set once by the host program and read by any thread;
// current_ui() gives a copy taken under the lock that configure_ui() holds.
void configure_ui(const UiSettings& settings);
UiSettings current_ui();

// A message box with one OK button.
void message(std::string_view text, std::string_view caption, Icon icon);

// A stop: the user ends the application (exit status 3, after the exit hooks
// have run) or goes on, and the call returns.
void stop(std::string_view text);

// Puts the text on the system clipboard.
void set_clipboard(std::string_view text);

// Writes one event object (already formed JSON) to the event log.
void log_event(std::string_view json_line);

// Runs at an orderly end of the application from a stop, before exit: the
// table layer commits the run's transaction here so that nothing is lost.
void add_exit_hook(void (*hook)());
[[noreturn]] void exit_application(int status);

// One pass of the current window's event loop. Notices the cancel request
// (Ctrl-C on a terminal, or request_cancel()).
void event_pass();
// True once the cancel request has been noticed by an event pass.
bool cancel_requested();
// The signal that asked for the cancel, noticed or not: SIGINT for Ctrl-C
// and request_cancel(), SIGTERM or SIGHUP; 0 when none has.
int cancel_signal_number();
// Whether the signals' interrupts of statements in progress are watched for
// (the host program's signal handling is in place).
bool interrupts_watched();
void request_cancel();
// Forgets the cancel, at a run's start; a termination signal (SIGTERM,
// SIGHUP) that no run has noticed yet is kept, so that it ends that run.
void reset_cancel();
// The outcome of the run in progress on this thread: a run that showed a
// failure is incomplete. The procedure marks it as it goes; the host program
// reads it when the call has returned.
void mark_run_incomplete();
bool run_incomplete();
void reset_run_outcome();

// Installs the handlers of SIGINT (Ctrl-C), SIGTERM and SIGHUP, which request
// a cancel instead of killing, and starts the thread that runs the interrupt
// hooks when one of them comes, so that a statement in progress stops too.
void install_cancel_handler();
// Runs on the watcher thread at each cancel request; must be safe to call
// while the run's thread is inside a statement (see Connection::interrupt).
void add_interrupt_hook(void (*hook)());

}  // namespace platform

#endif  // PLATFORM_FACE_UI_H_
