// The plain-text file: one record of one text field, one record per line,
// each line ended by CR LF. Share modes are advisory locks (flock) so that two
// programs respect each other's denials.
#ifndef PLATFORM_TEXTFILE_H_
#define PLATFORM_TEXTFILE_H_

#include <cstdint>
#include <string>
#include <string_view>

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
  void close();
  Status create();  // creates (truncates) the file; leaves it closed
  Status remove();
  Status copy(std::string_view to);  // copies the named file, replacing `to`
  int64_t bytes();                   // size in bytes of the open file, -1 when not open
  Status add();                      // appends STRING and CR LF
  bool is_open() const { return fd_ >= 0; }

 private:
  std::string name_;
  int fd_ = -1;
};

inline constexpr int kDenyAll = 0x10;

}  // namespace platform

#endif  // PLATFORM_TEXTFILE_H_
