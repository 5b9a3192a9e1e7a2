// "Disco": the printer's output goes into the file T. The printer chosen in
// the dialog (QXF:GENPRINT) prints into T, the current one kept in
// QXF:SAVPRINTER; a close that fails after the preview was answered with
// print is a write failure of T.
#include "host/nomdat.h"
#include "output/destination.h"
#include "platform/face/outcome.h"
#include "platform/pages/printer.h"

namespace fmdeo {

namespace {

class Disco : public Destination {
 public:
  Disco(const OutputRequest& request, OutputSink& sink)
      : base_(request.base), printer_(request.printer), sink_(sink) {}

  void start() override {
    platform::PrinterSettings& printer = platform::printer();
    nomdat::QXF.SAVPRINTER = printer.device;
    printer.device = printer_;
    printer.print_to_file = true;
    printer.file_name = base_;
  }
  bool reads_pages() const override { return true; }
  void closed(bool printed) override {
    if (!printed) return;
    sink_.wrote(base_);
    platform::mark_run_committed();
  }
  void close_failed(const platform::Status& st, bool printed) override {
    if (printed) {
      sink_.write_failed(base_, st);
    } else {
      Destination::close_failed(st, printed);
    }
  }

 private:
  const std::string base_;
  const std::string printer_;
  OutputSink& sink_;
};

}  // namespace

std::unique_ptr<Destination> make_disco(const OutputRequest& request, OutputSink& sink) {
  return std::make_unique<Disco>(request, sink);
}

}  // namespace fmdeo
