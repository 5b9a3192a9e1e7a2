// The plain-text file: lines ended by CR LF, size, copy, remove, and the
// share modes kept as advisory locks between two openers.
#include "platform/files/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/db/table.h"
#include "platform/files/new_file.h"
#include "tests/support/fixture.h"

namespace {

using platform::TextFile;
using testing_support::read_file;
using testing_support::TempDir;

TEST(TextFileTest, AddsLinesEndedByCrLf) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("x.qxt"));
  ASSERT_TRUE(f.create().ok());
  ASSERT_TRUE(f.open(platform::kOpenReadWrite).ok());
  for (const char* line : {"Contratista,", "", "Peña,Núñez,"}) {
    f.STRING = line;
    ASSERT_TRUE(f.add().ok());
  }
  EXPECT_EQ(f.bytes(), 32);
  f.close();
  EXPECT_EQ(read_file(dir.file("x.qxt")), "Contratista,\r\n\r\nPeña,Núñez,\r\n");
  ASSERT_TRUE(f.copy(dir.file("y.qxt")).ok());
  EXPECT_EQ(read_file(dir.file("y.qxt")), read_file(dir.file("x.qxt")));
  ASSERT_TRUE(f.remove().ok());
  EXPECT_FALSE(testing_support::file_exists(dir.file("x.qxt")));
  EXPECT_TRUE(f.remove().ok());  // nothing to remove is no error
}

// A page file may be empty; its copy is then empty too, replaces what stood
// under the name, and leaves no earlier failure's reason behind.
TEST(TextFileTest, CopiesAnEmptyFileOverAnOlderOne) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("empty.wmf"));
  ASSERT_TRUE(f.create().ok());
  testing_support::write_file(dir.file("old.wmf"), "older contents");
  EXPECT_FALSE(f.copy(dir.file("missing/x.wmf")).ok());
  ASSERT_TRUE(f.copy(dir.file("old.wmf")).ok()) << platform::file_error_text();
  EXPECT_EQ(platform::error_code(), platform::kNoError);
  EXPECT_EQ(platform::file_error_text(), "");
  EXPECT_TRUE(testing_support::file_exists(dir.file("old.wmf")));
  EXPECT_EQ(read_file(dir.file("old.wmf")), "");
}

TEST(TextFileTest, FailedCopySaysWhichFilesAndWhy) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("x.wmf"));
  struct Case {
    std::string from, to, reason;
  };
  ASSERT_TRUE(f.create().ok());
  const Case cases[] = {
      {dir.file("x.wmf"), dir.file("missing/y.wmf"), "No such file or directory"},
      {dir.file("none.wmf"), dir.file("y.wmf"), "No such file or directory"},
  };
  for (const Case& c : cases) {
    f.set_name(c.from);
    EXPECT_FALSE(f.copy(c.to).ok()) << c.from;
    EXPECT_EQ(platform::error_code(), platform::kDriverError);
    EXPECT_EQ(platform::file_error_text(),
              "cannot copy " + c.from + " to " + c.to + ": " + c.reason);
  }
  EXPECT_FALSE(testing_support::file_exists(dir.file("y.wmf")));
}

TEST(TextFileTest, ShareModesKeepOthersOut) {
  TempDir dir;
  TextFile writer, other;
  writer.set_name(dir.file("x.wqx"));
  other.set_name(dir.file("x.wqx"));
  ASSERT_TRUE(writer.create().ok());
  ASSERT_TRUE(writer.open(platform::kOpenReadWrite).ok());  // others denied writing
  EXPECT_FALSE(other.open(platform::kReadOnly | platform::kDenyAll).ok());
  EXPECT_EQ(platform::error_code(), platform::kDriverError);
  EXPECT_NE(platform::file_error_text().find("in use"), std::string::npos);
  writer.close();
  EXPECT_TRUE(other.open(platform::kReadOnly | platform::kDenyAll).ok());
  EXPECT_EQ(other.bytes(), 0);
}

