// "Archivo": the comma-separated export T.qxt (and, when the host asks for
// it, the workbook T.xlsx), written line by line during the walk into new
// files that take their names only when the export is closed after the
// preview. The export and its workbook are a pair: both are finished
// (written, flushed, verified) under their temporary names before either is
// renamed, and when either fails neither is, so that T.qxt and T.xlsx stay
// the earlier pair.
#include "host/nomdat.h"
#include "output/destination.h"
#include "platform/face/outcome.h"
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

// Puts the finished pair in place: the export, then the workbook (when
// there is one), each rename flushing the folder. This is the one step of
// "Archivo" that changes what T's names hold. A failure is reported and
// stops here: a workbook whose export could not take its name is removed.
void put_pair_in_place(Run& run, bool with_workbook) {
  if (platform::Status st = run.ASC4.rename(); !st.ok()) {
    run.report_write_failure(run.ASC4.name(), st);
    run.workbook.abandon();
    return;
  }
  run.wrote_file(run.ASC4.name());
  platform::mark_run_committed();
  if (with_workbook && rename_export_workbook(run.workbook)) run.wrote_file(run.workbook.path());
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
