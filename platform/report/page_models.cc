/*
 * Appends page models to one file and records each page's end offset, so that a page is found from
 * two numbers: the end of the page before and its own. append() collects ends in pending_,
 * flush_ends() moves them to disk in blocks, and end_of() looks in whichever place holds the one
 * wanted. create() must succeed before append(); close() resets everything but the names.
 */
#include "platform/report/page_models.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Ends written in one go: 4 KiB.
constexpr size_t kPendingEnds = 512;
// Set in the end of a page that could not be kept.
constexpr uint64_t kLost = uint64_t{1} << 63;

// Fails if the name exists already, even as a link; only the owner gets access to the file.
int create_file(const std::string& name) {
  return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Writes all the bytes at `offset`; short writes are an error.
Status write_all(int fd, std::string_view bytes, uint64_t offset, const std::string& name) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::pwrite(fd, p, left, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A partial write carries on where it stopped; a write of no bytes sets no errno, so it is
    // reported as EIO.
    if (n <= 0) {
      return Status::io("cannot write the page file " + name + ": " +
                        std::strerror(n < 0 ? errno : EIO));
    }
    p += n;
    left -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return Status();
}

Status read_all(int fd, char* out, size_t size, uint64_t offset, const std::string& name) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended too early.
    if (n <= 0) {
      return Status::io("cannot read the page file " + name + ": " +
                        std::strerror(n < 0 ? errno : EIO));
    }
    got += static_cast<size_t>(n);
  }
  return Status();
}

}  // namespace

PageModels::~PageModels() { close(); }

Status PageModels::create(const std::string& folder) {
  close();
  name_ = folder + "/pages";
  ends_name_ = folder + "/ends";
  models_fd_ = create_file(name_);
  if (models_fd_ < 0) {
    return Status::io("cannot write the page file " + name_ + ": " + std::strerror(errno));
  }
  ends_fd_ = create_file(ends_name_);
  if (ends_fd_ < 0) {
    Status st =
        Status::io("cannot write the page file " + ends_name_ + ": " + std::strerror(errno));
    close();
    return st;
  }
  return Status();
}

Status PageModels::append(std::string_view bytes) {
  Status st = write_all(models_fd_, bytes, size_, name_);
  if (st.ok()) size_ += bytes.size();
  ++count_;
  // After pages of 100 and 50 bytes the ends are 100 and 150. If the next page fails, its end is
  // 150 with kLost set, and the page after it starts at 150, over any partial bytes.
  pending_.push_back(st.ok() ? size_ : size_ | kLost);
  if (!st.ok() && first_error_.empty()) first_error_ = st.text();
  // After a failed flush at 512 ends, the next try comes at 1024.
  if (pending_.size() % kPendingEnds == 0) flush_ends();
  return st;
}

void PageModels::flush_ends() {
  const std::string_view block(reinterpret_cast<const char*>(pending_.data()),
                               pending_.size() * sizeof(uint64_t));
  // When the ends cannot be written they stay in memory, where they are
  // read from as well, and go with the next block.
  if (!write_all(ends_fd_, block, static_cast<uint64_t>(ends_on_disk_) * sizeof(uint64_t),
                 ends_name_)
           .ok()) {
    return;
  }
  ends_on_disk_ += static_cast<int>(pending_.size());
  pending_.clear();
}

// With 512 ends on disk, i = 511 is read from the file and i = 512 is pending_[0].
Status PageModels::end_of(int i, uint64_t* end) const {
  if (i >= ends_on_disk_) {
    *end = pending_[static_cast<size_t>(i - ends_on_disk_)];
    return Status();
  }
  return read_all(ends_fd_, reinterpret_cast<char*>(end), sizeof *end,
                  static_cast<uint64_t>(i) * sizeof *end, ends_name_);
}

Status PageModels::read(int n, std::string* bytes) const {
  if (n < 1 || n > count_ || models_fd_ < 0) {
    return Status::io("no page " + std::to_string(n) + " in " + name_);
  }
  uint64_t begin = 0;
  uint64_t end = 0;
  // Page n begins where page n - 1 ends, at index n - 2; page 1 begins at 0.
  Status st = n == 1 ? Status() : end_of(n - 2, &begin);
  if (st.ok()) st = end_of(n - 1, &end);
  if (!st.ok()) return st;
  // A lost page before this one still gives the right beginning once its mark is off.
  begin &= ~kLost;
  if ((end & kLost) != 0 || end < begin) {
    return Status::io("page " + std::to_string(n) + " could not be kept: " + first_error_);
  }
  bytes->assign(end - begin, '\0');
  return read_all(models_fd_, bytes->data(), bytes->size(), begin, name_);
}

void PageModels::close() {
  if (models_fd_ >= 0) ::close(models_fd_);
  if (ends_fd_ >= 0) ::close(ends_fd_);
  models_fd_ = ends_fd_ = -1;
  count_ = 0;
  size_ = 0;
  ends_on_disk_ = 0;
  pending_.clear();
  pending_.shrink_to_fit();
  first_error_.clear();
}

}  // namespace platform
