/*
 * Keeps one POSIX descriptor for a text file that grows a line at a time. A successful open()
 * leaves the file locked and, for writing, positioned at its end, where add() puts its lines;
 * close() or the destructor gives up descriptor and lock together. Operations that return a Status
 * also set the thread's error state to match, mostly through fail() and succeed().
 */
#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/error_state.h"
#include "platform/table.h"

namespace platform {
namespace {

// Reports errno's reason for the file; the thread's error state says the same.
Status fail(const std::string& what, const std::string& name) {
  // errno is read here, so nothing that could change it may run between the failed call and this
  // one.
  Status st = Status::io(what + " " + name + ": " + std::strerror(errno));
  set_error_state(st);
  return st;
}

Status succeed() {
  set_error_state(kNoError);
  return Status();
}

}  // namespace

TextFile::~TextFile() { close(); }

Status TextFile::open(int mode) {
  close();
  bool write = (mode & 0x0F) != kReadOnly;
  int fd = ::open(name_.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return fail("cannot open", name_);
  // Share modes as advisory locks: denying others writing (or everything)
  // takes the lock exclusively; denying nothing shares it.
  int share = mode & 0xF0;
  int lock = (share == kDenyWrite || share == kDenyAll) ? LOCK_EX : LOCK_SH;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    // close() may overwrite errno, and fail() must report why the lock was refused.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return fail("file is in use:", name_);
  }
  // The descriptor has no O_APPEND; this one seek is what makes add() append rather than overwrite
  // from the start.
  if (write) ::lseek(fd, 0, SEEK_END);
  fd_ = fd;
  return succeed();
}

void TextFile::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Status TextFile::create() {
  close();
  int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create", name_);
  ::close(fd);
  return succeed();
}

Status TextFile::remove() {
  // A file that is already gone counts as removed.
  if (::unlink(name_.c_str()) != 0 && errno != ENOENT) return fail("cannot remove", name_);
  return succeed();
}

Status TextFile::copy(std::string_view to) {
  const std::string target(to);
  std::error_code ec;
  const bool copied = std::filesystem::copy_file(
      name_, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || !copied) {
    Status st = Status::io("cannot copy " + name_ + " to " + target + ": " +
                           (ec ? ec.message() : std::string("not copied")));
    set_error_state(st);
    return st;
  }
  return succeed();
}

int64_t TextFile::bytes() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

Status TextFile::add() {
  if (fd_ < 0) {
    errno = EBADF;
    return fail("file not open:", name_);
  }
  std::string line = STRING;
  line += "\r\n";
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    // write() may take only part of the line, so the loop moves past what was taken until nothing
    // is left.
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", name_);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return succeed();
}

}  // namespace platform
