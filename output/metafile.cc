// "MetaFile": each finished page's picture is written beside T under a
// temporary name; after the walk, once every one is written and on disk, the
// earlier index goes, the pictures take the names T001.wmf, T002.wmf, ...
// and the new index T.wqx, written last, lists them. A cancelled run or a
// picture that could not be written renames nothing. The pictures are renamed and
// the index is written with files of this destination's own, not the
// export's.
#include <cstdio>
#include <vector>

#include "output/destination.h"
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

// Renames the picture at `from` to the page file `to`, replacing it.
platform::Status move_picture(const std::string& from, const std::string& to) {
  platform::TextFile picture;
  picture.set_name(from);
  return picture.move(to);
}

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
  // The last moment a cancel or a signal keeps the earlier set.
  notice_pending_cancel();
  if (cancelled()) return;

  // An index lists this run's pages or none: the earlier one goes before
  // the first page file is replaced, and the new one comes last.
  platform::Status removed = index.remove();
  if (!removed.ok()) {
    report_write_failure(index.name(), removed);
    return;
  }
  int n = 0;
  for (const std::string& picture_name : pictures) {
    std::string target = page_file_name(base, ++n);
    // The picture was written beside the outputs: it takes its name.
    platform::Status moved = move_picture(picture_name, target);
    if (!moved.ok()) {
      // No index for a set of pages with one missing.
      report_write_failure(target, moved);
      return;
    }
  }
  if (platform::Status synced = platform::sync_folder_of(base); !synced.ok()) {
    report_write_failure(page_file_name(base, 1), synced);
    return;
  }
  platform::Status st = index.create_new();
  index.STRING = kIndexFirstLine;
  if (st.ok()) st = index.add();
  for (int i = 1; st.ok() && i <= n; ++i) {
    index.STRING = page_file_name(base, i);
    st = index.add();
  }
  if (st.ok()) st = index.commit();
  index.close();
  if (!st.ok()) report_write_failure(index.name(), st);
}

}  // namespace fmdeo
