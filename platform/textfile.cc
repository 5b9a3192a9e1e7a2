#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/table.h"

namespace platform {

// The table layer's error state is shared with the file operations.
void SetFileError(int code, std::string text);

namespace {

bool Fail(const std::string& what, const std::string& name) {
  SetFileError(kDriverError, what + " " + name + ": " + std::strerror(errno));
  return false;
}

}  // namespace

TextFile::~TextFile() { Close(); }

bool TextFile::Open(int mode) {
  Close();
  bool write = (mode & 0x0F) != kReadOnly;
  int fd = ::open(name_.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open", name_);
  // Share modes as advisory locks: denying others writing (or everything)
  // takes the lock exclusively; denying nothing shares it.
  int share = mode & 0xF0;
  int lock = (share == kDenyWrite || share == kDenyAll) ? LOCK_EX : LOCK_SH;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return Fail("file is in use:", name_);
  }
  if (write) ::lseek(fd, 0, SEEK_END);
  fd_ = fd;
  SetFileError(kNoError, {});
  return true;
}

void TextFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool TextFile::Create() {
  Close();
  int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("cannot create", name_);
  ::close(fd);
  SetFileError(kNoError, {});
  return true;
}

bool TextFile::Remove() {
  if (::unlink(name_.c_str()) != 0 && errno != ENOENT) return Fail("cannot remove", name_);
  SetFileError(kNoError, {});
  return true;
}

bool TextFile::Copy(std::string_view to) {
  std::string target(to);
  std::ifstream in(name_, std::ios::binary);
  if (!in) return Fail("cannot read", name_);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return Fail("cannot write", target);
  out << in.rdbuf();
  out.flush();
  if (!out) return Fail("cannot write", target);
  SetFileError(kNoError, {});
  return true;
}

int64_t TextFile::Bytes() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool TextFile::Add() {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail("file not open:", name_);
  }
  std::string line = STRING;
  line += "\r\n";
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot write", name_);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  SetFileError(kNoError, {});
  return true;
}

}  // namespace platform
