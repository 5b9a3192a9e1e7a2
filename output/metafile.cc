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
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "output/destination.h"
#include "platform/cancel.h"
#include "platform/face/outcome.h"
#include "platform/files/new_file.h"
#include "platform/files/output_lock.h"
#include "platform/files/replacement.h"
#include "platform/files/textfile.h"
#include "platform/text.h"

namespace fmdeo {

namespace {

constexpr char kIndexFirstLine[] =
    "#REPORT,AT(365,1781,9958,8615),PAPER(256,11000,11000)#DETAIL,AT(,,,219)";

// Whether the page picture at `path` was written: it opens (no other
// program holding it) and has bytes. A picture that was not is no page.
bool picture_written(const std::string& path) {
  platform::TextFile picture;
  picture.set_name(path);
  if (!picture.open(platform::kReadOnly | platform::kDenyAll).ok()) return false;
  return picture.bytes() != 0;
}

// The page number of `file` when it is the name of a page file of T whose
// name (without folder) is `name`, else 0.
int page_number(std::string_view file, std::string_view name) {
  if (!file.starts_with(name) || !file.ends_with(".wmf")) return 0;
  std::string_view digits = file.substr(name.size(), file.size() - name.size() - 4);
  int k = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
  if (error != std::errc() || end != digits.data() + digits.size() || k < 1) return 0;
  // Exactly as the page's name is built: at least three digits, no other
  // leading zeros.
  char built[16];
  std::snprintf(built, sizeof built, "%03d", k);
  return digits == built ? k : 0;
}

// What T's folder holds of T's page set, read once: which page files and
// folders have page names, and whether the index is there.
struct FolderPages {
  std::vector<bool> file;    // file[n - 1]: a page file n is there
  std::vector<bool> folder;  // folder[n - 1]: a folder has the name of page n
  bool index = false;
  bool index_is_folder = false;
  bool has_file(int n) const {
    return n >= 1 && static_cast<size_t>(n) <= file.size() && file[n - 1];
  }
  bool has_folder(int n) const {
    return n >= 1 && static_cast<size_t>(n) <= folder.size() && folder[n - 1];
  }
};

FolderPages scan_folder(const std::string& base) {
  FolderPages found;
  const std::string name = platform::name_part(base);
  const std::string index = name + ".wqx";
  std::string folder = platform::folder_part(base);
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    const std::string file = entry.path().filename().string();
    std::error_code type_error;
    const bool is_folder = entry.is_directory(type_error) && !entry.is_symlink(type_error);
    if (file == index) {
      (is_folder ? found.index_is_folder : found.index) = true;
      continue;
    }
    const int n = page_number(file, name);
    if (n == 0) continue;
    std::vector<bool>& marks = is_folder ? found.folder : found.file;
    if (marks.size() < static_cast<size_t>(n)) marks.resize(static_cast<size_t>(n), false);
    marks[n - 1] = true;
  }
  return found;
}

// The pages of T that the index at `path` lists: listed[n - 1] for page n.
// A listed name is a page of T when its file name is one of T's page names
// and its folder is T's folder, however either run spelled it: the folder
// is compared by identity, once for each spelling.
std::vector<bool> listed_pages(const std::string& path, const std::string& base) {
  std::vector<bool> listed;
  std::ifstream in(path, std::ios::binary);
  if (!in) return listed;
  const std::string name = platform::name_part(base);
  const std::string folder = platform::folder_part(base);
  struct stat ours {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &ours) != 0) return listed;
  const std::string canonical_folder = platform::folder_part(platform::canonical_base(base));
  std::map<std::string, bool> same_folder;
  auto is_ours = [&](const std::string& spelled) {
    auto it = same_folder.find(spelled);
    if (it != same_folder.end()) return it->second;
    struct stat st {};
    bool same = ::stat(spelled.empty() ? "." : spelled.c_str(), &st) == 0 &&
                st.st_dev == ours.st_dev && st.st_ino == ours.st_ino;
    if (!same && (spelled.empty() || spelled[0] != '/')) {
      // Relative to a folder other than ours: the index lies beside its
      // pages, so a folder that ends T's real folder is T's.
      std::string tail = std::filesystem::path(spelled).lexically_normal().string();
      while (tail.starts_with("../") || tail.starts_with("./")) tail.erase(0, tail.find('/') + 1);
      if (!tail.empty() && tail.back() != '/') tail += '/';
      same = tail.empty() || tail == "./" || canonical_folder.ends_with("/" + tail);
    }
    same_folder.emplace(spelled, same);
    return same;
  };
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const int n = page_number(platform::name_part(line), name);
    if (n == 0 || !is_ours(platform::folder_part(line))) continue;
    if (listed.size() < static_cast<size_t>(n)) listed.resize(static_cast<size_t>(n), false);
    listed[n - 1] = true;
  }
  return listed;
}

class MetaFile : public Destination {
 public:
  MetaFile(const OutputRequest& request, OutputSink& sink) : base_(request.base), sink_(sink) {}

