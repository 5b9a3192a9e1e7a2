// The bands of a report drawn on a thread of their own. The report's thread
// breaks the pages (which band goes where, on which page, the group and its
// totals, all of which depend only on the bands' heights) and reads each
// band's values as it prints it; this thread composes the band's texts on
// its page (pictures, measures, texts fitted to their boxes) and hands each
// finished page on to the page keeper. Drawings cross in batches of kBatch,
// at most kMaxWaiting batches waiting, so memory stays bounded however fast
// the report prints; a drawn batch goes back to the report's thread to be
// filled again, so that what that thread allocated is freed there. Not for
// use outside the report.
//
// Thread rule: add() and settle() are called on one thread, the report's;
// stop() and stop_all() on any.
#ifndef PLATFORM_REPORT_BAND_DRAWER_H_
#define PLATFORM_REPORT_BAND_DRAWER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace platform {

struct Band;

// One control's value as the report's thread read it when the band was
// printed: none (a label, a field bound to nothing), a text or a number.
using DrawnValue = std::variant<std::monostate, std::string, double>;

// What the drawing thread is asked to do, in order.
struct Drawing {
  enum Kind { kStartPage, kBand, kFinishPage };
  Kind kind = kBand;
  const Band* band = nullptr;  // kBand
  int left = 0;
  int top = 0;
  bool is_footer = false;
  std::vector<DrawnValue> values;  // kBand: one a control of the band
  int number = 0;                  // kFinishPage: the page's number
  bool keep = false;               // kFinishPage: the page goes to the keeper
};

class BandDrawer {
 public:
  using Draw = std::function<void(const Drawing& drawing)>;
  static constexpr size_t kBatch = 32;
  static constexpr size_t kMaxWaiting = 4;

  explicit BandDrawer(Draw draw);
  ~BandDrawer();  // stop()
  BandDrawer(const BandDrawer&) = delete;
  BandDrawer& operator=(const BandDrawer&) = delete;

  // The next drawing, to be filled before the next call; its room (its
  // values) is an earlier drawing's. A full batch is queued first, after
  // waiting while kMaxWaiting wait. The thread starts with the first batch.
  // After stop() what is added is dropped.
  Drawing& add();
  // Queues what was added, and returns when all of it has been drawn.
  void settle();
  // Drops the drawings still waiting and returns when the thread has ended.
  void stop();

  // Stops every drawer of the process: at an end of the application.
  static void stop_all();

 private:
  struct Batch {
    std::vector<Drawing> drawings;  // room kept from one batch to the next
    size_t size = 0;
  };

  void queue_batch();
  void work();

  Draw draw_;
  Batch filling_;  // the report thread's own
  std::mutex mutex_;
  std::condition_variable room_;     // the report's thread waits for room or the end
  std::condition_variable to_draw_;  // the drawing thread waits for a batch
  std::deque<Batch> waiting_;
  std::vector<Batch> drawn_;  // back to the report's thread, to be filled again
  bool busy_ = false;         // a batch is being drawn
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace platform

#endif  // PLATFORM_REPORT_BAND_DRAWER_H_
