// The finished pages of a report: each is written to a private folder as a
// page picture (page0001.wmf, ...) with its page model beside it
// (page0001.page), so that memory stays flat however many pages a run has.
// The folder is made with mode 0700 under $TMPDIR (or /tmp) when the first
// page is finished and removed, with everything in it, with the report; an
// end of the application from a stop removes it too (an exit hook). Its name
// carries the owner's process id (fmdeo-pages-PID-XXXXXX), so that the
// folders of processes killed outright are removed by the next run.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "platform/page_writers.h"
#include "platform/printer.h"
#include "platform/report.h"
#include "platform/report_state.h"
#include "platform/ui.h"

namespace platform {
namespace {

constexpr std::string_view kFolderPrefix = "fmdeo-pages-";

std::mutex live_mutex;
std::set<std::string>& live_folders() {
  static std::set<std::string> folders;
  return folders;
}

void remove_live_folders() {
  std::lock_guard lock(live_mutex);
  for (const std::string& folder : live_folders()) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  live_folders().clear();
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

std::string Report::State::picture_path(int number) const {
  char name[32];
  std::snprintf(name, sizeof name, "/page%04d.wmf", number);
  return folder + name;
}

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
  static std::once_flag hook;
  std::call_once(hook, [] { add_exit_hook(&remove_live_folders); });
  std::lock_guard lock(live_mutex);
  live_folders().insert(folder);
  return true;
}

void Report::State::record_error(const std::string& text) {
  if (write_error.empty()) write_error = text;
}

void Report::State::keep_page(const Page& finished, int number) {
  if (!ensure_folder()) return;  // recorded; close() reports it
  const std::string picture = picture_path(number);
  Status st = write_wmf(finished, picture);
  if (!st.ok()) record_error(st.text());
  st = save_page(finished, page_model_path(picture));
  if (!st.ok()) record_error(st.text());
  // The page is listed even when its picture failed: the copy of the page
  // pictures skips a missing one, and close() reports the failure.
  if (queue != nullptr) queue->push_back(PageQueueEntry{picture});
}

void Report::State::remove_folder() {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::lock_guard lock(live_mutex);
  live_folders().erase(folder);
  folder.clear();
}

Status Report::load_pages(std::vector<Page>* pages) const { return state_->load_pages(pages); }

Status Report::State::load_pages(std::vector<Page>* out) const {
  out->clear();
  if (pages > 0 && folder.empty()) return Status::io(write_error);
  out->reserve(pages);
  for (int n = 1; n <= pages; ++n) {
    Page page;
    Status st = load_page(page_model_path(picture_path(n)), &page);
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
  if (pages > 0 && folder.empty()) return Status::io(write_error);
  const PageSource source = [this](int index, Page* page) {
    return load_page(page_model_path(picture_path(index + 1)), page);
  };
  const PrinterSettings& printer = platform::printer();
  const int copies = printer.copies < 1 ? 1 : printer.copies;
  if (printer.print_to_file) return write_pdf(pages, source, copies, printer.file_name);
  const std::string pdf = folder + "/print.pdf";
  Status st = write_pdf(pages, source, 1, pdf);
  if (!st.ok()) return st;
  return print_pdf_file(printer.device, pdf, copies, "FMDEO");
}

Status Report::close() {
  State& s = *state_;
  if (!s.open) return Status();
  // Whatever was printed and not yet ended is a page of the report too.
  if (s.group_open || s.page_started) end_page();
  s.open = false;
  s.closed = true;

  std::string text = s.write_error;
  if (print_on_close_ && s.pages > 0) {
    Status printed = s.print_pages();
    if (!printed.ok()) text += (text.empty() ? "" : "; ") + printed.text();
  }
  if (text.empty()) return Status();
  return Status::io(text);
}

}  // namespace platform