  bool keeps_pictures() const override { return true; }
  // The page set and its index take T's names, replacing the earlier set
  // whole.
  void after_walk(const WalkPages& pages) override;
  bool reads_pages() const override { return true; }

 private:
  const std::string base_;
  OutputSink& sink_;
};

void MetaFile::after_walk(const WalkPages& pages) {
  const platform::PageQueue& queue = pages.queue;
  const std::string& base = base_;
  platform::TextFile index;
  index.set_name(base + ".wqx");
  const int failed_page = pages.failed_page;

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
      sink_.write_failed(platform::page_file_name(base, static_cast<int>(pictures.size()) + 1),
                         pages.failure);
      return;
    }
    if (pages.written_whole || picture_written(std::string(platform::clip(queue[i].FILENAME)))) {
      pictures.push_back(i);
    }
  }
  if (pictures.empty()) return;
  const int n = static_cast<int>(pictures.size());
  // What the folder holds, read once; pages of the earlier set beyond this
  // one's last go with it.
  const FolderPages there = scan_folder(base);
  const std::vector<bool> earlier = listed_pages(index.name(), base);
  int last = n;
  while (static_cast<size_t>(last) < earlier.size() && earlier[last]) ++last;
  for (int k = 1; k <= last; ++k) {
    if (there.has_folder(k)) {
      // A folder there is nobody's page to replace.
      sink_.write_failed(
          platform::page_file_name(base, k),
          platform::Status::io("cannot replace " + platform::page_file_name(base, k) + ": " +
                               std::strerror(EISDIR)));
      return;
    }
  }
  if (there.index_is_folder) {
    sink_.write_failed(index.name(),
                       platform::Status::io(index.name() + ": " + std::strerror(EISDIR)));
    return;
  }
  std::vector<bool> had(static_cast<size_t>(last));
  for (int k = 1; k <= last; ++k) had[k - 1] = there.has_file(k);

  // The replacement is journaled before its first rename: whatever stops
  // this process, the next run that writes T puts the earlier set back.
  // The earlier index goes first, the pages take their names, and the new
  // index comes last: no index ever lists a page that is not there. Until
  // the commit every step can be undone, and a cancel or a signal that
  // comes meanwhile undoes them all, leaving the earlier set and its index
  // as they were.
  platform::Replacement swap(base);
  swap.add_file(index.name(), there.index);
  swap.add_pages(last, std::move(had));
  auto give_up = [&](const std::string& file, const platform::Status& st) {
    swap.undo();
    if (!st.ok()) sink_.write_failed(file, st);
  };
  auto cancel_came = [&] { return sink_.cancel_came(); };
  if (cancel_came()) return;
  if (platform::Status st = swap.begin(platform::Replacement::kFlushedByCaller); !st.ok()) {
    return give_up(platform::journal_name(base), st);
  }
  // The pictures and the journal on disk before the renames, in one flush
  // of the file system: after a power loss no index names a page that is
  // not there, and every rename has its journal.
  if (platform::Status synced = platform::sync_file_system_of(base); !synced.ok()) {
    return give_up(platform::page_file_name(base, 1), synced);
  }
  if (platform::Status st = swap.put_aside_file(0); !st.ok()) {
    return give_up(index.name(), st);
  }
  for (int k = 1; k <= n; ++k) {
    if (platform::cancel_signal_number() != 0 && cancel_came()) return give_up("", {});
    const std::string name = platform::page_file_name(base, k);
    platform::Status st = swap.put_aside_page(k);
    if (st.ok()) {
      st = swap.move_in(std::string(platform::clip(queue[pictures[k - 1]].FILENAME)), name);
    }
    if (!st.ok()) return give_up(name, st);
  }
  for (int k = n + 1; k <= last; ++k) {
    if (platform::Status st = swap.put_aside_page(k); !st.ok()) {
      return give_up(platform::page_file_name(base, k), st);
    }
  }
  if (platform::Status synced = platform::sync_folder_of(base); !synced.ok()) {
    return give_up(platform::page_file_name(base, 1), synced);
  }
  if (cancel_came()) return give_up("", {});
  platform::Status st = index.create_new();
  index.STRING = kIndexFirstLine;
  if (st.ok()) st = index.add();
  for (int i = 1; st.ok() && i <= n; ++i) {
    index.STRING = platform::page_file_name(base, i);
    st = index.add();
  }
  if (st.ok()) st = index.commit();
  index.close();
  if (!st.ok()) return give_up(index.name(), st);
  if (st = swap.commit(); !st.ok()) {
    sink_.write_failed(platform::journal_name(base), st);
    return;
  }
  platform::mark_run_committed();
  sink_.wrote(index.name());
  sink_.wrote(platform::page_file_name(base, 1));
  if (n > 1) sink_.wrote(platform::page_file_name(base, n));
}

}  // namespace

std::unique_ptr<Destination> make_meta_file(const OutputRequest& request, OutputSink& sink) {
  return std::make_unique<MetaFile>(request, sink);
}

}  // namespace fmdeo
