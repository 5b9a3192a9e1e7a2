// A file written whole or not at all. The bytes go to a new temporary file
// in the target's folder, created exclusively (so never through a file or a
// symlink that is already there), and commit() renames it to the target:
// until then the target is as it was, and a NewFile discarded or destroyed
// before commit() removes its temporary file. Writes gather in a buffer of
// kBufferBytes; every write to the file is checked for all its bytes, and a
// failure shows at the write that sends the buffer out or at commit(), which
// also flushes the file to disk before the rename and the folder after it,
// so that after a power loss the name holds the old bytes or the new ones.
// The temporary name carries the writer's process id
// (.NAME.tmp-PID-XXXXXX), so that remove_leftover_temporaries() can tell a
// dead process's from a live one's.
//
//   NewFile out;
//   Status st = out.create("/out/LQ.wqx");
//   if (st.ok()) st = out.write(bytes);
//   if (st.ok()) st = out.commit();  // on failure nothing is left behind
#ifndef PLATFORM_FILES_NEW_FILE_H_
#define PLATFORM_FILES_NEW_FILE_H_

#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

// The folder part of a path, with its final "/" ("" for a bare name), and
// the name after it.
std::string folder_part(const std::string& path);
std::string name_part(const std::string& path);

// The beginning of the temporary names of this process for `target`: its
// folder, ".", its name, ".tmp-", the process id and "-".
std::string temporary_prefix(const std::string& target);
// Removes the temporaries beside `base` (a file's base name T, as
// "/out/LQ") that processes no longer running left: files of this user
// named .T.EXT.tmp-PID-* or T.tmp-PID-* (page pictures) whose PID is gone.
void remove_leftover_temporaries(const std::string& base);
// Removes the temporaries of files named *EXTENSION (as ".pdf") in
// `folder` that processes no longer running left: .NAME.tmp-PID-* of this
// user whose NAME ends in EXTENSION and whose PID is gone.
void remove_leftover_temporaries_of(const std::string& folder, std::string_view extension);
// Flushes the file's data to disk (fdatasync).
Status sync_file(const std::string& path);
// Flushes the whole file system that holds `path` (syncfs): one call for a
// set of many files.
Status sync_file_system_of(const std::string& path);
// Flushes the folder that holds `path`, so that its renames are on disk.
Status sync_folder_of(const std::string& path);
// Files that the application removes if it ends from a stop (exit_hooks.h)
// while they are still listed: temporaries not yet renamed, held lock
// files. keep_at_exit() takes one off the list. Safe from any thread.
void remove_at_exit(const std::string& path);
void keep_at_exit(const std::string& path);
// Whether the flushes above do anything: FMDEO_NO_SYNC=1 turns them off,
// for the benchmark's measure of what they cost.
bool syncing();
// Whether T's replacements are journaled and T is locked (replacement.h,
// output_lock.h): FMDEO_NO_JOURNAL=1 turns both off, for the benchmark's
// measure of what they cost; never for real work.
bool journaling();

class NewFile {
 public:
  static constexpr size_t kBufferBytes = 64 * 1024;

  NewFile() = default;
  ~NewFile() { discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the temporary file for `target` (mode 0666 less the umask, or
  // kOwnerOnly: readable and writable by its owner alone, 0600).
  enum Access { kEveryone, kOwnerOnly };
  Status create(std::string target, Access access = kEveryone);
  // Writes all the bytes; a short write or a failure is an error.
  // REQUIRES: is_open().
  Status write(std::string_view bytes);
  // Closes the temporary file and renames it to the target. A failure
  // removes the temporary file. With nothing created, does nothing.
  Status commit();
  // commit() in two steps, for a set of files replaced together: finish()
  // writes what is buffered, flushes it to disk and closes the file (a
  // failure removes it); then rename() gives it the target's name and
  // flushes the folder. With kLeftToCaller neither flushes: the caller
  // flushes the file system before anything depends on the file.
  enum Flushing { kFlushes, kLeftToCaller };
  Status finish(Flushing flushing = kFlushes);
  Status rename(Flushing flushing = kFlushes);
  // Closes and removes the temporary file, if any.
  void discard();

  bool is_open() const { return fd_ >= 0; }
  // The temporary file's descriptor; what is still buffered is not in it.
  int fd() const { return fd_; }
  const std::string& target() const { return target_; }
  // The temporary file, from create() until rename() or discard(); empty
  // when there is none.
  const std::string& temporary() const { return temp_; }

 private:
  Status fail(int error);
  Status flush();
  Status write_out(std::string_view bytes);
  std::string buffer_;
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_FILES_NEW_FILE_H_
