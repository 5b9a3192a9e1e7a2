// The outputs of T under a bad day: a run killed outright (kill -9) at any
// rename of its replacement, two runs writing one T at once, and T spelled
// two ways. Whatever happens, T's folder holds one whole set afterwards,
// compared byte for byte with sets written cleanly, and no page of a killed
// run stays beside an index that does not list it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/child.h"
#include "tests/support/fixture_db.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::Child;
using testing_support::CommandResult;
using testing_support::folder_contents;
using testing_support::has_page_folder;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::shell_quote;
using testing_support::TempDir;

using Contents = std::map<std::string, std::string>;

constexpr char kClock[] = "2027-01-02T10:00:00";
// True for every settlement, and slow: a run of it is still walking when it
// is signalled.
constexpr char kSlowFilter[] =
    "LQE.CNS > (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
    "WHERE n < 100000 + LQE.CNS * 0) SELECT count(*) - 100000 FROM r)";

// The contents with T's folder in the index written as "{T}/", so that sets
// written in different folders compare.
Contents normalized(Contents contents, const std::string& folder) {
  for (auto& [name, bytes] : contents) {
    if (!name.ends_with(".wqx")) continue;
    for (size_t at; (at = bytes.find(folder + "/")) != std::string::npos;) {
      bytes.replace(at, folder.size() + 1, "{T}/");
    }
  }
  return contents;
}

void copy_contents(const Contents& contents, const std::string& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (auto [name, bytes] : contents) {
    for (size_t at; (at = bytes.find("{T}/")) != std::string::npos;) {
      bytes.replace(at, 4, folder + "/");
    }
    testing_support::write_file(folder + "/" + name, bytes);
  }
}

// A command run under strace with `options`; leak detection, which cannot
// work under ptrace, is off for it.
std::string under_strace(const std::string& options, const std::string& command) {
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq " + options + " " + command;
}

// A command killed outright at its rename number `n`.
std::string killed_at_rename(int n, const std::string& command) {
  return under_strace(
      "-o /dev/null -e trace=rename -e inject=rename:signal=KILL:when=" + std::to_string(n),
      command);
}

// The count of `call` system calls of a command, from strace's summary.
int count_calls(const std::string& command, const std::string& call) {
  TempDir dir;
  const std::string log = dir.file("strace");
  CommandResult r =
      run_command(under_strace("-o " + shell_quote(log) + " -e trace=" + call, command));
  EXPECT_EQ(r.status, 0) << r.err;
  int n = 0;
  for (const std::string& line : testing_support::split_lines(read_file(log), "\n")) {
    if (line.find(call + "(") != std::string::npos) ++n;
  }
  return n;
}

class CrashSafetyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_EQ(run_fmdeo({"sample", large_db(), "--settlements", "120", "--seed", "3"}).status, 0);
    ASSERT_EQ(run_fmdeo({"sample", small_db(), "--settlements", "40", "--seed", "4"}).status, 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string large_db() { return dir_->file("large.db"); }
  static std::string small_db() { return dir_->file("small.db"); }

  // The command line of a run of `db` writing `base`.
  static std::string command(const std::string& db, const std::string& base,
                             const std::string& dest, const std::string& extra = "") {
    return shell_quote(FMDEO_BIN) + " run --no-print --kind Global --clock " + kClock + " --db " +
           shell_quote(db) + " --dest " + dest + " --out " + shell_quote(base) +
           (extra.empty() ? "" : " " + extra);
  }
  // What a run of `db` writes into an empty folder.
  static Contents clean_set(const std::string& db, const std::string& dest,
                            const std::string& extra = "") {
    TempDir out;
    CommandResult r = run_command(command(db, out.file("LQ"), dest, extra));
    EXPECT_EQ(r.status, 0) << r.err;
    return normalized(folder_contents(out.path()), out.path());
  }

  static TempDir* dir_;
};

TempDir* CrashSafetyTest::dir_ = nullptr;

