// Signals and ends of the run as the host program meets them: SIGTERM,
// SIGHUP and Ctrl-C end a run like a cancel (exit 128 + the signal) and stop
// a statement in progress; the private page folder is gone at every end
// (cancelled, stop answered with ending, killed outright and swept by the
// next run); a password given in --db leaves the visible command line.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/fixture_db.h"

namespace {

using testing::HasSubstr;
using testing_support::Child;
using testing_support::CommandResult;
using testing_support::FixtureDb;
using testing_support::folder_contents;
using testing_support::has_page_folder;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::shell_quote;
using testing_support::split_lines;
using testing_support::TempDir;
using testing_support::turn_tracing_on;

// Each settlement's selection costs a recursive count: the walk takes long
// enough to be signalled while it runs, and spends its time in a statement.
constexpr char kSlowFilter[] =
    "LQE.CNS > (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
    "WHERE n < 100000 + LQE.CNS * 0) SELECT count(*) - 100000 FROM r)";
// A selection whose first fetch never ends unless it is interrupted.
constexpr char kEndlessFilter[] =
    "LQE.CNS IN (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
    "SELECT n FROM r WHERE n < 0)";

class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = run_fmdeo({"sample", db_, "--settlements", "3000"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  TempDir dir_;
  std::string db_ = dir_.file("big.db");
};

// A signalled run leaves the outputs folder as it was: the earlier export,
// workbook, pages and index, byte for byte, and none of the run's
// temporaries.
TEST_F(SignalsTest, TerminationSignalsEndTheRunLikeACancel) {
  struct Case {
    int signal_number;
    int status;
    std::vector<std::string> destination;
  };
  // Tracing on: trace rows are waiting in their batch when the signal comes,
  // and are kept all the same (no message says otherwise).
  ASSERT_EQ(turn_tracing_on(db_).status, 0);
  const Case cases[] = {
      {SIGTERM, 143, {"--dest", "Archivo", "--workbook"}},
      {SIGHUP, 129, {"--dest", "MetaFile"}},
      {SIGINT, 130, {"--dest", "Archivo"}},
      {SIGTERM, 143, {"--dest", "MetaFile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + " " + c.destination[1]);
    TempDir tmp, out;
    const std::string base = out.file("LQ");
    testing_support::write_file(base + ".qxt", "an earlier export\r\n");
    testing_support::write_file(base + ".xlsx", "an earlier workbook");
    testing_support::write_file(base + "001.wmf", "an earlier page");
    testing_support::write_file(base + ".wqx", "an earlier index\r\n");
    const auto before = folder_contents(out.path());
    std::vector<std::string> args = {"run",      "--db",      db_,     "--kind", "Global",
                                     "--filter", kSlowFilter, "--out", base};
    args.insert(args.end(), c.destination.begin(), c.destination.end());
    Child run(args, tmp.path(), out);
    // Signalled once the first page is finished: the walk is under way.
    ASSERT_TRUE(run.wait_until([&] { return has_page_folder(tmp.path(), run.pid()); }))
        << run.err();
    ASSERT_TRUE(run.catches(c.signal_number));
    kill(run.pid(), c.signal_number);
    int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << run.err();
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(run.err(), "Atencion: Reporte cancelado por el usuario\n");
    EXPECT_THAT(names_in(tmp.path()), testing::IsEmpty());
    EXPECT_EQ(folder_contents(out.path()), before);
  }
}

// The trace rows of the payroll in the file db, in the order written.
std::vector<std::string> trace_rows(const std::string& db) {
  return split_lines(
      run_command("sqlite3 " + shell_quote(db) + " 'SELECT TEXTO FROM RRU ORDER BY ID'").out, "\n");
}

size_t trace_count(const std::string& db) {
  CommandResult r = run_command("sqlite3 " + shell_quote(db) + " 'SELECT count(*) FROM RRU'");
  return r.status == 0 && !r.out.empty() ? std::stoul(r.out) : 0;
}

// Signals at moments of a traced walk that spends its time in its keyed
// reads: whatever the signal stopped, the trace rows the run kept are the
// first rows of a clean run's, none with the blanks of a read taken for
// "not found".
TEST_F(SignalsTest, TheTraceRowsOfASignalledRunAreACleanRunsFirstRows) {
  ASSERT_EQ(turn_tracing_on(db_).status, 0);
  TempDir tmp, out;
  const std::string run = "TMPDIR=" + shell_quote(tmp.path()) + " " + shell_quote(FMDEO_BIN) +
                          " run --no-print --db " + shell_quote(db_) +
                          " --kind Global --dest Archivo --out " + shell_quote(out.file("LQ"));
  ASSERT_EQ(run_command(run).status, 0);
  const std::vector<std::string> clean = trace_rows(db_);
  ASSERT_GT(clean.size(), 3000u);
  struct Case {
    int signal_number;
    size_t rows_before;  // signalled once the run kept this many trace rows
  };
  for (const Case& c :
       {Case{SIGTERM, 1}, Case{SIGINT, clean.size() / 3}, Case{SIGHUP, clean.size() / 2}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + " after " +
                 std::to_string(c.rows_before) + " rows");
    ASSERT_EQ(run_command("sqlite3 " + shell_quote(db_) + " 'DELETE FROM RRU'").status, 0);
    Child signalled(
        {"run", "--db", db_, "--kind", "Global", "--dest", "Archivo", "--out", out.file("LQ")},
        tmp.path(), out);
    ASSERT_TRUE(signalled.wait_until([&] {
      return signalled.catches(c.signal_number) && trace_count(db_) >= c.rows_before;
    })) << signalled.err();
    kill(signalled.pid(), c.signal_number);
    int status = signalled.wait();
    ASSERT_TRUE(WIFEXITED(status)) << signalled.err();
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number) << signalled.err();
    const std::vector<std::string> kept = trace_rows(db_);
    ASSERT_LE(kept.size(), clean.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), clean.begin()))
        << "first differing row: " << *std::mismatch(kept.begin(), kept.end(), clean.begin()).first;
  }
}

// A signal while the new pages take their names: the earlier set and its
// index come back whole. The signal is sent the moment the earlier index is
// put aside (the first rename), with the run at a low priority so that it
// is still renaming when the signal comes; a signal that comes too late
// finds the new set whole and listed, and the run is tried again.
TEST_F(SignalsTest, ASignalDuringTheRenamesPutsTheEarlierSetBack) {
  TempDir tmp, out;
  const std::string base = out.file("LQ");
  auto clean = run_command("TMPDIR=" + shell_quote(tmp.path()) + " " + shell_quote(FMDEO_BIN) +
                           " run --no-print --db " + shell_quote(db_) +
                           " --kind Global --dest MetaFile --out " + shell_quote(base));
  ASSERT_EQ(clean.status, 0) << clean.err;
  const auto before = folder_contents(out.path());
  ASSERT_GT(before.size(), 100u);
  bool hit = false;
  for (int attempt = 0; attempt < 5 && !hit; ++attempt) {
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.path().c_str(), IN_MOVED_TO), 0);
    Child run({"run", "--db", db_, "--kind", "Global", "--dest", "MetaFile", "--out", base},
              tmp.path(), out, /*niceness=*/19);
    bool renaming = false;
    alignas(inotify_event) char buffer[64 * 1024];
    while (!renaming) {
      ssize_t n = read(watch, buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && std::string_view(event->name).ends_with(".aside")) renaming = true;
        p += sizeof(inotify_event) + event->len;
      }
    }
    kill(run.pid(), SIGTERM);
    close(watch);
    int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << run.err();
    const auto after = folder_contents(out.path());
    hit = after == before;
    // Undone, the run ends as a cancel; too late, with its own outcome.
    EXPECT_EQ(WEXITSTATUS(status), hit ? 143 : 0) << run.err();
    if (!hit) {
      // Too late: the new set is whole, and its index lists every page.
      std::vector<std::string> listed;
      for (const std::string& line : split_lines(read_file(base + ".wqx"))) {
        if (!line.empty() && line[0] != '#') listed.push_back(line.substr(line.rfind('/') + 1));
      }
      std::vector<std::string> pages;
      for (const auto& [name, bytes] : after) {
        if (name != "LQ.wqx") pages.push_back(name);
      }
      ASSERT_THAT(pages, testing::UnorderedElementsAreArray(listed));
    }
  }
  EXPECT_TRUE(hit) << "no signal came during the renames";
  EXPECT_THAT(names_in(tmp.path()), testing::IsEmpty());
}

