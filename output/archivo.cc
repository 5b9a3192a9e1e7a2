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
#include "platform/face/outcome.h"
#include "platform/files/replacement.h"
#include "procedure/run.h"

namespace fmdeo {

namespace {

class Archivo : public Destination {
 public:
  void start(Run& run) override { run.prepara_exportacion(); }
  void export_line(Run& run, ExportRow row) override {
    switch (row) {
      case ExportRow::kHeader:
        run.escribe_encabezado_exportacion();
        break;
      case ExportRow::kData:
        run.escribe_linea_exportacion();
        break;
      case ExportRow::kTotals:
        run.escribe_totales_exportacion();
        break;
    }
  }
  void finish(Run& run) override { run.cierra_exportacion(); }
  void abandon(Run& run) override {
    run.ASC4.discard();
    run.workbook.abandon();
  }
};

}  // namespace

std::unique_ptr<Destination> make_archivo() { return std::make_unique<Archivo>(); }

void Run::prepara_exportacion() {
  // The lines go to a new file beside T.qxt that takes the name when the
  // export is closed (cierra_exportacion); until then, and for good in a
  // cancelled run, the earlier export stays as it was.
  ASC4.set_name(tmp_file() + ".qxt");
  platform::Status st = ASC4.create_new();
  if (!st.ok()) {
    // Reported once: the lines that follow find no file and say nothing more.
    reported_export_failure_ = ASC4.name();
    report_write_failure(ASC4.name(), st);
  }
  if (nomdat::RUN.workbook) open_export_workbook(workbook, tmp_file() + ".xlsx");
}

namespace {

// What has the name `path` now: nothing, a file, or a folder.
enum class There { kNothing, kFile, kFolder };
There what_is_at(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return There::kNothing;
  return S_ISDIR(st.st_mode) ? There::kFolder : There::kFile;
}

// Puts the finished pair in place: the export, then the workbook (when
// there is one), each rename flushing the folder. This is the one step of
// "Archivo" that changes what T's names hold. A pair is replaced under a
// journal (platform/files/replacement.h): a crash or a kill between the two
// renames leaves the earlier pair for the next run of T to put back, and a
// failure puts it back at once. A failure is reported and nothing of the
// new pair stays.
void put_pair_in_place(Run& run, bool with_workbook) {
  if (!with_workbook) {
    if (platform::Status st = run.ASC4.rename(); !st.ok()) {
      run.report_write_failure(run.ASC4.name(), st);
      return;
    }
    run.wrote_file(run.ASC4.name());
    platform::mark_run_committed();
    return;
  }
  const std::string& text = run.ASC4.name();
  const std::string& book = run.workbook.path();
  const There text_there = what_is_at(text);
  const There book_there = what_is_at(book);
  for (const auto& [name, there] : {std::pair{text, text_there}, std::pair{book, book_there}}) {
    if (there == There::kFolder) {
      // A folder there is nobody's file to replace.
      run.report_write_failure(name, platform::Status::io(name + ": " + std::strerror(EISDIR)));
      run.ASC4.discard();
      run.workbook.abandon();
      return;
    }
  }
  platform::Replacement pair(run.tmp_file());
  pair.add_file(text, text_there == There::kFile);
  pair.add_file(book, book_there == There::kFile);
  auto give_up = [&](const std::string& file, const platform::Status& st) {
    pair.undo();
    run.ASC4.discard();
    run.workbook.abandon();
    if (!st.ok()) run.report_write_failure(file, st);
  };
  if (platform::Status st = pair.begin(); !st.ok()) {
    return give_up(platform::journal_name(run.tmp_file()), st);
  }
  platform::Status st = pair.put_aside_file(0);
  if (st.ok()) st = run.ASC4.rename();
  if (!st.ok()) return give_up(text, st);
  if (st = pair.put_aside_file(1); !st.ok()) return give_up(book, st);
  if (!rename_export_workbook(run.workbook)) return give_up(book, {});
  if (st = pair.commit(); !st.ok()) {
    run.report_write_failure(platform::journal_name(run.tmp_file()), st);
    return;
  }
  platform::mark_run_committed();
  run.wrote_file(text);
  run.wrote_file(book);
}

}  // namespace

void Run::cierra_exportacion() {
  const bool with_workbook = nomdat::RUN.workbook;
  // A line that failed has said so and removed the new export.
  bool whole = !export_abandoned();
  if (whole) {
    if (platform::Status st = ASC4.finish(); !st.ok()) {
      report_write_failure(ASC4.name(), st);
      whole = false;
    }
  }
  if (with_workbook) {
    if (whole) {
      whole = finish_export_workbook(workbook);
    } else {
      drop_export_workbook(workbook);
    }
  }
  if (!whole) {
    ASC4.discard();
    workbook.abandon();
    return;
  }
  put_pair_in_place(*this, with_workbook);
}

}  // namespace fmdeo
