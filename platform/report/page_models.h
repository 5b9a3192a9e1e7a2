// The models of a report's finished pages, kept on disk so that memory
// stays the same however many pages a run has: the models one after the
// other in one file (FOLDER/pages), and where each ends in a second
// (FOLDER/ends, eight bytes a page). The ends of the latest pages wait in
// memory and are written a block at a time; while they cannot be written
// they stay there.
//
// Not for use outside the report engine. One thread at a time.
#ifndef PLATFORM_REPORT_PAGE_MODELS_H_
#define PLATFORM_REPORT_PAGE_MODELS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

class PageModels {
 public:
  PageModels() = default;
  ~PageModels();  // closes the files; removing them is the folder owner's
  PageModels(const PageModels&) = delete;
  PageModels& operator=(const PageModels&) = delete;

  // Creates both files anew in `folder`. The failure names the file.
  Status create(const std::string& folder);
  bool is_open() const { return models_fd_ >= 0; }
  // The file of the models, for messages.
  const std::string& name() const { return name_; }

  // Adds the next page's model. A page whose bytes could not be written is
  // counted all the same (reading it fails with the first failure's text),
  // and the next page goes where it would have begun.
  // REQUIRES: is_open().
  Status append(std::string_view bytes);
  int count() const { return count_; }
  // The model bytes of page n (from 1).
  Status read(int n, std::string* bytes) const;

  void close();

 private:
  // The end of page i (from 0), with kLost set when it could not be kept.
  Status end_of(int i, uint64_t* end) const;
  void flush_ends();

  std::string name_;  // FOLDER/pages
  std::string ends_name_;
  int models_fd_ = -1;
  int ends_fd_ = -1;
  int count_ = 0;
  uint64_t size_ = 0;              // bytes of the pages kept so far
  int ends_on_disk_ = 0;           // pages whose ends are in the file
  std::vector<uint64_t> pending_;  // the ends of the others
  std::string first_error_;
};

}  // namespace platform

#endif  // PLATFORM_REPORT_PAGE_MODELS_H_
