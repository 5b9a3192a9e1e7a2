// The destinations of output/, one file a kind (disco.cc, archivo.cc,
// metafile.cc, printer.cc), each made by its own function for
// make_destination (procedure/destination.h).
#ifndef OUTPUT_DESTINATION_H_
#define OUTPUT_DESTINATION_H_

#include <memory>

#include "platform/files/textfile.h"
#include "procedure/destination.h"

namespace fmdeo {

std::unique_ptr<Destination> make_disco(const OutputRequest& request, OutputSink& sink);
std::unique_ptr<Destination> make_archivo(const OutputRequest& request, OutputSink& sink,
                                          platform::TextFile& file);
std::unique_ptr<Destination> make_meta_file(const OutputRequest& request, OutputSink& sink);
std::unique_ptr<Destination> make_printer();

}  // namespace fmdeo

#endif  // OUTPUT_DESTINATION_H_
