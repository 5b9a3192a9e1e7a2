#include "platform/files/new_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/exit_hooks.h"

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

// The process id in `name` at `at`, the digits before a "-"; 0 when there
// are none.
pid_t pid_at(std::string_view name, size_t at) {
  const char* begin = name.data() + at;
  const char* end = name.data() + name.size();
  pid_t pid = 0;
  auto [p, err] = std::from_chars(begin, end, pid);
  if (err != std::errc() || p == begin || p == end || *p != '-' || pid <= 0) return 0;
  return pid;
}

}  // namespace

std::string folder_part(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string name_part(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::mutex at_exit_mutex;
std::set<std::string>& at_exit() {
  static std::set<std::string> files;
  return files;
}

void remove_listed_files() {
  std::lock_guard lock(at_exit_mutex);
  for (const std::string& file : at_exit()) ::unlink(file.c_str());
  at_exit().clear();
}

}  // namespace

void remove_at_exit(const std::string& path) {
  static std::once_flag hook;
  std::call_once(hook, [] { add_exit_hook(remove_listed_files); });
  std::lock_guard lock(at_exit_mutex);
  at_exit().insert(path);
}

void keep_at_exit(const std::string& path) {
  std::lock_guard lock(at_exit_mutex);
  at_exit().erase(path);
}

bool syncing() {
  static const bool on = [] {
    const char* off = std::getenv("FMDEO_NO_SYNC");
    return off == nullptr || std::string_view(off) != "1";
  }();
  return on;
}

bool journaling() {
  static const bool on = [] {
    const char* off = std::getenv("FMDEO_NO_JOURNAL");
    return off == nullptr || std::string_view(off) != "1";
  }();
  return on;
}

std::string temporary_prefix(const std::string& target) {
  return folder_part(target) + "." + name_part(target) + ".tmp-" + std::to_string(::getpid()) + "-";
}

void remove_leftover_temporaries(const std::string& base) {
  const std::string folder = folder_part(base);
  const std::string name = name_part(base);
  if (name.empty()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string file = entry.path().filename().string();
    std::string_view rest(file);
    const bool hidden = rest.starts_with('.');
    if (hidden) rest.remove_prefix(1);
    // The temporary of T's hidden journal (.T.journal) is hidden twice.
    if (hidden && rest.starts_with('.')) rest.remove_prefix(1);
    if (!rest.starts_with(name)) continue;
    rest.remove_prefix(name.size());
    // What lies between T and ".tmp-": nothing (page pictures, the file T
    // of "Disco"), or the extension of a hidden temporary (".qxt", ".wqx",
    // ".xlsx", ".journal").
    size_t tmp = rest.find(".tmp-");
    if (tmp == std::string_view::npos) continue;
    std::string_view extension = rest.substr(0, tmp);
    const bool one_extension = extension.size() >= 2 && extension[0] == '.' &&
                               extension.find_first_of("./", 1) == std::string_view::npos;
    if (!extension.empty() && !(hidden && one_extension)) continue;
    pid_t pid = pid_at(rest, tmp + 5);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    ::unlink(entry.path().c_str());
  }
}

void remove_leftover_temporaries_of(const std::string& folder, std::string_view extension) {
  std::error_code ec;
  const std::string marker = std::string(extension) + ".tmp-";
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with('.')) continue;
    const size_t tmp = file.rfind(marker);
    if (tmp == std::string::npos || tmp < 2) continue;
    const std::string_view rest = std::string_view(file).substr(tmp + extension.size());
    pid_t pid = pid_at(rest, 5);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    ::unlink(entry.path().c_str());
  }
}

Status sync_file(const std::string& path) {
  if (!syncing()) return Status();
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Status::io("cannot write " + path + ": " + std::strerror(errno));
  Status st;
  if (::fdatasync(fd) != 0) st = Status::io("cannot write " + path + ": " + std::strerror(errno));
  ::close(fd);
  return st;
}

namespace {

// Opens the folder of `path` and flushes it: the folder itself (fsync) or
// the whole file system it is on (syncfs).
Status sync_folder(const std::string& path, bool whole_file_system) {
  if (!syncing()) return Status();
  std::string folder = folder_part(path);
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::io("cannot write " + folder + ": " + std::strerror(errno));
  Status st;
  const int failed = whole_file_system ? ::syncfs(fd) : ::fsync(fd);
  // EINVAL from fsync: the file system keeps no folder data of its own to
  // flush, as the earlier fsync of a folder took it.
  if (failed != 0 && (whole_file_system || errno != EINVAL)) {
    st = Status::io("cannot write " + folder + ": " + std::strerror(errno));
  }
  ::close(fd);
  return st;
}

}  // namespace

Status sync_file_system_of(const std::string& path) { return sync_folder(path, true); }

Status sync_folder_of(const std::string& path) { return sync_folder(path, false); }

Status NewFile::fail(int error) {
  discard();
  return Status::io("cannot write " + target_ + ": " + std::strerror(error));
}

Status NewFile::create(std::string target, Access access) {
  discard();
  target_ = std::move(target);
  // Beside the target, so that the rename stays within one file system.
  const std::string prefix = temporary_prefix(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + random_suffix();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    access == kOwnerOnly ? 0600 : 0666);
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
  if (Status st = finish(); !st.ok()) return st;
  return rename();
}

Status NewFile::finish(Flushing flushing) {
  if (fd_ < 0) return Status();
  if (Status st = flush(); !st.ok()) return st;
  // On disk before it takes the name: after a power loss the name holds
  // the earlier bytes or these, never a file the rename got ahead of.
  if (flushing == kFlushes && syncing() && ::fdatasync(fd_) != 0 && errno != EINVAL) {
    return fail(errno);
  }
  int fd = fd_;
  fd_ = -1;
  // close() can report the failure of a write that a network file system
  // had kept back.
  if (::close(fd) != 0 && errno != EINTR) return fail(errno);
  return Status();
}

Status NewFile::rename(Flushing flushing) {
  if (temp_.empty()) return Status();
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  temp_.clear();
  return flushing == kFlushes ? sync_folder_of(target_) : Status();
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
