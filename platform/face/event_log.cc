/*
 * Appends each event to the file as one line, opening and closing it every time. One mutex guards
 * the path, the failure flag and the whole write, so lines from several threads do not mix.
 */
#include "platform/face/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
  // Never through a symlink; one line, one write, at the file's end.
  std::string line(json_line);
  line += '\n';
  int fd =
      ::open(events_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  bool written = fd >= 0;
  const char* p = line.data();
  size_t left = line.size();
  // A write may take only part of the line; the loop goes on with the rest.
  while (written && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the report.
      if (n == 0) errno = EIO;
      written = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Saved before close, which may change errno.
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!written && !failure_reported) {
    failure_reported = true;
    std::cerr << "No se pudo escribir " << escape_controls(events_path) << ": "
              << std::strerror(error) << '\n';
  }
}

}  // namespace platform
