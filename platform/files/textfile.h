// The plain-text file: one record of one text field, one record per line,
// each line ended by CR LF. Share modes are advisory locks (flock) so that two
// programs respect each other's denials.
//
// Each operation that can fail returns its Status, and the file keeps its
// first failure, like a stream's state, so that a failed add() among many
// is not lost when a later one succeeds: status() stays the first failure
// until the file is opened again (open(), create_new()) or clear_status().
// Each operation also sets the calling thread's error state (error_state.h)
// from its own outcome, for the procedure, which reads it after the call.
#ifndef PLATFORM_FILES_TEXTFILE_H_
#define PLATFORM_FILES_TEXTFILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/access_mode.h"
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
  // all). Clears status() first.
  Status open(int mode);
  // Closes the file; a new version not yet renamed is removed. Touches
  // neither status() nor the thread's state.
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
  // folder, created exclusively; clears status() first. commit() renames it
  // to the name, whole; discard(), close() or a commit() that fails removes
  // it, and the named file stays as it was.
  Status create_new();
  Status commit();
  // commit() in two steps, for files replaced together (the export and its
  // workbook): finish() writes what is buffered, flushes it to disk and
  // closes the new version, which keeps its temporary name; rename() gives
  // it the name and flushes the folder. A failure of either removes the new
  // version. With no new version open, finish() does nothing.
  Status finish();
  Status rename();
  // The new version's temporary file, from create_new() until it is
  // renamed or removed; empty when there is none.
  const std::string& temporary_name() const { return pending_.temporary(); }
  void discard() { close(); }
  int64_t bytes();  // size in bytes of the open file, -1 when not open
  Status add();     // appends STRING and CR LF
  bool is_open() const { return fd_ >= 0; }

  // The first failure since the file was last opened or clear_status(); ok
  // when there was none. Neither a later success nor a later failure
  // replaces it, and close() leaves it to be read.
  const Status& status() const { return status_; }
  void clear_status() { status_ = Status(); }

 private:
  // Keeps `st` when it is the first failure and sets the thread's state
  // from it; gives it back.
  Status done(Status st);
  // copy() without done(): the failure names both files.
  Status copy_named(std::string_view to);
  Status copy_whole(std::string_view to);

  std::string name_;

  int fd_ = -1;
  NewFile pending_;  // the new version, while one is being written
  Status status_;    // the first failure, see status()
};

}  // namespace platform

#endif  // PLATFORM_FILES_TEXTFILE_H_
