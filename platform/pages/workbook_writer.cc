#include "platform/pages/workbook_writer.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/files/new_file.h"
#include "platform/pages/workbook_verify.h"
#include "platform/text.h"

namespace platform {
namespace {

// The widest column the workbook format allows, in characters.
constexpr double kMaxWidth = 255;

// The library writes numbers with the C library's formatting, which follows
// the locale: under es-CO it would write "3,25" where the file format reads
// only "3.25". While it works, the calling thread uses the C locale.
class CLocale {
 public:
  CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c) saved_ = ::uselocale(c);
  }
  ~CLocale() {
    if (saved_) ::uselocale(saved_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  locale_t saved_ = static_cast<locale_t>(0);
};

// The library prints its own diagnostics ("[ERROR] ...") on standard
// error. While it works, they go to a file of their own instead, so that a
// failure is told once, in the writer's error(), and nothing raw reaches the
// terminal.
class LibraryDiagnostics {
 public:
  LibraryDiagnostics() {
    std::fflush(stderr);
    fd_ = ::memfd_create("fmdeo-xlsx-diagnostics", MFD_CLOEXEC);
    if (fd_ < 0) return;
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(fd_, STDERR_FILENO) < 0) restore();
  }
  ~LibraryDiagnostics() { restore(); }
  LibraryDiagnostics(const LibraryDiagnostics&) = delete;
  LibraryDiagnostics& operator=(const LibraryDiagnostics&) = delete;

  // What the library printed, its lines joined by "; " without their
  // "[ERROR]" and "[file:line]" tags; standard error is itself again.
  std::string text() {
    restore();
    std::string joined;
    size_t at = 0;
    while (at < captured_.size()) {
      size_t end = captured_.find('\n', at);
      if (end == std::string::npos) end = captured_.size();
      std::string_view line(captured_.data() + at, end - at);
      at = end + 1;
      while (line.starts_with('[') && line.find(']') != std::string_view::npos) {
        line.remove_prefix(line.find(']') + 1);
      }
      while (!line.empty() && (line.front() == ' ' || line.front() == ':')) line.remove_prefix(1);
      if (!line.empty()) joined += (joined.empty() ? "" : "; ") + std::string(line);
    }
    return joined;
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
      char buffer[4096];
      ssize_t n;
      ::lseek(fd_, 0, SEEK_SET);
      while ((n = ::read(fd_, buffer, sizeof buffer)) > 0 && captured_.size() < 64 * 1024) {
        captured_.append(buffer, static_cast<size_t>(n));
      }
    }
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  int fd_ = -1;
  int saved_ = -1;
  std::string captured_;
};

// `reason` with what the library said about it, if anything.
std::string with_diagnostics(std::string reason, LibraryDiagnostics& diagnostics) {
  std::string said = diagnostics.text();
  if (!said.empty()) reason += " (" + said + ")";
  return reason;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string system_error(const std::string& what, const std::string& name) {
  return what + " " + name + ": " + std::strerror(errno);
}

// The bytes the file system of `folder` has for this process (root may use
// the blocks kept back for it); -1 when it does not say.
int64_t free_space(const std::string& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return -1;
  const uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  return static_cast<int64_t>(blocks * fs.f_frsize);
}

}  // namespace

struct WorkbookWriter::State {
  std::string temp;    // the file being assembled; empty once renamed
  std::string tmpdir;  // where the rows wait: the workbook's own folder
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* sheet = nullptr;
  bool header_row = false;
  std::map<std::pair<bool, std::string>, lxw_format*> formats;
  std::vector<double> widths;
  int64_t row = -1;
  lxw_col_t col = 0;
  lxw_col_t last_col = 0;
  // Rows that hold a cell: those the library writes.
  int64_t rows_written = 0;
  bool row_has_cell = false;

  ~State() {
    if (workbook) lxw_workbook_free(workbook);
    if (!temp.empty()) {
      ::unlink(temp.c_str());
      keep_at_exit(temp);
    }
  }

