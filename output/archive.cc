// The personnel archive (procedure/archive.h) on the platform's PDF archive.
#include "procedure/archive.h"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/face/outcome.h"
#include "platform/face/ui.h"
#include "platform/own_texts.h"
#include "platform/pages/pdf_archive.h"
#include "platform/pages/pdf_workers.h"
#include "platform/picture.h"
#include "platform/text.h"

namespace fmdeo {
namespace {

// The most PDFs of the archive written at once, each by a process of its
// own: one a processor, up to eight.
constexpr unsigned kArchiveWorkers = 8;
// after_walk asks add_all for up to kArchiveWorkers processes, so raising the constant past the
// platform's limit stops the build here.
static_assert(kArchiveWorkers <= platform::kMaxPdfWorkers);

// Settlements are only noted during the walk, because where one ends is known once the next one's
// outline entry exists. after_walk then turns the notes into PDFs, and finish commits them only if
// written_ was set.
class PersonnelArchive : public Archive {
 public:
  // A negative wait counts as 0. The sink is held by reference and must outlive the archive.
  PersonnelArchive(std::string folder, int lock_wait_seconds, OutputSink& sink)
      : files_(std::move(folder)), wait_(std::max(0, lock_wait_seconds)), sink_(sink) {}

  bool start(const std::function<bool()>& go_on) override;
  void settlement(const ShownValues& values, size_t entry) override;
  void after_walk(const platform::Report& report, const std::function<bool()>& go_on) override;
  void finish(bool cancelled) override;
  std::string folder_written() const override {
    // Stays empty until finish has committed, so a cancelled or failed run reports no folder.
    return committed_ ? files_.full_folder() : std::string();
  }
  size_t files_written() const override { return committed_ ? noted_.size() : 0; }

 private:
  struct Noted {
    platform::ArchivedSettlement settlement;
    // Index into the report's outline, resolved to a title and pages in after_walk.
    size_t entry = 0;
  };
  platform::PdfArchive files_;
  int wait_;
  OutputSink& sink_;
  std::vector<Noted> noted_;
  bool written_ = false;
  bool committed_ = false;
};

// False means the archive cannot go ahead. A cancelled wait returns it without a message; a
// timeout or a failure is reported first.
bool PersonnelArchive::start(const std::function<bool()>& go_on) {
  platform::Status st;
  bool recovered = false;
  const auto outcome = files_.open(
      wait_,
      [&](pid_t holder, bool first) {
        if (first) say_waiting_for(holder, files_.folder());
        return go_on();
      },
      &st, &recovered);
  switch (outcome) {
    case platform::OutputLock::Outcome::kHeld:
      break;
    case platform::OutputLock::Outcome::kCancelled:
      return false;
    case platform::OutputLock::Outcome::kTimedOut:
      say_still_busy(files_.folder(), files_.last_holder(), wait_);
      return false;
    case platform::OutputLock::Outcome::kFailed:
      sink_.write_failed(files_.folder(), st);
      return false;
  }
  if (recovered) say_put_back(files_.folder());
  return true;
}

void PersonnelArchive::settlement(const ShownValues& values, size_t entry) {
  Noted noted;
  noted.entry = entry;
  platform::ArchivedSettlement& s = noted.settlement;
  s.cns = values.db.LQE.CNS;
  s.employee = platform::valid_utf8(values.db.LQE.EMPLEADO.clip());
  s.name = platform::valid_utf8(values.LOC.NOMBRES.clip());
  s.retirement = platform::format_picture("d6.", static_cast<double>(values.db.LQE.F_RETIRO));
  // As the export writes LOC:VLR_PAG, without the blanks around it.
  const std::string net = platform::format_picture("n015", values.LOC.VLR_PAG);
  // An all-blank picture gives npos, which substr would answer with an exception, hence the
  // separate empty result.
  const size_t begin = net.find_first_not_of(' ');
  s.net_paid =
      begin == std::string::npos ? std::string() : std::string(platform::clip(net.substr(begin)));
  noted_.push_back(std::move(noted));
}

void PersonnelArchive::after_walk(const platform::Report& report,
                                  const std::function<bool()>& go_on) {
  const platform::Outline& outline = report.document().outline;
  const int pages = report.pages();
  std::vector<platform::PdfArchive::Item> items;
  items.reserve(noted_.size());
  for (Noted& noted : noted_) {
    // Without an outline entry there is neither a first page nor a title to write the PDF from.
    if (noted.entry >= outline.size()) continue;
    // A settlement's pages run up to the next one's first page.
    const size_t next = noted.entry + 1;
    // With entries on pages 1 and 4 of a 6-page report, the first settlement gets 4 - 1 = 3 pages
    // and the last 7 - 4 = 3, since the end is exclusive.
    const int end = next < outline.size() ? outline[next].page : pages + 1;
    noted.settlement.first_page = outline[noted.entry].page;
    noted.settlement.pages = std::max(0, end - noted.settlement.first_page);
    items.push_back({noted.settlement, outline[noted.entry].title});
  }
  // The archive counts pages from 0 and the report from 1, so index 0 loads page 1. The lambda
  // refers to the report, which must outlive the add_all call.
  const platform::PageSource source = [&report](int index, platform::Page* page) {
    return report.load_page_model(index + 1, page);
  };
  // The PDFs are independent of one another: a few are written at once.
  const int workers =
      static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kArchiveWorkers));
  // Receives the name of the file that could not be written, for the message.
  std::string failed;
  const platform::Status st =
      files_.add_all(items, source, report.document().info, workers, go_on, &failed);
  if (!st.ok()) {
    // After a cancel the failed status is no write error and goes unreported. Either way written_
    // stays false, so finish abandons the files.
    if (!sink_.cancel_came()) sink_.write_failed(failed, st);
    return;
  }
  written_ = true;
}

void PersonnelArchive::finish(bool cancelled) {
  if (cancelled || !written_) {
    files_.abandon();
    return;
  }
  std::string failed;
  // When the commit fails, committed_ stays false and the run is not marked as committed.
  if (platform::Status st = files_.commit(&failed); !st.ok()) {
    sink_.write_failed(failed, st);
    return;
  }
  committed_ = true;
  platform::mark_run_committed();
}

}  // namespace

std::unique_ptr<Archive> make_archive(const std::string& folder, int lock_wait_seconds,
                                      OutputSink& sink) {
  return std::make_unique<PersonnelArchive>(folder, lock_wait_seconds, sink);
}

}  // namespace fmdeo
