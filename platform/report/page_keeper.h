// Finished pages kept on a thread of their own: the report hands each page
// over as it is finished and lays out the next ones meanwhile, while this
// thread writes the pages' models and pictures. Pages are kept one at a
// time, in the order they were handed over, and cross to the thread in
// batches of kBatch, so that the two threads meet once a batch rather than
// twice a page; at most kMaxWaiting pages wait besides the batch being
// filled and the one being kept, so memory stays bounded however fast pages
// come. A kept batch goes back to the report's thread to be freed, where
// its pages were made. Not for use outside the report.
//
// Thread rule: hand_over() and wait() are called on one thread, the
// report's; stop() and stop_all() on any.
#ifndef PLATFORM_REPORT_PAGE_KEEPER_H_
#define PLATFORM_REPORT_PAGE_KEEPER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pages/page.h"

namespace platform {

class PageKeeper {
 public:
  using Keep = std::function<void(const Page& page, int number)>;
  static constexpr size_t kBatch = 8;
  static constexpr size_t kMaxWaiting = 16;

  explicit PageKeeper(Keep keep);
  ~PageKeeper();  // stop()
  PageKeeper(const PageKeeper&) = delete;
  PageKeeper& operator=(const PageKeeper&) = delete;

  // Adds the page to the batch being filled; a full batch is queued, after
  // waiting while it would make more than kMaxWaiting pages wait. The
  // thread starts with the first batch. After stop() a page is dropped.
  void hand_over(Page page, int number);
  // Queues the batch being filled, however short, and returns when every
  // page handed over has been kept.
  void wait();
  // Drops the pages still waiting and returns when the thread has ended.
  void stop();

  // Stops every keeper of the process: at an end of the application, before
  // what they write is removed.
  static void stop_all();

 private:
  using Batch = std::vector<std::pair<Page, int>>;

  // Queues filling_ (if it holds pages) once there is room for it.
  void queue_batch();
  void work();

  Keep keep_;
  Batch filling_;  // the report thread's own
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> waiting_;
  size_t waiting_pages_ = 0;
  std::vector<Batch> kept_;  // to be freed on the report's thread
  bool busy_ = false;        // a batch is being kept
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace platform

#endif  // PLATFORM_REPORT_PAGE_KEEPER_H_