// A run killed outright leaves its temporaries beside T; the next run that
// writes T removes them (and leaves a live process's alone).
TEST_F(SignalsTest, TheNextRunRemovesTheTemporariesOfAKilledOne) {
  for (const char* destination : {"MetaFile", "Archivo"}) {
    SCOPED_TRACE(destination);
    TempDir tmp, out;
    const std::string base = out.file("LQ");
    auto temporaries = [&] {
      std::vector<std::string> found;
      for (const std::string& n : names_in(out.path())) {
        if (n.find(".tmp-") != std::string::npos) found.push_back(n);
      }
      return found;
    };
    {
      Child run({"run", "--db", db_, "--kind", "Global", "--filter", kSlowFilter, "--dest",
                 destination, "--out", base, "--workbook"},
                tmp.path(), out);
      ASSERT_TRUE(run.wait_until([&] { return has_page_folder(tmp.path(), run.pid()); }));
      ASSERT_TRUE(run.wait_until([&] { return !temporaries().empty(); }));
      kill(run.pid(), SIGKILL);
      run.wait();
    }
    ASSERT_FALSE(temporaries().empty());
    // A temporary of a process that is still running stays.
    const std::string live = "." + std::string("LQ.qxt.tmp-") + std::to_string(getpid()) + "-abc";
    testing_support::write_file(out.file(live), "");
    FixtureDb small;
    small.load_small_payroll();
    auto r = run_command("TMPDIR=" + shell_quote(tmp.path()) + " " + shell_quote(FMDEO_BIN) +
                         " run --no-print --db " + shell_quote(small.path()) +
                         " --kind Global --dest " + destination + " --out " + shell_quote(base));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(temporaries(), testing::ElementsAre(live));
  }
}

