#include "platform/report/page_keeper.h"

#include <set>

namespace platform {
namespace {

std::mutex live_mutex;
std::set<PageKeeper*>& live_keepers() {
  static std::set<PageKeeper*> keepers;
  return keepers;
}

}  // namespace

PageKeeper::PageKeeper(Keep keep) : keep_(std::move(keep)) {
  filling_.reserve(kBatch);
  std::lock_guard lock(live_mutex);
  live_keepers().insert(this);
}

PageKeeper::~PageKeeper() {
  {
    std::lock_guard lock(live_mutex);
    live_keepers().erase(this);
  }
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
    changed_.wait(lock, [this] {
      return stopped_ || waiting_pages_ == 0 || waiting_pages_ + filling_.size() <= kMaxWaiting;
    });
    kept.swap(kept_);
    if (!stopped_) {
      waiting_pages_ += filling_.size();
      waiting_.push_back(std::move(filling_));
      if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
      changed_.notify_all();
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
  changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
  kept.swap(kept_);
  lock.unlock();
}

void PageKeeper::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    waiting_.clear();
    waiting_pages_ = 0;
    changed_.notify_all();
  }
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PageKeeper::stop_all() {
  // Under the lock, so that no keeper goes meanwhile; a keeper's thread
  // never takes it.
  std::lock_guard lock(live_mutex);
  for (PageKeeper* keeper : live_keepers()) keeper->stop();
}

void PageKeeper::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopped_ || !waiting_.empty(); });
    if (stopped_) break;
    Batch batch = std::move(waiting_.front());
    waiting_.pop_front();
    waiting_pages_ -= batch.size();
    busy_ = true;
    changed_.notify_all();  // room for one more
    lock.unlock();
    for (const auto& [page, number] : batch) {
      keep_(page, number);
      // A stop drops the rest of the batch too.
      std::lock_guard check(mutex_);
      if (stopped_) break;
    }
    lock.lock();
    kept_.push_back(std::move(batch));
    busy_ = false;
    changed_.notify_all();
  }
  busy_ = false;
  changed_.notify_all();
}

}  // namespace platform
