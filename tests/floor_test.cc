// The benchmark's floor (bench/floor) replays the work a run asked of the
// database, as the run's statement log states it: each text prepared once,
// the same values bound, the same rows stepped and the same columns read.
// A floor that steps every row to the end or reads every column, or a log
// that pastes values into its texts, fails here. On SQLite, and on
// PostgreSQL when FMDEO_PG_URI names the test cluster.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::split_lines;
using testing_support::TempDir;

constexpr int kSettlements = 30;

// What a log says its run did, summed over its executions.
struct LogCounts {
  int64_t texts = 0;  // T lines: one prepare each
  int64_t statements = 0;
  int64_t binds = 0;
  int64_t steps = 0;
  int64_t reads = 0;
  int64_t header_rows = -1;    // rows stepped of the walk over LQE
  bool stopped_early = false;  // an execution left rows unstepped
};

std::vector<std::string> fields_of(const std::string& line) { return split_lines(line, "\t"); }

LogCounts count_log(const std::string& path) {
  LogCounts c;
  std::map<std::string, std::map<std::string, std::string>> texts;  // connection -> id -> text
  for (const std::string& line : split_lines(read_file(path), "\n")) {
    const std::vector<std::string> f = fields_of(line);
    EXPECT_GE(f.size(), 2u) << line;
    if (f.size() < 2) continue;
    if (f[1] == "T") {
      ++c.texts;
      texts[f[0]][f[2]] = f[3];
      continue;
    }
    if (f[1].find_first_of("PVQE") != 0 || f[1].size() != 1) continue;
    EXPECT_GE(f.size(), 6u) << line;
    if (f.size() < 6 || f[3] == "!") continue;
    ++c.statements;
    c.binds += static_cast<int64_t>(f.size() - 6);
    const int64_t steps = std::stoll(f[3]);
    const int64_t gets = std::stoll(f[5]);
    c.steps += steps;
    c.reads += gets;
    // Every row has the same columns read: the gets are the rows times them.
    const size_t columns = f[4] == "-" ? 0 : split_lines(f[4], ",").size();
    EXPECT_EQ(gets, steps * static_cast<int64_t>(columns)) << line;
    const std::string& text = texts[f[0]][f[2]];
    if (text.starts_with("SELECT * FROM LQE ")) c.header_rows = steps;
    if (!f[3].ends_with("$") && steps > 0 && text == "SELECT * FROM VQX") c.stopped_early = true;
  }
  return c;
}

int64_t count_of(const std::string& line, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("(^| )" + name + "=([0-9]+)"))) return -1;
  return std::stoll(m[2]);
}

struct RunKind {
  const char* name;
  std::vector<std::string> args;
};

const RunKind kKinds[] = {
    {"global_export", {"--kind", "Global", "--dest", "Archivo"}},
    {"global_pages", {"--kind", "Global", "--dest", "MetaFile"}},
    {"one_retirement_date",
     {"--kind", "Global", "--retirement", "2024-06-08", "--dest", "Archivo"}},
    {"filtered", {"--kind", "Global", "--filter", "LQE.SAL_BAS_MES > 0", "--dest", "MetaFile"}},
};

class FloorTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      db_ = dir_.file("payroll.db");
    } else {
      const char* admin = std::getenv("FMDEO_PG_URI");
      if (!admin || !*admin) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
      admin_ = admin;
      name_ = "floor_" + std::to_string(::getpid());
      const size_t at = admin_.find("/fmdeo_test");
      ASSERT_NE(at, std::string::npos) << admin_;
      db_ = admin_.substr(0, at) + "/" + name_ + admin_.substr(at + 11);
      auto r = run_command("psql " + shell_quote(admin_) + " -qc " +
                           shell_quote("CREATE DATABASE " + name_ + " TEMPLATE template0"));
      ASSERT_EQ(r.status, 0) << r.err;
    }
    auto r = run_command(shell_quote(FMDEO_BIN) + " sample " + shell_quote(db_) +
                         " --settlements " + std::to_string(kSettlements) + " --seed 7");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void TearDown() override {
    if (name_.empty()) return;
    (void)run_command("psql " + shell_quote(admin_) + " -qc " +
                      shell_quote("DROP DATABASE IF EXISTS " + name_));
  }

  TempDir dir_;
  std::string db_, admin_, name_;
};

