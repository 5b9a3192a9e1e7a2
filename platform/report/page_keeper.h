// Finished pages kept on a thread of their own: the report hands each page
// over as it is finished and lays out the next one meanwhile, while this
// thread writes the page's model and picture. Pages are kept one at a time,
// in the order they were handed over; at most kMaxWaiting wait, so memory
// stays bounded however fast pages come. Not for use outside the report.
#ifndef PLATFORM_REPORT_PAGE_KEEPER_H_
#define PLATFORM_REPORT_PAGE_KEEPER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/pages/page.h"

namespace platform {

class PageKeeper {
 public:
  using Keep = std::function<void(const Page& page, int number)>;
  static constexpr size_t kMaxWaiting = 16;

  explicit PageKeeper(Keep keep);
  ~PageKeeper();  // stop()
  PageKeeper(const PageKeeper&) = delete;
  PageKeeper& operator=(const PageKeeper&) = delete;

  // Queues the page; waits while kMaxWaiting pages wait already. The thread
  // starts with the first page. After stop() a page is dropped.
  void hand_over(Page page, int number);
  // Returns when every page handed over has been kept.
  void wait();
  // Drops the pages still waiting and returns when the thread has ended.
  void stop();

  // Stops every keeper of the process: at an end of the application, before
  // what they write is removed.
  static void stop_all();

 private:
  void work();

  Keep keep_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<Page, int>> waiting_;
  bool busy_ = false;  // a page is being kept
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace platform

#endif  // PLATFORM_REPORT_PAGE_KEEPER_H_