TEST_F(SignalsTest, TheSignalStopsAStatementThatWouldNeverEnd) {
  TempDir tmp, out;
  Child run({"run", "--db", db_, "--kind", "Global", "--filter", kEndlessFilter}, tmp.path(), out);
  ASSERT_TRUE(run.wait_until([&] { return run.catches(SIGTERM); })) << run.err();
  kill(run.pid(), SIGTERM);
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "still running after a minute: " << run.err();
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_EQ(run.err(), "Atencion: Reporte cancelado por el usuario\n");
}

// A question on the terminal waits for its answer on standard input, which
// stays open with nothing typed: a signal ends the wait (the stop goes on,
// the preview prints nothing) and nothing more is asked. Before the commit
// the run ends as a cancel; after it ("MetaFile"'s pages are in place
// before the preview) with its own outcome.
TEST(TerminalSignalTest, ASignalEndsAQuestionThatWaits) {
  FixtureDb db;
  db.load_small_payroll();
  constexpr char kStop[] = "End the application? (y = end, any other key = go on) ";
  constexpr char kPrint[] = "Print? (y/N) ";
  struct Case {
    std::vector<std::string> args;
    const char* prompt;
    int status;
  };
  const Case cases[] = {
      {{"--kind", "Clasificado", "--filter", "1=1; DELETE FROM LQE", "--dest", "Archivo"},
       kStop,
       143},
      {{"--kind", "Global", "--dest", "Archivo"}, kPrint, 143},
      {{"--kind", "Global", "--dest", "MetaFile"}, kPrint, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    TempDir tmp, out;
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    std::vector<std::string> args = {"run",      "--db",  db.path(),     "--ui",
                                     "terminal", "--out", out.file("LQ")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child run(args, tmp.path(), out, 0, input[0]);
    close(input[0]);
    const bool asked = run.wait_until([&] { return run.err().ends_with(c.prompt); });
    ASSERT_TRUE(asked) << run.err();
    kill(run.pid(), SIGTERM);
    // Generous: the wait ends within a moment of the signal.
    const int status = run.wait(10);
    close(input[1]);
    ASSERT_TRUE(WIFEXITED(status)) << "still waiting: " << run.err();
    EXPECT_EQ(WEXITSTATUS(status), c.status) << run.err();
    const std::string err = run.err();
    EXPECT_THAT(err, HasSubstr(std::string(c.prompt) + "\n"));
    // Asked once: no other question, no message waits for Enter.
    EXPECT_EQ(err.find("[OK: Enter]"), std::string::npos) << err;
    EXPECT_EQ(err.find(kPrint, err.find(c.prompt) + 1), std::string::npos) << err;
    if (c.status == 0) {
      EXPECT_THAT(err, HasSubstr("on the form on 3 pages\nNot printed\nWritten: "));
    } else {
      EXPECT_THAT(err, HasSubstr("\nAtencion: Reporte cancelado por el usuario\n"));
    }
    EXPECT_THAT(names_in(tmp.path()), testing::IsEmpty());
  }
}

TEST_F(SignalsTest, TheNextRunRemovesTheFolderOfAKilledOne) {
  TempDir tmp, out;
  pid_t killed;
  {
    Child run({"run", "--db", db_, "--kind", "Global", "--filter", kSlowFilter}, tmp.path(), out);
    ASSERT_TRUE(run.wait_until([&] { return has_page_folder(tmp.path(), run.pid()); }));
    kill(run.pid(), SIGKILL);
    run.wait();
    killed = run.pid();
  }
  ASSERT_TRUE(has_page_folder(tmp.path(), killed));
  FixtureDb small;
  small.load_small_payroll();
  auto r = run_command("TMPDIR=" + shell_quote(tmp.path()) + " " + shell_quote(FMDEO_BIN) +
                       " run --db " + shell_quote(small.path()) + " --kind Global");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(names_in(tmp.path()), testing::IsEmpty());
}

TEST(StopTest, AStopAnsweredWithEndingLeavesTheTemporaryFolderEmpty) {
  // Settlement 1 fills more than a page, so the page folder exists when
  // settlement 2's work site, unknown by its code, is looked up by a
  // statement that the database refuses.
  FixtureDb db;
  db.load_small_payroll();
  db.exec(R"sql(
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 80)
INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, HORAS, SAL_PRO, DIAS_PORC,
                 CDG_OBR, IDF_CTR, MARCA, SUCURSALOZE)
  SELECT 1, 'E1', 20240131, '001', n, 0, 1300000, 1, 'OB1', '900100', '', '001' FROM k;
UPDATE LQD SET CDG_OBR = 'OB9' WHERE CNS_LQE = 2;
ALTER TABLE OBR RENAME COLUMN FAX_OBR TO FAX;
)sql");
  // "MetaFile" also writes each page's picture beside the outputs as the
  // page is finished: none of them stays either.
  for (const std::string dest : {"", "MetaFile"}) {
    SCOPED_TRACE(dest);
    TempDir tmp;
    TempDir out;
    auto r = run_command("TMPDIR=" + shell_quote(tmp.path()) + " " + shell_quote(FMDEO_BIN) +
                         " run --db " + shell_quote(db.path()) + " --kind Global --on-stop exit" +
                         (dest.empty() ? "" : " --dest " + dest + " --out " + out.file("LQ")));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Stop: "));
    EXPECT_THAT(r.err, HasSubstr("no such column: OBR.FAX_OBR"));
    EXPECT_THAT(names_in(tmp.path()), testing::IsEmpty());
    EXPECT_THAT(names_in(out.path()), testing::IsEmpty());
  }
}

