// A destination of the run's output, one object a kind of QXF:DESTINO
// (host/destinations.h). The run reads what the output dialog left once
// into an OutputRequest, makes its destination from it (make_destination,
// output/destination.cc) and calls it at fixed points. A destination owns
// what it writes (the export and its workbook, the page set, the printer's
// redirection); it sees the settlement's shown values, the report's pages
// and an OutputSink for what it tells the run, never the run itself.
//
//   start         before the report opens     "Disco" redirects the printer
//                                             into T; "Archivo" prepares the
//                                             export; "MetaFile" has the page
//                                             pictures kept beside T
//   export_line   for each line of the export "Archivo" writes it
//   after_walk    after the walk              "MetaFile" puts the page set
//                                             and its index in place
//   finish,       around the report's close,  "Archivo" puts the export in
//   closed,       after the preview           place; "Disco" reports a failed
//   close_failed                              close as a write failure of T,
//                                             and T as written after a print
//   abandon       instead of after_walk and   "Archivo" removes the new
//                 finish, in a cancelled run  export and workbook; the
//                                             others have nothing under a
//                                             final name yet
//
// A cancelled or signalled run puts nothing into place: the folder of T
// keeps what it held before the run, and the temporaries go.
//
// A new destination is a file of its own in output/, one row of the host's
// table and one case of make_destination.
#ifndef PROCEDURE_DESTINATION_H_
#define PROCEDURE_DESTINATION_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "form/variables.h"
#include "host/destinations.h"
#include "host/nomdat.h"
#include "platform/files/textfile.h"
#include "platform/report/report.h"
#include "platform/status.h"

namespace fmdeo {

// What the output dialog left in the QXF: globals, with the host's run
// options that go with it, read once right after the dialog.
struct OutputRequest {
  nomdev::DestinationKind kind = nomdev::DestinationKind::kPrinter;
  std::string base;     // T: QXF:TMPFILE without trailing blanks
  std::string printer;  // QXF:GENPRINT without trailing blanks, for "Disco"
  int copies = 1;       // QXF:NCOPIAS
  bool landscape = false;
  std::optional<platform::Font> font;  // when QXF:SLCFONT is not 0
  bool workbook = false;               // the host's --workbook
  int lock_wait_seconds = 0;           // the host's --lock-wait

  // The globals as they stand now.
  static OutputRequest read();
};

// What a destination tells the run.
class OutputSink {
 public:
  // A file written whole, for the run's summary.
  virtual void wrote(const std::string& path) = 0;
  // A file that could not be written: one message naming it and the
  // reason; the run is incomplete.
  virtual void write_failed(const std::string& file, const platform::Status& st) = 0;
  // Whether a cancel or a signal has come by now (it ends the run).
  virtual bool cancel_came() = 0;

 protected:
  ~OutputSink() = default;
};

// The values a settlement's line shows, as the form binds them: the record
// buffers and the form's variables.
struct ShownValues {
  const nomdat::Records& db;
  const LocFormVariables& LOC;
  const SavVariables& SAV;
};

enum class ExportRow { kHeader, kData, kTotals };

// The report's pages after the walk: the queue of their pictures, and the
// first picture that could not be written (0: none) with the reason.
struct WalkPages {
  const platform::PageQueue& queue;
  int failed_page = 0;
  platform::Status failure;
  // The report wrote each listed picture itself, whole, up to the failed
  // one: none needs to be looked at again. Otherwise a picture that does
  // not open or has no bytes is no page.
  bool written_whole = false;
};

class Destination {
 public:
  virtual ~Destination() = default;

  // Before the report opens (after the tables and the progress window).
  virtual void start() {}
  // Whether the report keeps its page pictures beside T, under temporary
  // names, for after_walk() to give them T's names.
  virtual bool keeps_pictures() const { return false; }
  // One line of the export (the header has no values to show).
  virtual void export_line(const ShownValues* /*values*/, ExportRow /*row*/) {}
  // After the walk, the last page ended; before the preview.
  virtual void after_walk(const WalkPages& /*pages*/) {}
  // After the preview's answer, before the report closes.
  virtual void finish() {}
  // After the report closed without failure; `printed` when the preview
  // was answered with print.
  virtual void closed(bool /*printed*/) {}
  // Whether the destination writes files named after T.
  virtual bool writes_files() const { return true; }
  // Whether the destination reads the report's pages itself: their
  // pictures, or the printer's output in T. When neither it nor the preview
  // reads them (platform::preview_reads_pages), the run only counts them.
  virtual bool reads_pages() const { return false; }
  // The run was cancelled: instead of after_walk() and finish(), whatever
  // this destination began is removed and nothing takes a final name.
  virtual void abandon() {}
  // The report's close failed with `st`; `printed` when the preview was
  // answered with print. Shows the failure and marks the run incomplete;
  // here as a printing that failed.
  virtual void close_failed(const platform::Status& st, bool printed);
};

// What a run says of an output that another run holds (T, an archive
// folder), one text each, whoever waits: while it waits (a notice, the first
// time), when it gives up after `wait_seconds` (a message; the run's
// outcome is "busy"), and when it has put back what an interrupted run had
// begun to replace (a notice).
void say_waiting_for(pid_t holder, const std::string& name);
void say_still_busy(const std::string& name, pid_t holder, int wait_seconds);
void say_put_back(const std::string& name);

// The destination `request` names (output/destination.cc). `export_file` is
// the thread's text file ASC4, which "Archivo" writes the export into; the
// destination keeps `sink` for as long as it lives.
std::unique_ptr<Destination> make_destination(const OutputRequest& request, OutputSink& sink,
                                              platform::TextFile& export_file);

}  // namespace fmdeo

#endif  // PROCEDURE_DESTINATION_H_
