#include "platform/face/event_log.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>

#include "platform/face/terminal_text.h"

namespace platform {
namespace {

std::mutex log_mutex;
std::string events_path;
bool failure_reported = false;

}  // namespace

void set_event_log(const std::string& path) {
  std::lock_guard lock(log_mutex);
  events_path = path;
  failure_reported = false;
}

void log_event(std::string_view json_line) {
  std::lock_guard lock(log_mutex);
  if (events_path.empty()) return;
  std::ofstream out(events_path, std::ios::app | std::ios::binary);
  out << json_line << '\n';
  out.close();
  if (!out && !failure_reported) {
    failure_reported = true;
    std::cerr << "No se pudo escribir " << escape_controls(events_path) << ": "
              << std::strerror(errno) << '\n';
  }
}

}  // namespace platform
