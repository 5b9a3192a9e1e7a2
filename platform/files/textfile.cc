/*
 * Writes text lines either straight to an existing file or to a temporary new version that later
 * takes its name. open() gives an own, flock-guarded descriptor, while create_new() borrows the
 * one of pending_; add() writes to whichever is current, and close() ends both kinds. Public
 * operations that return a Status pass it through done(), which updates the thread's error state
 * and the file's first failure.
 */
#include "platform/files/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error_state.h"

namespace platform {
namespace {

// errno's reason for the file.
Status failure(const std::string& what, const std::string& name) {
  // Reads errno at the time of the call, so callers must keep it intact between the failing call
  // and this one.
  return Status::io(what + " " + name + ": " + std::strerror(errno));
}

}  // namespace

TextFile::~TextFile() { close(); }

Status TextFile::done(Status st) {
  set_error_state(st);
  // A later failure still goes to the thread's state and the caller, but does not replace the one
  // kept.
  if (status_.ok() && !st.ok()) status_ = st;
  return st;
}

Status TextFile::open(int mode) {
  close();
  clear_status();
  // The low four bits of `mode` hold the access, the next four the share mode.
  bool write = (mode & 0x0F) != kReadOnly;
  int fd = ::open(name_.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return done(failure("cannot open", name_));
  // Share modes as advisory locks: denying others writing (or everything)
  // takes the lock exclusively; denying nothing shares it.
  int share = mode & 0xF0;
  int lock = (share == kDenyWrite || share == kDenyAll) ? LOCK_EX : LOCK_SH;
  // LOCK_NB makes a conflict fail at once instead of waiting. The lock goes when fd_ is closed.
  if (::flock(fd, lock | LOCK_NB) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return done(failure("file is in use:", name_));
  }
  // add() on a file opened for writing then continues after its existing content.
  if (write) ::lseek(fd, 0, SEEK_END);
  fd_ = fd;
  return done(Status());
}

void TextFile::close() {
  if (pending_.is_open()) fd_ = -1;  // the new version's, closed with it
  pending_.discard();                // also a finished one that was never renamed
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Status TextFile::create_new() {
  close();
  clear_status();
  Status st = pending_.create(name_);
  // Borrowed: pending_ owns this descriptor, and fd_ must be reset without closing it.
  if (st.ok()) fd_ = pending_.fd();
  return done(st);
}

Status TextFile::commit() {
  // True when there is no new version at all, so a file opened with open() is simply closed. After
  // finish() the temporary name is still set, and commit() goes on to the rename.
  if (!pending_.is_open() && pending_.temporary().empty()) {
    close();
    return done(Status());
  }
  return rename();
}

Status TextFile::finish() {
  if (!pending_.is_open()) return done(Status());
  fd_ = -1;
  return done(pending_.finish());
}

Status TextFile::rename() {
  // Harmless after an earlier finish(), which then finds nothing open and returns ok.
  if (Status st = finish(); !st.ok()) return st;
  return done(pending_.rename());
}

Status TextFile::create() {
  close();
  int fd = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return done(failure("cannot create", name_));
  ::close(fd);
  return done(Status());
}

Status TextFile::remove() {
  // A file that is already absent counts as removed.
  if (::unlink(name_.c_str()) != 0 && errno != ENOENT) return done(failure("cannot remove", name_));
  return done(Status());
}

Status TextFile::copy(std::string_view to) { return done(copy_named(to)); }

Status TextFile::copy_named(std::string_view to) {
  Status st = copy_whole(to);
  if (st.ok()) return st;
  // Both files named, then the system's reason.
  const std::string& text = st.text();
  // Cuts the inner message down to its reason: "cannot read a.txt: Permission denied" becomes
  // "cannot copy a.txt to b.txt: Permission denied".
  const size_t colon = text.rfind(": ");
  return Status::io("cannot copy " + name_ + " to " + std::string(to) + ": " +
                    (colon == std::string::npos ? text : text.substr(colon + 2)));
}

Status TextFile::move(std::string_view to) {
  const std::string target(to);
  if (std::rename(name_.c_str(), target.c_str()) == 0) return done(Status());
  // EXDEV means the target is on another file system, where rename cannot work; any other error is
  // final.
  if (errno != EXDEV) {
    return done(Status::io("cannot move " + name_ + " to " + target + ": " + std::strerror(errno)));
  }
  Status st = copy_named(to);
  // The source goes after the copy is complete; if its removal fails, both files remain.
  if (st.ok() && ::unlink(name_.c_str()) != 0) st = failure("cannot remove", name_);
  return done(st);
}

Status TextFile::copy_whole(std::string_view to) {
  int in = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failure("cannot read", name_);
  NewFile out;
  Status st = out.create(std::string(to));
  std::vector<char> buffer(64 * 1024);
  while (st.ok()) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      ::close(in);
      errno = saved;
      return failure("cannot read", name_);  // out removes its temporary file
    }
    if (n == 0) break;
    // A failed write ends the loop through st, and the commit below is then skipped.
    st = out.write(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  ::close(in);
  if (st.ok()) st = out.commit();
  return st;
}

int64_t TextFile::bytes() {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

Status TextFile::add() {
  if (fd_ < 0) {
    // No system call has failed here, so errno is set by hand to give failure() a reason.
    errno = EBADF;
    return done(failure("file not open:", name_));
  }
  std::string line = STRING;
  line += "\r\n";
  if (pending_.is_open()) {
    Status st = pending_.write(line);
    // Dropped so that is_open() turns false and later add() calls fail as not open.
    if (!st.ok()) fd_ = -1;  // the new version is gone with its failure
    return done(st);
  }
  const char* p = line.data();
  size_t left = line.size();
  // write() may take fewer bytes than asked. For "abc" and its CR LF, 5 bytes, a first write of 3
  // leaves 2, sent from the advanced pointer.
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done(failure("cannot write", name_));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return done(Status());
}

}  // namespace platform
