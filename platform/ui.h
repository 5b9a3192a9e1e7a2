// The user-facing side of the platform: message box, stop, clipboard, the
// event log, the event pass and the cancel request. On the desktop they are
// windows (platform/desktop.h), on a terminal messages and stops ask the
// person; otherwise the answers come from the settings the host program
// gives. Every message, stop, clipboard change and preview is
// also written to the event log (one JSON object a line) when one is set.
#ifndef PLATFORM_UI_H_
#define PLATFORM_UI_H_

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
void configure_ui(const UiSettings& settings);
const UiSettings& current_ui();

// A message box with one OK button.
void message(std::string_view text, std::string_view caption, Icon icon);

// A stop: the user ends the application (exit status 3, after the exit hooks
// have run) or goes on, and the call returns.
void stop(std::string_view text);

// The system clipboard's text.
void set_clipboard(std::string_view text);
std::string clipboard();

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
void request_cancel();
void reset_cancel();
// Installs the Ctrl-C handler that requests a cancel instead of killing.
void install_cancel_handler();

}  // namespace platform

#endif  // PLATFORM_UI_H_
