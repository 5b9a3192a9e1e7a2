// The same payroll in the embedded SQLite file and on the PostgreSQL server
// gives the same forms, exports, index files, trace rows and events, byte for
// byte. Runs when FMDEO_PG_URI names the test cluster (scripts/test.sh
// starts one).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "host/prog_sample.h"
#include "host/prog_schema.h"
#include "platform/db/driver.h"
#include "tests/support/fixture.h"
#include "tests/support/server_payroll.h"

namespace {

using testing_support::read_file;
using testing_support::run_fmdeo;
using testing_support::TempDir;

// A database of its own on the test cluster, dropped at the end.
class ServerDatabase {
 public:
  // Makes the database at once, so a constructed object is ready for use. If the cluster can't be
  // reached, the test is marked as failed and uri() stays empty.
  explicit ServerDatabase(const std::string& admin_uri) : admin_uri_(admin_uri) {
    // The process id keeps test programs that share the cluster at the same time out of each
    // other's database.
    name_ = "fmdeo_diff_" + std::to_string(getpid());
    std::string error;
    auto admin = testing_support::open_db(admin_uri_, &error);
    if (!admin) {
      ADD_FAILURE() << error;
      return;
    }
    // CREATE DATABASE fails on a name that exists, and a process id can come round again after a
    // run that ended before its destructor.
    EXPECT_OK(admin->execute_script("DROP DATABASE IF EXISTS " + name_));
    auto st =
        admin->execute_script("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
    EXPECT_TRUE(st.ok()) << st.text();
    size_t slash = admin_uri_.find(":///");
    size_t query = admin_uri_.find('?');
    uri_ = admin_uri_.substr(0, slash + 4) + name_ + admin_uri_.substr(query);
  }
  // Connects through the admin URI because PostgreSQL won't drop the database a session is
  // connected to. FORCE ends sessions still open on it, which would otherwise make the drop fail.
  ~ServerDatabase() {
    std::string error;
    if (auto admin = testing_support::open_db(admin_uri_, &error)) {
      EXPECT_OK(admin->execute_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"));
    }
  }
  const std::string& uri() const { return uri_; }

 private:
  std::string admin_uri_;
  std::string name_;
  std::string uri_;
};

// Both engines must get the same arguments to fill_sample, or the comparison would be between
// different payrolls. Only the SQLite call passes create as true, since ServerDatabase has already
// made the other one.
void fill(const std::string& uri, bool create) {
  std::string error;
  auto db = testing_support::open_db(uri, &error, create);
  ASSERT_TRUE(db) << error;
  ASSERT_OK(hostprog::init_schema(*db));
  hostprog::SampleSummary summary;
  ASSERT_OK(hostprog::fill_sample(*db, 40, 11, &summary));
  // Trace rows on, so that the statements and amounts can be compared.
  auto st = db->execute_script(testing_support::kTracingOn);
  ASSERT_TRUE(st.ok()) << st.text();
}

class DifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* uri = std::getenv("FMDEO_PG_URI");
    // GTEST_SKIP returns from SetUp and the test body doesn't run, so server_ is never used while
    // null.
    if (!uri || !*uri) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
    server_ = std::make_unique<ServerDatabase>(uri);
    sqlite_ = dir_.file("nomina.db");
    fill(sqlite_, true);
    fill(server_->uri(), false);
  }

  struct Output {
    std::string events, qxt, wqx;
    std::vector<std::string> pages, trace;
  };

  // One run against a database, its outputs read back; paths inside the
  // index are made relative to the output folder.
  // A run whose statement is refused ends incomplete (4).
  Output run_on(const std::string& db, const std::string& tag, std::vector<std::string> args,
                int status = 0) {
    // Each run gets a folder named by its tag, so the second engine's files can't overwrite or
    // stand in for the first's.
    std::string folder = dir_.file(tag);
    testing_support::run_command("mkdir -p " + testing_support::shell_quote(folder));
    std::string base = folder + "/LQ";
    // The clock and user are fixed because two runs made moments apart would otherwise differ in
    // their dates, times and names.
    std::vector<std::string> all = {"run",       "--db",       db,         "--out",
                                    base,        "--no-print", "--clock",  "2025-06-30T17:45:00",
                                    "--user",    "AUDITOR",    "--events", folder + "/events.jsonl",
                                    "--on-stop", "continue"};
    all.insert(all.end(), args.begin(), args.end());
    auto r = run_fmdeo(all);
    EXPECT_EQ(r.status, status) << r.err;
    Output o;
    // The tags differ between engines, so full paths would too. Cutting the folder turns
    // ".../global-date-pg/LQ.qxt" into "/LQ.qxt" on both sides.
    o.events = read_file(folder + "/events.jsonl");
    // The summary names the files written by their full paths.
    for (size_t pos; (pos = o.events.find(folder)) != std::string::npos;)
      o.events.erase(pos, folder.size());
    o.qxt = read_file(base + ".qxt");
    o.wqx = read_file(base + ".wqx");
    for (size_t pos; (pos = o.wqx.find(folder)) != std::string::npos;)
      o.wqx.erase(pos, folder.size());
    // Pages are read from 001 up to the first number without a file, so a run that wrote none
    // gives an empty list.
    for (int n = 1;; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d.wmf", n);
      if (!testing_support::file_exists(base + name)) break;
      o.pages.push_back(read_file(base + name));
    }
    // The rows are compared by position, and without ORDER BY neither engine promises an order.
    o.trace = testing_support::column_texts(db, "SELECT TEXTO FROM RRU ORDER BY ID");
    return o;
  }

