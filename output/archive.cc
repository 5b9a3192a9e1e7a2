// The run's personnel archive (output/archive.h): the run's hooks.
#include "output/archive.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "form/form.h"
#include "host/nomdat.h"
#include "platform/face/outcome.h"
#include "platform/face/ui.h"
#include "platform/own_texts.h"
#include "platform/picture.h"
#include "platform/text.h"
#include "procedure/run.h"

namespace fmdeo {

// The most PDFs of the archive written at once.
constexpr unsigned kArchiveThreads = 4;

void ArchiveDelete::operator()(Archive* archive) const { std::default_delete<Archive>()(archive); }

bool Run::archive_start() {
  archive_.reset();
  if (nomdat::RUN.archive.empty()) return true;
  archive_.reset(new Archive(nomdat::RUN.archive));
  platform::PdfArchive& files = archive_->files();
  platform::Status st;
  bool recovered = false;
  const int wait = std::max(0, nomdat::RUN.lock_wait_seconds);
  const auto outcome = files.open(
      wait,
      [&](pid_t holder, bool first) {
        if (first) {
          platform::notice(
              platform::fill(platform::tr("Waiting for process {}, which is writing {}"),
                             {std::to_string(holder), files.folder()}));
        }
        event_pass();
        return !cancelled();
      },
      &st, &recovered);
  switch (outcome) {
    case platform::OutputLock::Outcome::kHeld:
      break;
    case platform::OutputLock::Outcome::kCancelled:
      archive_.reset();
      return false;
    case platform::OutputLock::Outcome::kTimedOut:
      platform::mark_output_busy();
      platform::message(
          platform::fill(
              platform::trn("{} is still being written by process {} after {} "
                            "second: this run wrote nothing",
                            "{} is still being written by process {} after {} "
                            "seconds: this run wrote nothing",
                            static_cast<unsigned long>(wait)),
              {files.folder(), std::to_string(files.last_holder()), std::to_string(wait)}),
          "Atencion", platform::Icon::kExclamation);
      archive_.reset();
      return false;
    case platform::OutputLock::Outcome::kFailed:
      report_write_failure(files.folder(), st);
      archive_.reset();
      return false;
  }
  if (recovered) {
    platform::notice(platform::fill(
        platform::tr("An interrupted run had begun to replace the files of {}: the earlier ones "
                     "are back in place"),
        {files.folder()}));
  }
  return true;
}

bool Run::archive_reads_pages() const { return archive_ != nullptr; }

void Run::archive_settlement() {
  if (!archive_ || !report) return;
  const platform::Outline& outline = report->document().outline;
  if (outline.empty()) return;
  Archive::Noted noted;
  noted.entry = outline.size() - 1;
  platform::ArchivedSettlement& s = noted.settlement;
  s.cns = db.LQE.CNS;
  s.employee = platform::valid_utf8(db.LQE.EMPLEADO.clip());
  s.name = platform::valid_utf8(LOC.NOMBRES.clip());
  s.retirement = platform::format_picture("d6.", static_cast<double>(db.LQE.F_RETIRO));
  std::string net = platform::format_picture("n015", LOC.VLR_PAG);
  const size_t begin = net.find_first_not_of(' ');
  s.net_paid =
      begin == std::string::npos ? std::string() : std::string(platform::clip(net.substr(begin)));
  s.first_page = outline[noted.entry].page;
  archive_->noted.push_back(std::move(noted));
}

void Run::archive_after_walk() {
  if (!archive_ || cancelled()) return;
  const platform::Outline& outline = report->document().outline;
  const int pages = report->pages();
  const platform::DocumentInfo& info = report->document().info;
  const platform::PageSource source = [this](int index, platform::Page* page) {
    return report->load_page_model(index + 1, page);
  };
  std::vector<platform::PdfArchive::Item> items;
  items.reserve(archive_->noted.size());
  for (Archive::Noted& noted : archive_->noted) {
    const size_t next = noted.entry + 1;
    const int end = next < outline.size() ? outline[next].page : pages + 1;
    noted.settlement.pages = std::max(0, end - noted.settlement.first_page);
    items.push_back({noted.settlement, outline[noted.entry].title});
  }
  // The PDFs are independent of one another: a few are written at once.
  const int threads =
      static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kArchiveThreads));
  std::string failed;
  const platform::Status st = archive_->files().add_all(
      items, source, info, threads,
      [this] {
        event_pass();
        return !cancelled();
      },
      &failed);
  if (!st.ok()) {
    if (!cancelled()) report_write_failure(failed, st);
    return;
  }
  archive_->written = true;
}

void Run::archive_finish() {
  if (!archive_) return;
  notice_pending_cancel();
  if (cancelled() || !archive_->written) {
    archive_->files().abandon();
    return;
  }
  std::string failed;
  if (platform::Status st = archive_->files().commit(&failed); !st.ok()) {
    report_write_failure(failed, st);
    return;
  }
  archive_->committed = true;
  platform::mark_run_committed();
}

std::string Run::archive_folder() const {
  return archive_ && archive_->committed ? archive_->files().full_folder() : std::string();
}

size_t Run::archive_files() const { return archive_ ? archive_->noted.size() : 0; }

}  // namespace fmdeo
