// Many small PDFs written in worker processes: each PDF into a new
// temporary file beside its target, the PDFs shared out among a few
// processes forked from this one. Threads of one process would wait for
// one another in cairo's and fontconfig's locks (the font caches, the faces)
// at every glyph; processes share nothing but the pages they read and take
// the next PDF from a counter in shared memory. Each draws its PDFs as one
// series (page_writers.h) and tells the calling process, through a pipe,
// the temporary file of each PDF it finished, or its failure. The calling
// process owns the files from then on: it renames them into place or
// removes them.
//
// A worker ends with _exit: no exit handler of the application, no
// destructor, no flush of its buffers runs in it, and it touches neither
// the database nor the windows. It ends when its parent ends: a parent
// killed leaves only temporaries, named as the parent's own
// (.NAME.tmp-PID-..., new_file.h), which the next run removes. Ctrl-C and
// the termination signals are the parent's to answer; a worker that does
// not stop within seconds of being told is killed.
#ifndef PLATFORM_PAGES_PDF_WORKERS_H_
#define PLATFORM_PAGES_PDF_WORKERS_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/pages/outline.h"
#include "platform/pages/page_writers.h"

namespace platform {

// The most worker processes at once.
inline constexpr int kMaxPdfWorkers = 8;

// One PDF: `pages` pages of the source from `first` (from 0) into a new
// file for `target`, created readable by its owner alone (0600), with an
// outline entry `title` at its first page.
struct PdfJob {
  std::string target;
  int first = 0;
  int pages = 0;
  std::string title;
};

// Writes every job, each PDF with `info`, on up to `workers` processes (at
// most kMaxPdfWorkers), and gives in *temporaries, in the jobs' order, the
// temporary file of each: written whole and closed, not flushed to disk
// (the caller flushes the file system), not renamed.
//
// The source is asked once in this process (the first job's first page),
// then only in the workers, each a copy of this process: it must read by
// position (pread) or from memory, moving nothing that another process
// reads. `tick` is called on the calling thread about ten times a second
// while they work; its false stops them (Status::interrupted).
//
// On any failure the temporaries are removed and *failed_job is the job
// it concerns, the first in order when several failed, or jobs.size() for a
// failure of none (a cancel, no worker started). A worker that dies is the
// failure of the job it was on, named by its signal. One that tells nothing
// for the silence limit (60 s; a PDF takes it milliseconds) is taken as
// stuck, ended, and is the failure of its job too.
void set_pdf_worker_silence_limit(std::chrono::milliseconds limit);
Status write_pdfs_apart(const std::vector<PdfJob>& jobs, const DocumentInfo& info,
                        const PageSource& source, int workers, const std::function<bool()>& tick,
                        std::vector<std::string>* temporaries, size_t* failed_job);

}  // namespace platform

#endif  // PLATFORM_PAGES_PDF_WORKERS_H_
