/*
 * Brings messages, stops and clipboard changes to desktop windows, the terminal or configured
 * answers, as the settings say, and records them through log_event(). Cancelling takes two steps:
 * a signal or request_cancel() raises a flag, and event_pass() turns it into the state that
 * cancel_requested() reports. Ending the application runs the registered hooks first.
 */
#include "platform/ui.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/desktop.h"

namespace platform {
namespace {

std::mutex ui_mutex;
UiSettings settings;
std::string clipboard_text;
std::vector<void (*)()> exit_hooks;
// Written inside a signal handler, hence volatile sig_atomic_t; the handler does nothing else and
// leaves the rest to event_pass().
volatile std::sig_atomic_t cancel_signal = 0;
bool cancel_noticed = false;

std::string dump(const nlohmann::ordered_json& j) {
  // Invalid UTF-8 is replaced with U+FFFD; the library's default handler would throw, and the
  // event would be lost.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const char* icon_name(Icon icon) {
  switch (icon) {
    case Icon::kNone:
      return "none";
    case Icon::kQuestion:
      return "question";
    case Icon::kInformation:
      return "information";
    case Icon::kExclamation:
      return "exclamation";
    case Icon::kHand:
      return "hand";
    case Icon::kAsterisk:
      return "asterisk";
  }
  return "none";
}

// Reads one answer line from the terminal; empty on end of input.
std::string ask_line(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return {};
  return line;
}

void on_sigint(int) { cancel_signal = 1; }

}  // namespace

void configure_ui(const UiSettings& s) {
  std::lock_guard lock(ui_mutex);
  settings = s;
}

const UiSettings& current_ui() { return settings; }

void log_event(std::string_view json_line) {
  std::lock_guard lock(ui_mutex);
  if (settings.events_path.empty()) return;
  std::ofstream out(settings.events_path, std::ios::app | std::ios::binary);
  out << json_line << '\n';
}

void message(std::string_view text, std::string_view caption, Icon icon) {
  log_event(dump({{"event", "message"},
                  {"caption", std::string(caption)},
                  {"icon", icon_name(icon)},
                  {"text", std::string(text)}}));
  std::cerr << caption << ": " << text << '\n';
  if (settings.desktop) {
    desktop::message(text, caption, icon);
  } else if (settings.interactive) {
    ask_line("[Aceptar: Enter] ");
  }
}

void stop(std::string_view text) {
  std::cerr << "Stop: " << text << '\n';
  StopAnswer answer = settings.on_stop;
  if (settings.desktop) {
    answer = desktop::stop(text);
  } else if (settings.interactive) {
    std::string line = ask_line("Terminar la aplicacion? (s = salir, otra tecla = seguir) ");
    // Only a line starting with s or S exits; an empty line goes on, and so does end of input,
    // which ask_line() also returns as empty.
    answer = (!line.empty() && (line[0] == 's' || line[0] == 'S')) ? StopAnswer::kExit
                                                                   : StopAnswer::kContinue;
  }
  log_event(dump({{"event", "stop"},
                  {"text", std::string(text)},
                  {"answer", answer == StopAnswer::kExit ? "exit" : "continue"}}));
  if (answer == StopAnswer::kExit) exit_application(3);
}

void set_clipboard(std::string_view text) {
  {
    // The inner scope frees ui_mutex before log_event() takes it again; the mutex is not
    // recursive, so it must not be held there.
    std::lock_guard lock(ui_mutex);
    clipboard_text = text;
  }
  if (settings.desktop) desktop::set_clipboard(text);
  log_event(dump({{"event", "clipboard"}, {"text", std::string(text)}}));
}

std::string clipboard() {
  std::lock_guard lock(ui_mutex);
  return clipboard_text;
}

void add_exit_hook(void (*hook)()) {
  std::lock_guard lock(ui_mutex);
  exit_hooks.push_back(hook);
}

void exit_application(int status) {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard lock(ui_mutex);
    // Hooks run from a copy with the mutex released, so a hook may itself log or show a message.
    hooks = exit_hooks;
  }
  // The last hook registered runs first, before those it may have been built upon.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(status);
}

void event_pass() {
  if (settings.desktop) desktop::pump();  // a click on Cancelar requests the cancel
  if (cancel_signal) cancel_noticed = true;
}

bool cancel_requested() { return cancel_noticed; }
void request_cancel() { cancel_signal = 1; }
void reset_cancel() {
  // Both stages are cleared, or a request still pending would cancel the next run at its first
  // event pass.
  cancel_signal = 0;
  cancel_noticed = false;
}

void install_cancel_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  // sa_flags stays 0, without SA_RESTART, so a blocking system call can return EINTR on Ctrl-C
  // instead of resuming.
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace platform
