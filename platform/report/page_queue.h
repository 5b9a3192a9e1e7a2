// The page queue of preview mode: one file name per finished page, the
// page's picture. Pictures are written only where they are read (see
// Report::keep_pictures_beside); the pages' models are asked of the report
// through load_model, which fails once the report is gone.
//
// The names are numbered from a prefix (page0001.wmf, ...), so the queue
// keeps runs of numbers instead of the names, and makes a name when it is
// asked for: its size does not grow with the pages of a run.
#ifndef PLATFORM_REPORT_PAGE_QUEUE_H_
#define PLATFORM_REPORT_PAGE_QUEUE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pages/outline.h"
#include "platform/pages/page.h"
#include "platform/status.h"

namespace platform {

struct PageQueueEntry {
  std::string FILENAME;
};

class PageQueue {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Forgets the listed pages and their outline (load_model, private_folder
  // and the document's metadata stay).
  void clear();
  // The entry of page i (from 0). REQUIRES: i < size().
  PageQueueEntry operator[](size_t i) const;
  // Lists the next page: its picture is `prefix`, then `number` with at
  // least `digits` digits (zeros in front), then ".wmf".
  void push_numbered(std::string_view prefix, int digits, int number);
  // Lists the next page with a picture of a name of its own.
  void push_back(PageQueueEntry entry);

  // The model of page i (from 0).
  std::function<Status(size_t i, Page* page)> load_model;
  // The report's private folder, for files that go with its pages.
  std::string private_folder;
  // The pages' outline and metadata, as the report builds them.
  PdfDocument document;

 private:
  // Pages first.. of one prefix, numbered on from `number`; or one page
  // named `prefix` alone when digits < 0.
  struct Run {
    size_t first = 0;
    std::string prefix;
    int digits = 0;
    int number = 0;
  };
  std::vector<Run> runs_;
  size_t size_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_REPORT_PAGE_QUEUE_H_
