/*
 * Replaces a set of files so that a stopped run can be undone from a journal on disk. begin()
 * writes the declared names, the put_aside and move_in calls rename the files, and commit()
 * renames the journal, which is the point of no return. Both undo(), from memory, and recover(),
 * from a journal read back, end in roll_back() over the same Declared record. begun_ tells whether
 * there is anything to commit or undo, so names must be declared before begin().
 */
#include "platform/files/replacement.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files/new_file.h"

namespace platform {
namespace {

constexpr char kFirstLine[] = "fmdeo replacement journal 1";
constexpr char kLastLine[] = "end";

// A name as one word of a journal line: blanks, controls and "%" as %XX.
std::string escape(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    // read_journal() splits lines at blanks, so a blank or newline in a name would break its line;
    // "my file%" becomes "my%20file%25". Bytes above 0x7f pass unchanged.
    if (c <= 0x20 || c == '%' || c == 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool unescape(std::string_view word, std::string* name) {
  name->clear();
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%') {
      *name += word[i];
      continue;
    }
    unsigned value = 0;
    // Both hex digits must lie within the word: "%20" passes with i = 0 and size 3, while "%2"
    // fails.
    if (i + 2 >= word.size()) return false;
    auto [end, error] = std::from_chars(word.data() + i + 1, word.data() + i + 3, value, 16);
    if (error != std::errc() || end != word.data() + i + 3) return false;
    *name += static_cast<char>(value);
    i += 2;
  }
  return true;
}

// Page numbers as ranges: "1-500,502"; "-" for none.
std::string ranges(const std::vector<bool>& had) {
  std::string out;
  // Each turn skips a missing page or takes a whole run. For had = {true, true, false, true} the
  // first run has i = 0 and j = 1 and gives "1-2"; the next, at i = 3, gives ",4".
  for (size_t i = 0; i < had.size();) {
    if (!had[i]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < had.size() && had[j + 1]) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(i + 1);
    if (j > i) out += "-" + std::to_string(j + 1);
    i = j + 1;
  }
  return out.empty() ? "-" : out;
}

// The inverse of ranges(): "1-2,4" with last = 4 sets indexes 0, 1 and 3. A range outside 1 to
// `last`, or one that runs backwards, fails the parse, which also keeps the index below within the
// vector.
bool parse_ranges(std::string_view text, int last, std::vector<bool>* had) {
  had->assign(static_cast<size_t>(last), false);
  if (text == "-") return true;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view range = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    int from = 0, to = 0;
    size_t dash = range.find('-');
    std::string_view a = range.substr(0, dash);
    std::string_view b = dash == std::string_view::npos ? a : range.substr(dash + 1);
    if (std::from_chars(a.data(), a.data() + a.size(), from).ec != std::errc() ||
        std::from_chars(b.data(), b.data() + b.size(), to).ec != std::errc() || from < 1 ||
        to < from || to > last) {
      return false;
    }
    for (int n = from; n <= to; ++n) (*had)[static_cast<size_t>(n - 1)] = true;
  }
  return true;
}

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// A name as it was before the replacement: its earlier file back from
// aside, or, where there was none, no file.
Status restore(const std::string& name, bool had) {
  const std::string aside = aside_name(name);
  // An aside file wins over whatever has the name now, since rename replaces its target in one
  // step.
  if (std::rename(aside.c_str(), name.c_str()) == 0) return Status();
  // ENOENT means nothing is aside. If the name had a file, that file has not stepped aside or is
  // already back, so it is left alone; this lets a rollback that was cut short be run again.
  if (errno != ENOENT) return Status::io(failure("cannot put back " + name));
  if (!had && ::unlink(name.c_str()) != 0 && errno != ENOENT) {
    return Status::io(failure("cannot remove " + name));
  }
  return Status();
}

// What a journal declares.
struct Declared {
  std::string base;
  std::vector<std::pair<std::string, bool>> files;
  int last_page = 0;
  std::vector<bool> had_page;
};

// What a replacement declared, as its journal holds it.
template <class Files>
Declared declared(const std::string& base, const Files& files, int last_page,
                  const std::vector<bool>& had_page) {
  // Replacement::File is private and cannot be named here, so the list's type is deduced.
  Declared d{base, {}, last_page, had_page};
  for (const auto& f : files) d.files.emplace_back(f.name, f.had);
  return d;
}

// Reads a journal; false when it is not one written whole.
bool read_journal(const std::string& path, Declared* d) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Another first line makes the journal unreadable as a whole, so no name is taken from it.
  if (!std::getline(in, line) || line != kFirstLine) return false;
  // Set by the closing line alone: a journal cut off earlier may lack names and is reported as
  // unreadable.
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == kLastLine) {
      ended = true;
      break;
    }
    std::istringstream words(line);
    std::string key, a, b;
    words >> key >> a >> b;
    if (key == "base") {
      if (!unescape(a, &d->base)) return false;
    } else if (key == "file") {
      std::string name;
      if (!unescape(a, &name) || (b != "0" && b != "1")) return false;
      d->files.emplace_back(name, b == "1");
    } else if (key == "pages") {
      // The page count is parsed first because it sizes had_page and bounds the ranges.
      if (std::from_chars(a.data(), a.data() + a.size(), d->last_page).ec != std::errc() ||
          d->last_page < 0 || !parse_ranges(b, d->last_page, &d->had_page)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return ended && !d->base.empty();
}

// The declared names as `base` spells T: a journal names the files as the
// run that wrote it spelled T, which may have been in another folder.
void rebase(Declared* d, const std::string& base) {
  // Copied before d->base changes, as the loop still needs the old prefix. With "LQ" written and
  // "/out/LQ" given, "LQ.qxt" becomes "/out/LQ.qxt". Page names need no change here: they are
  // built from d->base when used.
  const std::string written = d->base;
  d->base = base;
  for (auto& [name, had] : d->files) {
    if (name.starts_with(written)) name = base + name.substr(written.size());
  }
}

// Every declared name back as it was; the first failure is kept, the rest
// still tried.
Status roll_back(const Declared& d) {
  Status first;
  auto keep = [&first](Status st) {
    if (first.ok() && !st.ok()) first = st;
  };
  for (const auto& [name, had] : d.files) keep(restore(name, had));
  for (int n = 1; n <= d.last_page; ++n) {
    keep(restore(page_file_name(d.base, n), d.had_page[static_cast<size_t>(n - 1)]));
  }
  return first;
}

// After the commit: the files set aside go.
void remove_asides(const Declared& d) {
  for (const auto& [name, had] : d.files) {
    // Names that had no file were not put aside, so there is nothing to remove for them.
    if (had) ::unlink(aside_name(name).c_str());
  }
  for (int n = 1; n <= d.last_page; ++n) {
    if (d.had_page[static_cast<size_t>(n - 1)]) {
      ::unlink(aside_name(page_file_name(d.base, n)).c_str());
    }
  }
}

}  // namespace

