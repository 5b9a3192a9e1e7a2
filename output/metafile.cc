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
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "output/destination.h"
#include "platform/cancel.h"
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

// The page files the index at `path` lists, if any.
std::set<std::string> listed_pages(const std::string& path) {
  std::set<std::string> pages;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') pages.insert(line);
  }
  return pages;
}

std::string system_failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// The replacement of one page set by another, undone whole when it cannot
// be finished: each file that gives way (a page of the earlier set, the
// earlier index) is first put aside under a temporary name of this process,
// so that undo() can put it back; done() removes what was put aside.
class SetSwap {
 public:
  explicit SetSwap(std::string aside_prefix) : aside_prefix_(std::move(aside_prefix)) {}
  ~SetSwap() { undo(); }

  // Puts the file at `name` aside, if there is one; a folder there is in
  // the way (it is nobody's page to replace).
  platform::Status put_aside(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return platform::Status::io(system_failure("cannot replace " + name));
    }
    std::string aside = aside_prefix_ + std::to_string(steps_.size()) + ".old";
    if (std::rename(name.c_str(), aside.c_str()) != 0) {
      if (errno == ENOENT) return platform::Status();
      return platform::Status::io(system_failure("cannot replace " + name));
    }
    steps_.push_back({aside, name});
    return platform::Status();
  }
  // Gives the file at `from` the name `to` (which is free).
  platform::Status move(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      return platform::Status::io(system_failure("cannot move " + from + " to " + to));
    }
    steps_.push_back({to, from});
    return platform::Status();
  }
  // Every step back, the last first: the folder as it was.
  void undo() {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
      (void)std::rename(it->first.c_str(), it->second.c_str());
    }
    steps_.clear();
  }
  // The new set stays; what was put aside goes.
  void done() {
    for (const auto& [now, before] : steps_) {
      if (now.ends_with(".old")) ::unlink(now.c_str());
    }
    steps_.clear();
  }

 private:
  std::string aside_prefix_;
  std::vector<std::pair<std::string, std::string>> steps_;  // (name now, name before)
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
  std::vector<std::string> pictures;
  int page = 0;
  for (size_t i = 0; i < queue.size(); ++i) {
    const platform::PageQueueEntry entry = queue[i];
    if (++page == failed_page) {
      report_write_failure(page_file_name(base, static_cast<int>(pictures.size()) + 1), picture);
      return;
    }
    std::string picture_name(platform::clip(entry.FILENAME));
    if (picture_written(picture_name)) pictures.push_back(std::move(picture_name));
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
  const std::set<std::string> earlier = listed_pages(index.name());
  // Put aside under names a later run sweeps if this process dies meanwhile.
  SetSwap swap(base + ".tmp-" + std::to_string(::getpid()) + "-old-");
  auto give_up = [&](const std::string& file, const platform::Status& st) {
    swap.undo();
    if (!st.ok()) report_write_failure(file, st);
  };
  auto cancel_came = [&] {
    notice_pending_cancel();
    return cancelled();
  };
  if (cancel_came()) return;
  if (platform::Status st = swap.put_aside(index.name()); !st.ok()) {
    return give_up(index.name(), st);
  }
  int n = 0;
  for (const std::string& picture_name : pictures) {
    if (platform::cancel_signal_number() != 0 && cancel_came()) return give_up("", {});
    const std::string target = page_file_name(base, ++n);
    platform::Status st = swap.put_aside(target);
    if (st.ok()) st = swap.move(picture_name, target);
    if (!st.ok()) return give_up(target, st);
  }
  // Pages of the earlier set beyond this one's last go with it.
  for (int k = n + 1; earlier.contains(page_file_name(base, k)); ++k) {
    if (platform::Status st = swap.put_aside(page_file_name(base, k)); !st.ok()) {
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
  wrote_file(index.name());
  wrote_file(page_file_name(base, 1));
  if (n > 1) wrote_file(page_file_name(base, n));
}

}  // namespace fmdeo
