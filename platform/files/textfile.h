// The plain-text file: one record of one text field, one record per line,
// each line ended by CR LF. Share modes are advisory locks (flock) so that two
// programs respect each other's denials.
#ifndef PLATFORM_FILES_TEXTFILE_H_
#define PLATFORM_FILES_TEXTFILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/new_file.h"
#include "platform/status.h"

namespace platform {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // The record's one field; add() writes it as a line.
  std::string STRING;

  void set_name(std::string_view name) { name_ = name; }
  const std::string& name() const { return name_; }

  // Open with an access mode of the table convention (kOpenReadWrite: read
  // and write, others denied writing; kReadOnly | 0x10: read, others denied
  // all). Each operation also sets the thread's error state (error_state.h).
  Status open(int mode);
  // Closes the file; a new version not yet committed is removed.
  void close();
  Status create();  // creates (truncates) the file; leaves it closed
  Status remove();
  // Copies the named file to `to`, whole or not at all: the copy is made
  // under a temporary name beside `to` and renamed when every byte is in.
  Status copy(std::string_view to);
  // Gives the named file the name `to`, replacing what had it; across file
  // systems, a copy (whole or not at all) and a removal.
  Status move(std::string_view to);

  // A new version of the named file, open for add(): a temporary file in its
  // folder, created exclusively. commit() renames it to the name, whole;
  // discard(), close() or a commit() that fails removes it, and the named
  // file stays as it was.
  Status create_new();
  Status commit();
  void discard() { close(); }
  int64_t bytes();  // size in bytes of the open file, -1 when not open
  Status add();     // appends STRING and CR LF
  bool is_open() const { return fd_ >= 0; }

 private:
  std::string name_;
  Status copy_whole(std::string_view to);

  int fd_ = -1;
  NewFile pending_;  // the new version, while one is being written
};

inline constexpr int kDenyAll = 0x10;

}  // namespace platform

#endif  // PLATFORM_FILES_TEXTFILE_H_
