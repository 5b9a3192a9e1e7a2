// "Disco": the printer's output goes into the file T. The printer chosen in
// the dialog (QXF:GENPRINT) prints into T, the current one kept in
// QXF:SAVPRINTER; a close that fails after the preview was answered with
// print is a write failure of T.
#include "output/destination.h"
#include "platform/face/outcome.h"
#include "platform/pages/printer.h"
#include "procedure/run.h"

namespace fmdeo {

using nomdat::QXF;

namespace {

class Disco : public Destination {
 public:
  void start(Run& run) override { run.redirige_impresora(); }
  bool reads_pages() const override { return true; }
  void closed(Run& run, bool printed) override {
    if (!printed) return;
    run.wrote_file(run.tmp_file());
    platform::mark_run_committed();
  }
  void close_failed(Run& run, const platform::Status& st, bool printed) override {
    if (printed) {
      run.report_write_failure(run.tmp_file(), st);
    } else {
      Destination::close_failed(run, st, printed);
    }
  }
};

}  // namespace

std::unique_ptr<Destination> make_disco() { return std::make_unique<Disco>(); }

void Run::redirige_impresora() {
  platform::PrinterSettings& printer = platform::printer();
  QXF.SAVPRINTER = printer.device;
  printer.device = std::string(QXF.GENPRINT.clip());
  printer.print_to_file = true;
  printer.file_name = tmp_file();
}

}  // namespace fmdeo
