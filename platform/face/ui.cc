#include "platform/face/ui.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "desktop/desktop.h"
#include "platform/face/terminal_text.h"

namespace platform {
namespace {

std::mutex ui_mutex;
UiSettings settings;
std::vector<void (*)()> exit_hooks;
std::vector<void (*)()> interrupt_hooks;
// The signal that asked for the cancel (SIGINT for Ctrl-C and
// request_cancel()), 0 while none has.
std::atomic<int> cancel_signal = 0;  // lock-free: set by the signal handler
static_assert(std::atomic<int>::is_always_lock_free);
bool cancel_noticed = false;
// The signal handler wakes the watcher thread through this pipe; the watcher
// interrupts the statements in progress, which a handler may not do itself.
int wake_pipe[2] = {-1, -1};
bool events_failure_reported = false;

std::string dump(const nlohmann::ordered_json& j) {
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

void wake_watcher() {
  if (wake_pipe[1] < 0) return;
  int saved = errno;
  char byte = 1;
  // A full pipe already holds a wake-up: nothing is lost.
  [[maybe_unused]] ssize_t written = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void on_signal(int signal_number) {
  cancel_signal = signal_number;
  wake_watcher();
}

void watch_for_interrupts() {
  for (;;) {
    char byte;
    ssize_t n = ::read(wake_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::vector<void (*)()> hooks;
    {
      std::lock_guard lock(ui_mutex);
      hooks = interrupt_hooks;
    }
    for (void (*hook)() : hooks) hook();
  }
}

}  // namespace

void configure_ui(const UiSettings& s) {
  std::lock_guard lock(ui_mutex);
  settings = s;
}

UiSettings current_ui() {
  std::lock_guard lock(ui_mutex);
  return settings;
}

void log_event(std::string_view json_line) {
  std::lock_guard lock(ui_mutex);
  if (settings.events_path.empty()) return;
  std::ofstream out(settings.events_path, std::ios::app | std::ios::binary);
  out << json_line << '\n';
  out.close();
  if (!out && !events_failure_reported) {
    events_failure_reported = true;
    std::cerr << "No se pudo escribir " << escape_controls(settings.events_path) << ": "
              << std::strerror(errno) << '\n';
  }
}

void message(std::string_view text, std::string_view caption, Icon icon) {
  log_event(dump({{"event", "message"},
                  {"caption", std::string(caption)},
                  {"icon", icon_name(icon)},
                  {"text", std::string(text)}}));
  std::cerr << escape_controls(caption) << ": " << escape_controls(text) << '\n';
  const UiSettings ui = current_ui();
  if (ui.desktop) {
    desktop::message(text, caption, icon);
  } else if (ui.interactive) {
    ask_line("[Aceptar: Enter] ");
  }
}

void stop(std::string_view text) {
  std::cerr << "Stop: " << escape_controls(text) << '\n';
  const UiSettings ui = current_ui();
  StopAnswer answer = ui.on_stop;
  if (ui.desktop) {
    answer = desktop::stop(text);
  } else if (ui.interactive) {
    std::string line = ask_line("Terminar la aplicacion? (s = salir, otra tecla = seguir) ");
    answer = (!line.empty() && (line[0] == 's' || line[0] == 'S')) ? StopAnswer::kExit
                                                                   : StopAnswer::kContinue;
  }
  log_event(dump({{"event", "stop"},
                  {"text", std::string(text)},
                  {"answer", answer == StopAnswer::kExit ? "exit" : "continue"}}));
  if (answer == StopAnswer::kExit) exit_application(3);
}

void set_clipboard(std::string_view text) {
  if (current_ui().desktop) desktop::set_clipboard(text);
  log_event(dump({{"event", "clipboard"}, {"text", std::string(text)}}));
}

void add_exit_hook(void (*hook)()) {
  std::lock_guard lock(ui_mutex);
  exit_hooks.push_back(hook);
}

void exit_application(int status) {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard lock(ui_mutex);
    hooks = exit_hooks;
  }
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(status);
}

void event_pass() {
  if (settings.desktop) desktop::pump();  // a click on Cancelar requests the cancel
  if (cancel_signal != 0) cancel_noticed = true;
}

bool cancel_requested() { return cancel_noticed; }

namespace {
thread_local bool incomplete_run = false;
}  // namespace

void mark_run_incomplete() { incomplete_run = true; }
bool run_incomplete() { return incomplete_run; }
void reset_run_outcome() { incomplete_run = false; }
int cancel_signal_number() { return cancel_signal; }
bool interrupts_watched() { return wake_pipe[0] >= 0; }
void request_cancel() {
  cancel_signal = SIGINT;
  wake_watcher();
}
void reset_cancel() {
  // A termination signal that no run has seen yet ends the next one all the
  // same: it came before that run began (the program was asked to stop).
  int pending = cancel_signal;
  const bool termination = pending == SIGTERM || pending == SIGHUP;
  if (!termination || cancel_noticed) cancel_signal.compare_exchange_strong(pending, 0);
  cancel_noticed = false;
}

void add_interrupt_hook(void (*hook)()) {
  std::lock_guard lock(ui_mutex);
  interrupt_hooks.push_back(hook);
}

void install_cancel_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(wake_pipe, O_CLOEXEC) == 0) {
      ::fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
      // The watcher takes none of the signals: they come to the run's thread.
      sigset_t block, previous;
      sigemptyset(&block);
      for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, s);
      pthread_sigmask(SIG_BLOCK, &block, &previous);
      std::thread(watch_for_interrupts).detach();
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
  });
}

}  // namespace platform
