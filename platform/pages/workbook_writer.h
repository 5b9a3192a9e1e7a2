// A spreadsheet workbook file (.xlsx) of one sheet, written row by row in
// constant memory: a row goes to a temporary file in the workbook's folder as
// soon as the next one begins, so a workbook of a million rows takes no more
// memory than one of ten.
//
// The file is assembled under a temporary name beside its final name, created
// exclusively, and takes the name only when it is whole: finish() assembles
// it, flushes it to disk and reads it back (verify_workbook_file) under the
// temporary name; rename() then gives it its name and flushes the folder.
// close() does both. A file that had the name stays until rename(); a
// workbook that fails, is abandoned or is never renamed leaves the name as
// it was. Every write of the library is checked, those of its temporary
// files included: the rows wait in a file of their own, which needs about
// the sheet's uncompressed size beside the workbook, and assembling the
// sheet needs about as much again. Texts that are not valid UTF-8 are
// written with U+FFFD for the bytes that are not; the library's own
// diagnostics never reach standard error, they are in error().
//
// A sheet holds at most kMaxRows rows: begin_row() past them is a failure.
//
// The first failure stops the writer: error() tells why, the temporary file
// is removed at once, every later call does nothing and finish(), rename()
// and close() return false. One thread at a time.
#ifndef PLATFORM_PAGES_WORKBOOK_WRITER_H_
#define PLATFORM_PAGES_WORKBOOK_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/day.h"

struct lxw_format;  // the workbook library's, opaque here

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
  // The rows of a sheet in the workbook format.
  static constexpr int64_t kMaxRows = 1048576;

  WorkbookWriter();
  ~WorkbookWriter();  // abandons a workbook that is still open
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;

  // Starts the workbook that rename() (or close()) puts at `path`. False, with error(),
  // when the old file cannot be removed or nothing can be created there.
  bool open(const std::string& path, const WorkbookLayout& layout);
  // From a successful open() to rename(), close() or abandon(), failed or
  // not.
  bool is_open() const;
  const std::string& path() const { return path_; }
  // The file being assembled, or finished and waiting for rename(); empty
  // when there is none.
  const std::string& temporary_path() const;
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

  // Sets the column widths, assembles the file under its temporary name,
  // flushes it to disk and verifies it whole. False, with error(), when
  // anything failed since open(): the temporary file is then gone. Cells
  // after it do nothing.
  bool finish();
  // REQUIRES: finish() succeeded. Gives the file its name, replacing what
  // had it, and flushes the folder. False, with error(), when the rename
  // failed (the temporary file is then gone and the name as it was) or the
  // folder could not be flushed (the file has its name).
  bool rename();
  // finish() and rename(): false, with error(), when either failed; nothing
  // is then left under the name but for a folder that could not be flushed.
  bool close();
  // Removes what was written; the file of that name stays as it was.
  void abandon();

 private:
  struct State;
  bool fail(std::string reason);
  // finish() but for the writer's own state: false, failed, with error().
  bool assemble();
  void widen(size_t chars, bool bold);
  void finish_cell(int lxw_status);
  bool rows_file_failed();
  // The library's format for `style`; null, the writer failed, when it
  // cannot be had or the writer takes no cells.
  lxw_format* cell_format(const CellStyle& style);

  std::string path_;
  std::string error_;
  bool open_ = false;
  bool finished_ = false;
  std::unique_ptr<State> state_;  // null once failed
};

}  // namespace platform

#endif  // PLATFORM_PAGES_WORKBOOK_WRITER_H_