std::string page_file_name(const std::string& base, int n) {
  char digits[16];
  // Three digits are a minimum: page 7 gives "007", page 1000 gives "1000".
  std::snprintf(digits, sizeof digits, "%03d", n);
  return base + digits + ".wmf";
}

std::string aside_name(const std::string& file) {
  // "/out/LQ.qxt" gives "/out/.LQ.qxt.aside". Staying in the same folder keeps the step a plain
  // rename within one directory.
  return folder_part(file) + "." + name_part(file) + ".aside";
}

std::string journal_name(const std::string& base) {
  return folder_part(base) + "." + name_part(base) + ".journal";
}

std::string finished_journal_name(const std::string& base) { return journal_name(base) + "-done"; }

void Replacement::add_file(std::string name, bool had) { files_.push_back({std::move(name), had}); }

void Replacement::add_pages(int last, std::vector<bool> had) {
  last_page_ = last;
  had_page_ = std::move(had);
  // Makes had_page_[n - 1] valid for n from 1 to `last`, even when the caller's vector is shorter;
  // the pages added count as absent.
  had_page_.resize(static_cast<size_t>(last), false);
}

Status Replacement::begin(Flush flush) {
  // Without journaling the asides are still made, and commit() and undo() work from the names in
  // memory; a crash leaves nothing for recover() to read.
  if (!journaling()) {
    begun_ = true;
    return Status();
  }
  std::string text = std::string(kFirstLine) + "\nbase " + escape(base_) + "\n";
  // A file that exists now gives "file /out/LQ.qxt 1"; one that is new gives "file /out/LQ.qxt 0".
  for (const File& f : files_) text += "file " + escape(f.name) + (f.had ? " 1\n" : " 0\n");
  if (last_page_ > 0)
    text += "pages " + std::to_string(last_page_) + " " + ranges(had_page_) + "\n";
  text += std::string(kLastLine) + "\n";
  // A journal that had the name was left by no one: recover() ran first.
  NewFile journal;
  Status st = journal.create(journal_name(base_));
  if (st.ok()) st = journal.write(text);
  // Here neither the journal's bytes nor its name are flushed yet; the caller must do so before
  // the first file steps aside, or a crash could leave renames without a journal.
  if (flush == kFlushedByCaller) {
    if (st.ok()) st = journal.finish(NewFile::kLeftToCaller);
    if (st.ok()) st = journal.rename(NewFile::kLeftToCaller);
  } else if (st.ok()) {
    st = journal.commit();  // flushed, renamed, the folder flushed
  }
  // Set once the journal has its name. After a failed begin(), undo() and the destructor do
  // nothing.
  if (st.ok()) begun_ = true;
  return st;
}

