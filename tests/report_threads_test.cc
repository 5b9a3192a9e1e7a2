// The report's threads: the bands are drawn on one (BandDrawer), the
// finished pages' bytes made on another and written on a third
// (PageKeeper). Whatever the threads do meanwhile, what comes out comes in
// the order it went in, the report's thread is held back once a bounded
// number of drawings wait, and a stop drops what waits and ends the threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/report/band_drawer.h"
#include "platform/report/page_keeper.h"

namespace {

using platform::BandDrawer;
using platform::Drawing;
using platform::Page;
using platform::PageBytes;
using platform::PageKeeper;

// A gate the drawing thread waits at until it is opened.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(BandDrawerTest, DrawsInOrderAndHoldsTheReportBackOnceTheBatchesWait) {
  Gate gate;
  std::vector<int> drawn;  // the drawing thread's until settle()
  BandDrawer drawer([&](const Drawing& d) {
    gate.wait();
    drawn.push_back(d.number);
  });
  constexpr int kDrawings = 1000;
  std::atomic<int> added = 0;
  std::thread report([&] {
    for (int i = 0; i < kDrawings; ++i) {
      drawer.add().number = i;
      ++added;
    }
    drawer.settle();
  });
  // Held back: the batch being drawn, the batches waiting and the one
  // being filled, and no more, however long the drawing takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int bound = static_cast<int>((BandDrawer::kMaxWaiting + 2) * BandDrawer::kBatch);
  EXPECT_LE(added.load(), bound);
  EXPECT_GE(added.load(), static_cast<int>(BandDrawer::kBatch));
  gate.open();
  report.join();
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kDrawings));
  for (int i = 0; i < kDrawings; ++i) ASSERT_EQ(drawn[i], i);
}

TEST(BandDrawerTest, AStopDropsWhatWaitsEndsTheThreadAndDropsWhatComesAfter) {
  Gate gate;
  std::atomic<bool> drawing = false;
  std::atomic<int> drawn = 0;
  BandDrawer drawer([&](const Drawing&) {
    drawing = true;
    gate.wait();
    ++drawn;
  });
  // Two batches queued: the drawing thread is held in the first.
  for (size_t i = 0; i < 2 * BandDrawer::kBatch + 1; ++i) drawer.add();
  while (!drawing) std::this_thread::yield();
  std::thread stopper([&] { drawer.stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  gate.open();
  stopper.join();
  // The drawing it was in ends the batch; the second batch was dropped.
  EXPECT_EQ(drawn.load(), 1);
  // After the stop nothing waits for room or for the drawing.
  for (size_t i = 0; i < 10 * BandDrawer::kBatch; ++i) drawer.add();
  drawer.settle();
  EXPECT_EQ(drawn.load(), 1);
}

TEST(PageKeeperTest, EachPageIsWrittenWithItsOwnBytesInTheOrderHandedOver) {
  std::vector<std::pair<std::string, int>> written;  // the writing thread's until wait()
  PageKeeper keeper(
      [](const Page& page, PageBytes* bytes) {
        // The bytes of a page are its own, whatever room they take over.
        bytes->picture = "page " + std::to_string(page.width);
        bytes->model.assign(static_cast<size_t>(page.width % 7), 'm');
      },
      [&](const PageBytes& bytes, int number) {
        EXPECT_EQ(bytes.model.size(), static_cast<size_t>(number % 7));
        written.emplace_back(bytes.picture, number);
      });
  constexpr int kPages = 500;
  for (int n = 1; n <= kPages; ++n) {
    Page page;
    page.width = n;
    keeper.hand_over(std::move(page), n);
  }
  keeper.wait();
  ASSERT_EQ(written.size(), static_cast<size_t>(kPages));
  for (int n = 1; n <= kPages; ++n) {
    EXPECT_EQ(written[n - 1].first, "page " + std::to_string(n));
    EXPECT_EQ(written[n - 1].second, n);
  }
  // More pages after a wait go on where the last ones ended.
  Page page;
  page.width = kPages + 1;
  keeper.hand_over(std::move(page), kPages + 1);
  keeper.wait();
  ASSERT_EQ(written.size(), static_cast<size_t>(kPages + 1));
  EXPECT_EQ(written.back().second, kPages + 1);
}

}  // namespace