  TempDir dir_;
  std::string sqlite_;
  std::unique_ptr<ServerDatabase> server_;
};

TEST_F(DifferentialTest, EveryRunKindGivesTheSameOutputs) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  // The destination has to stay the last argument of every case, because the loop below reads
  // args.back() to tell exports from page runs.
  const std::vector<Case> cases = {
      {"global-archivo", {"--kind", "Global", "--dest", "Archivo"}},
      {"global-metafile", {"--kind", "Global", "--dest", "MetaFile"}},
      {"global-date", {"--kind", "Global", "--retirement", "2024-01-31", "--dest", "archivo"}},
      {"clasificado-filter",
       {"--kind", "Clasificado", "--filter",
        "LQE.ESTADO IN(' ','X') AND LQE.SAL_BAS_MES >= 2000000", "--dest", "Archivo"}},
      {"clasificado-branch",
       {"--kind", "Clasificado", "--criterion", "1,Sucursal OZE,003,007", "--dest", "MetaFile"}},
      {"particular", {"--kind", "Particular", "--current", "3", "--dest", "Archivo"}},
      {"particular-date",
       {"--kind", "Particular", "--current", "5", "--date-flag", "2", "--dest", "MetaFile"}},
      {"filter-second-statement",
       {"--kind", "Clasificado", "--filter", "1=1; DELETE FROM LQE", "--dest", "Archivo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = c.name == "filter-second-statement" ? 4 : 0;
    Output a = run_on(sqlite_, c.name + "-sqlite", c.args, status);
    Output b = run_on(server_->uri(), c.name + "-pg", c.args, status);
    // Each run has something to compare.
    bool archivo = c.args.back() == "Archivo" || c.args.back() == "archivo";
    if (archivo) {
      // An accepted run needs the header and at least one data line; the refused filter may leave
      // the header alone.
      size_t at_least = c.name == "filter-second-statement" ? 1 : 2;
      EXPECT_GE(testing_support::split_lines(a.qxt).size(), at_least);
    } else if (c.name != "particular-date") {
      // Without this, two runs that printed nothing would pass as equal. The case
      // "particular-date" is exempt from it.
      EXPECT_FALSE(a.pages.empty());
    }
    EXPECT_FALSE(a.trace.empty());
    EXPECT_EQ(a.qxt, b.qxt);
    EXPECT_EQ(a.wqx, b.wqx);
    EXPECT_EQ(a.pages.size(), b.pages.size());
    // Compared as a plain condition so that a mismatch doesn't print whole binary pages into the
    // test log.
    EXPECT_TRUE(a.pages == b.pages) << "page files differ";
    EXPECT_EQ(a.trace, b.trace);
    if (c.name != "filter-second-statement") {
      EXPECT_EQ(a.events, b.events);
    } else {
      // Each engine refuses in its own words; both refuse and change nothing.
      EXPECT_THAT(a.events, testing::HasSubstr("\"event\":\"stop\""));
      EXPECT_THAT(b.events,
                  testing::HasSubstr("\"90 lqe cannot insert multiple commands into a prepared "
                                     "statementSELECT * FROM LQE "));
    }
  }
  // Had one engine run the DELETE behind the semicolon, its count would be 0 and the two would
  // differ.
  EXPECT_EQ(
      testing_support::column_texts(sqlite_, "SELECT CAST(count(*) AS TEXT) FROM LQE"),
      testing_support::column_texts(server_->uri(), "SELECT CAST(count(*) AS TEXT) FROM LQE"));
}

}  // namespace