Status Replacement::put_aside_file(size_t i) {
  // `i` counts the add_file() calls from 0 and is not checked against the list.
  const File& f = files_[i];
  if (!f.had) return Status();
  if (std::rename(f.name.c_str(), aside_name(f.name).c_str()) != 0) {
    return Status::io(failure("cannot replace " + f.name));
  }
  return Status();
}

Status Replacement::put_aside_page(int n) {
  if (!had_page_[static_cast<size_t>(n - 1)]) return Status();
  const std::string name = page_file_name(base_, n);
  if (std::rename(name.c_str(), aside_name(name).c_str()) != 0) {
    return Status::io(failure("cannot replace " + name));
  }
  return Status();
}

Status Replacement::move_in(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    return Status::io(failure("cannot move " + from + " to " + to));
  }
  return Status();
}

Status Replacement::commit() {
  if (!begun_) return Status();
  if (!journaling()) {
    begun_ = false;
    remove_asides(declared(base_, files_, last_page_, had_page_));
    return Status();
  }
  Status st;
  // One rename decides the outcome: before it recover() rolls back, after it recover() just
  // removes asides.
  if (std::rename(journal_name(base_).c_str(), finished_journal_name(base_).c_str()) != 0) {
    st = Status::io(failure("cannot write " + journal_name(base_)));
  }
  // begun_ is still true here, which undo() needs in order to act.
  if (!st.ok()) {
    undo();
    return st;
  }
  // Cleared before the tidying, so that the destructor's undo() cannot roll back committed files.
  begun_ = false;
  // Committed: what follows only tidies up, and recover() finishes it after
  // a crash.
  (void)sync_folder_of(base_);
  remove_asides(declared(base_, files_, last_page_, had_page_));
  ::unlink(finished_journal_name(base_).c_str());
  return Status();
}

void Replacement::undo() {
  if (!begun_) return;
  // Cleared even if the rollback then fails: the destructor does not try again, and the journal
  // left behind hands the work to recover().
  begun_ = false;
  // A name that cannot be put back keeps the journal, for the next run.
  if (!roll_back(declared(base_, files_, last_page_, had_page_)).ok()) return;
  (void)sync_folder_of(base_);
  ::unlink(journal_name(base_).c_str());
  (void)sync_folder_of(base_);
}

Status Replacement::recover(const std::string& base, bool* found) {
  *found = false;
  const std::string done = finished_journal_name(base);
  // A finished journal is dealt with first and does not set *found.
  if (::access(done.c_str(), F_OK) == 0) {
    Declared d;
    if (read_journal(done, &d)) {
      rebase(&d, base);
      remove_asides(d);
    }
    ::unlink(done.c_str());
  }
  const std::string journal = journal_name(base);
  if (::access(journal.c_str(), F_OK) != 0) return Status();
  *found = true;
  Declared d;
  if (read_journal(journal, &d)) {
    rebase(&d, base);
    // Returning early leaves the journal in place, so the next recover() can repeat the rollback.
    if (Status st = roll_back(d); !st.ok()) return st;
    // The restored names must reach the disk before the journal goes, or a crash could lose both.
    if (Status st = sync_folder_of(base); !st.ok()) return st;
  }
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
    return Status::io(failure("cannot remove " + journal));
  }
  return sync_folder_of(base);
}

}  // namespace platform