  lxw_format* format(const CellStyle& style) {
    auto key = std::make_pair(style.bold, style.number_format);
    auto it = formats.find(key);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(workbook);
    if (!f) return nullptr;
    if (style.bold) format_set_bold(f);
    if (!style.number_format.empty()) format_set_num_format(f, style.number_format.c_str());
    formats.emplace(std::move(key), f);
    return f;
  }
};

WorkbookWriter::WorkbookWriter() = default;
WorkbookWriter::~WorkbookWriter() = default;

bool WorkbookWriter::is_open() const { return open_; }

const std::string& WorkbookWriter::temporary_path() const {
  static const std::string kNone;
  return state_ ? state_->temp : kNone;
}

bool WorkbookWriter::fail(std::string reason) {
  error_ = std::move(reason);
  state_.reset();
  return false;
}

bool WorkbookWriter::open(const std::string& path, const WorkbookLayout& layout) {
  CLocale c_locale;
  state_.reset();
  open_ = false;
  finished_ = false;
  path_ = path;
  error_.clear();
  // A file that has the name stays until close() replaces it whole. The
  // temporary name carries the process id, so that a later run can tell
  // the leftover of a dead process (remove_leftover_temporaries).
  auto state = std::make_unique<State>();
  std::string name = temporary_prefix(path) + "XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return fail(system_error("cannot create", path));
  // The mode of any file the program creates, not the private one of mkstemp.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0644 & ~mask);
  ::close(fd);
  state->temp = name;
  remove_at_exit(name);
  state->tmpdir = folder_of(path);
  state->header_row = layout.header_row;

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = state->tmpdir.data();
  LibraryDiagnostics diagnostics;
  state->workbook = workbook_new_opt(state->temp.c_str(), &options);
  if (!state->workbook) return fail(with_diagnostics("cannot create " + path, diagnostics));
  // In constant memory the sheet's rows get a temporary file of their own.
  errno = 0;
  state->sheet = workbook_add_worksheet(state->workbook, layout.sheet.c_str());
  if (!state->sheet) {
    return fail(with_diagnostics(errno != 0
                                     ? system_error("cannot create", path)
                                     : "cannot create " + path + ": the sheet name is not allowed",
                                 diagnostics));
  }
  (void)diagnostics.text();
  if (layout.header_row) worksheet_freeze_panes(state->sheet, 1, 0);
  state_ = std::move(state);
  open_ = true;
  return true;
}

void WorkbookWriter::begin_row() {
  if (!state_ || finished_) return;
  if (state_->row + 1 >= kMaxRows) {
    fail("cannot write " + path_ + ": more rows than a sheet holds (1,048,576)");
    return;
  }
  ++state_->row;
  state_->col = 0;
  state_->row_has_cell = false;
}

// The library writes a row to its rows file when the next one begins, with
// stdio calls whose failures it does not look at: the file's error flag
// tells, and errno, set by the write that failed, why.
bool WorkbookWriter::rows_file_failed() {
  FILE* rows = state_->sheet->optimize_tmpfile;
  if (rows == nullptr || !std::ferror(rows)) return false;
  const int error = errno != 0 ? errno : EIO;
  fail("cannot write " + path_ + ": " + std::strerror(error));
  return true;
}

void WorkbookWriter::widen(size_t chars, bool bold) {
  State& s = *state_;
  if (s.widths.size() <= s.col) s.widths.resize(s.col + 1, 0);
  // Bold letters are a little wider; two characters of margin.
  double width = static_cast<double>(chars) * (bold ? 1.1 : 1.0) + 2;
  s.widths[s.col] = std::min(kMaxWidth, std::max(s.widths[s.col], width));
}

void WorkbookWriter::finish_cell(int status) {
  if (status != LXW_NO_ERROR) {
    fail("cannot write " + path_ + ": " + lxw_strerror(static_cast<lxw_error>(status)));
    return;
  }
  if (rows_file_failed()) return;
  State& s = *state_;
  s.last_col = std::max(s.last_col, s.col);
  ++s.col;
  if (!s.row_has_cell) {
    s.row_has_cell = true;
    ++s.rows_written;
  }
}

void WorkbookWriter::text(std::string_view value, const CellStyle& style) {
  CLocale c_locale;
  lxw_format* format = cell_format(style);
  if (!format) return;
  State& s = *state_;
  widen(char_count(value), style.bold);
  // The file format holds UTF-8 alone: a workbook with other bytes in a
  // cell does not open.
  std::string copy = valid_utf8(value);
  errno = 0;
  finish_cell(
      worksheet_write_string(s.sheet, static_cast<lxw_row_t>(s.row), s.col, copy.c_str(), format));
}

void WorkbookWriter::number(double value, const CellStyle& style, size_t shown_chars) {
  CLocale c_locale;
  lxw_format* format = cell_format(style);
  if (!format) return;
  State& s = *state_;
  widen(shown_chars, style.bold);
  errno = 0;
  finish_cell(worksheet_write_number(s.sheet, static_cast<lxw_row_t>(s.row), s.col, value, format));
}

void WorkbookWriter::date(Ymd date, const CellStyle& style, size_t shown_chars) {
  CLocale c_locale;
  lxw_format* format = cell_format(style);
  if (!format) return;
  State& s = *state_;
  widen(shown_chars, style.bold);
  lxw_datetime when{date.year, date.month, date.day, 0, 0, 0};
  errno = 0;
  finish_cell(
      worksheet_write_datetime(s.sheet, static_cast<lxw_row_t>(s.row), s.col, &when, format));
}

void WorkbookWriter::skip() {
  if (state_ && !finished_) ++state_->col;
}

lxw_format* WorkbookWriter::cell_format(const CellStyle& style) {
  if (!state_ || finished_) return nullptr;
  lxw_format* format = state_->format(style);
  if (!format) fail("cannot write " + path_ + ": " + lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  return format;
}

void WorkbookWriter::abandon() {
  open_ = false;
  finished_ = false;
  state_.reset();
}

bool WorkbookWriter::close() { return finish() && rename(); }

bool WorkbookWriter::finish() {
  if (!open_) return error_.empty();
  if (finished_) return true;
  // A writer that failed since open() has error() telling why.
  if (state_ && assemble()) {
    finished_ = true;
    return true;
  }
  open_ = false;
  return false;
}

bool WorkbookWriter::assemble() {
  CLocale c_locale;
  State& s = *state_;
  for (size_t c = 0; c < s.widths.size(); ++c) {
    if (s.widths[c] > 0) {
      auto col = static_cast<lxw_col_t>(c);
      if (lxw_error st = worksheet_set_column(s.sheet, col, col, s.widths[c], nullptr); st) {
        return fail("cannot write " + path_ + ": " + lxw_strerror(st));
      }
    }
  }
  if (s.header_row) {
    lxw_error st = worksheet_autofilter(
        s.sheet, 0, 0, static_cast<lxw_row_t>(std::max<int64_t>(s.row, 0)), s.last_col);
    if (st != LXW_NO_ERROR) return fail("cannot write " + path_ + ": " + lxw_strerror(st));
  }
  // The last row goes to the rows file now, so that the whole file is
  // checked and its size known before the library copies it into the sheet.
  FILE* rows = s.sheet->optimize_tmpfile;
  int64_t row_bytes = -1;
  if (rows) {
    errno = 0;
    lxw_worksheet_write_single_row(s.sheet);
    if (rows_file_failed()) return false;
    errno = 0;
    if (std::fflush(rows) != 0 || std::ferror(rows)) {
      return fail("cannot write " + path_ + ": " + std::strerror(errno != 0 ? errno : EIO));
    }
    row_bytes = ::ftello(rows);
    if (row_bytes < 0) return fail(system_error("cannot write", path_));
  }
  // The library copies the rows into the sheet in a temporary file beside
  // them: with less room than the rows take, that copy cannot be whole, and
  // the library would not say so.
  if (const int64_t room = free_space(s.tmpdir); row_bytes > 0 && room >= 0 && room < row_bytes) {
    return fail("cannot write " + path_ + ": " + std::strerror(ENOSPC) + " (the sheet needs " +
                std::to_string(row_bytes) + " bytes to be assembled, the disk has " +
                std::to_string(room) + ")");
  }
  errno = 0;
  LibraryDiagnostics diagnostics;
  lxw_error status = workbook_close(s.workbook);
  const int error = errno;
  s.workbook = nullptr;  // freed by the close, whatever its outcome
  if (status != LXW_NO_ERROR) {
    std::string reason = "cannot write " + path_ + ": " + lxw_strerror(status);
    if (error != 0) reason += std::string(" (") + std::strerror(error) + ")";
    return fail(with_diagnostics(reason, diagnostics));
  }
  (void)diagnostics.text();
  // The library does not look at the writes of the sheet it assembles in a
  // temporary file of its own: a full disk there cuts the sheet short
  // without a word. The file as written tells.
  ExpectedSheet expected;
  expected.rows = s.rows_written;
  expected.row_bytes = row_bytes;
  if (Status whole = verify_workbook_file(s.temp, expected); !whole.ok()) {
    // The library's failed write leaves no reason behind. The rows file
    // and the sheet's copy of it were both on the disk while it assembled:
    // with less room than that now that they are gone, the disk was full.
    const int64_t room = free_space(s.tmpdir);
    const bool full = row_bytes > 0 && room >= 0 && room < 2 * row_bytes + (1 << 20);
    return fail(
        "cannot write " + path_ + ": " +
        (full ? std::string(std::strerror(ENOSPC)) + " (" + whole.text() + ")" : whole.text()));
  }
  if (Status synced = sync_file(s.temp); !synced.ok()) {
    return fail("cannot write " + path_ + ": " + synced.text());
  }
  return true;
}

bool WorkbookWriter::rename() {
  if (!open_ || !finished_ || !state_) {
    open_ = false;
    if (error_.empty()) error_ = "cannot rename " + path_ + ": the workbook is not finished";
    return false;
  }
  open_ = false;
  finished_ = false;
  State& s = *state_;
  if (std::rename(s.temp.c_str(), path_.c_str()) != 0) {
    return fail(system_error("cannot rename " + s.temp + " to", path_));
  }
  keep_at_exit(s.temp);
  s.temp.clear();
  state_.reset();
  if (Status synced = sync_folder_of(path_); !synced.ok()) {
    error_ = "cannot write " + path_ + ": " + synced.text();
    return false;
  }
  return true;
}

}  // namespace platform