// Page sets: the earlier set E is in place, a run writing set K is killed
// at one rename of its replacement, and then another run writes T. After
// it the folder is exactly E (a run of E's payroll, or one cancelled in its
// walk: nothing of K remains) or exactly K (a run of K's payroll).
TEST_F(CrashSafetyTest, AKillAtAnyRenameLeavesOneWholePageSet) {
  struct Direction {
    std::string name;
    std::string earlier_db, killed_db;
  };
  const Direction directions[] = {
      {"smaller to larger", small_db(), large_db()},
      {"larger to smaller", large_db(), small_db()},
  };
  for (const Direction& d : directions) {
    SCOPED_TRACE(d.name);
    const Contents earlier = clean_set(d.earlier_db, "MetaFile");
    const Contents killed = clean_set(d.killed_db, "MetaFile");
    ASSERT_GT(earlier.size(), 10u);
    TempDir work;
    const std::string folder = work.file("out");
    const std::string base = folder + "/LQ";
    copy_contents(earlier, folder);
    const int renames = count_calls(command(d.killed_db, base, "MetaFile"), "rename");
    // The journal's own rename, the earlier index aside, then each page
    // (its earlier one aside, the new one in), then the earlier pages past
    // the new set's last aside, the new index, and the commit.
    const int pages = static_cast<int>(killed.size()) - 1;
    ASSERT_GT(renames, pages + 3);
    struct KillPoint {
      std::string name;
      int rename;
    };
    const KillPoint points[] = {
        {"the first page's", 3},           {"a middle page's", 2 + pages},
        {"the last page's", renames - 3},  {"just before the index", renames - 1},
        {"just after the index", renames},
    };
    for (const KillPoint& k : points) {
      for (const char* next : {"cancelled", "earlier", "killed"}) {
        SCOPED_TRACE(k.name + " rename, then a run of the " + next + " payroll");
        copy_contents(earlier, folder);
        CommandResult r =
            run_command(killed_at_rename(k.rename, command(d.killed_db, base, "MetaFile")));
        ASSERT_NE(r.status, 0) << "the run was not killed";
        if (std::string(next) == "cancelled") {
          TempDir tmp, err;
          Child run({"run", "--no-print", "--kind", "Global", "--clock", kClock, "--db",
                     d.killed_db, "--dest", "MetaFile", "--out", base, "--filter", kSlowFilter},
                    tmp.path(), err);
          ASSERT_TRUE(run.wait_until([&] { return has_page_folder(tmp.path(), run.pid()); }))
              << run.err();
          kill(run.pid(), SIGTERM);
          const int status = run.wait();
          ASSERT_TRUE(WIFEXITED(status));
          EXPECT_EQ(WEXITSTATUS(status), 143) << run.err();
          EXPECT_THAT(run.err(), HasSubstr("the earlier ones are back in place"));
          EXPECT_TRUE(normalized(folder_contents(folder), folder) == earlier);
          continue;
        }
        const bool of_earlier = std::string(next) == "earlier";
        r = run_command(command(of_earlier ? d.earlier_db : d.killed_db, base, "MetaFile"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr("An interrupted run had begun to replace the files of " +
                                     base + ": the earlier ones are back in place\n"));
        const Contents after = normalized(folder_contents(folder), folder);
        EXPECT_TRUE(after == (of_earlier ? earlier : killed))
            << after.size() << " files, expected " << (of_earlier ? earlier : killed).size();
      }
    }
  }
}

// The workbook's sheet, which a run of one payroll writes the same each time
// (the file's other parts carry the moment it was written).
std::string sheet_of(const std::string& workbook) {
  CommandResult r = run_command(
      "python3 -c 'import sys, zipfile; "
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(\"xl/worksheets/sheet1.xml\"))' " +
      shell_quote(workbook));
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The export pair: killed at any rename of its replacement, between the
// export's and the workbook's above all, the next run of T finds the
// earlier pair, or writes its own whole.
TEST_F(CrashSafetyTest, AKillAtAnyRenameLeavesOneWholeExportPair) {
  TempDir work;
  const std::string folder = work.file("out");
  const std::string base = folder + "/LQ";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(run_command(command(large_db(), base, "Archivo", "--workbook")).status, 0);
  const Contents earlier = folder_contents(folder);
  ASSERT_EQ(earlier.size(), 2u);
  const std::string earlier_sheet = sheet_of(base + ".xlsx");
  TempDir clean;
  ASSERT_EQ(run_command(command(small_db(), clean.file("LQ"), "Archivo", "--workbook")).status, 0);
  const std::string killed_export = read_file(clean.file("LQ.qxt"));
  const std::string killed_sheet = sheet_of(clean.file("LQ.xlsx"));
  const std::string killed = command(small_db(), base, "Archivo", "--workbook");
  const int renames = count_calls(killed, "rename");
  // The journal's, the export's aside and in, the workbook's aside and in,
  // the commit; and whatever the workbook's assembly renames before them.
  ASSERT_GE(renames, 6);
  for (int k = renames - 5; k <= renames; ++k) {
    for (const bool of_earlier : {true, false}) {
      SCOPED_TRACE("killed at rename " + std::to_string(k) + " of " + std::to_string(renames) +
                   (of_earlier ? ", then the earlier payroll" : ", then the killed one"));
      copy_contents(earlier, folder);
      CommandResult r = run_command(killed_at_rename(k, killed));
      ASSERT_NE(r.status, 0) << "the run was not killed";
      // A new export beside the earlier workbook is never left without the
      // journal that puts the earlier pair back.
      const Contents left = folder_contents(folder);
      const bool new_export = left.contains("LQ.qxt") && left.at("LQ.qxt") == killed_export;
      const bool new_workbook =
          left.contains("LQ.xlsx") && sheet_of(base + ".xlsx") == killed_sheet;
      if (new_export != new_workbook) {
        EXPECT_TRUE(left.contains(".LQ.journal"));
      }
      r = run_command(of_earlier ? command(large_db(), base, "Archivo", "--workbook") : killed);
      EXPECT_EQ(r.status, 0) << r.err;
      // Killed at the journal's own rename, the run had changed nothing.
      if (k > renames - 5) {
        EXPECT_THAT(r.err, HasSubstr("the earlier ones are back in place"));
      }
      EXPECT_THAT(testing_support::names_in(folder), testing::ElementsAre("LQ.qxt", "LQ.xlsx"));
      EXPECT_TRUE(read_file(base + ".qxt") == (of_earlier ? earlier.at("LQ.qxt") : killed_export));
      EXPECT_TRUE(sheet_of(base + ".xlsx") == (of_earlier ? earlier_sheet : killed_sheet));
    }
  }
}

// The index lists its pages as T was spelled; an earlier set written under
// another spelling of the same folder is still recognised whole, so none of
// its pages beyond the new set's last stays.
TEST_F(CrashSafetyTest, TSpelledAnotherWayStillReplacesTheWholeSet) {
  const Contents small = clean_set(small_db(), "MetaFile");
  TempDir work;
  std::filesystem::create_directories(work.file("d"));
  const std::string cd = "cd " + shell_quote(work.path()) + " && ";
  struct Spelling {
    std::string first, second;
  };
  const Spelling spellings[] = {
      {work.file("d/LQ"), "d/LQ"},
      {"d/LQ", work.file("d/LQ")},
      {"./d/LQ", "d/../d/LQ"},
      {work.file("d/LQ"), "../" + std::filesystem::path(work.path()).filename().string() + "/d/LQ"},
  };
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.first + " then " + s.second);
    std::filesystem::remove_all(work.file("d"));
    std::filesystem::create_directories(work.file("d"));
    CommandResult r = run_command(cd + command(large_db(), s.first, "MetaFile"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_command(cd + command(small_db(), s.second, "MetaFile"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The index lists the pages as the second run spelled T.
    Contents after = folder_contents(work.file("d"));
    const Contents& expected = small;
    EXPECT_EQ(after.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      if (name != "LQ.wqx") {
        EXPECT_TRUE(after[name] == bytes) << name;
      }
    }
    EXPECT_THAT(after["LQ.wqx"], HasSubstr("\r\n" + s.second + "001.wmf\r\n"));
  }
}

// Two runs of one T started together: one waits for the other, says so,
// and the folder holds the set of the run that went last, whole. Runs of
// different T do not wait for each other.
TEST_F(CrashSafetyTest, TwoRunsOfOneTTakeTurns) {
  for (const char* dest : {"MetaFile", "Archivo"}) {
    SCOPED_TRACE(dest);
    const std::string extra = std::string(dest) == "Archivo" ? "--workbook" : "";
    TempDir out, tmp, err_a, err_b;
    const std::string base = out.file("LQ");
    std::vector<std::string> slow = {"run",   "--no-print", "--kind",   "Global",   "--clock",
                                     kClock,  "--db",       large_db(), "--dest",   dest,
                                     "--out", base,         "--filter", kSlowFilter};
    if (!extra.empty()) slow.push_back(extra);
    Child first(slow, tmp.path(), err_a);
    ASSERT_TRUE(first.wait_until([&] { return has_page_folder(tmp.path(), first.pid()); }));
    // A second run of another T beside it does not wait.
    CommandResult other = run_command(command(small_db(), out.file("OTRO"), dest, extra));
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_THAT(other.err, Not(HasSubstr("Waiting for")));
    // A second run of the same T waits for the first, then writes T.
    CommandResult second = run_command(command(small_db(), base, dest, extra));
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_THAT(second.err, HasSubstr("Waiting for process " + std::to_string(first.pid()) +
                                      ", which is writing " + base + "\n"));
    const int status = first.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << first.err();
    Contents after = normalized(folder_contents(out.path()), out.path());
    Contents expected = clean_set(small_db(), dest, extra);
    // The other T's files are there too.
    for (auto it = after.begin(); it != after.end();) {
      it = it->first.starts_with("OTRO") ? after.erase(it) : std::next(it);
    }
    EXPECT_EQ(after.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      if (name.ends_with(".xlsx")) {
        EXPECT_TRUE(after.contains(name));
      } else {
        EXPECT_TRUE(after[name] == bytes) << name;
      }
    }
  }
}

// Past --lock-wait the second run ends with status 2 and a message naming
// the holder, the folder untouched.
TEST_F(CrashSafetyTest, ARunThatWaitsTooLongWritesNothing) {
  TempDir out;
  const std::string base = out.file("LQ");
  testing_support::write_file(base + ".qxt", "an earlier export\r\n");
  const std::string lock_file = out.file(".LQ.lock");
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const std::string pid = std::to_string(::getpid());
  ASSERT_EQ(::write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
  const Contents before = folder_contents(out.path());
  CommandResult r = run_command(command(small_db(), base, "Archivo", "--lock-wait 1"));
  ::close(fd);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "Waiting for process " + pid + ", which is writing " + base +
                       "\nAtencion: " + base + " is still being written by process " + pid +
                       " after 1 second: this run wrote nothing\n");
  EXPECT_TRUE(folder_contents(out.path()) == before);
}

// A signal ends the wait for T as it ends a run: a cancel, the folder as it
// was.
TEST_F(CrashSafetyTest, ASignalEndsTheWaitForT) {
  TempDir out, tmp, err;
  const std::string base = out.file("LQ");
  testing_support::write_file(base + ".qxt", "an earlier export\r\n");
  int fd = ::open(out.file(".LQ.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const Contents before = folder_contents(out.path());
  Child run({"run", "--no-print", "--kind", "Global", "--db", small_db(), "--dest", "Archivo",
             "--out", base, "--lock-wait", "600"},
            tmp.path(), err);
  ASSERT_TRUE(run.wait_until([&] { return run.err().find("Waiting for") != std::string::npos; }));
  kill(run.pid(), SIGTERM);
  const int status = run.wait(10);
  ::close(fd);
  ASSERT_TRUE(WIFEXITED(status)) << run.err();
  EXPECT_EQ(WEXITSTATUS(status), 143) << run.err();
  EXPECT_THAT(run.err(), HasSubstr("Atencion: Reporte cancelado por el usuario\n"));
  EXPECT_TRUE(folder_contents(out.path()) == before);
}

}  // namespace
