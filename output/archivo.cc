// "Archivo": the comma-separated export T.qxt (and, when the host asks for
// it, the workbook T.xlsx), written line by line during the walk into a new
// file that takes the name only when the export is closed after the preview.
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
  void finish(Run& run) override {
    run.cierra_exportacion();
    if (close_export_workbook(run.workbook)) run.wrote_file(run.tmp_file() + ".xlsx");
  }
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

void Run::cierra_exportacion() {
  platform::Status st = ASC4.commit();
  if (!st.ok()) {
    report_write_failure(ASC4.name(), st);
  } else if (!export_abandoned()) {
    wrote_file(ASC4.name());
    platform::mark_run_committed();
  }
}

}  // namespace fmdeo
