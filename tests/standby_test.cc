// Runs on a primary and its streaming hot standby (scripts/pg-test.sh start
// and standby; scripts/test.sh exports their URIs as FMDEO_PG_PRIMARY_URI
// and FMDEO_PG_STANDBY_URI): reads through a host list with
// target_session_attrs=prefer-standby go to the standby, trace rows to the
// primary; a standby that lags is waited for, and past the limit the run
// reads from the primary; a standby stopped during the run fails it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/prog_sample.h"
#include "host/prog_schema.h"
#include "platform/db/driver.h"
#include "tests/support/fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::shell_quote;
using testing_support::TempDir;

// The value of `key` in a URI's query ("host").
std::string uri_parameter(const std::string& uri, const std::string& key) {
  size_t at = uri.find("?" + key + "=");
  if (at == std::string::npos) at = uri.find("&" + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return uri.substr(at, uri.find('&', at) - at);
}

// The URI of database `name` on the cluster of `uri`.
std::string with_database(const std::string& uri, const std::string& name) {
  return uri.substr(0, uri.find(":///") + 4) + name + uri.substr(uri.find('?'));
}

std::unique_ptr<platform::Connection> open(const std::string& uri) {
  std::string error;
  auto db = testing_support::open_db(uri, &error);
  EXPECT_TRUE(db) << error;
  return db;
}

std::string one_value(platform::Connection& db, const std::string& sql) {
  std::unique_ptr<platform::Cursor> rows;
  auto st = db.query(sql, {}, {}, &rows);
  EXPECT_TRUE(st.ok()) << st.text();
  if (!st.ok() || !rows->next()) return "";
  return testing_support::cell_text(rows->get(0));
}

std::vector<std::string> column(const std::string& uri, const std::string& sql) {
  std::vector<std::string> out;
  auto db = open(uri);
  if (!db) return out;
  std::unique_ptr<platform::Cursor> rows;
  auto st = db->query(sql, {}, {}, &rows);
  EXPECT_TRUE(st.ok()) << st.text();
  if (!st.ok()) return out;
  while (rows->next()) out.push_back(rows->get(0).s);
  return out;
}

void fill(platform::Connection& db) {
  ASSERT_OK(hostprog::init_schema(db));
  hostprog::SampleSummary summary;
  ASSERT_OK(hostprog::fill_sample(db, 200, 17, &summary));
  auto st = db.execute_script(testing_support::kTracingOn);
  ASSERT_TRUE(st.ok()) << st.text();
}

// A copy of settlement 1 and its detail lines as settlement 9001, written
// on the primary.
const char kNewSettlement[] =
    "CREATE TEMP TABLE new_lqe AS SELECT * FROM LQE WHERE CNS = 1;"
    "UPDATE new_lqe SET CNS = 9001; INSERT INTO LQE SELECT * FROM new_lqe;"
    "CREATE TEMP TABLE new_lqd AS SELECT * FROM LQD WHERE CNS_LQE = 1;"
    "UPDATE new_lqd SET CNS_LQE = 9001, LINEA = LINEA + 1000000;"
    "INSERT INTO LQD SELECT * FROM new_lqd;"
    "DROP TABLE new_lqe; DROP TABLE new_lqd";

class StandbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* primary = std::getenv("FMDEO_PG_PRIMARY_URI");
    const char* standby = std::getenv("FMDEO_PG_STANDBY_URI");
    if (!primary || !*primary || !standby || !*standby) {
      GTEST_SKIP() << "FMDEO_PG_PRIMARY_URI and FMDEO_PG_STANDBY_URI are not set: no primary "
                      "and standby (scripts/pg-test.sh start and standby)";
    }
    primary_admin_ = primary;
    standby_admin_ = standby;
    primary_dir_ = uri_parameter(primary_admin_, "host");
    standby_dir_ = uri_parameter(standby_admin_, "host");
    name_ = "fmdeo_standby_" + std::to_string(getpid());
    auto admin = open(primary_admin_);
    ASSERT_TRUE(admin);
    ASSERT_OK(admin->execute_script("DROP DATABASE IF EXISTS " + name_));
    ASSERT_OK(
        admin->execute_script("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'"));
    primary_ = with_database(primary_admin_, name_);
    standby_ = with_database(standby_admin_, name_);
    auto db = open(primary_);
    ASSERT_TRUE(db);
    fill(*db);
    // The standby has the database before a test holds it back: a test
    // that pauses its replay at once must not pause it before the database
    // came.
    const std::string lsn = one_value(*admin, "SELECT pg_current_wal_lsn()::text");
    auto standby_admin = open(standby_admin_);
    ASSERT_TRUE(standby_admin);
    bool caught_up = false;
    for (int i = 0; i < 600 && !caught_up; ++i) {
      caught_up = one_value(*standby_admin,
                            "SELECT (pg_last_wal_replay_lsn() >= " + lsn + "::pg_lsn)::int") == "1";
      if (!caught_up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(caught_up) << "the standby did not replay the test's database in 30 s";
    sqlite_ = dir_.file("nomina.db");
    auto file = testing_support::open_db(sqlite_, nullptr, /*create=*/true);
    ASSERT_TRUE(file);
    fill(*file);
    // Every statement of the run's sessions goes to their server's log.
    list_ = "postgresql:///" + name_ + "?host=" + standby_dir_ + "," + primary_dir_ +
            "&port=5432,5432&user=postgres&target_session_attrs=prefer-standby"
            "&options=-c%20log_statement%3Dall";
  }

  void TearDown() override {
    if (primary_admin_.empty()) return;
    // A test that held the standby back lets it go on, whatever failed.
    if (auto standby = open(standby_admin_)) {
      one_value(*standby, "SELECT pg_wal_replay_resume()::text");
    }
    if (auto admin = open(primary_admin_)) {
      EXPECT_OK(admin->execute_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"));
    }
  }

  static size_t log_size(const std::string& dir) { return read_file(dir + "/server.log").size(); }
  // The statements in the server log of a cluster folder from `from` (a
  // size) on: its LOG lines, without the DETAIL lines that show the values,
  // where a trace row's text is.
  static std::string statements(const std::string& dir, size_t from) {
    std::string log = read_file(dir + "/server.log");
    std::string out;
    for (const std::string& line :
         testing_support::split_lines(from < log.size() ? log.substr(from) : "", "\n")) {
      if (line.find(" LOG:  ") != std::string::npos) out += line + "\n";
    }
    return out;
  }

  struct Output {
    int status;
    std::string err, events, qxt;
  };

  Output run_on(const std::string& db, const std::string& tag,
                std::vector<std::string> extra = {}) {
    const std::string folder = dir_.file(tag);
    run_command("mkdir -p " + shell_quote(folder));
    std::vector<std::string> args = {"run",
                                     "--db",
                                     db,
                                     "--kind",
                                     "Global",
                                     "--dest",
                                     "Archivo",
                                     "--out",
                                     folder + "/LQ",
                                     "--clock",
                                     "2025-06-30T17:45:00",
                                     "--no-print",
                                     "--on-stop",
                                     "continue",
                                     "--events",
                                     folder + "/events.jsonl"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = run_fmdeo(args);
    // The run's summary names the files it wrote by their full paths: each
    // run's own folder is FOLDER there and in what it said.
    Output o{r.status, r.err, read_file(folder + "/events.jsonl"), read_file(folder + "/LQ.qxt")};
    for (std::string* text : {&o.events, &o.err}) {
      for (size_t at; (at = text->find(folder)) != std::string::npos;) {
        text->replace(at, folder.size(), "FOLDER");
      }
    }
    return o;
  }

  std::string script(const std::string& args) {
    return shell_quote(std::string(FMDEO_SOURCE_DIR) + "/scripts/pg-test.sh") + " " + args;
  }

  TempDir dir_;
  std::string primary_admin_, standby_admin_, primary_dir_, standby_dir_;
  std::string name_, primary_, standby_, sqlite_, list_;
};

TEST_F(StandbyTest, ReadsOnTheStandbyAndTracesOnThePrimary) {
  const size_t standby_log = log_size(standby_dir_);
  const size_t primary_log = log_size(primary_dir_);
  Output pg = run_on(list_, "list");
  ASSERT_EQ(pg.status, 0) << pg.err;
  Output lite = run_on(sqlite_, "sqlite");
  ASSERT_EQ(lite.status, 0) << lite.err;

  const std::string standby = statements(standby_dir_, standby_log);
  EXPECT_THAT(standby, HasSubstr("SELECT * FROM LQE"));
  EXPECT_THAT(standby, HasSubstr("FROM LQD"));
  EXPECT_THAT(standby, Not(HasSubstr("INSERT INTO RRU")));
  const std::string primary = statements(primary_dir_, primary_log);
  EXPECT_THAT(primary, Not(HasSubstr("FROM LQE")));
  EXPECT_THAT(primary, Not(HasSubstr("FROM LQD")));
  EXPECT_THAT(primary, HasSubstr("INSERT INTO RRU"));

  EXPECT_GT(pg.qxt.size(), 1000u);
  EXPECT_TRUE(pg.qxt == lite.qxt) << "the exports differ";
  EXPECT_EQ(pg.events, lite.events);
  const auto trace = column(primary_, "SELECT TEXTO FROM RRU ORDER BY ID");
  EXPECT_FALSE(trace.empty());
  EXPECT_EQ(trace, column(sqlite_, "SELECT TEXTO FROM RRU ORDER BY ID"));
}

TEST_F(StandbyTest, ASettlementCommittedJustBeforeTheRunIsInIt) {
  Output before = run_on(list_, "before");
  ASSERT_EQ(before.status, 0) << before.err;
  auto primary = open(primary_);
  ASSERT_TRUE(primary);
  ASSERT_OK(primary->execute_script(kNewSettlement));
  Output after = run_on(list_, "after");
  ASSERT_EQ(after.status, 0) << after.err;
  EXPECT_THAT(after.events, Not(HasSubstr("La replica no alcanzo")));
  // The primary alone reads what was committed there.
  Output reference = run_on(primary_, "primary");
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_NE(after.qxt, before.qxt);
  EXPECT_TRUE(after.qxt == reference.qxt) << "the run missed the new settlement";
}

TEST_F(StandbyTest, AStandbyHeldBackPastTheLimitGivesReadsToThePrimary) {
  auto standby = open(standby_admin_);
  ASSERT_TRUE(standby);
  one_value(*standby, "SELECT pg_wal_replay_pause()::text");
  auto primary = open(primary_);
  ASSERT_TRUE(primary);
  ASSERT_OK(primary->execute_script(kNewSettlement));
  const size_t standby_log = log_size(standby_dir_);
  Output held = run_on(list_, "held", {"--standby-wait", "1"});
  one_value(*standby, "SELECT pg_wal_replay_resume()::text");
  ASSERT_EQ(held.status, 0) << held.err;
  const std::string said =
      "La replica no alcanzo al servidor principal en 1 segundos: el reporte se lee del servidor "
      "principal";
  EXPECT_THAT(held.events, HasSubstr("\"text\":\"" + said + "\""));
  EXPECT_THAT(held.err, HasSubstr(said));
  EXPECT_THAT(statements(standby_dir_, standby_log), Not(HasSubstr("FROM LQE")));
  Output reference = run_on(primary_, "primary");
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_TRUE(held.qxt == reference.qxt) << "the run did not read what the primary holds";
}

TEST_F(StandbyTest, AStandbyStoppedDuringTheRunFailsIt) {
  // Eight times the payroll (its settlements copied under new numbers),
  // so that the walk is still going when the test holds it.
  {
    auto db = open(primary_);
    ASSERT_TRUE(db);
    for (int copy = 0; copy < 3; ++copy) {
      const std::string shift = std::to_string(100000 << copy);
      ASSERT_OK(db->execute_script(
          "CREATE TEMP TABLE more_lqe AS SELECT * FROM LQE; UPDATE more_lqe SET CNS = CNS + " +
          shift +
          "; INSERT INTO LQE SELECT * FROM more_lqe;"
          "CREATE TEMP TABLE more_lqd AS SELECT * FROM LQD; UPDATE more_lqd SET CNS_LQE = "
          "CNS_LQE + " +
          shift + ", LINEA = LINEA + " + shift +
          "0; INSERT INTO LQD SELECT * FROM more_lqd; DROP TABLE more_lqe; DROP TABLE more_lqd"));
    }
  }
  const std::string folder = dir_.file("stopped");
  run_command("mkdir -p " + shell_quote(folder));
  std::string command = shell_quote(FMDEO_BIN);
  for (const std::string& a :
       {std::string("run"), std::string("--db"), list_, std::string("--kind"),
        std::string("Global"), std::string("--dest"), std::string("Archivo"), std::string("--out"),
        folder + "/LQ", std::string("--no-print"), std::string("--on-stop"),
        std::string("continue"), std::string("--events"), folder + "/events.jsonl"}) {
    command += " " + shell_quote(a);
  }
  const std::string status_file = dir_.file("status");
  const std::string pid_file = dir_.file("pid");
  const size_t from = log_size(standby_dir_);
  run_command("(" + command + "; echo $? > " + shell_quote(status_file) + ") >" +
              shell_quote(dir_.file("out")) + " 2>" + shell_quote(dir_.file("err")) +
              " </dev/null & echo $! > " + shell_quote(pid_file));
  // Once the walk has begun on the standby (its log shows the header
  // statement), the run is held still while the standby goes, then goes on
  // without it.
  while (statements(standby_dir_, from).find("FROM LQE") == std::string::npos &&
         !file_exists(status_file)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(file_exists(status_file)) << read_file(dir_.file("err"));
  const std::string group = "$(cat " + shell_quote(pid_file) + ")";
  auto fmdeo_pid = run_command("pgrep -P " + group + " fmdeo");
  ASSERT_EQ(fmdeo_pid.status, 0);
  const std::string pid = fmdeo_pid.out.substr(0, fmdeo_pid.out.find('\n'));
  ASSERT_EQ(run_command("kill -STOP " + pid).status, 0);
  auto stopped = run_command(script("stop " + shell_quote(standby_dir_)));
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  ASSERT_EQ(run_command("kill -CONT " + pid).status, 0);
  while (!file_exists(status_file) || read_file(status_file).empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto restarted =
      run_command(script("standby " + shell_quote(standby_dir_) + " " + shell_quote(primary_dir_)));
  EXPECT_EQ(restarted.status, 0) << restarted.err;

  EXPECT_EQ(read_file(status_file), "4\n") << read_file(dir_.file("err"));
  const std::string events = read_file(folder + "/events.jsonl");
  EXPECT_THAT(events, HasSubstr("{\"event\":\"stop\",\"text\":\""));
  EXPECT_THAT(events, HasSubstr("El reporte quedo incompleto"));
}

// Needs no server: a host list of which none answers is said once a host,
// though prefer-standby makes libpq go through it twice.
TEST(HostListTest, NoServerAnsweringNamesEachHostOnceWithoutThePassword) {
  TempDir dir;
  const std::string a = dir.file("a");
  const std::string b = dir.file("b");
  const std::string list = "postgresql://ana:S3cret@/nomina?host=" + a + "," + b +
                           "&target_session_attrs=prefer-standby";
  auto r = run_fmdeo({"run", "--db", list, "--kind", "Global", "--dest", "Archivo", "--out",
                      dir.file("LQ"), "--no-print"});
  EXPECT_EQ(r.status, 2);
  auto attempt = [](const std::string& socket) {
    return "connection to server on socket \"" + socket +
           "/.s.PGSQL.5432\" failed: No such file or directory\n\tIs the server running "
           "locally and accepting connections on that socket?\n";
  };
  EXPECT_EQ(r.err, "fmdeo run: cannot open database postgresql://ana:****@/nomina?host=" + a + "," +
                       b + "&target_session_attrs=prefer-standby: " + attempt(a) + attempt(b));
}

}  // namespace
