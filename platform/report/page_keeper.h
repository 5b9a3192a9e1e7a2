// Finished pages kept on threads of their own: the report hands each page
// over as it is finished and lays out the next ones meanwhile, while one
// thread makes each page's bytes (its model, its picture) and another
// writes them. Pages are kept one at a time, in the order they were handed
// over, and cross between the threads in batches of kBatch, so that the
// threads meet once a batch rather than twice a page; at most kMaxWaiting
// pages wait besides the batch being filled, the one being made and the one
// being written, so memory stays bounded however fast pages come. A batch
// whose bytes are made goes back to the report's thread to be freed, where
// its pages were made, and the room of written bytes goes back to the
// thread that makes them. Not for use outside the report.
//
// Thread rule: hand_over() and wait() are called on one thread at a time:
// the report's drawing thread hands pages over, and the report's own thread
// waits once the drawing has settled (band_drawer.h); stop() and stop_all()
// on any.
#ifndef PLATFORM_REPORT_PAGE_KEEPER_H_
#define PLATFORM_REPORT_PAGE_KEEPER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pages/page.h"

namespace platform {

// What is written of a finished page; either may be empty.
struct PageBytes {
  std::string model;
  std::string picture;
};

class PageKeeper {
 public:
  // On the making thread: the bytes of `page` into *bytes, whose room was
  // another page's.
  using Make = std::function<void(const Page& page, PageBytes* bytes)>;
  // On the writing thread: writes the bytes of page `number`.
  using Keep = std::function<void(const PageBytes& bytes, int number)>;
  static constexpr size_t kBatch = 8;
  static constexpr size_t kMaxWaiting = 16;

  PageKeeper(Make make, Keep keep);
  ~PageKeeper();  // stop()
  PageKeeper(const PageKeeper&) = delete;
  PageKeeper& operator=(const PageKeeper&) = delete;

  // Adds the page to the batch being filled; a full batch is queued, after
  // waiting while it would make more than kMaxWaiting pages wait. The
  // threads start with the first batch. After stop() a page is dropped.
  void hand_over(Page page, int number);
  // Queues the batch being filled, however short, and returns when every
  // page handed over has been kept.
  void wait();
  // Drops the pages still waiting and returns when the threads have ended.
  void stop();

  // Stops every keeper of the process: at an end of the application, before
  // what they write is removed.
  static void stop_all();

 private:
  using Batch = std::vector<std::pair<Page, int>>;
  struct Made {
    std::vector<PageBytes> bytes;  // room kept from one batch to the next
    std::vector<int> numbers;
  };

  // Queues filling_ (if it holds pages) once there is room for it.
  void queue_batch();
  void make_work();
  void keep_work();
  // Whether nothing handed over waits or is being kept. REQUIRES: mutex_.
  bool idle() const { return waiting_.empty() && !making_ && made_.empty() && !keeping_; }

  Make make_;
  Keep keep_;
  Batch filling_;  // the report thread's own
  std::mutex mutex_;
  // Each thread waits on a condition of its own, woken only by what it
  // waits for: the report's thread for room or the end (room_), the making
  // thread for a batch (to_make_), the writing one for bytes (to_write_).
  std::condition_variable room_;
  std::condition_variable to_make_;
  std::condition_variable to_write_;
  std::deque<Batch> waiting_;
  size_t waiting_pages_ = 0;
  std::vector<Batch> kept_;    // to be freed on the report's thread
  std::deque<Made> made_;      // made, to be written
  std::vector<Made> written_;  // their room, back to the making thread
  bool making_ = false;        // a batch is being made
  bool keeping_ = false;       // a batch is being written
  bool stopped_ = false;
  std::thread maker_;
  std::thread writer_;
};

}  // namespace platform

#endif  // PLATFORM_REPORT_PAGE_KEEPER_H_
