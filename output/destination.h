// A destination of the run's output, one object a kind of QXF:DESTINO
// (host/destinations.h), owned by the run: the run reads the word once after
// the output dialog, makes its destination with make_destination, and calls
// it at four points of the run. What a destination does at each:
//
//   start         before the report opens     "Disco" redirects the printer
//                                             into T; "Archivo" prepares the
//                                             export; "MetaFile" has the page
//                                             pictures kept beside T
//   export_line   for each line of the export "Archivo" writes it
//   after_walk    after the walk              "MetaFile" copies the pages and
//                                             writes the index
//   finish,       around the report's close,  "Archivo" closes the export;
//   closed,       after the preview           "Disco" reports a failed close
//   close_failed                              as a write failure of T, and
//                                             T as written after a print
//   abandon       instead of after_walk and   "Archivo" removes the new
//                 finish, in a cancelled run  export and workbook; the
//                                             others have nothing under a
//                                             final name yet
//
// A cancelled or signalled run puts nothing into place: the folder of T
// keeps what it held before the run, and the temporaries go.
//
// A destination adds nothing to the run beyond these calls; the printer (any
// word that names no other destination) does nothing but the preview. A new
// destination is a file of its own here, one row of the host's table and one
// case of make_destination.
#ifndef OUTPUT_DESTINATION_H_
#define OUTPUT_DESTINATION_H_

#include <memory>

#include "host/destinations.h"
#include "output/workbook.h"
#include "platform/status.h"

namespace fmdeo {

class Run;

class Destination {
 public:
  virtual ~Destination() = default;

  // Before the report opens (after the tables and the progress window).
  virtual void start(Run& /*run*/) {}
  // One line of the export, composed in ASC4:STRING and added (output/export.cc).
  virtual void export_line(Run& /*run*/, ExportRow /*row*/) {}
  // After the walk, the last page ended; before the preview.
  virtual void after_walk(Run& /*run*/) {}
  // After the preview's answer, before the report closes.
  virtual void finish(Run& /*run*/) {}
  // After the report closed without failure; `printed` when the preview
  // was answered with print.
  virtual void closed(Run& /*run*/, bool /*printed*/) {}
  // Whether the destination writes files named after T.
  virtual bool writes_files() const { return true; }
  // Whether the destination reads the report's pages itself: their
  // pictures, or the printer's output in T. When neither it nor the preview
  // reads them (platform::preview_reads_pages), the run only counts them.
  virtual bool reads_pages() const { return false; }
  // The run was cancelled: instead of after_walk() and finish(), whatever
  // this destination began is removed and nothing takes a final name.
  virtual void abandon(Run& /*run*/) {}
  // The report's close failed with `st`; `printed` when the preview was
  // answered with print. Shows the failure and marks the run incomplete;
  // here as a printing that failed.
  virtual void close_failed(Run& run, const platform::Status& st, bool printed);
};

// The destination of each kind (output/disco.cc, archivo.cc, metafile.cc,
// printer.cc).
std::unique_ptr<Destination> make_disco();
std::unique_ptr<Destination> make_archivo();
std::unique_ptr<Destination> make_meta_file();
std::unique_ptr<Destination> make_printer();

std::unique_ptr<Destination> make_destination(nomdev::DestinationKind kind);

}  // namespace fmdeo

#endif  // OUTPUT_DESTINATION_H_
