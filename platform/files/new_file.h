// A file written whole or not at all. The bytes go to a new temporary file
// in the target's folder, created exclusively (so never through a file or a
// symlink that is already there), and commit() renames it to the target:
// until then the target is as it was, and a NewFile discarded or destroyed
// before commit() removes its temporary file. Writes gather in a buffer of
// kBufferBytes; every write to the file is checked for all its bytes, and a
// failure shows at the write that sends the buffer out or at commit().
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

class NewFile {
 public:
  static constexpr size_t kBufferBytes = 64 * 1024;

  NewFile() = default;
  ~NewFile() { discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the temporary file for `target` (mode 0666 less the umask).
  Status create(std::string target);
  // Writes all the bytes; a short write or a failure is an error.
  // REQUIRES: is_open().
  Status write(std::string_view bytes);
  // Closes the temporary file and renames it to the target. A failure
  // removes the temporary file. With nothing created, does nothing.
  Status commit();
  // Closes and removes the temporary file, if any.
  void discard();

  bool is_open() const { return fd_ >= 0; }
  // The temporary file's descriptor; what is still buffered is not in it.
  int fd() const { return fd_; }
  const std::string& target() const { return target_; }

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
