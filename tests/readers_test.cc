// Reading with several connections (--readers N), on a SQLite file and on
// the PostgreSQL test cluster: any N gives the same exports, page sets,
// events and trace rows; a stop in one settlement comes before anything of
// the next, whatever the readers ahead have read; a reader whose connection
// the server ends is a stop. The server's cases run when FMDEO_PG_URI names
// the test cluster (scripts/test.sh starts one).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/server_payroll.h"

namespace {

using testing::HasSubstr;
using testing_support::CommandResult;
using testing_support::read_file;
using testing_support::run_fmdeo;
using testing_support::ServerPayroll;
using testing_support::TempDir;

constexpr char kClock[] = "2026-12-31T10:00:00";

const char* admin_uri() {
  const char* admin = std::getenv("FMDEO_PG_URI");
  return admin && *admin ? admin : nullptr;
}

// What a run left: its status, export or page set, events and trace rows.
struct Outputs {
  CommandResult result;
  std::string files;  // the export, or the index and every page
  std::string events;
  std::vector<std::string> trace;
};

// A payroll in a SQLite file, with tracing on: its database and trace rows
// as ServerPayroll gives them.
class FilePayroll {
 public:
  FilePayroll(const TempDir& dir, int settlements) : file_(dir.file("nomina.db")) {
    const CommandResult sample =
        run_fmdeo({"sample", file_, "--settlements", std::to_string(settlements)});
    const CommandResult tracing = testing_support::turn_tracing_on(file_);
    ok_ = sample.status == 0 && tracing.status == 0;
    error_ = sample.err + tracing.err;
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& uri() const { return file_; }
  std::vector<std::string> take_trace_texts() { return testing_support::take_trace_texts(file_); }
  platform::Status exec(const std::string& sql) {
    std::string error;
    auto db = testing_support::open_db(file_, &error);
    if (!db) return platform::Status::database(error);
    return db->execute_script(sql);
  }

 private:
  std::string file_;
  bool ok_ = false;
  std::string error_;
};

template <class Payroll>
Outputs run_with(Payroll& payroll, const TempDir& dir, const std::string& dest, int readers,
                 const std::vector<std::string>& more = {}) {
  Outputs o;
  const std::string base = dir.file("T");
  const std::string events = dir.file("events-" + std::to_string(readers) + ".jsonl");
  std::vector<std::string> args = {
      "run",      "--db", payroll.uri(), "--kind",  "Global", "--dest",    dest,
      "--out",    base,   "--no-print",  "--clock", kClock,   "--readers", std::to_string(readers),
      "--events", events};
  args.insert(args.end(), more.begin(), more.end());
  o.result = run_fmdeo(args);
  if (dest == "Archivo") {
    o.files = read_file(base + ".qxt");
  } else {
    o.files = read_file(base + ".wqx");
    for (int n = 1; n <= 999; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d.wmf", n);
      const std::string page = read_file(base + name);
      if (page.empty()) break;
      o.files += page;
    }
  }
  o.events = read_file(events);
  o.trace = payroll.take_trace_texts();
  return o;
}

template <class Payroll>
void expect_the_same_outputs_for_any_number(Payroll& payroll) {
  TempDir dir;
  for (const std::string dest : {"Archivo", "MetaFile"}) {
    SCOPED_TRACE(dest);
    const Outputs alone = run_with(payroll, dir, dest, 1);
    ASSERT_EQ(alone.result.status, 0) << alone.result.err;
    ASSERT_FALSE(alone.files.empty());
    ASSERT_FALSE(alone.trace.empty());
    for (int readers : {2, 8}) {
      SCOPED_TRACE(std::to_string(readers) + " readers");
      const Outputs beside = run_with(payroll, dir, dest, readers);
      EXPECT_EQ(beside.result.status, 0) << beside.result.err;
      EXPECT_EQ(beside.result.out, alone.result.out);
      EXPECT_EQ(beside.result.err, alone.result.err);  // no notice: the readers were there
      EXPECT_TRUE(beside.files == alone.files)
          << beside.files.size() << " bytes against " << alone.files.size() << ", first apart at "
          << std::distance(alone.files.begin(),
                           std::mismatch(alone.files.begin(), alone.files.end(),
                                         beside.files.begin(), beside.files.end())
                               .first);
      EXPECT_EQ(beside.events, alone.events);
      EXPECT_EQ(beside.trace, alone.trace);
    }
  }
}

TEST(ReadersTest, AnyNumberOfReadersGivesTheSameOutputs) {
  if (!admin_uri()) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
  ServerPayroll payroll(admin_uri(), "readers", 120);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  expect_the_same_outputs_for_any_number(payroll);
}

TEST(ReadersTest, AnyNumberOfReadersOnAFileGivesTheSameOutputs) {
  TempDir dir;
  FilePayroll payroll(dir, 120);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  expect_the_same_outputs_for_any_number(payroll);
}

// An employee in the middle of the walk, with readers far ahead of it,
// whose every read does `what` on the server first.
std::string when_the_employee_is_read(const std::string& what) {
  return R"sql(
CREATE FUNCTION fmdeo_reading(code text, value text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  IF rtrim(code) = (SELECT rtrim(L.EMPLEADO) FROM LQE L JOIN EMP_ROWS E ON E.CODIGO = L.EMPLEADO
    WHERE L.INDRELIQ <= '' AND L.ESTADO IN (' ', '1', 'X') ORDER BY L.CNS OFFSET 30 LIMIT 1) THEN
    )sql" +
         what + R"sql(;
  END IF;
  RETURN value;
END $$;
ALTER TABLE EMP RENAME TO EMP_ROWS;
CREATE VIEW EMP AS SELECT CODIGO, fmdeo_reading(CODIGO, NOMBRE1)::CHAR(30) AS NOMBRE1, NOMBRE2,
  OFICIO, REL_SINDICAL, DOCTO_IDENT FROM EMP_ROWS;
)sql";
}

template <class Payroll>
void expect_a_stop_before_anything_of_the_next(Payroll& payroll, const std::string& failure) {
  TempDir dir;
  // Ended at the stop: what was traced and told is what the run reading
  // alone traces and tells up to the failing settlement, and no more.
  const Outputs alone = run_with(payroll, dir, "Archivo", 1, {"--on-stop", "exit"});
  ASSERT_NE(alone.result.status, 0);
  ASSERT_THAT(alone.events, HasSubstr(failure));
  ASSERT_FALSE(alone.trace.empty());
  const Outputs beside = run_with(payroll, dir, "Archivo", 8, {"--on-stop", "exit"});
  EXPECT_EQ(beside.result.status, alone.result.status);
  EXPECT_EQ(beside.events, alone.events);
  EXPECT_EQ(beside.trace, alone.trace);
  EXPECT_TRUE(beside.files.empty()) << "an export was put in place";
  // Gone on from, the run shows every stop and settlement in the same order.
  const Outputs on_alone = run_with(payroll, dir, "Archivo", 1, {"--on-stop", "continue"});
  const Outputs on_beside = run_with(payroll, dir, "Archivo", 8, {"--on-stop", "continue"});
  EXPECT_EQ(on_alone.result.status, 4) << on_alone.result.err;
  EXPECT_EQ(on_beside.result.status, 4);
  EXPECT_TRUE(on_beside.files == on_alone.files);
  EXPECT_EQ(on_beside.events, on_alone.events);
  EXPECT_EQ(on_beside.trace, on_alone.trace);
}

TEST(ReadersTest, AStopEndsTheRunBeforeAnythingOfTheNextSettlement) {
  if (!admin_uri()) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
  ServerPayroll payroll(admin_uri(), "readstop", 120);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  ASSERT_OK(payroll.exec(
      when_the_employee_is_read("RAISE EXCEPTION 'the employee % cannot be read', rtrim(code)")));
  expect_a_stop_before_anything_of_the_next(payroll, "cannot be read");
}

TEST(ReadersTest, AStopOnAFileEndsTheRunBeforeAnythingOfTheNextSettlement) {
  TempDir dir;
  FilePayroll payroll(dir, 120);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  // The 31st selected employee's row cannot be read: its name is a value
  // the engine refuses while it steps.
  ASSERT_OK(payroll.exec(R"sql(
ALTER TABLE EMP RENAME TO EMP_ROWS;
CREATE VIEW EMP AS SELECT CODIGO,
  CASE WHEN rtrim(CODIGO) = (SELECT rtrim(L.EMPLEADO) FROM LQE L JOIN EMP_ROWS E
    ON E.CODIGO = L.EMPLEADO WHERE L.INDRELIQ <= '' AND L.ESTADO IN (' ', '1', 'X')
    ORDER BY L.CNS LIMIT 1 OFFSET 30) THEN json('{') ELSE NOMBRE1 END AS NOMBRE1,
  NOMBRE2, OFICIO, REL_SINDICAL, DOCTO_IDENT FROM EMP_ROWS;
)sql"));
  expect_a_stop_before_anything_of_the_next(payroll, "malformed JSON");
}

// Another writer in the middle of its transaction keeps the file's snapshot
// from being shared: the run reads on its connection alone, says so, and
// writes what it would have written.
TEST(ReadersTest, AWriterHoldingTheFileLeavesTheRunOnOneConnection) {
  TempDir dir;
  FilePayroll payroll(dir, 30);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  const Outputs alone = run_with(payroll, dir, "Archivo", 1);
  ASSERT_EQ(alone.result.status, 0) << alone.result.err;
  const std::string held = dir.file("held");
  auto writer = std::async(std::launch::async, [&] {
    return testing_support::run_command("(echo 'BEGIN IMMEDIATE;'; echo '.system touch " + held +
                                        "'; sleep 2; echo 'COMMIT;') | "
                                        "sqlite3 " +
                                        payroll.uri());
  });
  for (int i = 0; i < 200 && !std::ifstream(held); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Outputs beside = run_with(payroll, dir, "Archivo", 4);
  EXPECT_EQ(writer.get().status, 0);
  EXPECT_EQ(beside.result.status, 0) << beside.result.err;
  EXPECT_THAT(beside.result.err, HasSubstr("read on one connection, not 4"));
  EXPECT_TRUE(beside.files == alone.files);
  EXPECT_EQ(beside.trace, alone.trace);
}

TEST(ReadersTest, AReaderWhoseConnectionEndsIsAStop) {
  if (!admin_uri()) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
  ServerPayroll payroll(admin_uri(), "readend", 120);
  ASSERT_TRUE(payroll.ok()) << payroll.error();
  // Long enough a wait for the server to end the readers meanwhile.
  ASSERT_OK(payroll.exec(when_the_employee_is_read("PERFORM pg_sleep(5)")));
  TempDir dir;
  auto run = std::async(std::launch::async, [&] {
    return run_fmdeo({"run", "--db", payroll.uri(), "--kind", "Global", "--dest", "Archivo",
                      "--out", dir.file("T"), "--no-print", "--clock", kClock, "--readers", "4",
                      "--events", dir.file("events.jsonl")});
  });
  // Once a reader waits in the slow read, the server ends every reader.
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string error;
    auto admin = testing_support::open_db(admin_uri(), &error);
    ASSERT_TRUE(admin) << error;
    std::unique_ptr<platform::Cursor> rows;
    ASSERT_OK(admin->query(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = "
        "'fmdeo reader' AND datname = '" +
            payroll.name() +
            "' AND (SELECT count(*) FROM pg_stat_activity WHERE wait_event = "
            "'PgSleep' AND datname = '" +
            payroll.name() + "') > 0",
        {}, {}, &rows));
    ended = rows->next() && rows->get(0).i > 0;
  }
  ASSERT_TRUE(ended) << "no reader was seen waiting";
  const CommandResult r = run.get();
  // The stop ends the run (ended at the stop, as when nobody is asked).
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(read_file(dir.file("events.jsonl")), HasSubstr("\"stop\""));
}

}  // namespace
