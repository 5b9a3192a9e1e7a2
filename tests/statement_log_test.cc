// The statement log (FMDEO_STATEMENT_LOG): what the benchmark's floor
// replays. Each call on a logged connection is one line, values and all, and
// a run that logs is the same run as one that does not.
#include "platform/db/statement_log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/fixture_db.h"

namespace {

using platform::FieldKind;
using platform::Value;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::split_lines;

TEST(StatementLogTest, EachCallIsALineWithItsValuesRowsAndColumns) {
  FixtureDb db;
  const std::string log = db.dir().file("statements.log");
  std::unique_ptr<platform::Connection> inner;
  ASSERT_OK(platform::open_connection(db.path(), false, &inner));
  {
    platform::StatementLog logged(std::move(inner), "run1", log);
    ASSERT_OK(logged.status());

    std::unique_ptr<platform::Cursor> rows;
    ASSERT_OK(logged.begin(true));
    // Dropped before its first row: nothing stepped, nothing read.
    ASSERT_OK(logged.pass_through("SELECT 'a\tb\\c'", &rows));
    rows.reset();
    const std::vector<Value> values = {platform::Null{}, int64_t{-7},         int64_t{738916},
                                       double{0.1},      std::string("x\ny"), std::string("")};
    const std::vector<FieldKind> kinds = {FieldKind::kText, FieldKind::kLong, FieldKind::kDate,
                                          FieldKind::kReal, FieldKind::kText, FieldKind::kText};
    // Read to the end: one row, two of its columns (one twice), the date
    // as SQLite is given it.
    ASSERT_OK(logged.query("SELECT ?1, ?2, ?3, ?4, ?5, ?6", values, kinds, &rows));
    ASSERT_TRUE(rows->next());
    (void)rows->get(3);
    (void)rows->get(1);
    (void)rows->get(1);
    (void)rows->get(0);
    EXPECT_FALSE(rows->next());
    rows.reset();
    // The same text again is the same id; its bound form is a text of its own.
    ASSERT_OK(logged.pass_through("SELECT 'a\tb\\c'", &rows));
    ASSERT_TRUE(rows->next());
    rows.reset();
    platform::BoundStatement bound{"SELECT ?1", {std::string("E1")}};
    ASSERT_OK(logged.pass_through_bound("SELECT 'E1'", bound, &rows));
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->get(0).s, "E1");
    rows.reset();
    ASSERT_OK(logged.commit());
    // A refused statement is logged too: the log holds what was asked.
    EXPECT_FALSE(logged.query("SELECT nothing FROM nowhere", {}, {}, &rows).ok());
  }  // the log is complete once its last connection is closed

  EXPECT_EQ(split_lines(read_file(log), "\n"),
            (std::vector<std::string>{
                "run1\tB\tro",
                "run1\tT\t1\tSELECT 'a\\tb\\\\c'",
                "run1\tP\t1\t0\t-\t0",
                "run1\tT\t2\tSELECT ?1, ?2, ?3, ?4, ?5, ?6",
                "run1\tQ\t2\t1$\t0:n,1:i,3:r\t4\tn\ti:-7\ti:20240131\tr:0.10000000000000001"
                "\ts:x\\ny\ts:",
                "run1\tP\t1\t1\t-\t0",
                "run1\tT\t3\tSELECT ?1",
                "run1\tV\t3\t1\t0:s\t1\ts:E1",
                "run1\tC",
                "run1\tT\t4\tSELECT nothing FROM nowhere",
                "run1\tQ\t4\t!\t-\t0",
            }));
}

// A statement's line waits for its rows, and the lines after it for it: an
// outer walk comes before the statements run while it was open.
TEST(StatementLogTest, LinesKeepTheOrderTheCallsBegan) {
  FixtureDb db;
  const std::string log = db.dir().file("statements.log");
  std::unique_ptr<platform::Connection> inner;
  ASSERT_OK(platform::open_connection(db.path(), false, &inner));
  {
    platform::StatementLog logged(std::move(inner), "run1", log);
    std::unique_ptr<platform::Cursor> outer, keyed;
    ASSERT_OK(logged.pass_through("SELECT 1 UNION ALL SELECT 2", &outer));
    while (outer->next()) {
      ASSERT_OK(logged.query("SELECT ?1", {outer->get(0).i}, {FieldKind::kLong}, &keyed));
      ASSERT_TRUE(keyed->next());
    }
    keyed.reset();
  }
  EXPECT_EQ(split_lines(read_file(log), "\n"), (std::vector<std::string>{
                                                   "run1\tT\t1\tSELECT 1 UNION ALL SELECT 2",
                                                   "run1\tP\t1\t2$\t0:i\t2",
                                                   "run1\tT\t2\tSELECT ?1",
                                                   "run1\tQ\t2\t1\t-\t0\ti:1",
                                                   "run1\tQ\t2\t1\t-\t0\ti:2",
                                               }));
}

TEST(StatementLogTest, ALoggedRunWritesWhatAnUnloggedOneWrites) {
  FixtureDb db;
  db.load_small_payroll();
  const std::string log = db.dir().file("statements.log");
  std::string exports[2];
  for (int logged = 0; logged < 2; ++logged) {
    const std::string out = db.dir().file(logged ? "logged" : "plain");
    const std::string env = logged ? "FMDEO_STATEMENT_LOG=" + shell_quote(log) + " " : "";
    const auto r = run_command(
        env + shell_quote(FMDEO_BIN) + " run --db " + shell_quote(db.path()) +
        " --kind Global --dest Archivo --clock 2024-03-01T10:00:00 --out " + shell_quote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    exports[logged] = read_file(out + ".qxt");
  }
  EXPECT_EQ(exports[0], exports[1]);
  EXPECT_FALSE(exports[0].empty());
  // The run's reads in their snapshot, on their own connection; the trace
  // rows on the writer's.
  const std::vector<std::string> lines = split_lines(read_file(log), "\n");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "run1\tB\tro"), lines.end());
  // The header walk and the trace rows each prepared once, by text.
  auto defined = [&](const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with(prefix); });
  };
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.starts_with("run1\tT\t") &&
                                   l.find("\tSELECT * FROM LQE ") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(defined("trace1\tT\t1\tINSERT INTO RRU"), 1);
}

TEST(StatementLogTest, ALogThatCannotBeOpenedLeavesTheConnectionWorking) {
  FixtureDb db;
  std::unique_ptr<platform::Connection> inner;
  ASSERT_OK(platform::open_connection(db.path(), false, &inner));
  platform::StatementLog logged(std::move(inner), "run1", "/nonexistent/statements.log");
  EXPECT_EQ(logged.status().text(),
            "cannot open the statement log /nonexistent/statements.log: No such file or directory");
  std::unique_ptr<platform::Cursor> rows;
  ASSERT_OK(logged.pass_through("SELECT 1", &rows));
  EXPECT_TRUE(rows->next());
}

}  // namespace