TEST_P(FloorTest, ReplaysThePreparesBindsStepsAndReadsOfTheRun) {
  for (const RunKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string log = dir_.file(std::string(kind.name) + ".log");
    const std::string out = dir_.file(std::string(kind.name) + "/T");
    const std::string scratch = dir_.file(std::string(kind.name) + ".scratch");
    ASSERT_EQ(
        run_command("mkdir -p " + shell_quote(dir_.file(kind.name)) + " " + shell_quote(scratch))
            .status,
        0);
    std::string command = "FMDEO_STATEMENT_LOG=" + shell_quote(log) + " " + shell_quote(FMDEO_BIN) +
                          " run --db " + shell_quote(db_) + " --out " + shell_quote(out) +
                          " --no-print --ui none --clock 2024-03-01T10:00:00";
    for (const std::string& a : kind.args) command += " " + shell_quote(a);
    const auto run = run_command(command);
    ASSERT_EQ(run.status, 0) << run.err;
    const LogCounts logged = count_log(log);

    // The log keeps the texts the run prepares, not one per value.
    EXPECT_GT(logged.texts, 5);
    EXPECT_LT(logged.texts, 40);
    EXPECT_GT(logged.statements, 4 * kSettlements / 3);
    // The header walk stepped once a settlement that the run says it selected.
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(run.err, m, std::regex("([0-9]+) of [0-9]+ settlements selected")))
        << run.err;
    EXPECT_EQ(logged.header_rows, std::stoll(m[1]));
    // The configuration's table is read for its first row only: a floor that
    // steps every statement to its end steps more.
    EXPECT_TRUE(logged.stopped_early);

    const std::string outputs = dir_.file(std::string(kind.name) + ".outputs");
    ASSERT_EQ(run_command("find " + shell_quote(dir_.file(kind.name)) + " -type f | sort > " +
                          shell_quote(outputs))
                  .status,
              0);
    const auto floor = run_command(shell_quote(FMDEO_FLOOR) + " --db " + shell_quote(db_) +
                                   " --log " + shell_quote(log) + " --outputs " +
                                   shell_quote(outputs) + " --scratch " + shell_quote(scratch));
    ASSERT_EQ(floor.status, 0) << floor.err;
    EXPECT_EQ(count_of(floor.out, "prepares"), logged.texts) << floor.out;
    EXPECT_EQ(count_of(floor.out, "statements"), logged.statements) << floor.out;
    EXPECT_EQ(count_of(floor.out, "binds"), logged.binds) << floor.out;
    EXPECT_EQ(count_of(floor.out, "steps"), logged.steps) << floor.out;
    EXPECT_EQ(count_of(floor.out, "reads"), logged.reads) << floor.out;
    EXPECT_EQ(count_of(floor.out, "failed"), 0) << floor.out;
    // And the output's bytes, as many as the run wrote.
    const auto du = run_command("cat $(cat " + shell_quote(outputs) + ") | wc -c");
    EXPECT_EQ(count_of(floor.out, "bytes"), std::stoll(du.out)) << floor.out;
    // Written under temporary names and then renamed, as the run replaces
    // its files: they end under the run's names with its bytes, and no
    // temporary is left.
    const auto same =
        run_command("diff -r " + shell_quote(dir_.file(kind.name)) + " " + shell_quote(scratch));
    EXPECT_EQ(same.status, 0) << same.out;
    // Each connection of the log on a thread of its own, all at once (the
    // readers beside a run): the same work, counted the same.
    const auto side =
        run_command(shell_quote(FMDEO_FLOOR) + " --db " + shell_quote(db_) + " --log " +
                    shell_quote(log) + " --outputs " + shell_quote(outputs) + " --scratch " +
                    shell_quote(scratch) + " --side-by-side");
    ASSERT_EQ(side.status, 0) << side.err;
    EXPECT_EQ(side.out, floor.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, FloorTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
