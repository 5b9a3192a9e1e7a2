// Runs on a primary and its streaming hot standby (scripts/pg-test.sh start
// and standby; scripts/test.sh exports their URIs as FMDEO_PG_PRIMARY_URI
// and FMDEO_PG_STANDBY_URI): reads through a host list with
// target_session_attrs=prefer-standby go to the standby, trace rows to the
// primary; a standby that lags is waited for, and past the limit the run
// reads from the primary, while one caught up costs no write there; a
// standby stopped during the run fails it; a standby that cancels a run for
// its primary's cleanup says why, and one with hot_standby_feedback on does
// not; a trace row costs its text.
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
#include "platform/db/replica.h"
#include "tests/support/fixture.h"
#include "tests/support/server_payroll.h"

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
  // Looking for the separator as well as the name keeps a key from matching inside a longer one:
  // "host" is not found in "?myhost=/a".
  size_t at = uri.find("?" + key + "=");
  if (at == std::string::npos) at = uri.find("&" + key + "=");
  if (at == std::string::npos) return "";
  // The 2 is for the separator and the '='. In "?host=/a&port=1" the key "host" is found at 0, and
  // the value starts at 6.
  at += key.size() + 2;
  // For the last parameter, find gives npos and the count becomes larger than what is left, so
  // substr stops at the end of the URI.
  return uri.substr(at, uri.find('&', at) - at);
}

// The URI of database `name` on the cluster of `uri`.
std::string with_database(const std::string& uri, const std::string& name) {
  return uri.substr(0, uri.find(":///") + 4) + name + uri.substr(uri.find('?'));
}

// A failed open marks the test as failed but does not end it, so callers check the pointer before
// they use it.
std::unique_ptr<platform::Connection> open(const std::string& uri) {
  std::string error;
  auto db = testing_support::open_db(uri, &error);
  EXPECT_TRUE(db) << error;
  return db;
}

// Gives the first column of the first row through cell_text, so a text comes back in quotes. A
// failed query and an empty result both give "".
std::string one_value(platform::Connection& db, const std::string& sql) {
  std::unique_ptr<platform::Cursor> rows;
  auto st = db.query(sql, {}, {}, &rows);
  EXPECT_TRUE(st.ok()) << st.text();
  if (!st.ok() || !rows->next()) return "";
  return testing_support::cell_text(rows->get(0));
}

