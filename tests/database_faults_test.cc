// Database faults injected into a real SQLite payroll, through `fmdeo run`:
// a renamed column, a dropped table and a runtime error in the filter are
// stops naming the code, the table, the operation and the driver's text,
// never "not found"; going on cuts the settlement short and the run ends
// incomplete. Trace rows are kept whatever other runs and writers do, a
// killed run keeps the ones it committed, and rows that could not be kept
// are counted exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"
#include "tests/support/server_payroll.h"

namespace {

using testing::ElementsAreArray;
using testing_support::CommandResult;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::ServerPayroll;
using testing_support::shell_quote;
using testing_support::split_lines;
using testing_support::turn_tracing_on;

// A sample payroll of 3,000 settlements with tracing on, in the file db: its
// walk writes trace rows all the time.
void make_traced_payroll(const std::string& db) {
  CommandResult sample = run_fmdeo({"sample", db, "--settlements", "3000"});
  ASSERT_EQ(sample.status, 0) << sample.err;
  ASSERT_EQ(turn_tracing_on(db).status, 0);
}

// A small payroll of its own, and runs of the program on it.
class Payroll {
 public:
  Payroll() { db_.load_small_payroll(); }

  CommandResult run(const std::vector<std::string>& args, const std::string& on_stop) {
    std::vector<std::string> all = {"run",       "--db",
                                    db_.path(),  "--out",
                                    file("LQ"),  "--no-print",
                                    "--dest",    "Archivo",
                                    "--on-stop", on_stop,
                                    "--clock",   "2024-04-10T16:05:09",
                                    "--events",  file("events.jsonl")};
    all.insert(all.end(), args.begin(), args.end());
    return run_fmdeo(all);
  }
  std::string file(const std::string& name) const { return db_.dir().file(name); }
  void forget_events() { std::remove(file("events.jsonl").c_str()); }
  // The texts of the stops logged.
  std::vector<std::string> stops() {
    std::vector<std::string> texts;
    for (const std::string& line : split_lines(read_file(file("events.jsonl")), "\n")) {
      const std::string mark = "\"event\":\"stop\",\"text\":\"";
      size_t at = line.find(mark);
      if (at == std::string::npos) continue;
      at += mark.size();
      texts.push_back(line.substr(at, line.find("\",\"answer\"", at) - at));
    }
    return texts;
  }
  // The export's lines: the header, then the lines of the settlements.
  std::vector<std::string> exported() { return split_lines(read_file(file("LQ.qxt"))); }
  int64_t trace_rows() {
    std::vector<std::string> n = db_.rows("SELECT count(*) FROM RRU");
    return n.empty() ? -1 : std::stoll(n[0]);
  }

  FixtureDb& db() { return db_; }

