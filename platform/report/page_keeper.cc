/*
 * Runs finished pages through two stages, each on its own thread: make_work() turns a batch into
 * bytes with make_, and keep_work() passes those to keep_. Batches go from filling_ to waiting_,
 * then as Made to made_; one thread a stage and first-in, first-out queues keep the pages in
 * order. Storage flows back through kept_ and written_. These exchanges happen under mutex_, while
 * make_ and keep_ run unlocked.
 */
#include "platform/report/page_keeper.h"

#include "platform/report/live_set.h"

namespace platform {
namespace {

// Batches made and not yet written, at most: the making thread runs at most
// this far ahead of the writing one.
constexpr size_t kMaxMade = 2;

LiveSet<PageKeeper>& live_keepers() {
  static LiveSet<PageKeeper> keepers;
  return keepers;
}

}  // namespace

PageKeeper::PageKeeper(Make make, Keep keep) : make_(std::move(make)), keep_(std::move(keep)) {
  filling_.reserve(kBatch);
  live_keepers().add(this);
}

PageKeeper::~PageKeeper() {
  live_keepers().remove(this);
  stop();
}

void PageKeeper::hand_over(Page page, int number) {
  filling_.emplace_back(std::move(page), number);
  if (filling_.size() >= kBatch) queue_batch();
}

void PageKeeper::queue_batch() {
  if (filling_.empty()) return;
  std::vector<Batch> kept;
  {
    std::unique_lock lock(mutex_);
    // With 8 pages waiting, a batch of 8 makes 16 and passes; with 16 waiting it would make 24, so
    // it waits until the making thread takes a batch.
    room_.wait(lock, [this] {
      return stopped_ || waiting_pages_ == 0 || waiting_pages_ + filling_.size() <= kMaxWaiting;
    });
    kept.swap(kept_);
    if (!stopped_) {
      waiting_pages_ += filling_.size();
      waiting_.push_back(std::move(filling_));
      // Both threads start together, so maker_ answers for writer_ too. This runs under the lock
      // with stopped_ false, so none starts once stop() has set it.
      if (!maker_.joinable()) {
        maker_ = std::thread([this] { make_work(); });
        writer_ = std::thread([this] { keep_work(); });
      }
      to_make_.notify_one();
    }
  }
  filling_.clear();  // dropped after stop()
  // A batch kept earlier gives its room to the next one.
  if (!kept.empty()) {
    filling_.swap(kept.back());
    filling_.clear();
  }
  filling_.reserve(kBatch);
}  // the pages kept meanwhile are freed here, on the report's thread

void PageKeeper::wait() {
  queue_batch();
  std::vector<Batch> kept;
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return idle(); });
  kept.swap(kept_);
  lock.unlock();
}

void PageKeeper::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    waiting_.clear();
    waiting_pages_ = 0;
    made_.clear();
    room_.notify_all();
    to_make_.notify_all();
    to_write_.notify_all();
  }
  const auto self = std::this_thread::get_id();
  // stop() may be reached from make_ or keep_; the calling thread skips itself, as it cannot join
  // itself, and joins the other.
  if (maker_.joinable() && maker_.get_id() != self) maker_.join();
  if (writer_.joinable() && writer_.get_id() != self) writer_.join();
}

void PageKeeper::stop_all() { live_keepers().stop_all(); }

void PageKeeper::make_work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    to_make_.wait(lock,
                  [this] { return stopped_ || (!waiting_.empty() && made_.size() < kMaxMade); });
    if (stopped_) break;
    Batch batch = std::move(waiting_.front());
    waiting_.pop_front();
    waiting_pages_ -= batch.size();
    Made made;
    if (!written_.empty()) {
      made = std::move(written_.back());
      written_.pop_back();
    }
    // Set before the lock is released, so that idle() stays false while the batch is in neither
    // waiting_ nor made_.
    making_ = true;
    room_.notify_one();  // room for one more
    lock.unlock();
    made.bytes.resize(batch.size());
    made.numbers.clear();
    for (size_t i = 0; i < batch.size(); ++i) {
      make_(batch[i].first, &made.bytes[i]);
      made.numbers.push_back(batch[i].second);
    }
    lock.lock();
    kept_.push_back(std::move(batch));
    // After a stop nobody takes from made_ again: a batch added now would keep idle() false and
    // leave wait() blocked.
    if (!stopped_) made_.push_back(std::move(made));
    making_ = false;
    to_write_.notify_one();
    if (idle()) room_.notify_one();
  }
  making_ = false;
  room_.notify_one();
}

void PageKeeper::keep_work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    to_write_.wait(lock, [this] { return stopped_ || !made_.empty(); });
    if (stopped_) break;
    Made made = std::move(made_.front());
    made_.pop_front();
    keeping_ = true;
    to_make_.notify_one();  // room for one more
    lock.unlock();
    for (size_t i = 0; i < made.numbers.size(); ++i) {
      keep_(made.bytes[i], made.numbers[i]);
      // A stop drops the rest of the batch too.
      std::lock_guard check(mutex_);
      if (stopped_) break;
    }
    lock.lock();
    written_.push_back(std::move(made));
    keeping_ = false;
    // True only after the last batch is written with nothing behind it, which is what wait() waits
    // for.
    if (idle()) room_.notify_one();
  }
  keeping_ = false;
  room_.notify_one();
}

}  // namespace platform
