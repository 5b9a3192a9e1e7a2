#include "platform/files/new_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Six random letters and digits for a temporary name.
std::string random_suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy to be had: the exclusive create still keeps names apart.
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed >>= 3);
  }
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

}  // namespace

Status NewFile::fail(int error) {
  discard();
  return Status::io("cannot write " + target_ + ": " + std::strerror(error));
}

Status NewFile::create(std::string target) {
  discard();
  target_ = std::move(target);
  // Beside the target, so that the rename stays within one file system.
  size_t slash = target_.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = folder + "." + base + ".tmp-" + random_suffix();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(name);
      return Status();
    }
    if (errno != EEXIST) return fail(errno);
  }
  return fail(EEXIST);
}

Status NewFile::write(std::string_view bytes) {
  if (fd_ < 0) return fail(EBADF);
  // Small writes (an export line) gather in the buffer; a large one goes
  // out at once, after what was gathered.
  if (buffer_.size() + bytes.size() <= kBufferBytes) {
    buffer_.append(bytes);
    return Status();
  }
  Status st = flush();
  if (!st.ok()) return st;
  if (bytes.size() < kBufferBytes) {
    buffer_.assign(bytes);
    return Status();
  }
  return write_out(bytes);
}

Status NewFile::flush() {
  if (buffer_.empty()) return Status();
  Status st = write_out(buffer_);
  buffer_.clear();
  return st;
}

Status NewFile::write_out(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) return fail(EIO);
    p += n;
    left -= static_cast<size_t>(n);
  }
  return Status();
}

Status NewFile::commit() {
  if (fd_ < 0) return Status();
  if (Status st = flush(); !st.ok()) return st;
  int fd = fd_;
  fd_ = -1;
  // close() can report the failure of a write that a network file system
  // had kept back.
  if (::close(fd) != 0 && errno != EINTR) return fail(errno);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  temp_.clear();
  return Status();
}

void NewFile::discard() {
  buffer_.clear();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    int saved = errno;
    ::unlink(temp_.c_str());
    errno = saved;
    temp_.clear();
  }
}

}  // namespace platform
