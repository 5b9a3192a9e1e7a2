// "MetaFile": each finished page's picture is written beside T under a
// temporary name; after the walk, once every one is written and on disk, the
// earlier index goes, the pictures take the names T001.wmf, T002.wmf, ...
// and the new index T.wqx, written last, lists them. A cancelled run or a
// picture that could not be written renames nothing. The pictures are renamed and
// the index is written with files of this destination's own, not the
// export's.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "output/destination.h"
#include "platform/cancel.h"
#include "platform/face/outcome.h"
#include "platform/files/new_file.h"
#include "platform/files/textfile.h"
#include "platform/text.h"
#include "procedure/run.h"

namespace fmdeo {

namespace {

constexpr char kIndexFirstLine[] =
    "#REPORT,AT(365,1781,9958,8615),PAPER(256,11000,11000)#DETAIL,AT(,,,219)";

class MetaFile : public Destination {
 public:
  void start(Run& run) override { run.report->keep_pictures_beside(run.tmp_file()); }
  void after_walk(Run& run) override { run.copia_paginas(); }
  bool reads_pages() const override { return true; }
};

// Page file n: T, the number in at least three digits, ".wmf".
std::string page_file_name(const std::string& base, int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return base + digits + ".wmf";
}

// Whether the page picture at `path` was written: it opens (no other
// program holding it) and has bytes. A picture that was not is no page.
bool picture_written(const std::string& path) {
  platform::TextFile picture;
  picture.set_name(path);
  if (!picture.open(platform::kReadOnly | platform::kDenyAll).ok()) return false;
  return picture.bytes() != 0;
}

// The page files the index at `path` lists, if any, but for pages 1 to
// `kept` of `base` (page_file_name), which the new set replaces anyway.
std::set<std::string> listed_pages(const std::string& path, const std::string& base, int kept) {
  std::set<std::string> pages;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string_view number(line);
    if (number.starts_with(base) && number.ends_with(".wmf")) {
      number = number.substr(base.size(), number.size() - base.size() - 4);
      int k = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), k);
      if (error == std::errc() && end == number.data() + number.size() && number.size() >= 3 &&
          k >= 1 && k <= kept && line == page_file_name(base, k)) {
        continue;
      }
    }
    pages.insert(line);
  }
  return pages;
}

std::string system_failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// The replacement of one page set by another, undone whole when it cannot
// be finished: each file that gives way (a page of the earlier set, the
// earlier index) is first put aside under a temporary name of this process,
// so that undo() can put it back; done() removes what was put aside. A
// step keeps numbers, not names (the names follow from them), so that a
// set of any size costs a few bytes a page.
class SetSwap {
 public:
  // The set's pages are page_file_name(base, n) and its index `index`; a
  // new page's picture is named picture(entry) until it takes its name.
  SetSwap(std::string aside_prefix, std::string base, std::string index,
          std::function<std::string(size_t)> picture)
      : aside_prefix_(std::move(aside_prefix)),
        base_(std::move(base)),
        index_(std::move(index)),
        picture_(std::move(picture)) {}
  ~SetSwap() { undo(); }

  // Puts page n (0: the index) aside, if it is there; a folder there is in
  // the way (it is nobody's page to replace).
  platform::Status put_aside(int page) {
    const std::string name = set_name(page);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return platform::Status::io(system_failure("cannot replace " + name));
    }
    const std::string aside = aside_name(steps_.size());
    if (std::rename(name.c_str(), aside.c_str()) != 0) {
      if (errno == ENOENT) return platform::Status();
      return platform::Status::io(system_failure("cannot replace " + name));
    }
    steps_.push_back({Step::kAside, page, 0});
    return platform::Status();
  }
  // Gives the picture of `entry` the name of page n (which is free).
  platform::Status move(size_t entry, int page) {
    const std::string from = picture_(entry);
    const std::string to = set_name(page);
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      return platform::Status::io(system_failure("cannot move " + from + " to " + to));
    }
    steps_.push_back({Step::kMove, page, entry});
    return platform::Status();
  }
  // Every step back, the last first: the folder as it was.
  void undo() {
    for (size_t k = steps_.size(); k-- > 0;) {
      const Step& step = steps_[k];
      const std::string now = step.kind == Step::kAside ? aside_name(k) : set_name(step.page);
      const std::string before =
          step.kind == Step::kAside ? set_name(step.page) : picture_(step.entry);
      (void)std::rename(now.c_str(), before.c_str());
    }
    steps_.clear();
  }
  // The new set stays; what was put aside goes.
  void done() {
    for (size_t k = 0; k < steps_.size(); ++k) {
      if (steps_[k].kind == Step::kAside) ::unlink(aside_name(k).c_str());
    }
    steps_.clear();
  }

 private:
  struct Step {
    enum Kind : uint8_t { kAside, kMove } kind;
    int page;      // 0: the index
    size_t entry;  // kMove: the picture's
  };
  std::string set_name(int page) const { return page == 0 ? index_ : page_file_name(base_, page); }
  std::string aside_name(size_t k) const { return aside_prefix_ + std::to_string(k) + ".old"; }

  std::string aside_prefix_, base_, index_;
  std::function<std::string(size_t)> picture_;
  std::vector<Step> steps_;
};

}  // namespace

