// The outcome of the run in progress on this thread: a run that showed a
// failure is incomplete. The procedure marks it as it goes; the host program
// reads it when the call has returned (exit status 4).
//
// A run whose walk ended also says what it did (report_run_summary): how many
// settlements it selected and put on the form, how many pages, where the
// pages were sent, and every file it wrote, on standard error and as the
// event
// {"event":"summary","settlements":40,"selected":33,"printed":33,"pages":33,
//  "files":["/abs/LQ.qxt",...],"sent":"Oficina"}. A face or host that shows
// the run's final state reads it back with last_run_summary().
#ifndef PLATFORM_FACE_OUTCOME_H_
#define PLATFORM_FACE_OUTCOME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

void mark_run_incomplete();
bool run_incomplete();
// The run's outputs are in place, whole (its point of no return: the new
// page set with its index, the export pair, the printer's file): a cancel or
// a signal that comes after it no longer undoes anything, and the run ends
// with its own outcome rather than as a cancel.
void mark_run_committed();
bool run_committed();
// The run wrote nothing because another run kept writing its output files
// past the wait it was given (the host program ends with status 2).
void mark_output_busy();
bool output_busy();
// Also forgets the last run's summary.
void reset_run_outcome();

// Where a run's pages went: a printer that took them (the run's own printing
// through CUPS, or the printer chosen in the desktop's print dialog) with
// the copies, or the printer's file ("Disco"); neither when nothing was
// printed (the preview closed, the printing failed).
struct SentPages {
  std::string printer;  // empty: no printer took them
  int copies = 0;
  std::string file;  // full path; empty: no file
};

struct RunSummary {
  int64_t settlements = 0;  // rows of the settlement table when the run began
  int64_t selected = 0;     // settlements the run kind, filter and dates selected
  int64_t printed = 0;      // settlements on the form, with their totals
  int64_t pages = 0;        // pages of the form
  // Files written, as full paths, in the order the run wrote them: the
  // export and the workbook, the index and the first and last page file, or
  // the printer's output.
  std::vector<std::string> files;
  SentPages sent;
  // The personnel archive's folder (full path) and the PDFs the run put in
  // it; empty when the run kept none.
  std::string archive;
  int64_t archived = 0;
};

// The summary as lines for a person, without a final newline: what the form
// holds, where it was sent, then the files written:
//   33 of 40 settlements selected, 33 on the form on 33 pages
//   Sent to the printer "Oficina", 2 copies     (or "Not printed")
//   Written: /abs/LQ.qxt
// The printer's file is the line "Written: T" in place of the printer's,
// and not repeated among the files. An archive adds the line
//   Archived: 33 PDF files and index.csv in /abs/DIR
// and the event names it: "archive":"/abs/DIR","archived":33 (both only
// when the run kept one).
std::string describe(const RunSummary& summary);

// Says `summary` on standard error and in the event log, and keeps it as
// the thread's last run summary.
void report_run_summary(const RunSummary& summary);

// The summary of the last run on this thread that reported one, since the
// last reset_run_outcome().
const std::optional<RunSummary>& last_run_summary();

}  // namespace platform

#endif  // PLATFORM_FACE_OUTCOME_H_
