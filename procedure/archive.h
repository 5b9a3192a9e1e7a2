// The personnel archive beside the run's destination (--archive DIR): one
// PDF per settlement on the form, each with the form's metadata and its
// outline entry, and DIR/index.csv (platform/pages/pdf_archive.h). Made by
// make_archive (output/archive.cc); like a destination it sees the shown
// values, the report's pages and an OutputSink, never the run. The run
// calls it at four points:
//
//   start       before the report opens   holds DIR's lock, puts back what
//                                         an interrupted run left
//   settlement  a settlement got its      notes the settlement, its outline
//               totals band               entry and its index row
//   after_walk  the last page ended       writes every PDF under its
//                                         temporary name
//   finish      after the preview and     commits DIR (whatever the
//               the report's close        preview's answer), or abandons it
//                                         in a cancelled run
//
// A cancelled, signalled or killed run leaves DIR as it was.
#ifndef PROCEDURE_ARCHIVE_H_
#define PROCEDURE_ARCHIVE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/report/report.h"
#include "procedure/destination.h"

namespace fmdeo {

class Archive {
 public:
  virtual ~Archive() = default;
  // `go_on` is the run's event pass: false once the run is cancelled. False
  // when the run ends here (the wait was cancelled or timed out, DIR cannot
  // be used); what went wrong has been said.
  virtual bool start(const std::function<bool()>& go_on) = 0;
  // `entry`: the settlement's entry in the report's outline.
  virtual void settlement(const ShownValues& values, size_t entry) = 0;
  virtual void after_walk(const platform::Report& report, const std::function<bool()>& go_on) = 0;
  virtual void finish(bool cancelled) = 0;
  // Once committed: DIR's real path and the PDFs put there; else empty, 0.
  virtual std::string folder_written() const = 0;
  virtual size_t files_written() const = 0;
};

std::unique_ptr<Archive> make_archive(const std::string& folder, int lock_wait_seconds,
                                      OutputSink& sink);

}  // namespace fmdeo

#endif  // PROCEDURE_ARCHIVE_H_