std::unique_ptr<Destination> make_meta_file() { return std::make_unique<MetaFile>(); }

void Run::copia_paginas() {
  const std::string base = tmp_file();
  platform::TextFile index;
  index.set_name(base + ".wqx");
  int failed_page = 0;
  const platform::Status picture =
      report ? report->picture_status(&failed_page) : platform::Status();

  // The set is replaced whole or not at all: every picture is written
  // before anything takes a final name. A picture that could not be
  // written (a full disk, a size limit) leaves the earlier pages and their
  // index as they were; the new pictures go with the report.
  // The queue's entries whose picture was written, by number: a page costs
  // no name of its own here.
  std::vector<size_t> pictures;
  int page = 0;
  for (size_t i = 0; i < queue.size(); ++i) {
    if (++page == failed_page) {
      report_write_failure(page_file_name(base, static_cast<int>(pictures.size()) + 1), picture);
      return;
    }
    if (picture_written(std::string(platform::clip(queue[i].FILENAME)))) pictures.push_back(i);
  }
  if (pictures.empty()) return;
  // On disk before the renames, so that after a power loss no index names
  // a page that is not there.
  if (platform::Status synced = platform::sync_file_system_of(base); !synced.ok()) {
    report_write_failure(page_file_name(base, 1), synced);
    return;
  }
  // The earlier index goes first, the pages take their names, and the new
  // index comes last: no index ever lists a page that is not there. Until
  // the new index is in place every step can be undone, and a cancel or a
  // signal that comes meanwhile undoes them all, leaving the earlier set
  // and its index as they were.
  const std::set<std::string> earlier =
      listed_pages(index.name(), base, static_cast<int>(pictures.size()));
  // Put aside under names a later run sweeps if this process dies meanwhile.
  SetSwap swap(base + ".tmp-" + std::to_string(::getpid()) + "-old-", base, index.name(),
               [this](size_t entry) { return std::string(platform::clip(queue[entry].FILENAME)); });
  auto give_up = [&](const std::string& file, const platform::Status& st) {
    swap.undo();
    if (!st.ok()) report_write_failure(file, st);
  };
  auto cancel_came = [&] {
    notice_pending_cancel();
    return cancelled();
  };
  if (cancel_came()) return;
  if (platform::Status st = swap.put_aside(0); !st.ok()) {
    return give_up(index.name(), st);
  }
  int n = 0;
  for (const size_t entry : pictures) {
    if (platform::cancel_signal_number() != 0 && cancel_came()) return give_up("", {});
    ++n;
    platform::Status st = swap.put_aside(n);
    if (st.ok()) st = swap.move(entry, n);
    if (!st.ok()) return give_up(page_file_name(base, n), st);
  }
  // Pages of the earlier set beyond this one's last go with it.
  for (int k = n + 1; earlier.contains(page_file_name(base, k)); ++k) {
    if (platform::Status st = swap.put_aside(k); !st.ok()) {
      return give_up(page_file_name(base, k), st);
    }
  }
  if (platform::Status synced = platform::sync_folder_of(base); !synced.ok()) {
    return give_up(page_file_name(base, 1), synced);
  }
  if (cancel_came()) return give_up("", {});
  platform::Status st = index.create_new();
  index.STRING = kIndexFirstLine;
  if (st.ok()) st = index.add();
  for (int i = 1; st.ok() && i <= n; ++i) {
    index.STRING = page_file_name(base, i);
    st = index.add();
  }
  if (st.ok()) st = index.commit();
  index.close();
  if (!st.ok()) {
    // The earlier index comes back in place of whatever this one left.
    ::unlink(index.name().c_str());
    return give_up(index.name(), st);
  }
  swap.done();
  platform::mark_run_committed();
  wrote_file(index.name());
  wrote_file(page_file_name(base, 1));
  if (n > 1) wrote_file(page_file_name(base, n));
}

}  // namespace fmdeo
