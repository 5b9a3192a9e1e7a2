// The finished pages of a report: each page's model is kept on disk in a
// private folder (page_models.h) and the page queue lists it by number, so
// that memory stays flat however many pages a run has; its picture is
// written only where it is read: beside the outputs for the copy of the page
// files, under a temporary name (T.tmp-PID-000001.wmf, ...) that the copy
// renames. The folder is made with mode 0700 under
// $TMPDIR (or /tmp) when the first page is finished and removed, with
// everything in it and the pictures not renamed, with the report; an end of
// the application from a stop removes them too (an exit hook). The folder's
// name carries the owner's process id (fmdeo-pages-PID-XXXXXX), so that the
// folders of processes killed outright are removed by the next run.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/exit_hooks.h"
#include "platform/pages/page_writers.h"
#include "platform/pages/printer.h"
#include "platform/report/page_keeper.h"
#include "platform/report/report.h"
#include "platform/report/report_state.h"

namespace platform {
namespace {

constexpr std::string_view kFolderPrefix = "fmdeo-pages-";

std::mutex live_mutex;
std::set<std::string>& live_folders() {
  static std::set<std::string> folders;
  return folders;
}
// Pictures beside the outputs, by prefix: how many were written.
std::map<std::string, int>& live_pictures() {
  static std::map<std::string, int> pictures;
  return pictures;
}

std::string picture_name(const std::string& prefix, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d.wmf", number);
  return prefix + digits;
}

// The pictures not renamed by the copy step; one that was is gone already.
void remove_pictures(const std::string& prefix, int count) {
  for (int n = 1; n <= count; ++n) ::unlink(picture_name(prefix, n).c_str());
}

void remove_live_folders() {
  BandDrawer::stop_all();  // nothing more is drawn or written meanwhile
  PageKeeper::stop_all();
  std::lock_guard lock(live_mutex);
  for (const std::string& folder : live_folders()) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  live_folders().clear();
  for (const auto& [prefix, count] : live_pictures()) remove_pictures(prefix, count);
  live_pictures().clear();
}

// Writes all the bytes at the file's end; short writes are an error.
Status append_all(int fd, std::string_view bytes, const std::string& what) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return Status::io("cannot write " + what + ": " + std::strerror(n < 0 ? errno : EIO));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return Status();
}

// The page folders under `base` of processes that no longer exist: ours
// (same owner), real folders (not symlinks), named with a dead process id.
void remove_leftover_folders(const std::string& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    const char* digits = name.c_str() + kFolderPrefix.size();
    const char* end = name.c_str() + name.size();
    pid_t pid = 0;
    auto [p, err] = std::from_chars(digits, end, pid);
    if (err != std::errc() || p == digits || p == end || *p != '-' || pid <= 0) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid()) {
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace

bool Report::State::ensure_folder() {
  if (!folder.empty()) return true;
  const char* tmp = getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  remove_leftover_folders(base);
  std::string templ =
      base + "/" + std::string(kFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    record_error("cannot create a folder for the page pictures in " + base + ": " +
                 std::strerror(errno));
    return false;
  }
  folder = buffer.data();
  Status created = models.create(folder);
  if (!created.ok()) record_error(created.text());
  if (queue != nullptr) queue->private_folder = folder;
  static std::once_flag hook;
  std::call_once(hook, [] { add_exit_hook(&remove_live_folders); });
  std::lock_guard lock(live_mutex);
  live_folders().insert(folder);
  return true;
}

void Report::State::record_error(const std::string& text) {
  if (write_error.empty()) write_error = text;
}

bool Report::State::list_page(int number) {
  // Made for pages nobody reads too: it is where the preview's files would
  // go, and making it clears what dead runs left.
  if (!ensure_folder()) return false;  // recorded; close() reports it
  // The page is listed even when its picture fails: the copy of the page
  // pictures skips a missing one, and close() reports the failure.
  if (queue != nullptr) {
    if (picture_prefix.empty()) {
      queue->push_numbered(folder + "/page", 4, number);
    } else {
      queue->push_numbered(picture_prefix, 6, number);
    }
  }
  return true;
}

// On the keeper's making thread.
void Report::State::page_bytes(const Page& finished, PageBytes* bytes) const {
  if (keep_models) bytes->model = page_file_bytes(finished);
  if (!picture_prefix.empty()) bytes->picture = wmf_bytes(finished);
}

// On the keeper's writing thread.
void Report::State::keep_page(const PageBytes& bytes, int number) {
  Status st;
  if (keep_models) {
    st = models.is_open() ? models.append(bytes.model) : Status::io(write_error);
    if (!st.ok()) record_error(st.text());
  }
  if (picture_prefix.empty()) return;

  const std::string picture = picture_name(picture_prefix, number);
  {
    std::lock_guard lock(live_mutex);
    live_pictures()[picture_prefix] = number;
  }
  // Created anew, never through a file or a link of that name.
  // The failure is the system's reason alone: the copy step names the
  // page file that could not be written.
  int fd = ::open(picture.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  st = fd < 0 ? Status::io(std::strerror(errno)) : append_all(fd, bytes.picture, "");
  if (fd >= 0 && ::close(fd) != 0 && st.ok()) st = Status::io(std::strerror(errno));
  if (!st.ok()) {
    if (fd >= 0) ::unlink(picture.c_str());
    if (picture_failed == 0) {
      picture_failed = number;
      const std::string& text = st.text();
      picture_error = Status::io(
          text.rfind(": ") == std::string::npos ? text : text.substr(text.rfind(": ") + 2));
    }
  }
}

Status Report::State::load_model(int number, Page* page) const {
  if (!draw) return Status::io("page " + std::to_string(number) + " was counted, not drawn");
  if (!keep_models) return Status::io("page " + std::to_string(number) + " was not kept");
  settle();
  if (!models.is_open())
    return Status::io("no page " + std::to_string(number) + " in " + folder + "/pages");
  std::string bytes;
  Status st = models.read(number, &bytes);
  if (!st.ok()) return st;
  return parse_page_file(bytes, models.name(), page);
}

void Report::keep_pictures_beside(const std::string& base) {
  state_->picture_prefix = base + ".tmp-" + std::to_string(::getpid()) + "-";
}

Status Report::load_page_model(int n, Page* page) const { return state_->load_model(n, page); }

Status Report::picture_status(int* page) const {
  state_->settle();
  *page = state_->picture_failed;
  return state_->picture_error;
}

void Report::pictures_taken() {
  state_->settle();
  state_->pictures_left = false;
  std::lock_guard lock(live_mutex);
  live_pictures().erase(state_->picture_prefix);
}

void Report::State::remove_folder() {
  drawer.stop();
  keeper.stop();
  if (!picture_prefix.empty()) {
    if (pictures_left) remove_pictures(picture_prefix, pages);
    std::lock_guard lock(live_mutex);
    live_pictures().erase(picture_prefix);
  }
  models.close();
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::lock_guard lock(live_mutex);
  live_folders().erase(folder);
  folder.clear();
}

Status Report::load_pages(std::vector<Page>* pages) const { return state_->load_pages(pages); }

Status Report::State::load_pages(std::vector<Page>* out) const {
  settle();
  out->clear();
  if (pages > 0 && folder.empty()) return Status::io(write_error);
  out->reserve(pages);
  for (int n = 1; n <= pages; ++n) {
    Page page;
    Status st = load_model(n, &page);
    if (!st.ok()) {
      out->clear();
      return st;
    }
    out->push_back(std::move(page));
  }
  return Status();
}

// Sends the finished pages to the printer settings: one PDF into the print
// file, or a PDF in the private folder handed to the printer. The pages are
// loaded one at a time as the PDF is written.
Status Report::State::print_pages() {
  settle();
  if (pages > 0 && folder.empty()) return Status::io(write_error);
  const PageSource source = [this](int index, Page* page) { return load_model(index + 1, page); };
  const PrinterSettings& printer = platform::printer();
  const int copies = printer.copies < 1 ? 1 : printer.copies;
  const PdfDocument& document = outline_document();
  if (printer.print_to_file) return write_pdf(pages, source, copies, printer.file_name, document);
  const std::string pdf = folder + "/print.pdf";
  // The PDF lies in the private folder: a failure names the printer and the
  // system's reason, not that file.
  if (Status st = write_pdf(pages, source, 1, pdf, document); !st.ok()) {
    std::string reason = st.text();
    if (size_t at = reason.find(pdf + ": "); at != std::string::npos) {
      reason.erase(0, at + pdf.size() + 2);
    }
    return Status::io(
        print_failure_text(printer.device, "no se pudieron preparar las paginas (" + reason + ")"));
  }
  return print_pdf_file(printer.device, pdf, copies, "FMDEO");
}

Status Report::close() {
  State& s = *state_;
  if (!s.open) return Status();
  // Whatever was printed and not yet ended is a page of the report too.
  if (s.group_open || s.page_started) end_page();
  s.open = false;
  s.closed = true;

  s.settle();
  std::string text = s.write_error;
  if (print_on_close_ && s.pages > 0) {
    Status printed = s.print_pages();
    sent_to_printer_ = printed.ok();
    if (!printed.ok()) text += (text.empty() ? "" : "; ") + printed.text();
  }
  if (text.empty()) return Status();
  return Status::io(text);
}

}  // namespace platform
