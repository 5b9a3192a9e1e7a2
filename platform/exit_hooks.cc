/*
 * Collects functions under a mutex and runs them, last added first, before flushing and leaving
 * the process.
 */
#include "platform/exit_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::mutex hooks_mutex;
std::vector<void (*)()> exit_hooks;

}  // namespace

void add_exit_hook(void (*hook)()) {
  std::lock_guard lock(hooks_mutex);
  exit_hooks.push_back(hook);
}

void exit_application(int status) {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard lock(hooks_mutex);
    // Copied so that the hooks run unlocked: one that adds a hook does not deadlock.
    hooks = exit_hooks;
  }
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace platform