// Both databases are filled with the same arguments, which is what lets their exports and trace
// rows be compared. A failed ASSERT here leaves only this function; SetUp goes on, and GoogleTest
// then skips the test body.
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
      // And goes back to the settings of its configuration file.
      if (set_standby_) {
        EXPECT_OK(standby->execute_script("ALTER SYSTEM RESET hot_standby_feedback"));
        EXPECT_OK(standby->execute_script("ALTER SYSTEM RESET max_standby_streaming_delay"));
        one_value(*standby, "SELECT pg_reload_conf()::text");
      }
    }
    if (auto admin = open(primary_admin_)) {
      EXPECT_OK(admin->execute_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"));
    }
  }

  // A test takes this size just before a run and hands it to statements, so that lines of SetUp or
  // of earlier runs are not counted.
  static size_t log_size(const std::string& dir) { return read_file(dir + "/server.log").size(); }
  // The statements in the server log of a cluster folder from `from` (a
  // size) on: its LOG lines, without the DETAIL lines that show the values,
  // where a trace row's text is.
  static std::string statements(const std::string& dir, size_t from) {
    std::string log = read_file(dir + "/server.log");
    std::string out;
    // The size check covers a log no longer than `from`: the result is then empty, where substr
    // would throw for a start past the end.
    for (const std::string& line :
         testing_support::split_lines(from < log.size() ? log.substr(from) : "", "\n")) {
      // PostgreSQL starts the further lines of a long statement with a tab and no severity, so
      // only the first line of such a statement is kept.
      if (line.find(" LOG:  ") != std::string::npos) out += line + "\n";
    }
    return out;
  }

  struct Output {
    int status;
    std::string err, events, qxt;
  };

  // Runs the program on a PostgreSQL URI or a SQLite path and collects what it left. The tag must
  // be new within a test, or the runs share a folder. The fixed clock keeps the time from making
  // two exports differ.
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
    // "/tmp/t/list/LQ.qxt" becomes "FOLDER/LQ.qxt". The search starts over after each replacement
    // and ends because "FOLDER" has no slash and so cannot hold the path again.
    for (std::string* text : {&o.events, &o.err}) {
      for (size_t at; (at = text->find(folder)) != std::string::npos;) {
        text->replace(at, folder.size(), "FOLDER");
      }
    }
    return o;
  }

  // The standby's settings for conflicts with its replay, in force when
  // this returns; with feedback on, once the primary holds its cleanup
  // back for the standby.
  void set_standby(const std::string& feedback, const std::string& delay) {
    set_standby_ = true;
    auto standby = open(standby_admin_);
    ASSERT_TRUE(standby);
    ASSERT_OK(standby->execute_script("ALTER SYSTEM SET hot_standby_feedback = " + feedback));
    ASSERT_OK(
        standby->execute_script("ALTER SYSTEM SET max_standby_streaming_delay = '" + delay + "'"));
    one_value(*standby, "SELECT pg_reload_conf()::text");
    bool set = false;
    const std::vector<std::string> held = {feedback == "on" ? "true" : "false"};
    for (int i = 0; i < 600 && !set; ++i) {
      set = testing_support::column_texts(standby_admin_, "SHOW hot_standby_feedback") ==
                std::vector{feedback} &&
            testing_support::column_texts(standby_admin_, "SHOW max_standby_streaming_delay") ==
                std::vector{delay} &&
            testing_support::column_texts(
                primary_admin_,
                "SELECT (count(*) FILTER (WHERE backend_xmin IS NOT NULL) > 0)::text "
                "FROM pg_stat_replication") == held;
      if (!set) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(set) << "the standby did not take hot_standby_feedback = " << feedback;
  }

  // Until the standby has replayed everything the primary has now, its log
  // flushed first.
  void wait_for_replay() {
    auto primary = open(primary_);
    ASSERT_TRUE(primary);
    ASSERT_OK(platform::flush_primary(*primary));
    std::string lsn;
    bool flushed = false;
    ASSERT_OK(platform::primary_position(*primary, &lsn, &flushed));
    auto standby = open(standby_);
    ASSERT_TRUE(standby);
    bool done = false;
    for (int i = 0; i < 600 && !done; ++i) {
      ASSERT_OK(platform::replayed_up_to(*standby, lsn, &done));
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done) << "the standby did not replay up to " << lsn;
  }

  // Eight times the payroll (its settlements copied under new numbers),
  // so that a walk is still going when a test holds it.
  void grow_payroll() {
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

  // A run of fmdeo in the background, as a shell's child: its process id
  // (once it runs) and its exit status (once it ended).
  struct Background {
    std::string pid_file, status_file, err_file;
    std::string pid() const {
      auto r = run_command("pgrep -P $(cat " + shell_quote(pid_file) + ") fmdeo");
      return r.out.substr(0, r.out.find('\n'));
    }
    bool ended() const { return file_exists(status_file) && !read_file(status_file).empty(); }
    std::string status() const {
      while (!ended()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return read_file(status_file);
    }
  };
  Background start_run(const std::string& tag, const std::vector<std::string>& args) {
    std::string command = shell_quote(FMDEO_BIN);
    for (const std::string& a : args) command += " " + shell_quote(a);
    Background b{dir_.file(tag + ".pid"), dir_.file(tag + ".status"), dir_.file(tag + ".err")};
    run_command("(" + command + "; echo $? > " + shell_quote(b.status_file) + ") >/dev/null 2>" +
                shell_quote(b.err_file) + " </dev/null & echo $! > " + shell_quote(b.pid_file));
    return b;
  }

  // Only the script's path is quoted here; `args` goes to the shell as it is, so callers quote the
  // folders in it.
  std::string script(const std::string& args) {
    return shell_quote(std::string(FMDEO_SOURCE_DIR) + "/scripts/pg-test.sh") + " " + args;
  }

  TempDir dir_;
  std::string primary_admin_, standby_admin_, primary_dir_, standby_dir_;
  std::string name_, primary_, standby_, sqlite_, list_;
  bool set_standby_ = false;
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
  const auto trace = testing_support::column_texts(primary_, "SELECT TEXTO FROM RRU ORDER BY ID");
  EXPECT_FALSE(trace.empty());
  EXPECT_EQ(trace, testing_support::column_texts(sqlite_, "SELECT TEXTO FROM RRU ORDER BY ID"));
}

// The test does not wait between the commit and the run, so it is the run that must see to it that
// the standby has caught up.
TEST_F(StandbyTest, ASettlementCommittedJustBeforeTheRunIsInIt) {
  Output before = run_on(list_, "before");
  ASSERT_EQ(before.status, 0) << before.err;
  auto primary = open(primary_);
  ASSERT_TRUE(primary);
  ASSERT_OK(primary->execute_script(kNewSettlement));
  Output after = run_on(list_, "after");
  ASSERT_EQ(after.status, 0) << after.err;
  // Without this check, a run that gave up on the standby and read the primary would pass too.
  EXPECT_THAT(after.events, Not(HasSubstr("La replica no alcanzo")));
  // The primary alone reads what was committed there.
  Output reference = run_on(primary_, "primary");
  ASSERT_EQ(reference.status, 0) << reference.err;
  // Shows that the new settlement does change the export; otherwise the equality below would prove
  // nothing.
  EXPECT_NE(after.qxt, before.qxt);
  EXPECT_TRUE(after.qxt == reference.qxt) << "the run missed the new settlement";
}

TEST_F(StandbyTest, AStandbyHeldBackPastTheLimitGivesReadsToThePrimary) {
  auto standby = open(standby_admin_);
  ASSERT_TRUE(standby);
  // A paused standby still answers queries but applies no further changes. The pause comes before
  // the commit, so that the new settlement is held back.
  one_value(*standby, "SELECT pg_wal_replay_pause()::text");
  auto primary = open(primary_);
  ASSERT_TRUE(primary);
  ASSERT_OK(primary->execute_script(kNewSettlement));
  const size_t standby_log = log_size(standby_dir_);
  Output held = run_on(list_, "held", {"--standby-wait", "1"});
  // Resumed before the first ASSERT on the run, so a failed run does not leave replay paused until
  // TearDown.
  one_value(*standby, "SELECT pg_wal_replay_resume()::text");
  ASSERT_EQ(held.status, 0) << held.err;
  const std::string said =
      "La replica no alcanzo al servidor principal en 1 segundos: el reporte se lee del servidor "
      "principal";
  EXPECT_THAT(held.events, HasSubstr("\"text\":\"" + said + "\""));
  EXPECT_THAT(held.err, HasSubstr(said));
  // The header statement never reached the standby: the choice of server came before the first
  // read, not halfway through.
  EXPECT_THAT(statements(standby_dir_, standby_log), Not(HasSubstr("FROM LQE")));
  Output reference = run_on(primary_, "primary");
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_TRUE(held.qxt == reference.qxt) << "the run did not read what the primary holds";
}

TEST_F(StandbyTest, AStandbyStoppedDuringTheRunFailsIt) {
  grow_payroll();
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

TEST_F(StandbyTest, ALoneRunOnACaughtUpStandbyWritesNothingOnThePrimaryBeforeItsFirstRead) {
  {
    // Nothing left for the primary's cleanup to write while the run goes.
    auto primary = open(primary_);
    ASSERT_TRUE(primary);
    ASSERT_OK(primary->execute_script("VACUUM (ANALYZE)"));
  }
  // The primary's own background work (a checkpoint, the statistics) may
  // move its position after the standby has caught up and before the run
  // asks: the run then rightly waits with a commit. Caught up is when it
  // writes nothing; a few tries find such a moment on a busy machine.
  size_t standby_log = 0;
  std::string primary;
  for (int attempt = 0; attempt < 5; ++attempt) {
    wait_for_replay();
    standby_log = log_size(standby_dir_);
    const size_t primary_log = log_size(primary_dir_);
    Output pg = run_on(list_, "caught_up");
    ASSERT_EQ(pg.status, 0) << pg.err;
    primary = statements(primary_dir_, primary_log);
    if (primary.find("pg_current_xact_id") == std::string::npos) break;
  }
  EXPECT_THAT(primary, HasSubstr("pg_current_wal_insert_lsn()"));
  EXPECT_THAT(primary, Not(HasSubstr("pg_current_xact_id")));
  EXPECT_THAT(primary, Not(HasSubstr("synchronous_commit")));
  // On the standby the settings and its position come before the run's
  // first read, the configuration variables.
  const std::string standby = statements(standby_dir_, standby_log);
  const size_t settings = standby.find("current_setting('hot_standby_feedback')");
  const size_t replayed = standby.find("pg_last_wal_replay_lsn()");
  const size_t first_read = standby.find("FROM VQX");
  ASSERT_NE(settings, std::string::npos) << standby;
  ASSERT_NE(replayed, std::string::npos) << standby;
  ASSERT_NE(first_read, std::string::npos) << standby;
  EXPECT_LT(settings, first_read);
  EXPECT_LT(replayed, first_read);
  // Its trace rows went to the primary as ever.
  EXPECT_THAT(primary, HasSubstr("INSERT INTO RRU"));
}

// The primary's cleanup removes rows that a run on the standby may still
// read: rows deleted after the run's snapshot was taken, vacuumed while
// the run is held still. Trace rows are off, so that no open batch of the
// run's holds the cleanup back on the primary.
TEST_F(StandbyTest, ThePrimarysCleanupCancelsALongRunOnlyWithoutFeedback) {
  grow_payroll();
  {
    auto primary = open(primary_);
    ASSERT_TRUE(primary);
    ASSERT_OK(primary->execute_script("UPDATE VQX SET VALOR = '0' WHERE VARIABLE = 'Fmdeo:debug'"));
    ASSERT_OK(primary->execute_script("VACUUM (ANALYZE)"));
  }
  Output reference = run_on(primary_, "primary");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string stop_says =
      ". La replica cancelo la lectura del reporte: el servidor principal limpio filas que el "
      "reporte aun leia, y la replica no espero mas para aplicarlo (conflicto con la "
      "recuperacion). Para que no ocurra, active hot_standby_feedback en la replica (hoy off), o "
      "suba max_standby_streaming_delay (hoy 100ms) por encima de lo que dura el reporte";
  const std::string notice =
      "{\"event\":\"notice\",\"text\":\"La replica tiene hot_standby_feedback en off: la "
      "limpieza del servidor principal puede cancelar una ejecucion larga cuando la replica la "
      "espere mas de max_standby_streaming_delay (100ms); active hot_standby_feedback en la "
      "replica para los reportes\"}\n";
  for (const std::string feedback : {"off", "on"}) {
    SCOPED_TRACE("hot_standby_feedback " + feedback);
    set_standby(feedback, "100ms");
    if (HasFatalFailure()) return;
    auto primary = open(primary_);
    ASSERT_TRUE(primary);
    ASSERT_OK(primary->execute_script(
        "DROP TABLE IF EXISTS scratch; CREATE TABLE scratch AS SELECT g FROM "
        "generate_series(1, 1000) AS g"));
    wait_for_replay();
    if (HasFatalFailure()) return;
    const std::string folder = dir_.file("feedback_" + feedback);
    run_command("mkdir -p " + shell_quote(folder));
    Background run =
        start_run("feedback_" + feedback,
                  {"run", "--db", list_, "--kind", "Global", "--dest", "Archivo", "--out",
                   folder + "/LQ", "--clock", "2025-06-30T17:45:00", "--no-print", "--on-stop",
                   "continue", "--events", folder + "/events.jsonl"});
    // Held still once its snapshot is open on the standby, between two reads.
    auto watch = open(standby_);
    ASSERT_TRUE(watch);
    while (one_value(*watch,
                     "SELECT count(*)::int FROM pg_stat_activity WHERE datname = current_database()"
                     " AND state = 'idle in transaction' AND backend_xmin IS NOT NULL"
                     " AND pid <> pg_backend_pid()") == "0" &&
           !run.ended()) {
    }
    ASSERT_FALSE(run.ended()) << read_file(run.err_file);
    const std::string pid = run.pid();
    ASSERT_EQ(run_command("kill -STOP " + pid).status, 0);
    // The standby has replayed the cleanup: past its wait, it cancelled
    // the run's reads where feedback is off.
    ASSERT_OK(primary->execute_script("DELETE FROM scratch"));
    ASSERT_OK(primary->execute_script("VACUUM (TRUNCATE false) scratch"));
    wait_for_replay();
    EXPECT_EQ(run_command("kill -CONT " + pid).status, 0);
    if (HasFatalFailure()) return;
    const std::string status = run.status();
    const std::string events = read_file(folder + "/events.jsonl");
    if (feedback == "off") {
      EXPECT_EQ(status, "4\n") << read_file(run.err_file);
      EXPECT_EQ(events.substr(0, events.find('\n') + 1), notice);
      EXPECT_THAT(events, HasSubstr(stop_says + "\",\"answer\":\"continue\"}"));
      EXPECT_THAT(read_file(run.err_file), HasSubstr(stop_says));
    } else {
      EXPECT_EQ(status, "0\n") << read_file(run.err_file);
      EXPECT_THAT(events, Not(HasSubstr("\"event\":\"stop\"")));
      EXPECT_THAT(events, Not(HasSubstr("hot_standby_feedback")));
      EXPECT_TRUE(read_file(folder + "/LQ.qxt") == reference.qxt)
          << "the export differs from the primary's";
    }
  }
}

// A trace row stores its text alone; an earlier database whose RRU.TEXTO is
// CHAR(1500) keeps working, each row padded to 1500 characters, and both
// read back the same rows; the README's ALTER converts it.
TEST_F(StandbyTest, ATraceRowsStoredSizeFollowsItsText) {
  const std::string sizes =
      "SELECT (count(*) FILTER (WHERE pg_column_size(TEXTO) > octet_length(TEXTO::text) + 4))"
      "::text"
      " || ' ' || (count(*) FILTER (WHERE pg_column_size(TEXTO) < 1500))::text FROM RRU";
  Output lite = run_on(sqlite_, "sqlite");
  ASSERT_EQ(lite.status, 0) << lite.err;
  const auto expected = testing_support::column_texts(sqlite_, "SELECT TEXTO FROM RRU ORDER BY ID");
  ASSERT_FALSE(expected.empty());
  // RRU.TEXTO's type for each run: today's, an earlier database's, and
  // today's again.
  int runs = 0;
  for (const std::string type : {"VARCHAR(1500)", "CHAR(1500)", "VARCHAR(1500)"}) {
    SCOPED_TRACE(type);
    auto db = open(primary_);
    ASSERT_TRUE(db);
    ASSERT_OK(
        db->execute_script("DELETE FROM RRU; ALTER TABLE RRU ALTER COLUMN TEXTO TYPE " + type));
    Output pg = run_on(primary_, "pg" + std::to_string(++runs));
    ASSERT_EQ(pg.status, 0) << pg.err;
    EXPECT_EQ(pg.events, lite.events);
    EXPECT_EQ(testing_support::column_texts(primary_, "SELECT TEXTO FROM RRU ORDER BY ID"),
              expected);
    const std::string n = std::to_string(expected.size());
    EXPECT_EQ(testing_support::column_texts(primary_, sizes),
              std::vector<std::string>{type == "CHAR(1500)" ? n + " 0" : "0 " + n});
  }
  // A CHAR(1500) column's rows, converted, lose their padding.
  auto db = open(primary_);
  ASSERT_TRUE(db);
  ASSERT_OK(db->execute_script("ALTER TABLE RRU ALTER COLUMN TEXTO TYPE CHAR(1500)"));
  ASSERT_OK(db->execute_script("ALTER TABLE RRU ALTER COLUMN TEXTO TYPE VARCHAR(1500)"));
  EXPECT_EQ(testing_support::column_texts(primary_, sizes),
            std::vector<std::string>{"0 " + std::to_string(expected.size())});
  EXPECT_EQ(testing_support::column_texts(primary_, "SELECT TEXTO FROM RRU ORDER BY ID"), expected);
}

// Needs no server: a host list of which none answers is said once a host,
// though prefer-standby makes libpq go through it twice.
TEST(HostListTest, NoServerAnsweringNamesEachHostOnceWithoutThePassword) {
  TempDir dir;
  // Neither folder is created, so both connections fail at once with "No such file or directory".
  const std::string a = dir.file("a");
  const std::string b = dir.file("b");
  const std::string list = "postgresql://ana:S3cret@/nomina?host=" + a + "," + b +
                           "&target_session_attrs=prefer-standby";
  auto r = run_fmdeo({"run", "--db", list, "--kind", "Global", "--dest", "Archivo", "--out",
                      dir.file("LQ"), "--no-print"});
  EXPECT_EQ(r.status, 2);
  // The text libpq gives for one socket. The list names no port, so the socket file carries the
  // default one, 5432.
  auto attempt = [](const std::string& socket) {
    return "connection to server on socket \"" + socket +
           "/.s.PGSQL.5432\" failed: No such file or directory\n\tIs the server running "
           "locally and accepting connections on that socket?\n";
  };
  // The whole of stderr is compared: a check for a part of it would pass even with a host said
  // twice.
  EXPECT_EQ(r.err, "fmdeo run: cannot open database postgresql://ana:****@/nomina?host=" + a + "," +
                       b + "&target_session_attrs=prefer-standby: " + attempt(a) + attempt(b));
}

}  // namespace
