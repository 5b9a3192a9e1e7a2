/*
 * Passes drawings from the thread that calls add() to one worker, which runs draw_ on them in
 * order. add() fills filling_ without a lock; queue_batch() moves it to waiting_, and work() takes
 * it from there, draws it unlocked and returns its storage through drawn_. mutex_ guards the two
 * queues, busy_ and stopped_; setting stopped_ ends the waits on both sides.
 */
#include "platform/report/band_drawer.h"

#include "platform/report/live_set.h"

namespace platform {
namespace {

LiveSet<BandDrawer>& live_drawers() {
  static LiveSet<BandDrawer> drawers;
  return drawers;
}

}  // namespace

BandDrawer::BandDrawer(Draw draw) : draw_(std::move(draw)) { live_drawers().add(this); }

BandDrawer::~BandDrawer() {
  // Leaves the set first: stop_all() holds the set's lock while it stops drawers, so once this
  // returns it can no longer reach this one.
  live_drawers().remove(this);
  stop();
}

Drawing& BandDrawer::add() {
  if (filling_.size == kBatch) queue_batch();
  if (filling_.drawings.size() <= filling_.size) filling_.drawings.emplace_back();
  return filling_.drawings[filling_.size++];
}

void BandDrawer::queue_batch() {
  if (filling_.size == 0) return;
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return stopped_ || waiting_.size() < kMaxWaiting; });
  if (stopped_) {
    filling_.size = 0;  // dropped
    return;
  }
  waiting_.push_back(std::move(filling_));
  // A moved-from Batch still has its old size, so it is replaced whole.
  filling_ = Batch{};
  // A batch drawn earlier gives its room to the next one.
  if (!drawn_.empty()) {
    filling_ = std::move(drawn_.back());
    drawn_.pop_back();
  }
  filling_.size = 0;
  if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
  to_draw_.notify_one();
}

void BandDrawer::settle() {
  queue_batch();
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return waiting_.empty() && !busy_; });
}

void BandDrawer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    waiting_.clear();
    room_.notify_all();
    to_draw_.notify_all();
  }
  // draw_ may itself lead to stop(), and a thread cannot join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void BandDrawer::stop_all() { live_drawers().stop_all(); }

void BandDrawer::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    to_draw_.wait(lock, [this] { return stopped_ || !waiting_.empty(); });
    if (stopped_) break;
    Batch batch = std::move(waiting_.front());
    waiting_.pop_front();
    // Set under the same lock as the pop; otherwise settle() could find waiting_ empty and return
    // before this batch is drawn.
    busy_ = true;
    room_.notify_one();  // room for one more
    lock.unlock();
    for (size_t i = 0; i < batch.size; ++i) {
      draw_(batch.drawings[i]);
      // A stop drops the rest of the batch too.
      std::lock_guard check(mutex_);
      if (stopped_) break;
    }
    lock.lock();
    drawn_.push_back(std::move(batch));
    busy_ = false;
    room_.notify_one();
  }
  busy_ = false;
  room_.notify_all();
}

}  // namespace platform