TEST(PasswordTest, APasswordInTheDatabaseUriLeavesTheCommandLine) {
  const char* uri = std::getenv("FMDEO_PG_URI");
  if (uri == nullptr) GTEST_SKIP() << "FMDEO_PG_URI is not set (scripts/pg-test.sh start DIR)";
  // The test cluster trusts its socket: any password is taken, and the
  // run goes on long enough to be looked at. The payroll lies in a schema
  // of its own.
  std::string error;
  auto pg = testing_support::open_db(uri, &error);
  ASSERT_TRUE(pg) << error;
  const std::string schema = "signals_" + std::to_string(getpid());
  ASSERT_OK(
      pg->execute_script("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema));
  std::string base(uri);
  std::string with_password = "postgresql://postgres:S3cret%2Fwith%20blank@" +
                              base.substr(std::string("postgresql://").size()) +
                              "&options=-csearch_path%3D" + schema;
  TempDir tmp, out;
  auto r = run_fmdeo({"sample", with_password, "--settlements", "300"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, testing::Not(HasSubstr("S3cret")));
  Child run({"run", "--db", with_password, "--kind", "Global", "--filter", kSlowFilter}, tmp.path(),
            out);
  std::string cmdline;
  ASSERT_TRUE(run.wait_until([&] {
    if (!run.catches(SIGTERM)) return false;
    cmdline = read_file("/proc/" + std::to_string(run.pid()) + "/cmdline");
    return true;
  }));
  EXPECT_THAT(cmdline, testing::Not(HasSubstr("S3cret")));
  EXPECT_THAT(cmdline, HasSubstr("postgresql://postgres:"));
  kill(run.pid(), SIGTERM);
  int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << run.err();
  EXPECT_EQ(WEXITSTATUS(status), 143) << run.err();
  EXPECT_THAT(run.err(), testing::Not(HasSubstr("S3cret")));
  EXPECT_OK(pg->execute_script("DROP SCHEMA IF EXISTS " + schema + " CASCADE"));
}

}  // namespace