 private:
  FixtureDb db_;
};

TEST(DatabaseFaultsTest, AFailedReadIsAStopNeverNotFound) {
  struct Case {
    std::string name, sql;
    std::vector<std::string> args;
    std::vector<std::string> stops;
    size_t lines;  // export lines kept, the header included
  };
  const std::string cpt = "90 CPT GET CPT:CPTLLAVE no such column: CLASE";
  const std::string mtr = "90 MTR GET MTR:MTRLLAVE no such table: MTR";
  const Case cases[] = {
      // Every settlement's first line fails: none is printed, and no line is
      // taken for a deduction.
      {"renamed column",
       "ALTER TABLE CPT RENAME COLUMN CLASE TO CLASE_X",
       {"--kind", "Global"},
       {cpt, cpt, cpt},
       1},
      {"dropped table", "DROP TABLE MTR", {"--kind", "Global"}, {mtr, mtr, mtr}, 1},
      // abs() of the smallest 64-bit number fails on the third header only;
      // the two settlements before it are whole (three and two lines and
      // their totals).
      {"runtime error in the filter",
       "",
       {"--kind", "Clasificado", "--filter", "abs(2 - 9223372036854775807 - LQE.CNS) >= 0"},
       {"90 LQE NEXT integer overflow"},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Payroll p;
    if (!c.sql.empty()) p.db().exec(c.sql);
    const std::vector<std::string> before = p.db().rows("SELECT * FROM LQE");

    CommandResult go_on = p.run(c.args, "continue");
    EXPECT_EQ(go_on.status, 4) << go_on.err;
    EXPECT_THAT(p.stops(), ElementsAreArray(c.stops));
    EXPECT_EQ(p.exported().size(), c.lines) << read_file(p.file("LQ.qxt"));
    if (!p.exported().empty()) {
      EXPECT_EQ(p.exported()[0].rfind("Contratista,", 0), 0u);
    }
    EXPECT_EQ(go_on.err.find("Liquidacion Negativa"), std::string::npos);
    EXPECT_NE(go_on.err.find("El reporte quedo incompleto: hubo fallas durante la ejecucion"),
              std::string::npos)
        << go_on.err;

    p.forget_events();
    CommandResult end = p.run(c.args, "exit");
    EXPECT_EQ(end.status, 3) << end.err;
    EXPECT_THAT(p.stops(), ElementsAreArray({c.stops[0]}));
    EXPECT_EQ(p.db().rows("SELECT * FROM LQE"), before);
  }
}

// Runs side by side on one file, with tracing on and another writer holding
// the write lock for a while: every trace row of every run is kept.
TEST(DatabaseFaultsTest, TraceRowsOfRunsSideBySideAreAllKept) {
  Payroll p;
  FixtureDb& db = p.db();
  db.exec(testing_support::kTracingOn);
  ASSERT_EQ(p.run({"--kind", "Global"}, "continue").status, 0);
  const int64_t one_run = p.trace_rows();
  ASSERT_GT(one_run, 10);

  std::string command = "(echo 'BEGIN IMMEDIATE;'; sleep 1; echo 'COMMIT;') | sqlite3 " +
                        shell_quote(db.path()) + " & ";
  for (int i = 0; i < 8; ++i) {
    command += shell_quote(FMDEO_BIN) + " run --db " + shell_quote(db.path()) +
               " --kind Global --dest Archivo --no-print --on-stop continue --out " +
               shell_quote(p.file("R" + std::to_string(i))) + " & ";
  }
  command += "wait";
  CommandResult all = run_command("bash -c " + shell_quote(command));
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(p.trace_rows(), 9 * one_run);
}

// Once the walk is over the run's trace rows are committed: while the print
// preview waits for its answer (a person may take their time) other writers
// of the file are not kept waiting by the run's last batch.
TEST(DatabaseFaultsTest, ThePreviewHoldsNoWriteLock) {
  Payroll p;
  FixtureDb& db = p.db();
  // A work site that is not found: each settlement writes a trace row.
  db.exec("UPDATE LQD SET CDG_OBR = 'OB9'");
  const std::string in = p.file("answer");
  const std::string err = p.file("err");
  const std::string command =
      "mkfifo " + shell_quote(in) + "; " + shell_quote(FMDEO_BIN) + " run --db " +
      shell_quote(db.path()) + " --kind Global --dest Archivo --ui terminal --out " +
      shell_quote(p.file("LQ")) + " < " + shell_quote(in) + " 2> " + shell_quote(err) +
      " & pid=$!; exec 3> " + shell_quote(in) + "; " + "until grep -q 'Print? (y/N)' " +
      shell_quote(err) + "; do kill -0 $pid || exit 9; " +
      "sleep 0.02; done; sqlite3 -cmd '.timeout 0' " + shell_quote(db.path()) +
      " 'BEGIN IMMEDIATE; COMMIT;'; locked=$?; echo n >&3; exec 3>&-; wait $pid; run=$?; " +
      "echo \"$locked $run\"";
  CommandResult r = run_command("bash -c " + shell_quote(command));
  EXPECT_EQ(r.out, "0 0\n") << r.err << read_file(err);
  EXPECT_GT(p.trace_rows(), 0);
}

// While a walk writes trace rows as fast as it can, another writer of the
// file gets the write lock at once, time and again: a batch holds it only
// while it goes out, not from one write to the next.
TEST(DatabaseFaultsTest, AWalkWritingTraceRowsLetsOtherWritersIn) {
  testing_support::TempDir dir;
  const std::string db = dir.file("big.db");
  ASSERT_NO_FATAL_FAILURE(make_traced_payroll(db));
  // Once the run's first batch is in, five writers one after the other,
  // each waiting up to 5 s for the lock: each one is done while the run
  // still walks.
  const std::string sql = "sqlite3 " + shell_quote(db);
  const std::string command =
      shell_quote(FMDEO_BIN) + " run --db " + shell_quote(db) +
      " --kind Global --dest Archivo --no-print --on-stop continue --out " +
      shell_quote(dir.file("W")) + " 2>" + shell_quote(dir.file("err")) +
      " & pid=$!; until [ \"$(" + sql + " 'SELECT count(*) > 0 FROM RRU' 2>/dev/null)\" = 1 ]; " +
      "do kill -0 $pid 2>/dev/null || break; sleep 0.005; done; during=0; " +
      "for i in 1 2 3 4 5; do " + sql +
      " -cmd '.timeout 5000' 'BEGIN IMMEDIATE; COMMIT;' || { echo locked; break; }; " +
      "kill -0 $pid 2>/dev/null && during=$((during + 1)); done; wait $pid; echo \"$during $?\"";
  CommandResult r = run_command("bash -c " + shell_quote(command));
  EXPECT_EQ(r.out.find("locked"), std::string::npos) << r.out << r.err;
  int during = -1, status = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d", &during, &status), 2) << r.out;
  EXPECT_EQ(during, 5) << "writers done while the run walked";
  EXPECT_EQ(status, 0) << read_file(dir.file("err"));
}

// A run killed mid-way keeps the trace rows of the batches it committed.
TEST(DatabaseFaultsTest, AKilledRunKeepsItsCommittedTraceRows) {
  testing_support::TempDir dir;
  const std::string db = dir.file("big.db");
  ASSERT_NO_FATAL_FAILURE(make_traced_payroll(db));
  // Killed once another session sees 300 of its trace rows.
  const std::string out = dir.file("K");
  const std::string count = "sqlite3 " + shell_quote(db) + " 'SELECT count(*) FROM RRU'";
  const std::string command =
      shell_quote(FMDEO_BIN) + " run --db " + shell_quote(db) +
      " --kind Global --dest Archivo --no-print --on-stop continue --out " + shell_quote(out) +
      " & pid=$!; while [ \"$(" + count + " 2>/dev/null || echo 0)\" -lt 300 ] && " +
      "kill -0 $pid 2>/dev/null; do sleep 0.02; done; kill -9 $pid; wait $pid";
  CommandResult killed = run_command("bash -c " + shell_quote(command));
  EXPECT_EQ(killed.status, 137) << killed.err;
  CommandResult kept = run_command("sqlite3 " + shell_quote(db) + " 'SELECT count(*) FROM RRU'");
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_GE(std::stoll(kept.out), 300) << "trace rows kept: " << kept.out;
}

// The same on the server: eight runs at once, with tracing on, keep every
// trace row, and each run's rows are visible to another session as soon as
// their batch is committed.
TEST(DatabaseFaultsTest, TraceRowsOfRunsSideBySideAreAllKeptOnTheServer) {
  const char* admin = std::getenv("FMDEO_PG_URI");
  if (!admin || !*admin) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
  ServerPayroll payroll(admin, "faults", 30);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  const std::string& uri = payroll.uri();
  auto count = [&] { return payroll.trace_rows(); };
  testing_support::TempDir dir;
  ASSERT_EQ(run_fmdeo({"run", "--db", uri, "--kind", "Global", "--dest", "Archivo", "--no-print",
                       "--on-stop", "continue", "--out", dir.file("one")})
                .status,
            0);
  const int64_t one_run = count();
  ASSERT_GT(one_run, 30);
  std::string command;
  for (int i = 0; i < 8; ++i) {
    command += shell_quote(FMDEO_BIN) + " run --db " + shell_quote(uri) +
               " --kind Global --dest Archivo --no-print --on-stop continue --out " +
               shell_quote(dir.file("R" + std::to_string(i))) + " & ";
  }
  command += "wait";
  CommandResult all = run_command("bash -c " + shell_quote(command));
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(count(), 9 * one_run);
}

// Trace rows the database refuses: the one message counts exactly the
// run's rows that were not kept, here all of them.
TEST(DatabaseFaultsTest, RefusedTraceRowsAreCountedExactly) {
  Payroll p;
  p.db().exec(testing_support::kTracingOn);
  ASSERT_EQ(p.run({"--kind", "Global"}, "continue").status, 0);
  const int64_t one_run = p.trace_rows();
  ASSERT_GT(one_run, 0);
  p.db().exec(
      "DELETE FROM RRU; CREATE TRIGGER no_rru BEFORE INSERT ON RRU "
      "BEGIN SELECT RAISE(ABORT, 'trace rows refused'); END");
  CommandResult r = p.run({"--kind", "Global"}, "continue");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            "Atencion: No se guardaron " + std::to_string(one_run) + " de las " +
                std::to_string(one_run) + " trazas de la ejecucion en RRU: trace rows refused\n" +
                "3 of 3 settlements selected, 3 on the form on 3 pages\nNot printed\nWritten: " +
                p.file("LQ.qxt") + "\n" +
                "Atencion: El reporte quedo incompleto: hubo fallas durante la ejecucion\n");
  EXPECT_EQ(p.trace_rows(), 0);
}

// The trace writer's connection terminated on the server mid-run: it opens
// a new one and sends the batch again, and nothing is lost; when no new one
// can be had, the one message counts exactly the rows not kept.
TEST(DatabaseFaultsTest, ATerminatedTraceConnectionReconnectsOrCountsWhatItLost) {
  const char* admin = std::getenv("FMDEO_PG_URI");
  if (!admin || !*admin) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
  const std::string admin_uri = admin;
  ServerPayroll payroll(admin_uri, "trace", 2000);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  const std::string& uri = payroll.uri();
  const std::string& name = payroll.name();
  platform::Connection& server = payroll.server();
  auto count = [&] { return payroll.trace_rows(); };
  std::string error;
  testing_support::TempDir dir;
  const std::string run = shell_quote(FMDEO_BIN) + " run --db " + shell_quote(uri) +
                          " --kind Global --dest Archivo --no-print --on-stop continue --out " +
                          shell_quote(dir.file("LQ"));
  ASSERT_EQ(run_command(run).status, 0);
  const int64_t one_run = count();
  ASSERT_GT(one_run, 1000);

  struct Case {
    const char* what;
    bool reconnect;
  };
  for (const Case& c : {Case{"a new connection", true}, Case{"no new connection", false}}) {
    SCOPED_TRACE(c.what);
    {
      auto db = testing_support::open_db(uri, &error);
      ASSERT_TRUE(db) << error;
      ASSERT_OK(db->execute_script("DELETE FROM RRU"));
    }
    // Once the first batches are in, the writer's session is ended from the
    // server (the run opens it after its reading one, and nothing else is
    // connected to the database then), and, in the second case, the
    // database takes no new one.
    const std::string terminate =
        std::string(c.reconnect ? "" : "ALTER DATABASE " + name + " ALLOW_CONNECTIONS false; ") +
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name +
        "' AND backend_type = 'client backend' ORDER BY backend_start DESC LIMIT 1";
    const std::string command =
        run + " 2> " + shell_quote(dir.file("err")) + " & pid=$!; " + "until [ \"$(psql -XAtq -d " +
        shell_quote(uri) +
        " -c 'SELECT count(*) > 300 FROM RRU' 2>/dev/null)\" = t ]; do kill -0 $pid || exit 9; "
        "sleep 0.01; done; psql -XAtq -d " +
        shell_quote(admin_uri) + " -c " + shell_quote(terminate) + " > " +
        shell_quote(dir.file("terminated")) + "; wait $pid";
    CommandResult r = run_command("bash -c " + shell_quote(command));
    const std::string err = read_file(dir.file("err"));
    EXPECT_OK(server.execute_script("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true"));
    const int64_t kept = count();
    EXPECT_THAT(read_file(dir.file("terminated")), testing::HasSubstr("t\n"));
    if (c.reconnect) {
      EXPECT_EQ(r.status, 0) << err;
      // No message: only the run's summary.
      EXPECT_EQ(err.find("Atencion"), std::string::npos) << err;
      EXPECT_THAT(err, testing::HasSubstr(" settlements selected, "));
      EXPECT_EQ(kept, one_run);
    } else {
      EXPECT_EQ(r.status, 4) << err;
      ASSERT_GT(kept, 300);
      ASSERT_LT(kept, one_run);
      EXPECT_THAT(
          err, testing::StartsWith("Atencion: No se guardaron " + std::to_string(one_run - kept) +
                                   " de las " + std::to_string(one_run) +
                                   " trazas de la ejecucion en RRU: "));
    }
  }
}

// ---- Reads told ahead to a server ----------------------------------------
//
// On PostgreSQL a run tells the server what each settlement reads next, so
// that the statements go out together (platform/db/read_ahead.h);
// FMDEO_NO_READ_AHEAD=1 sends each one alone. The two runs must not differ
// in anything but the round trips.

// One run to "Archivo" on a server payroll, its client's sendto calls
// counted by strace from outside the process.
struct CountedRun {
  CommandResult result;
  int64_t sends = -1;     // sendto calls of the whole process
  int64_t failures = -1;  // statements of the run that failed (and were run again alone)
  int64_t printed = -1;   // settlements printed, from the run's summary
  std::string exported;   // T.qxt
  std::string events;     // the event log
  std::vector<std::string> stops;
};

CountedRun counted_run(const std::string& uri, const std::string& dir, bool alone,
                       const std::string& on_stop = "continue") {
  const std::string out = dir + "/LQ";
  const std::string events = dir + "/events.jsonl";
  const std::string counts = dir + "/strace.txt";
  std::remove(out.c_str());
  std::remove(events.c_str());
  // Each call with the first bytes of its message: a statement that
  // failed is followed by the return to the run's savepoint.
  // LeakSanitizer, in a sanitized build, cannot work under ptrace.
  std::string command = std::string(alone ? "FMDEO_NO_READ_AHEAD=1 " : "") +
                        "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                        "strace -f -qq -e trace=sendto -s 40 -o " + shell_quote(counts) + " " +
                        shell_quote(FMDEO_BIN);
  for (const std::string& a :
       {std::string("run"), std::string("--db"), uri, std::string("--kind"), std::string("Global"),
        std::string("--dest"), std::string("Archivo"), std::string("--out"), out,
        std::string("--no-print"), std::string("--on-stop"), on_stop, std::string("--clock"),
        std::string("2024-04-10T16:05:09"), std::string("--events"), events}) {
    command += " " + shell_quote(a);
  }
  CountedRun run;
  run.result = run_command(command);
  run.sends = 0;
  run.failures = 0;
  for (const std::string& line : split_lines(read_file(counts), "\n")) {
    if (line.find("sendto(") == std::string::npos) continue;
    ++run.sends;
    if (line.find("ROLLBACK TO SAVEPOINT fmdeo_run") != std::string::npos) ++run.failures;
  }
  const std::string said = run.result.out + run.result.err;
  if (size_t at = said.find(" on the form on "); at != std::string::npos) {
    size_t begin = said.rfind(", ", at);
    if (begin != std::string::npos) run.printed = std::stoll(said.substr(begin + 2));
  }
  run.exported = read_file(out + ".qxt");
  run.events = read_file(events);
  for (const std::string& line : split_lines(run.events, "\n")) {
    const std::string stop = "\"event\":\"stop\",\"text\":\"";
    if (size_t at = line.find(stop); at != std::string::npos) {
      at += stop.size();
      run.stops.push_back(line.substr(at, line.find("\",\"answer\"", at) - at));
    }
  }
  return run;
}

TEST(ReadAheadTest, AServerRunTakesAFewRoundTripsASettlementAndGivesTheSameOutputs) {
  const char* admin = std::getenv("FMDEO_PG_URI");
  if (!admin || !*admin) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
  ASSERT_EQ(run_command("strace -f -qq -o /dev/null true").status, 0) << "strace cannot run here";
  ServerPayroll payroll(admin, "ahead", 80);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  testing_support::TempDir dir;

  auto trace_texts = [&] {
    std::vector<std::string> texts;
    std::string error;
    auto db = testing_support::open_db(payroll.uri(), &error);
    if (!db) ADD_FAILURE() << error;
    if (!db) return texts;
    std::unique_ptr<platform::Cursor> rows;
    if (db && db->query("SELECT TEXTO FROM RRU ORDER BY ID", {}, {}, &rows).ok()) {
      while (rows->next()) texts.push_back(rows->get(0).s);
    }
    EXPECT_TRUE(db->execute_script("DELETE FROM RRU").ok());
    return texts;
  };
  // With tracing on, the trace rows too are the same.
  const CountedRun traced = counted_run(payroll.uri(), dir.path(), false);
  const std::vector<std::string> traced_rows = trace_texts();
  const CountedRun traced_alone = counted_run(payroll.uri(), dir.path(), true);
  const std::vector<std::string> traced_alone_rows = trace_texts();
  EXPECT_FALSE(traced_rows.empty());
  EXPECT_EQ(traced_rows, traced_alone_rows);
  EXPECT_EQ(traced.exported, traced_alone.exported);
  EXPECT_EQ(traced.events, traced_alone.events);

  // The round trips are counted without trace rows, which go out on a
  // connection of their own in batches of their own.
  {
    std::string error;
    auto db = testing_support::open_db(payroll.uri(), &error);
    ASSERT_TRUE(db) << error;
    ASSERT_OK(db->execute_script("UPDATE VQX SET VALOR = '0' WHERE VARIABLE = 'Fmdeo:debug'"));
  }
  const CountedRun ahead = counted_run(payroll.uri(), dir.path(), false);
  const CountedRun alone = counted_run(payroll.uri(), dir.path(), true);
  for (const CountedRun* run : {&traced, &traced_alone, &ahead, &alone}) {
    ASSERT_EQ(run->result.status, 0) << run->result.err;
    ASSERT_GT(run->printed, 40) << run->result.out << run->result.err;
    ASSERT_GT(run->sends, 0) << "no sendto count";
  }
  // Every round trip of the run counted, its start included; on a sound
  // payroll no statement told ahead fails (and goes again alone).
  EXPECT_LE(ahead.sends, 5 * ahead.printed) << ahead.sends << " sends";
  EXPECT_EQ(ahead.failures, 0);
  EXPECT_EQ(traced.failures, 0);
  // The count sees the statements: alone, each is a round trip of its own.
  EXPECT_GE(alone.sends, 15 * alone.printed) << alone.sends << " sends";
  std::printf("%lld settlements printed: %lld sends told ahead, %lld alone\n",
              static_cast<long long>(ahead.printed), static_cast<long long>(ahead.sends),
              static_cast<long long>(alone.sends));
  EXPECT_EQ(ahead.exported, alone.exported);
  EXPECT_EQ(ahead.events, alone.events);
}

TEST(ReadAheadTest, AStatementRefusedInAPipelineStopsTheRunAsItWouldAlone) {
  const char* admin = std::getenv("FMDEO_PG_URI");
  if (!admin || !*admin) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
  struct Case {
    std::string name, sql;
  };
  // A keyed read and a pass-through statement of each telling, and one
  // that fails at its fetch rather than its declaration.
  const Case cases[] = {
      {"keyed read of the first telling", "DROP TABLE MTR"},
      {"statement of the first telling", "ALTER TABLE FEM RENAME COLUMN FONDO TO FONDO_X"},
      {"keyed read of the second telling", "ALTER TABLE CPT RENAME COLUMN CLASE TO CLASE_X"},
      {"statement of the second telling", "DROP TABLE SMR"},
      {"failure while fetching",
       "ALTER TABLE LQD RENAME TO LQD_ROWS; CREATE VIEW LQD AS SELECT *, 1 / (CASE WHEN CNS_LQE = 3"
       " THEN 0 ELSE 1 END) AS BROKEN FROM LQD_ROWS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerPayroll payroll(admin, "refused", 12);
    ASSERT_TRUE(payroll.ok()) << payroll.error();
    {
      std::string error;
      auto db = testing_support::open_db(payroll.uri(), &error);
      ASSERT_TRUE(db) << error;
      ASSERT_OK(db->execute_script(c.sql));
    }
    testing_support::TempDir dir;
    const CountedRun ahead = counted_run(payroll.uri(), dir.path(), false);
    const CountedRun alone = counted_run(payroll.uri(), dir.path(), true);
    EXPECT_EQ(ahead.result.status, alone.result.status) << ahead.result.err;
    EXPECT_FALSE(alone.stops.empty()) << alone.result.err;
    EXPECT_EQ(ahead.stops, alone.stops);
    std::printf("%s: %zu stops, the first: %s\n", c.name.c_str(), alone.stops.size(),
                alone.stops.empty() ? "" : alone.stops[0].c_str());
    EXPECT_EQ(ahead.exported, alone.exported);
    EXPECT_EQ(ahead.events, alone.events);
  }
}

}  // namespace