TEST(TextFileTest, FailuresSayWhy) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("missing/x.qxt"));
  EXPECT_FALSE(f.open(platform::kOpenReadWrite).ok());
  EXPECT_NE(platform::file_error_text().find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(f.create().ok());
  f.STRING = "line";
  EXPECT_FALSE(f.add().ok());
  EXPECT_EQ(f.bytes(), -1);
}

// Two failures in a row: the file keeps the first, which nobody read, and
// the thread's state says the second, as the procedure reads it after each
// call. A later success changes the thread's state, not the file's; the next
// opening starts afresh.
TEST(TextFileTest, AFileThatFailsTwiceKeepsTheFirstFailure) {
  TempDir dir;
  const std::string missing = dir.file("missing/x.qxt");
  using Op = std::function<void(TextFile&)>;
  struct Case {
    std::string what, name;
    Op first, second;
    std::string kept, last;  // status().text(), then file_error_text()
  };
  const Case cases[] = {
      {"a folder that does not exist", missing,
       [](TextFile& f) { EXPECT_FALSE(f.open(platform::kOpenReadWrite).ok()); },
       [](TextFile& f) { EXPECT_FALSE(f.add().ok()); },
       "cannot open " + missing + ": No such file or directory",
       "file not open: " + missing + ": Bad file descriptor"},
      {"a new version in a folder that does not exist", missing,
       [](TextFile& f) { EXPECT_FALSE(f.create_new().ok()); },
       [](TextFile& f) { EXPECT_FALSE(f.add().ok()); },
       "cannot write " + missing + ": No such file or directory",
       "file not open: " + missing + ": Bad file descriptor"},
      {"a folder where the file should be", dir.path(),
       [](TextFile& f) { EXPECT_FALSE(f.create().ok()); },
       [](TextFile& f) { EXPECT_FALSE(f.remove().ok()); },
       "cannot create " + dir.path() + ": Is a directory",
       "cannot remove " + dir.path() + ": Is a directory"},
      {"a full disk", "/dev/full",
       [](TextFile& f) {
         ASSERT_TRUE(f.open(platform::kReadWrite | platform::kDenyNone).ok());
         f.STRING = "line";
         EXPECT_FALSE(f.add().ok());
       },
       [&](TextFile& f) { EXPECT_FALSE(f.copy(missing).ok()); },
       "cannot write /dev/full: No space left on device",
       "cannot copy /dev/full to " + missing + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextFile f;
    f.set_name(c.name);
    c.first(f);
    c.second(f);
    EXPECT_EQ(f.status().code(), platform::Status::Code::kIo);
    EXPECT_EQ(f.status().text(), c.kept);
    EXPECT_EQ(platform::error_code(), platform::kDriverError);
    EXPECT_EQ(platform::error_text(), "File System Error");
    EXPECT_EQ(platform::file_error_text(), c.last);

    f.set_name(dir.file("fine.qxt"));
    ASSERT_TRUE(f.create().ok());
    EXPECT_EQ(platform::error_code(), platform::kNoError);
    EXPECT_EQ(platform::file_error_text(), "");
    f.close();
    EXPECT_EQ(f.status().text(), c.kept);
    ASSERT_TRUE(f.open(platform::kOpenReadWrite).ok());
    EXPECT_TRUE(f.status().ok());
  }
}

// Two files written line by line, one of them on a full disk: the thread's
// state says only the last call, a success, but the failed file still has
// its failure after both are closed.
TEST(TextFileTest, AFailureStaysOnItsFileWhenAnotherSucceedsAfterIt) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("x.qxt"));
  ASSERT_TRUE(f.create().ok());
  ASSERT_TRUE(f.open(platform::kOpenReadWrite).ok());
  f.STRING = "first";
  ASSERT_TRUE(f.add().ok());
  TextFile full;
  full.set_name("/dev/full");
  ASSERT_TRUE(full.open(platform::kReadWrite | platform::kDenyNone).ok());
  for (const char* line : {"second", "third"}) {
    full.STRING = line;
    f.STRING = line;
    (void)full.add();
    EXPECT_TRUE(f.add().ok());
  }
  full.close();
  f.close();
  EXPECT_TRUE(f.status().ok());
  EXPECT_EQ(full.status().text(), "cannot write /dev/full: No space left on device");
  EXPECT_EQ(platform::error_code(), platform::kNoError);
  EXPECT_EQ(read_file(dir.file("x.qxt")), "first\r\nsecond\r\nthird\r\n");
}

