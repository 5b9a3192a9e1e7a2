// One writer per output name: a run that writes the files of a base name T
// (T.qxt, T.xlsx, T.wqx, T001.wmf, ..., or T itself) holds an advisory lock
// (flock) on the hidden file .NAME.lock in T's folder from before its first
// temporary to its end. The folder is taken by its real path, so however T
// is spelled (absolute, relative, through a symlink) two runs of one T meet
// at one lock, and runs of different T never wait for each other.
//
// The lock file holds the holder's process id, so that a run that waits can
// say for whom. The holder removes the file when it lets go; a waiter that
// then holds the lock of a removed file tries again on the new one.
//
//   OutputLock lock;
//   Status st = lock.acquire("/out/LQ", 30, on_wait);  // waits up to 30 s
//   ...                                                 // write T's files
//   lock.release();                                     // or the destructor
#ifndef PLATFORM_FILES_OUTPUT_LOCK_H_
#define PLATFORM_FILES_OUTPUT_LOCK_H_

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/status.h"

namespace platform {

// The real path of T's folder and T's name, joined: the name of T for every
// spelling of it. The folder must exist; else T as given, made absolute.
std::string canonical_base(const std::string& base);

class OutputLock {
 public:
  // How a wait goes: called once when the lock is held by another process
  // (its id, 0 when unknown), then about ten times a second while it waits;
  // returning false ends the wait (a cancel).
  using Waiting = std::function<bool(pid_t holder, bool first)>;

  enum class Outcome { kHeld, kTimedOut, kCancelled, kFailed };

  OutputLock() = default;
  ~OutputLock() { release(); }
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  // Takes the lock of `base` (T), waiting up to `wait_seconds` for another
  // holder. kFailed: the lock file cannot be made (st tells why).
  Outcome acquire(const std::string& base, int wait_seconds, const Waiting& waiting, Status* st);
  // Lets the lock go and removes its file; nothing when not held.
  void release();

  bool held() const { return fd_ >= 0; }
  // The lock file's name; the holder's process id of the last wait.
  const std::string& path() const { return path_; }
  pid_t last_holder() const { return holder_; }

 private:
  std::string path_;
  int fd_ = -1;
  pid_t holder_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_FILES_OUTPUT_LOCK_H_
