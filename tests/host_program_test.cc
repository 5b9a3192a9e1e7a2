// The host program as a user meets it: its commands, usage errors, exit
// statuses and the event log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fixture_db.h"

namespace {

using testing::HasSubstr;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_fmdeo;

TEST(HostProgramTest, UsageErrorsExitWithTwoAndSayWhy) {
  FixtureDb db;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"run", "--db", db.dir().file("missing.db")}, "cannot open database"},
      {{"run", "--db", db.path(), "--retirement", "2024-02-30"}, "--retirement must be a date"},
      {{"run", "--db", db.path(), "--clock", "2024-01-01 10:00"}, "--clock must be"},
      {{"run", "--db", db.path(), "--criterion", "x,Sucursal OZE,1,2"}, "--criterion takes"},
      {{"run", "--db", db.path(), "--font", "Arial,0"}, "--font: the size"},
      {{"run", "--db", db.path(), "--open", "LQX"}, "--open takes"},
      {{"run", "--db", db.path(), "--open", "CTT:rw"},
       "--open: a table is opened read-only with :ro, not :rw"},
      {{"run", "--db", db.path(), "--open", "CTT:ro:x"}, "--open takes"},
      {{"run", "--db", db.path(), "--copies", "0"}, "--copies: Value 0 not in range 1 to 999"},
      {{"run", "--db", db.path(), "--current", "x"}, "--current takes CNS[:EMPLEADO]"},
      {{"run", "--db", db.path(), "--current", "1:E1:x"}, "--current: At Most 2"},
      {{"run", "--db", db.path(), "--current", "12:E1"}, "no settlement 12:E1 in LQE"},
      {{"run", "--db", db.path(), "--on-stop", "maybe"}, "--on-stop: maybe not in {continue,exit}"},
      {{"letras", "12x"}, "AMOUNT must be a whole number"},
      {{"frobnicate"}, "A subcommand is required"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& a : c.args) command += " " + a;
    SCOPED_TRACE(command);
    auto r = run_fmdeo(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST(HostProgramTest, HelpDescribesEveryRunOption) {
  auto r = run_fmdeo({"run", "--help"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* option : {"--db",
                             "--kind",
                             "--retirement",
                             "--date-flag",
                             "--params",
                             "--current",
                             "--filter",
                             "--criterion",
                             "--user",
                             "--dest",
                             "--out",
                             "--printer",
                             "--current-printer",
                             "--copies",
                             "--font",
                             "--landscape",
                             "--cancel",
                             "--open",
                             "--print",
                             "--no-print",
                             "--on-stop",
                             "--clock",
                             "--events",
                             "--preview-pdf",
                             "--workbook"}) {
    // The option whole: "--print" must not be taken for "--printer".
    EXPECT_THAT(r.out, testing::ContainsRegex(std::string(option) + "([ ,=]|$)")) << option;
  }
  EXPECT_EQ(run_fmdeo({"--help"}).status, 0);
}

TEST(HostProgramTest, LetrasPrintsTheAmountInWords) {
  auto r = run_fmdeo({"letras", "21000"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "VEINTIUN MIL PESOS M/CTE\n");
}

TEST(HostProgramTest, UndefinedRunKindReturnsNormally) {
  FixtureDb db;
  std::string events = db.dir().file("e.jsonl");
  auto r = run_fmdeo({"run", "--db", db.path(), "--kind", "Bogus", "--events", events});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(events),
            "{\"event\":\"message\",\"caption\":\"Atencion\",\"icon\":\"question\",\"text\":"
            "\"Tipo de Liquidacion no Definido \"}\n");
}

TEST(HostProgramTest, StopAnsweredWithExitEndsTheApplicationWithThree) {
  FixtureDb db;
  db.exec("DROP TABLE VQX;");
  std::string events = db.dir().file("e.jsonl");
  auto r = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", "--events", events});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(read_file(events), HasSubstr("\"answer\":\"exit\""));
  // Going on from the refused statement leaves the run incomplete.
  auto go_on = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", "--on-stop", "continue"});
  EXPECT_EQ(go_on.status, 4) << go_on.err;
}

}  // namespace
