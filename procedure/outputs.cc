// The run's outputs: what the output dialog left, read once into the run's
// request; the destination made from it, with T's lock and the recovery of
// an interrupted replacement before anything is written; the messages of
// the outputs' failures; and the preview with the report's close that every
// destination ends with.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/nomdat.h"
#include "platform/face/outcome.h"
#include "platform/face/ui.h"
#include "platform/files/new_file.h"
#include "platform/files/replacement.h"
#include "platform/own_texts.h"
#include "platform/pages/printer.h"
#include "procedure/archive.h"
#include "procedure/destination.h"
#include "procedure/run.h"

namespace fmdeo {

using nomdat::QXF;

namespace {

// The system's reason in a failure's text, without the file it names.
std::string reason_of(const std::string& file, const platform::Status& st) {
  const std::string& text = st.text();
  size_t at = text.find(file + ": ");
  return at == std::string::npos ? text : text.substr(at + file.size() + 2);
}

// A file's full path as the summary names it.
std::string full_path(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

}  // namespace

void Destination::close_failed(const platform::Status& st, bool /*printed*/) {
  platform::mark_run_incomplete();
  // A printing that failed says so itself, naming the printer.
  const std::string& text = st.text();
  const bool whole = text.rfind(platform::kPrintFailure, 0) == 0;
  platform::message(whole ? text : std::string(platform::kPrintFailure) + ": " + text, "Atencion",
                    platform::Icon::kExclamation);
}

OutputRequest OutputRequest::read() {
  OutputRequest request;
  request.kind = nomdev::read_destino();
  request.base = std::string(QXF.TMPFILE.clip());
  request.printer = std::string(QXF.GENPRINT.clip());
  request.copies = QXF.NCOPIAS;
  request.landscape = QXF.LANDSCAPE != 0;
  if (QXF.SLCFONT != 0) {
    platform::Font f;
    f.face = std::string(QXF.TYPEFACE.clip());
    f.size = QXF.FONTSIZE;
    f.color = static_cast<uint32_t>(QXF.FONTCOLOR) & 0xFFFFFF;
    const int style = QXF.FONTSTYLE;
    f.weight = style % 4096 == 0 ? 400 : style % 4096;
    f.italic = (style & 4096) != 0;
    f.underline = (style & 8192) != 0;
    f.strikeout = (style & 16384) != 0;
    request.font = f;
  }
  request.workbook = nomdat::RUN.workbook;
  request.lock_wait_seconds = std::max(0, nomdat::RUN.lock_wait_seconds);
  return request;
}

void Run::choose_destination() {
  output_ = OutputRequest::read();
  destination_ = make_destination(output_, *this, ASC4);
}

void Run::use_destination(const OutputRequest& request, std::unique_ptr<Destination> destination) {
  output_ = request;
  destination_ = std::move(destination);
}

Destination& Run::destination() {
  if (!destination_) choose_destination();
  return *destination_;
}

void say_waiting_for(pid_t holder, const std::string& name) {
  platform::notice(
      holder != 0
          ? platform::fill(platform::tr("Waiting for process {}, which is writing {}"),
                           {std::to_string(holder), name})
          : platform::fill(platform::tr("Waiting for another run, which is writing {}"), {name}));
}

void say_still_busy(const std::string& name, pid_t holder, int wait_seconds) {
  platform::mark_output_busy();
  platform::message(platform::fill(platform::trn("{} is still being written by process {} after {} "
                                                 "second: this run wrote nothing",
                                                 "{} is still being written by process {} after {} "
                                                 "seconds: this run wrote nothing",
                                                 static_cast<unsigned long>(wait_seconds)),
                                   {name, std::to_string(holder), std::to_string(wait_seconds)}),
                    "Atencion", platform::Icon::kExclamation);
}

void say_put_back(const std::string& name) {
  platform::notice(platform::fill(
      platform::tr("An interrupted run had begun to replace the files of {}: the earlier ones "
                   "are back in place"),
      {name}));
}

bool Run::hold_output(const std::string& base) {
  const int wait = output_.lock_wait_seconds;
  platform::Status st;
  const auto outcome = output_lock_.acquire(
      base, wait,
      [&](pid_t holder, bool first) {
        if (first) say_waiting_for(holder, base);
        event_pass();
        return !cancelled_;
      },
      &st);
  switch (outcome) {
    case platform::OutputLock::Outcome::kHeld:
      break;
    case platform::OutputLock::Outcome::kCancelled:
      return false;
    case platform::OutputLock::Outcome::kTimedOut:
      say_still_busy(base, output_lock_.last_holder(), wait);
      return false;
    case platform::OutputLock::Outcome::kFailed:
      // No file can be made beside T (no such folder, no right to write
      // there): nothing of T can be written either, and the outputs' own
      // writes say so, each naming its file.
      return true;
  }
  // A replacement of T's files that a crash or a kill cut short is undone
  // before anything else, so that even a run cancelled next leaves the
  // earlier files whole.
  bool found = false;
  if (platform::Status recovered = platform::Replacement::recover(base, &found); !recovered.ok()) {
    report_write_failure(platform::journal_name(base), recovered);
    return false;
  }
  if (found) say_put_back(base);
  // What dead runs left beside T goes before this run writes there.
  platform::remove_leftover_temporaries(base);
  return true;
}

bool Run::destination_start() {
  if (const std::string& base = output().base; !base.empty() && destination().writes_files()) {
    if (!hold_output(base)) return false;
  }
  archive_.reset();
  if (!nomdat::RUN.archive.empty()) {
    archive_ = make_archive(nomdat::RUN.archive, output_.lock_wait_seconds, *this);
    if (!archive_->start([this] {
          event_pass();
          return !cancelled_;
        })) {
      archive_.reset();
      return false;
    }
  }
  if (destination().keeps_pictures()) report->keep_pictures_beside(output_.base);
  destination().start();
  // Pages that no one will read, neither the destination nor the preview
  // (no face to show them, no print asked for, no PDF kept), nor the
  // archive, are broken and counted as ever, but not drawn.
  if (!destination().reads_pages() && !platform::preview_reads_pages() && !archive_) {
    report->count_pages_only();
  } else if (destination().keeps_pictures() && !platform::preview_reads_pages() && !archive_) {
    // Only the pictures beside T read them: no page model is kept.
    report->keep_pictures_only();
  }
  return true;
}
void Run::destination_after_walk() {
  notice_pending_cancel();
  if (cancelled_) return;
  WalkPages pages{queue, 0, {}, false};
  if (report) {
    pages.failure = report->picture_status(&pages.failed_page);
    pages.written_whole = report->keeps_pictures();
  }
  destination().after_walk(pages);
  // Each picture took its page's name.
  if (pages.written_whole && platform::run_committed()) report->pictures_taken();
  if (archive_ && report) {
    archive_->after_walk(*report, [this] {
      event_pass();
      return !cancelled_;
    });
  }
}

void Run::archive_settlement() {
  if (!archive_ || !report || report->document().outline.empty()) return;
  const ShownValues shown{db, LOC, SAV};
  archive_->settlement(shown, report->document().outline.size() - 1);
}
void Run::destination_header_line() { destination().export_line(nullptr, ExportRow::kHeader); }
void Run::destination_data_line() {
  const ShownValues shown{db, LOC, SAV};
  destination().export_line(&shown, ExportRow::kData);
}
void Run::destination_totals_line() {
  const ShownValues shown{db, LOC, SAV};
  destination().export_line(&shown, ExportRow::kTotals);
}

void Run::report_write_failure(const std::string& file, const platform::Status& st) {
  mark_incomplete();
  std::string reason = reason_of(file, st);
  platform::message("No se pudo escribir " + file + (reason.empty() ? "" : ": " + reason),
                    "Atencion", platform::Icon::kExclamation);
}

bool Run::base_name_usable() {
  if (!destination().writes_files()) return true;
  const std::string base = output().base;
  std::string problem;
  std::error_code error;
  if (base.empty()) {
    problem = platform::tr("No output file name: the base name of the output files is empty");
  } else if (base.back() == '/' || std::filesystem::is_directory(base, error)) {
    problem = platform::fill(
        platform::tr(
            "The output file name {} names a folder, not a file: give a name of files in it, "
            "such as {}"),
        {base, base + (base.back() == '/' ? "" : "/") + "LQ"});
  } else {
    // The folder the files go into, checked before anything is read: a
    // run that cannot write its outputs says so before its walk.
    std::string where = platform::folder_part(base);
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    if (where.empty()) where = ".";
    struct stat st {};
    if (::stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      problem =
          platform::fill(platform::tr("The folder {} of the output files does not exist"), {where});
    } else if (::access(where.c_str(), W_OK | X_OK) != 0) {
      problem =
          platform::fill(platform::tr("The folder {} of the output files cannot be written: {}"),
                         {where, std::strerror(errno)});
    }
  }
  if (problem.empty()) return true;
  mark_incomplete();
  platform::stop(problem);
  return false;
}

void Run::wrote_file(const std::string& path) { written_files_.push_back(full_path(path)); }

void Run::wrote(const std::string& path) { wrote_file(path); }
void Run::write_failed(const std::string& file, const platform::Status& st) {
  report_write_failure(file, st);
}
bool Run::cancel_came() {
  notice_pending_cancel();
  return cancelled_;
}

void Run::muestra_preview() {
  pages_of_run_ = queue.size();
  preview->init(queue);
  preview->set_ini_manager(true);
  preview->set_default_pages(true);
  bool print = !cancelled_ && preview->display(0, 1, 1, 1);
  if (preview->print_failed()) {
    // The desktop's print dialog printed and failed: one message, as the
    // report's printing gives.
    const platform::PreviewAnswer& answer = preview->answer();
    mark_incomplete();
    platform::message(platform::print_failure_text(answer.printer, answer.cause), "Atencion",
                      platform::Icon::kExclamation);
  }
  preview->kill();
  // A signal that came while the preview waited cancels the run too, and
  // nothing is printed.
  notice_pending_cancel();
  if (cancelled_) print = false;
  report->set_print_on_close(print);
  if (cancelled_) {
    destination().abandon();
  } else {
    destination().finish();
  }
  platform::Status closed = report->close();
  if (closed.ok()) {
    destination().closed(print);
  } else {
    destination().close_failed(closed, print);
  }
  // The archive is written whatever the preview's answer; a cancel that
  // came by now leaves DIR as it was.
  if (archive_) {
    notice_pending_cancel();
    archive_->finish(cancelled_);
  }
  // What was sent, for the summary: what the face's print dialog printed,
  // or what the report's close printed whole; a failed printing and a
  // closed preview sent nothing.
  sent_ = {};
  const platform::PrinterSettings& printer = platform::printer();
  if (preview->printed_by_face()) {
    sent_.printer = preview->answer().printer;
    sent_.copies = preview->answer().copies;
  } else if (print && report->sent_to_printer()) {
    if (printer.print_to_file) {
      sent_.file = full_path(printer.file_name);
    } else {
      sent_.printer = printer.device;
      sent_.copies = printer.copies < 1 ? 1 : printer.copies;
    }
  }
  queue.clear();
}

}  // namespace fmdeo