// A new version in two steps: once finished it waits, whole, under its
// temporary name while the name keeps the earlier file; rename() puts it in
// place, and one closed without its rename is gone.
TEST(TextFileTest, AFinishedNewVersionWaitsForItsRename) {
  TempDir dir;
  const std::string path = dir.file("x.qxt");
  for (bool rename : {true, false}) {
    SCOPED_TRACE(rename ? "renamed" : "closed");
    testing_support::write_file(path, "earlier\r\n");
    TextFile f;
    f.set_name(path);
    ASSERT_TRUE(f.create_new().ok());
    f.STRING = "new";
    ASSERT_TRUE(f.add().ok());
    const std::string temp = f.temporary_name();
    ASSERT_FALSE(temp.empty());
    ASSERT_TRUE(f.finish().ok());
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(read_file(temp), "new\r\n");
    EXPECT_EQ(read_file(path), "earlier\r\n");
    if (rename) {
      ASSERT_TRUE(f.rename().ok());
    } else {
      f.close();
    }
    EXPECT_EQ(read_file(path), rename ? "new\r\n" : "earlier\r\n");
    EXPECT_FALSE(testing_support::file_exists(temp));
    EXPECT_EQ(f.temporary_name(), "");
  }
}

}  // namespace

// The temporaries beside T that a run removes: those of this user's dead
// processes, named for T (its page pictures, the file T itself, T with one
// extension); never a live process's, another base's, a link or a folder.
TEST(NewFileTest, LeftoversOfDeadProcessesAreRemoved) {
  TempDir dir;
  // A process that has ended: its id names no process (until it is reused).
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {"LQ.tmp-" + dead + "-000001.wmf", true},
      {"LQ.tmp-" + dead + "-old-3.old", true},
      {".LQ.tmp-" + dead + "-abcdef", true},
      {".LQ.qxt.tmp-" + dead + "-abcdef", true},
      {".LQ.xlsx.tmp-" + dead + "-abcdef", true},
      {"LQ.tmp-" + live + "-000001.wmf", false},
      {".LQ.qxt.tmp-" + live + "-abcdef", false},
      {"LQX.tmp-" + dead + "-000001.wmf", false},
      {".LQX.qxt.tmp-" + dead + "-abcdef", false},
      {".LQ.a.b.tmp-" + dead + "-abcdef", false},
      {"LQ.qxt.tmp-" + dead + "-abcdef", false},
      {".LQ.qxt.tmp-x" + dead + "-abcdef", false},
      {"LQ001.wmf", false},
      {"LQ.qxt", false},
  };
  for (const Case& c : cases) testing_support::write_file(dir.file(c.name), "x");
  const std::string link = ".LQ.wqx.tmp-" + dead + "-link";
  const std::string folder = "LQ.tmp-" + dead + "-folder";
  ASSERT_EQ(symlink(dir.file("LQ.qxt").c_str(), dir.file(link).c_str()), 0);
  ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
  platform::remove_leftover_temporaries(dir.file("LQ"));
  for (const Case& c : cases) {
    EXPECT_EQ(!testing_support::file_exists(dir.file(c.name)), c.removed) << c.name;
  }
  struct stat st {};
  EXPECT_EQ(lstat(dir.file(link).c_str(), &st), 0);
  EXPECT_EQ(lstat(dir.file(folder).c_str(), &st), 0);
}
