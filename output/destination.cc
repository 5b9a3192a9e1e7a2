// The run's destination, made once from what the output dialog left.
#include "output/destination.h"

namespace fmdeo {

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
