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
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || waiting_.size() < kMaxWaiting; });
  if (stopped_) return;
  waiting_.emplace_back(std::move(page), number);
  if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
  changed_.notify_all();
}

void PageKeeper::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !busy_; });
}

void PageKeeper::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    waiting_.clear();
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
    auto [page, number] = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    changed_.notify_all();  // room for one more
    lock.unlock();
    keep_(page, number);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
  busy_ = false;
  changed_.notify_all();
}

}  // namespace platform
