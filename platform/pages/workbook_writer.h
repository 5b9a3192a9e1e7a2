// A spreadsheet workbook file (.xlsx) of one sheet, written row by row in
// constant memory: a row goes to a temporary file in the workbook's folder as
// soon as the next one begins, so a workbook of a million rows takes no more
// memory than one of ten.
//
// The file is assembled under a temporary name beside its final name, created
// exclusively, and renamed when complete (flushed to disk first). A file that
// had the name stays until then; a workbook that fails, is abandoned or is
// never closed leaves the name as it was. Texts that are not valid UTF-8
// are written with U+FFFD for the bytes that are not; the library's own
// diagnostics never reach standard error, they are in error().
//
// The first failure stops the writer: error() tells why, the temporary file
// is removed at once, every later call does nothing and close() returns
// false. One thread at a time.
#ifndef PLATFORM_PAGES_WORKBOOK_WRITER_H_
#define PLATFORM_PAGES_WORKBOOK_WRITER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/day.h"

namespace platform {

// How a cell shows: bold or not, and its number format in the workbook's own
// notation ("#,##0", "0.00", "dd.mm.yyyy", "@" for text); empty is General.
struct CellStyle {
  bool bold = false;
  std::string number_format;
};

struct WorkbookLayout {
  std::string sheet = "Sheet1";
  // The first row is a header: frozen, and an autofilter spans it and every
  // row below it.
  bool header_row = false;
};

class WorkbookWriter {
 public:
  WorkbookWriter();
  ~WorkbookWriter();  // abandons a workbook that is still open
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;

  // Starts the workbook that close() writes to `path`. False, with error(),
  // when the old file cannot be removed or nothing can be created there.
  bool open(const std::string& path, const WorkbookLayout& layout);
  // From a successful open() to close(), failed or not.
  bool is_open() const;
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // Begins the next row (the first call begins row 1); the cells that follow
  // fill it from its first column on.
  void begin_row();
  // A text cell; the column becomes wide enough for it.
  void text(std::string_view value, const CellStyle& style);
  // A number or a calendar date, and how many characters it shows as, so that
  // its column becomes wide enough.
  void number(double value, const CellStyle& style, size_t shown_chars);
  void date(Ymd date, const CellStyle& style, size_t shown_chars);
  // Leaves the next cell of the row empty.
  void skip();

  // Sets the column widths, writes the file and renames it to its name.
  // False, with error(), when anything failed since open(); nothing is then
  // left under the name.
  bool close();
  // Removes what was written; the file of that name stays as it was.
  void abandon();

 private:
  struct State;
  bool fail(std::string reason);
  void widen(size_t chars, bool bold);
  void finish_cell(int lxw_status);

  std::string path_;
  std::string error_;
  bool open_ = false;
  std::unique_ptr<State> state_;  // null once failed
};

}  // namespace platform

#endif  // PLATFORM_PAGES_WORKBOOK_WRITER_H_
