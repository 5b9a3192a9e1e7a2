// The live objects of one kind in the process (the report's drawers, its
// page keepers), so that an end of the application can stop them all
// before what they write is removed. Not for use outside the report.
#ifndef PLATFORM_REPORT_LIVE_SET_H_
#define PLATFORM_REPORT_LIVE_SET_H_

#include <mutex>
#include <set>

namespace platform {

template <class T>
class LiveSet {
 public:
  void add(T* object) {
    std::lock_guard lock(mutex_);
    objects_.insert(object);
  }
  void remove(T* object) {
    std::lock_guard lock(mutex_);
    objects_.erase(object);
  }
  // Stops each one, under the lock, so that none goes meanwhile; an
  // object's own threads never take it.
  void stop_all() {
    std::lock_guard lock(mutex_);
    for (T* object : objects_) object->stop();
  }

 private:
  std::mutex mutex_;
  std::set<T*> objects_;
};

}  // namespace platform

#endif  // PLATFORM_REPORT_LIVE_SET_H_
