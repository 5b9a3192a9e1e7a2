// The run's destination, made once from what the output dialog left, and
// what every destination does when the report's close fails.
#include "output/destination.h"

#include "platform/face/outcome.h"
#include "platform/face/ui.h"
#include "platform/pages/printer.h"

namespace fmdeo {

void Destination::close_failed(const platform::Status& st, bool /*printed*/) {
  platform::mark_run_incomplete();
  // A printing that failed says so itself, naming the printer.
  const std::string& text = st.text();
  const bool whole = text.rfind(platform::kPrintFailure, 0) == 0;
  platform::message(whole ? text : std::string(platform::kPrintFailure) + ": " + text, "Atencion",
                    platform::Icon::kExclamation);
}

std::unique_ptr<Destination> make_destination(const OutputRequest& request, OutputSink& sink,
                                              platform::TextFile& export_file) {
  switch (request.kind) {
    case nomdev::DestinationKind::kDisco:
      return make_disco(request, sink);
    case nomdev::DestinationKind::kArchivo:
      return make_archivo(request, sink, export_file);
    case nomdev::DestinationKind::kMetaFile:
      return make_meta_file(request, sink);
    case nomdev::DestinationKind::kPrinter:
      break;
  }
  return make_printer();
}

}  // namespace fmdeo
