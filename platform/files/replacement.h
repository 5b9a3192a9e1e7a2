// The replacement of some of T's files by new ones, made safe against a
// crash as a rollback journal makes a database's commit: whatever stops the
// process, T's folder holds the earlier files or the new ones, never a mix.
//
// Before anything is renamed, the journal .NAME.journal beside T (NAME is
// T's file name) lists every name the replacement touches and whether a file
// had it; it is written, flushed to disk and takes its name, and the folder
// is flushed. Each earlier file then steps aside to a hidden name of its own
// (.FILE.aside) before a new one takes its name. The commit is the journal's
// rename to .NAME.journal-done, once every new file is in place and the
// folder flushed; the files set aside are removed after it, and the
// finished journal last.
//
// recover() is called by whoever holds T's lock (output_lock.h) before it
// writes T's files: a journal found there belongs to a run that stopped
// before its commit, whatever process wrote it, and is rolled back (each
// file set aside back under its name, each new name that had no file
// removed); a finished journal's asides are removed. An unfinished journal
// (one not ended by its last line) was never flushed whole, and no rename
// came after it: it is removed alone.
//
//   Replacement r(base);
//   r.add_file(base + ".qxt", had_qxt);
//   r.add_pages(last, had);               // page files base001.wmf ...
//   Status st = r.begin();                // the journal, on disk
//   st = r.put_aside_file(0); st = r.move_in(temp, base + ".qxt"); ...
//   st = r.commit();                      // or r.undo(), or the destructor
#ifndef PLATFORM_FILES_REPLACEMENT_H_
#define PLATFORM_FILES_REPLACEMENT_H_

#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// Page file n of T: T, the number in at least three digits, ".wmf".
std::string page_file_name(const std::string& base, int n);
// The hidden name a file steps aside to during a replacement.
std::string aside_name(const std::string& file);
// The journal of T's replacements, and the journal once committed.
std::string journal_name(const std::string& base);
std::string finished_journal_name(const std::string& base);

class Replacement {
 public:
  explicit Replacement(std::string base) : base_(std::move(base)) {}
  // A replacement begun and not committed is undone.
  ~Replacement() { undo(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Declared before begin(). A file the replacement gives a new file, or
  // takes away; `had`: a file has that name now.
  void add_file(std::string name, bool had);
  // Pages 1 to `last` of T (page_file_name); had[n - 1]: page n is there now.
  void add_pages(int last, std::vector<bool> had);

  // Writes the journal under its name, flushed with the folder; or, with
  // kFlushedByCaller, unflushed, for a caller that flushes the whole file
  // system (sync_file_system_of) before its first rename. REQUIRES: not
  // begun.
  enum Flush { kFlushed, kFlushedByCaller };
  Status begin(Flush flush = kFlushed);
  // The earlier file of the declared file i (or page n) steps aside, when
  // there is one; a file that went away meanwhile is a failure.
  Status put_aside_file(size_t i);
  Status put_aside_page(int n);
  // A new file takes its final name (declared, and its earlier file aside).
  Status move_in(const std::string& from, const std::string& to);
  // Commits: the new files stay, the earlier ones go. REQUIRES: the new
  // names are on disk (the folder was flushed after the last rename, as
  // NewFile::rename and WorkbookWriter::rename do). A failure of the
  // commit's rename undoes everything.
  Status commit();
  // Every declared name as it was before begin(); the journal goes.
  void undo();

  // Rolls back (or finishes) what a journal of T left, if there is one.
  // *found: whether there was. The folder is flushed after it.
  static Status recover(const std::string& base, bool* found);

 private:
  struct File {
    std::string name;
    bool had;
  };
  std::string base_;
  std::vector<File> files_;
  int last_page_ = 0;
  std::vector<bool> had_page_;
  bool begun_ = false;
};

}  // namespace platform

#endif  // PLATFORM_FILES_REPLACEMENT_H_
