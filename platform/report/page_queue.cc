/*
 * Stores page names as runs of consecutive numbers and rebuilds a name on request. Each run
 * records the page it begins at, so runs_ stays sorted by first and can be searched by halves.
 */
#include "platform/report/page_queue.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace platform {

void PageQueue::clear() {
  runs_.clear();
  size_ = 0;
  document.outline.clear();
}

PageQueueEntry PageQueue::operator[](size_t i) const {
  // The last run that begins at or before page i.
  auto run = std::upper_bound(runs_.begin(), runs_.end(), i,
                              [](size_t page, const Run& r) { return page < r.first; });
  // The first run begins at page 0, so for i < size() there is a run to step back to.
  --run;
  if (run->digits < 0) return PageQueueEntry{run->prefix};
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*d.wmf", run->digits,
                run->number + static_cast<int>(i - run->first));
  return PageQueueEntry{run->prefix + digits};
}

void PageQueue::push_numbered(std::string_view prefix, int digits, int number) {
  // A run from page 0 with number 1 and size_ 3 is continued only by number 4 (1 + 3 - 0); a gap
  // or repeat begins a new run.
  const bool follows = !runs_.empty() && runs_.back().digits >= 0 &&
                       runs_.back().prefix == prefix && runs_.back().digits == digits &&
                       runs_.back().number + static_cast<int>(size_ - runs_.back().first) == number;
  if (!follows) runs_.push_back(Run{size_, std::string(prefix), digits, number});
  ++size_;
}

void PageQueue::push_back(PageQueueEntry entry) {
  runs_.push_back(Run{size_, std::move(entry.FILENAME), -1, 0});
  ++size_;
}

}  // namespace platform
