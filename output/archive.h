// The personnel archive beside the run's destination (--archive DIR): one
// PDF per settlement on the form, each with the form's metadata and its
// outline entry, and DIR/index.csv (platform/pages/pdf_archive.h). The run
// calls it at four points, as it calls its destination:
//
//   start       before the report opens   holds DIR's lock, puts back what
//                                         an interrupted run left
//   settlement  a settlement got its      notes the settlement, its first
//               totals band               page and its index row
//   after_walk  the last page ended       writes every PDF under its
//                                         temporary name
//   finish      after the preview and     commits DIR (whatever the
//               the report's close        preview's answer), or abandons it
//                                         in a cancelled run
//
// A cancelled, signalled or killed run leaves DIR as it was.
#ifndef OUTPUT_ARCHIVE_H_
#define OUTPUT_ARCHIVE_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/pages/pdf_archive.h"

namespace fmdeo {

class Archive {
 public:
  explicit Archive(std::string folder) : files_(std::move(folder)) {}

  platform::PdfArchive& files() { return files_; }
  // Settlements noted, each with its outline entry (its index in the
  // report's outline).
  struct Noted {
    platform::ArchivedSettlement settlement;
    size_t entry = 0;
  };
  std::vector<Noted> noted;
  bool written = false;    // the PDFs were written, none failed
  bool committed = false;  // DIR holds them

 private:
  platform::PdfArchive files_;
};

}  // namespace fmdeo

#endif  // OUTPUT_ARCHIVE_H_
