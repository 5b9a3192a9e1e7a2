#include "platform/cancel.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

std::mutex hooks_mutex;
std::vector<void (*)()> interrupt_hooks;
// The signal that asked for the cancel (SIGINT for Ctrl-C and
// request_cancel()), 0 while none has.
std::atomic<int> cancel_signal = 0;  // lock-free: set by the signal handler
static_assert(std::atomic<int>::is_always_lock_free);
// Whether cancel_signal came from a real signal, not from request_cancel().
std::atomic<bool> signal_came = false;
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> cancel_noticed = false;  // read by the readers beside the run
// The signal handler wakes the watcher thread through this pipe; the watcher
// interrupts the statements in progress, which a handler may not do itself.
int wake_pipe[2] = {-1, -1};

void wake_watcher() {
  if (wake_pipe[1] < 0) return;
  int saved = errno;
  char byte = 1;
  // A full pipe already holds a wake-up: nothing is lost.
  [[maybe_unused]] ssize_t written = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

void on_signal(int signal_number) {
  signal_came = true;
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
      std::lock_guard lock(hooks_mutex);
      hooks = interrupt_hooks;
    }
    for (void (*hook)() : hooks) hook();
  }
}

}  // namespace

int cancel_signal_number() { return cancel_signal; }

bool signal_received() { return signal_came; }

void request_cancel() {
  cancel_signal = SIGINT;
  wake_watcher();
}

void notice_cancel() {
  if (cancel_signal != 0) cancel_noticed = true;
}

bool cancel_requested() { return cancel_noticed; }

void reset_cancel() {
  // A termination signal that no run has seen yet ends the next one all the
  // same: it came before that run began (the program was asked to stop).
  int pending = cancel_signal;
  const bool termination = pending == SIGTERM || pending == SIGHUP;
  if ((!termination || cancel_noticed) && cancel_signal.compare_exchange_strong(pending, 0)) {
    signal_came = false;
  }
  cancel_noticed = false;
}

bool interrupts_watched() { return wake_pipe[0] >= 0; }

void add_interrupt_hook(void (*hook)()) {
  std::lock_guard lock(hooks_mutex);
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
