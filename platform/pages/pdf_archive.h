// A personnel archive: a folder of one PDF per settlement, named
// CNS-EMPLEADO.pdf, and the index DIR/index.csv of every PDF in it. Files
// accumulate from run to run; a PDF is replaced only by the same
// settlement's, and the index is rewritten whole. The PDFs and the index
// hold salaries and identity numbers: they are created readable and
// writable by their owner alone (0600).
//
// The folder has its own lock and journal, as a base name T has
// (output_lock.h, replacement.h; the base is DIR/index): open() holds the
// lock, rolls back what an interrupted run left and removes dead runs'
// temporaries; add() writes a settlement's PDF under a temporary name;
// commit() puts the PDFs and the new index in place under the journal.
// Until commit(), and for good after abandon() or the destructor, the
// folder holds what it held.
//
//   PdfArchive archive("/hr/files");
//   archive.open(60, waiting, &st);
//   archive.add(settlement, pages, info);   // for each settlement
//   archive.commit();                       // or abandon()
#ifndef PLATFORM_PAGES_PDF_ARCHIVE_H_
#define PLATFORM_PAGES_PDF_ARCHIVE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/new_file.h"
#include "platform/files/output_lock.h"
#include "platform/pages/outline.h"
#include "platform/pages/page_writers.h"

namespace platform {

// One settlement's PDF, as its index row tells it.
struct ArchivedSettlement {
  int32_t cns = 0;
  std::string employee;    // the code, trailing blanks left out
  std::string name;        // UTF-8
  std::string retirement;  // "d6."
  std::string net_paid;    // as the export writes it
  int first_page = 0;      // in the run's pages, from 1
  int pages = 0;
};

// CNS-EMPLEADO.pdf: the CNS in plain decimal, the code without trailing
// blanks, every byte other than a letter, digit, dot, hyphen or underscore
// written as "_" and two upper-case hex digits.
std::string archive_file_name(int32_t cns, std::string_view employee);

// The index's header line, and a row (RFC 4180: a cell with a comma, a
// quote, a CR or an LF quoted, quotes doubled), without the CR LF.
inline constexpr char kArchiveIndexName[] = "index.csv";
std::string archive_index_header();
std::string archive_index_row(const std::vector<std::string>& cells);
// The rows of an index's text (header line left out), cells unquoted.
std::vector<std::vector<std::string>> parse_archive_index(std::string_view text);

class PdfArchive {
 public:
  explicit PdfArchive(std::string folder);
  ~PdfArchive();  // abandon()
  PdfArchive(const PdfArchive&) = delete;
  PdfArchive& operator=(const PdfArchive&) = delete;

  // The folder as given, and as the summary names it (its real path).
  const std::string& folder() const { return folder_; }
  std::string full_folder() const;

  // Takes the folder's lock (waiting as OutputLock::acquire does), then
  // rolls back an interrupted replacement (*recovered: there was one) and
  // removes dead runs' temporaries. kFailed with *st: the folder is missing
  // or cannot be written, or the roll-back failed.
  OutputLock::Outcome open(int wait_seconds, const OutputLock::Waiting& waiting, Status* st,
                           bool* recovered);

  // Writes the settlement's PDF of `settlement.pages` pages from
  // settlement.first_page on, asked of `source` (run pages, from 0), with
  // `info` and an outline entry titled `title` at its first page, under a
  // temporary name. A second settlement of the same file name in one run
  // is refused. REQUIRES: open() held the lock; the source as add_all()
  // needs it.
  Status add(const ArchivedSettlement& settlement, const PageSource& source,
             const DocumentInfo& info, const std::string& title);
  // add() for each of `items` in order, the PDFs written by up to `workers`
  // processes at once (pdf_workers.h: the source is asked in copies of
  // this process, so it must read by position or from memory); `tick` is
  // called on the calling thread about ten times a second while they work,
  // and its false stops them (Status::interrupted). On any failure none of
  // `items` is added. *failed_file: the file a failure concerns.
  struct Item {
    ArchivedSettlement settlement;
    std::string title;
  };
  Status add_all(const std::vector<Item>& items, const PageSource& source, const DocumentInfo& info,
                 int workers, const std::function<bool()>& tick, std::string* failed_file);
  // The holder of the lock in the last wait.
  pid_t last_holder() const { return lock_.last_holder(); }
  // The PDFs added, not yet committed.
  size_t added() const { return added_.size(); }

  // Puts every PDF added in place and rewrites the index (the earlier rows
  // of files not replaced kept, a PDF in the folder that no row names
  // listed by its name alone), all under the folder's journal: after a
  // failure the folder holds what it held. *failed_file: the file a
  // failure concerns.
  Status commit(std::string* failed_file);
  // Removes what was added; the folder stays as it was.
  void abandon();

 private:
  struct Added {
    ArchivedSettlement settlement;
    std::string file;       // its name in the folder
    std::string temporary;  // the PDF written, until it takes the name
  };
  std::string base() const { return folder_ + "/index"; }
  std::string folder_;
  OutputLock lock_;
  std::vector<Added> added_;
};

}  // namespace platform

#endif  // PLATFORM_PAGES_PDF_ARCHIVE_H_
