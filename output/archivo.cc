// "Archivo": the comma-separated export T.qxt (and, when the host asks for
// it, the workbook T.xlsx), written line by line during the walk into new
// files that take their names only when the export is closed after the
// preview. The export and its workbook are a pair: both are finished
// (written, flushed, verified) under their temporary names before either is
// renamed, and when either fails neither is, so that T.qxt and T.xlsx stay
// the earlier pair.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/nomdat.h"
#include "output/destination.h"
#include "output/export.h"
#include "output/workbook.h"
#include "platform/face/outcome.h"
#include "platform/files/replacement.h"

namespace fmdeo {

namespace {

// What has the name `path` now: nothing, a file, or a folder.
enum class There { kNothing, kFile, kFolder };
There what_is_at(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return There::kNothing;
  return S_ISDIR(st.st_mode) ? There::kFolder : There::kFile;
}

class Archivo : public Destination {
 public:
  Archivo(const OutputRequest& request, OutputSink& sink, platform::TextFile& file)
      : base_(request.base), with_workbook_(request.workbook), sink_(sink), file_(file) {}

  void start() override;
  void export_line(const ShownValues* shown, ExportRow row) override;
  void finish() override;
  void abandon() override {
    file_.discard();
    workbook_.abandon();
  }

 private:
  // Adds the composed line; a failure is reported once and abandons the
  // export: no part of it is left under its name.
  void add_line();
  bool abandoned() const { return reported_failure_ == file_.name(); }
  void put_pair_in_place();

  const std::string base_;
  const bool with_workbook_;
  OutputSink& sink_;
  platform::TextFile& file_;
  // The export as a workbook, beside the export when the host asks for it.
  platform::WorkbookWriter workbook_;
  // The export file whose failed write has been reported.
  std::string reported_failure_;
};

void Archivo::start() {
  // The lines go to a new file beside T.qxt that takes the name when the
  // export is closed (finish); until then, and for good in a cancelled
  // run, the earlier export stays as it was.
  file_.set_name(base_ + ".qxt");
  platform::Status st = file_.create_new();
  if (!st.ok()) {
    // Reported once: the lines that follow find no file and say nothing more.
    reported_failure_ = file_.name();
    sink_.write_failed(file_.name(), st);
  }
  if (with_workbook_) open_export_workbook(workbook_, base_ + ".xlsx");
}

void Archivo::export_line(const ShownValues* shown, ExportRow row) {
  compose_export_line(row, shown, &file_.STRING, workbook_);
  add_line();
}

void Archivo::add_line() {
  platform::Status st = file_.add();
  if (st.ok()) return;
  // The new file goes with its failure: nothing half-written takes the name.
  file_.discard();
  // A file that fails once is reported once, not once per line.
  if (reported_failure_ != file_.name()) {
    reported_failure_ = file_.name();
    sink_.write_failed(file_.name(), st);
  }
}

// Puts the finished pair in place: the export, then the workbook (when
// there is one), each rename flushing the folder. This is the one step of
// "Archivo" that changes what T's names hold. A pair is replaced under a
// journal (platform/files/replacement.h): a crash or a kill between the two
// renames leaves the earlier pair for the next run of T to put back, and a
// failure puts it back at once. A failure is reported and nothing of the
// new pair stays.
void Archivo::put_pair_in_place() {
  if (!with_workbook_) {
    if (platform::Status st = file_.rename(); !st.ok()) {
      sink_.write_failed(file_.name(), st);
      return;
    }
    sink_.wrote(file_.name());
    platform::mark_run_committed();
    return;
  }
  const std::string& text = file_.name();
  const std::string& book = workbook_.path();
  const There text_there = what_is_at(text);
  const There book_there = what_is_at(book);
  for (const auto& [name, there] : {std::pair{text, text_there}, std::pair{book, book_there}}) {
    if (there == There::kFolder) {
      // A folder there is nobody's file to replace.
      sink_.write_failed(name, platform::Status::io(name + ": " + std::strerror(EISDIR)));
      abandon();
      return;
    }
  }
  platform::Replacement pair(base_);
  pair.add_file(text, text_there == There::kFile);
  pair.add_file(book, book_there == There::kFile);
  auto give_up = [&](const std::string& file, const platform::Status& st) {
    pair.undo();
    abandon();
    if (!st.ok()) sink_.write_failed(file, st);
  };
  if (platform::Status st = pair.begin(); !st.ok()) {
    return give_up(platform::journal_name(base_), st);
  }
  platform::Status st = pair.put_aside_file(0);
  if (st.ok()) st = file_.rename();
  if (!st.ok()) return give_up(text, st);
  if (st = pair.put_aside_file(1); !st.ok()) return give_up(book, st);
  if (!rename_export_workbook(workbook_)) return give_up(book, {});
  if (st = pair.commit(); !st.ok()) {
    sink_.write_failed(platform::journal_name(base_), st);
    return;
  }
  platform::mark_run_committed();
  sink_.wrote(text);
  sink_.wrote(book);
}

void Archivo::finish() {
  // A line that failed has said so and removed the new export.
  bool whole = !abandoned();
  if (whole) {
    if (platform::Status st = file_.finish(); !st.ok()) {
      sink_.write_failed(file_.name(), st);
      whole = false;
    }
  }
  if (with_workbook_) {
    if (whole) {
      whole = finish_export_workbook(workbook_);
    } else {
      drop_export_workbook(workbook_);
    }
  }
  if (!whole) {
    abandon();
    return;
  }
  put_pair_in_place();
}

}  // namespace

std::unique_ptr<Destination> make_archivo(const OutputRequest& request, OutputSink& sink,
                                          platform::TextFile& file) {
  return std::make_unique<Archivo>(request, sink, file);
}

}  // namespace fmdeo
