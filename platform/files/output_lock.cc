/*
 * Serializes writers of one base name through an flock on a hidden file in the base's folder.
 * acquire() brings the base to one canonical spelling, then opens and tries the lock until it is
 * taken, the deadline passes, the callback declines or a call fails. The open descriptor carries
 * the lock: release() unlinks the file before closing it, and acquire() compares inodes to notice
 * such an unlink.
 */
#include "platform/files/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/files/new_file.h"

namespace platform {
namespace {

// T's folder without its final "/" ("." for a bare name).
std::string folder_of(const std::string& path) {
  const std::string folder = folder_part(path);
  if (folder.empty()) return ".";
  return folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1);
}

// Parses the digits at the start of the lock file: "4711\n" gives 4711, as from_chars stops at the
// newline. An empty file, as between a new holder's ftruncate and pwrite, gives 0 for unknown.
pid_t read_holder(int fd) {
  char buffer[32] = {};
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return 0;
  pid_t pid = 0;
  std::from_chars(buffer, buffer + n, pid);
  return pid > 0 ? pid : 0;
}

}  // namespace

std::string canonical_base(const std::string& base) {
  const std::string folder = folder_of(base);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(base, error);
    return error ? base : full.lexically_normal().string();
  }
  std::string joined(real);
  std::free(real);
  // The root folder already ends in "/", so "/LQ" does not become "//LQ".
  if (joined.back() != '/') joined += '/';
  return joined + name_part(base);
}

OutputLock::Outcome OutputLock::acquire(const std::string& base, int wait_seconds,
                                        const Waiting& waiting, Status* st) {
  // An earlier lock goes first, while path_ still names its file.
  release();
  // Without journaling no file is opened: the outcome is kHeld, yet held() stays false.
  if (!journaling()) return Outcome::kHeld;
  const std::string canonical = canonical_base(base);
  path_ = folder_of(canonical) + "/." + name_part(canonical) + ".lock";
  holder_ = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  bool first = true;
  for (;;) {
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      *st = Status::io("cannot lock " + path_ + ": " + std::strerror(errno));
      return Outcome::kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The file may have been removed by the holder that let go between
      // our open and our lock: a lock on it keeps nobody out.
      struct stat held {
      }, named{};
      // The descriptor and the path must lead to the same device and inode; otherwise the loop
      // opens the path again at once, without the sleep.
      if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) {
          [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
        }
        fd_ = fd;
        remove_at_exit(path_);
        return Outcome::kHeld;
      }
      ::close(fd);
      continue;
    }
    // Saved because close() may change errno before the message is made.
    const int error = errno;
    if (error != EWOULDBLOCK) {
      ::close(fd);
      *st = Status::io("cannot lock " + path_ + ": " + std::strerror(error));
      return Outcome::kFailed;
    }
    holder_ = read_holder(fd);
    ::close(fd);
    // Checked after a failed try, so a wait of 0 seconds still tries once, and then times out
    // without calling `waiting`.
    if (std::chrono::steady_clock::now() >= deadline) return Outcome::kTimedOut;
    if (waiting && !waiting(holder_, first)) return Outcome::kCancelled;
    first = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void OutputLock::release() {
  if (fd_ < 0) return;
  // Removed while still held, so that no one locks the file that goes.
  ::unlink(path_.c_str());
  keep_at_exit(path_);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
