// The C interface of the host's libraries (fmdeo_host.h) driving FMDEO in
// this process on a SQLite payroll: a run set up through it writes what
// `fmdeo run` writes for the same run, the globals the run leaves read back,
// the current settlement read into its record, and every kind of refusal
// with its result and its whole text, the value before it kept. On the
// PostgreSQL test cluster too, when FMDEO_PG_URI names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/fmdeo_host.h"
#include "procedure/fmdeo.h"
#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"

namespace {

using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_fmdeo;

// Given both to the host in this process and to the program as --clock. Exports compared byte for
// byte need the same clock, and the GLO:HORA check is worked out from this very time.
constexpr char kClock[] = "2024-04-10T16:05:09";

// GoogleTest builds a new fixture for every test, so db_ and its folder are new each time, while
// the host's globals, answers, criteria and clock belong to the process and outlive a test. SetUp
// therefore resets them by hand. State that a new test changes must be reset here or by that test.
class HostCInterfaceTest : public ::testing::Test {
 protected:
  // The payroll is loaded before the database is chosen, and the database is chosen before its
  // tables are opened. A fatal check that fails here keeps the test's body from running.
  void SetUp() override {
    db_.load_small_payroll();
    testing_support::reset_host();
    // The dialog's answers are the process's: each test starts from its own.
    ASSERT_EQ(fmdeo_host_clear_answers(), FMDEO_HOST_OK);
    ASSERT_EQ(fmdeo_host_clear_criteria(), FMDEO_HOST_OK);
    ASSERT_EQ(fmdeo_host_set_database(db_.path().c_str(), nullptr), FMDEO_HOST_OK)
        << fmdeo_host_last_error();
    ASSERT_EQ(fmdeo_host_open_tables(), FMDEO_HOST_OK) << fmdeo_host_last_error();
    ASSERT_EQ(fmdeo_host_set_face("none"), FMDEO_HOST_OK);
    ASSERT_EQ(fmdeo_host_set_silent_answers(0, 1), FMDEO_HOST_OK);
    ASSERT_EQ(fmdeo_host_set_clock(kClock), FMDEO_HOST_OK);
  }
  // GoogleTest calls this even when SetUp or the body stopped at a fatal check, when the tables
  // may not be open, so the results are dropped. The fixed clock is process state and must not
  // reach the next test.
  void TearDown() override {
    (void)fmdeo_host_close_tables();
    (void)fmdeo_host_set_clock(nullptr);
  }

  // An export run of `kind` into `base` in the database's folder.
  void set_export_run(const std::string& kind, const std::string& base) {
    // The QXF names are answers for the output dialog and the GLO names are globals;
    // fmdeo_host_set_global refuses QXF:DESTINO, as the refusals test checks. A fatal check in
    // this helper returns from the helper only: the test is marked failed but goes on with its
    // next line.
    ASSERT_EQ(fmdeo_host_set_answer("QXF:DESTINO", "Archivo"), FMDEO_HOST_OK);
    // The base carries no extension; the run adds it, so "C" becomes C.qxt, and "K" with the
    // workbook option also gives K.xlsx.
    ASSERT_EQ(fmdeo_host_set_answer("QXF:TMPFILE", db_.dir().file(base).c_str()), FMDEO_HOST_OK);
    ASSERT_EQ(fmdeo_host_set_global("GLO:STRING", kind.c_str()), FMDEO_HOST_OK);
    ASSERT_EQ(fmdeo_host_set_global("GLO:USUARIO", "ana"), FMDEO_HOST_OK);
  }

  // Reads a global as text. The buffer must hold the closing NUL too, so a value can have at most
  // 255 bytes. The check is EXPECT because GoogleTest's fatal checks work only in functions that
  // return void.
  std::string global(const char* name) {
    char buffer[256];
    EXPECT_EQ(fmdeo_host_get_global(name, buffer, sizeof buffer, nullptr), FMDEO_HOST_OK)
        << name << ": " << fmdeo_host_last_error();
    return buffer;
  }
  // Starts at -1 so that a read that stores nothing is not taken for the 0 that some tests expect.
  int64_t number(const char* name) {
    int64_t value = -1;
    EXPECT_EQ(fmdeo_host_get_global_number(name, &value), FMDEO_HOST_OK)
        << name << ": " << fmdeo_host_last_error();
    return value;
  }
  int outcome() {
    int status = -1;
    EXPECT_EQ(fmdeo_host_outcome(&status), FMDEO_HOST_OK);
    return status;
  }

  // Destroyed after TearDown, so the host has been told to close its tables before the database
  // object goes.
  FixtureDb db_;
};

// Runs the same selection twice on one database, first through the C interface into C, then
// through the program into P, and compares the two exports whole.
TEST_F(HostCInterfaceTest, AGlobalRunWritesWhatTheHostProgramWrites) {
  set_export_run("Global", "C");
  ASSERT_EQ(fmdeo_host_set_event_log(db_.dir().file("events.jsonl").c_str()), FMDEO_HOST_OK);
  // A value the run has to replace: 7 is read back first, to show that it was stored, and must be
  // 0 after FMDEO.
  ASSERT_EQ(fmdeo_host_set_global_number("GLOBALRESPONSE", 7), FMDEO_HOST_OK);
  ASSERT_EQ(number("GLOBALRESPONSE"), 7);
  FMDEO();
  ASSERT_EQ(outcome(), FMDEO_RUN_COMPLETE);

  // These options mirror set_export_run: --kind for GLO:STRING, --dest and --out for the two
  // answers, --user for GLO:USUARIO. A change to one side needs the same change on the other, or
  // the exports may differ.
  testing_support::CommandResult program =
      run_fmdeo({"run", "--db", db_.path(), "--kind", "Global", "--dest", "Archivo", "--out",
                 db_.dir().file("P"), "--user", "ana", "--no-print", "--clock", kClock});
  ASSERT_EQ(program.status, 0) << program.err;
  // Looking for a known employee first keeps two exports that are equal but lack the payroll's
  // rows from passing.
  const std::string exported = read_file(db_.dir().file("C.qxt"));
  EXPECT_NE(exported.find("JOSÉ MARÍA"), std::string::npos);
  EXPECT_EQ(exported, read_file(db_.dir().file("P.qxt")));

  // What the run left: the dialog's globals, the day and time it ran.
  EXPECT_EQ(global("QXF:PROCESO"), "FMDEO");
  EXPECT_EQ(global("QXF:DESTINO"), "Archivo");
  EXPECT_EQ(global("QXF:TMPFILE"), db_.dir().file("C"));
  EXPECT_EQ(number("QXF:NCOPIAS"), 1);
  // GLO:FECHA reads back as the day number in digits, not as a calendar date, hence the comparison
  // with to_string.
  EXPECT_EQ(global("GLO:FECHA"), std::to_string(fmdeo_host_day_number(2024, 4, 10)));
  // Hundredths of a second since midnight, with midnight itself counted as 1: 16:05:09 is 57909
  // seconds, so the value is 5790901.
  EXPECT_EQ(number("GLO:HORA"), ((16 * 60 + 5) * 60 + 9) * 100 + 1);
  EXPECT_EQ(number("GLOBALREQUEST"), 0);
  EXPECT_EQ(number("GLOBALRESPONSE"), 0);
  int64_t selected = 0, printed = 0, pages = 0;
  ASSERT_EQ(fmdeo_host_summary(nullptr, &selected, &printed, &pages), FMDEO_HOST_OK);
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(printed, 3);
  EXPECT_EQ(pages, 3);
  char file[512];
  ASSERT_EQ(fmdeo_host_summary_file(0, file, sizeof file, nullptr), FMDEO_HOST_OK);
  EXPECT_EQ(std::string(file), db_.dir().file("C.qxt"));
  // Files are numbered from 0, and an export without a workbook writes one, so index 1 is already
  // past the end.
  EXPECT_EQ(fmdeo_host_summary_file(1, file, sizeof file, nullptr), FMDEO_HOST_NOT_FOUND);
  EXPECT_STREQ(fmdeo_host_last_error(), "the last run wrote 1 files");
  // The log is still set here, so the summary line must have reached the file by the time FMDEO
  // returns.
  EXPECT_NE(
      read_file(db_.dir().file("events.jsonl")).find(R"({"event":"summary","settlements":3,)"),
      std::string::npos);
  // TearDown does not end the event log, so the test does it while its folder is still in use.
  ASSERT_EQ(fmdeo_host_set_event_log(nullptr), FMDEO_HOST_OK);
}

TEST_F(HostCInterfaceTest, TheCurrentSettlementAndTheGlobalsAParticularRunLeaves) {
  ASSERT_EQ(fmdeo_host_read_settlement(2, "E2"), FMDEO_HOST_OK) << fmdeo_host_last_error();
  char text[64];
  ASSERT_EQ(fmdeo_host_get_field("LQE:F_RETIRO", text, sizeof text, nullptr), FMDEO_HOST_OK);
  EXPECT_EQ(std::string(text), std::to_string(fmdeo_host_day_number(2024, 2, 29)));
  // Field names are found whatever their case.
  ASSERT_EQ(fmdeo_host_get_field("lqe:sal_bas_mes", text, sizeof text, nullptr), FMDEO_HOST_OK);
  EXPECT_STREQ(text, "1450000");
  // A stale employee code that the run must replace with E2, the one in the current record.
  ASSERT_EQ(fmdeo_host_set_global("GLO:E_D", "E9"), FMDEO_HOST_OK);
  set_export_run("Particular", "P");
  FMDEO();
  EXPECT_EQ(outcome(), FMDEO_RUN_COMPLETE);
  EXPECT_EQ(global("GLO:E_D"), "E2");
  EXPECT_EQ(global("GLO:E_H"), "E2");
  const std::string exported = read_file(db_.dir().file("P.qxt"));
  // The commas on both sides tie the match to whole neighbouring columns, the name and then the
  // code.
  EXPECT_NE(exported.find(",ANA GÓMEZ,E2,"), std::string::npos) << exported;
  EXPECT_EQ(exported.find("JOSÉ MARÍA"), std::string::npos) << exported;
  EXPECT_EQ(exported.find("LUIS ZAPATA"), std::string::npos) << exported;

  // A record filled field by field is the current one as well.
  ASSERT_EQ(fmdeo_host_clear_record("LQE"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_field("LQE:CNS", "3"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_field("LQE:EMPLEADO", "E3"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_field("LQE:F_RETIRO", "2024-03-31"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_get_field("LQE:F_RETIRO", text, sizeof text, nullptr), FMDEO_HOST_OK);
  EXPECT_EQ(std::string(text), std::to_string(fmdeo_host_day_number(2024, 3, 31)));
  // Kind and answers are not set again. GLO:E_D going from E2 to E3 shows that this run took the
  // record filled by hand.
  FMDEO();
  EXPECT_EQ(global("GLO:E_D"), "E3");
}

TEST_F(HostCInterfaceTest, TheQueueIsLeftOnTheBranchCriterionAndFiltersSelect) {
  // The branch criterion stands between two others, at index 1 counting from 0, so a queue left on
  // its first or last entry would fail the check. Its name is given in lower case and must still
  // match.
  ASSERT_EQ(fmdeo_host_add_criterion(1, "Obra", "", ""), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_add_criterion(1, "sucursal oze", "001", "002"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_add_criterion(1, "Cargo", "", ""), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_global("GLO:FILTRADO", "LQE:ESTADO <> 'X'"), FMDEO_HOST_OK);
  set_export_run("Clasificado", "K");
  ASSERT_EQ(fmdeo_host_set_option("workbook", 1), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_answer("QXF:SLCFONT", "1"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_answer("QXF:TYPEFACE", "Liberation Serif"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_answer_number("QXF:FONTSIZE", 9), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_answer("QXF:FONTCOLOR", "0x0000FF"), FMDEO_HOST_OK);
  // Weight 700 plus 4096 for italic, 4796 in all, which must come back as the same sum.
  ASSERT_EQ(fmdeo_host_set_answer_number("QXF:FONTSTYLE", 4096 + 700), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_answer("QXF:LANDSCAPE", "1"), FMDEO_HOST_OK);
  FMDEO();
  EXPECT_EQ(outcome(), FMDEO_RUN_COMPLETE);
  // 9 is no index in a queue of three, so a call that stored nothing would show.
  size_t current = 9;
  ASSERT_EQ(fmdeo_host_current_criterion(&current), FMDEO_HOST_OK);
  EXPECT_EQ(current, 1u);
  // The run normalises the filter in place: the colon after LQE is now a point.
  EXPECT_EQ(global("GLO:FILTRADO"), "LQE.ESTADO <> 'X'");
  EXPECT_TRUE(testing_support::file_exists(db_.dir().file("K.xlsx")));
  // The dialog left the font as it was given.
  EXPECT_EQ(number("QXF:SLCFONT"), 1);
  EXPECT_EQ(global("QXF:TYPEFACE"), "Liberation Serif");
  EXPECT_EQ(number("QXF:FONTSIZE"), 9);
  EXPECT_EQ(number("QXF:FONTCOLOR"), 0xFF);
  EXPECT_EQ(number("QXF:FONTSTYLE"), 4096 + 700);
  EXPECT_EQ(number("QXF:LANDSCAPE"), 1);
  int64_t printed = 0;
  ASSERT_EQ(fmdeo_host_summary(nullptr, nullptr, &printed, nullptr), FMDEO_HOST_OK);
  EXPECT_EQ(printed, 2);
}

// Cancelling is not a failure: the outcome is still complete, but QXF:PROCESO stays empty, no
// export appears and there is no summary to ask for.
TEST_F(HostCInterfaceTest, ACancelledDialogEndsTheRunWithNothingWritten) {
  set_export_run("Global", "X");
  ASSERT_EQ(fmdeo_host_set_dialog_cancelled(1), FMDEO_HOST_OK);
  FMDEO();
  EXPECT_EQ(outcome(), FMDEO_RUN_COMPLETE);
  EXPECT_EQ(global("QXF:PROCESO"), "");
  EXPECT_FALSE(testing_support::file_exists(db_.dir().file("X.qxt")));
  EXPECT_EQ(fmdeo_host_summary(nullptr, nullptr, nullptr, nullptr), FMDEO_HOST_NOT_FOUND);
}

// The column is renamed after SetUp has opened the tables, so it is the run, not the opening, that
// meets the failure.
TEST_F(HostCInterfaceTest, ARunThatShowedAFailureIsIncomplete) {
  // A concept table without its description: the reads of the lines fail,
  // the stop is gone on from.
  db_.exec("ALTER TABLE CPT RENAME COLUMN DESCRIPCION TO D");
  set_export_run("Global", "F");
  FMDEO();
  EXPECT_EQ(outcome(), FMDEO_RUN_INCOMPLETE);
}

// A database of its own on the test cluster, with a sample payroll.
TEST_F(HostCInterfaceTest, APostgresqlRunWritesWhatTheHostProgramWrites) {
  const char* admin = std::getenv("FMDEO_PG_URI");
  if (!admin || !*admin) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
  // The process id keeps test processes that share the cluster from using each other's database.
  const std::string name = "fmdeo_c_host_" + std::to_string(getpid());
  std::string error;
  // Connected to the administrative database and kept to the end, because PostgreSQL does not let
  // a session drop the database it is connected to.
  std::unique_ptr<platform::Connection> server = testing_support::open_db(admin, &error);
  ASSERT_TRUE(server) << error;
  ASSERT_OK(server->execute_script("DROP DATABASE IF EXISTS " + name));
  // PostgreSQL accepts an encoding other than the template's only when copying template0.
  ASSERT_OK(
      server->execute_script("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'"));
  const std::string uri_text = admin;
  const std::string uri =
      uri_text.substr(0, uri_text.find(":///") + 4) + name + uri_text.substr(uri_text.find('?'));
  testing_support::CommandResult sample =
      run_fmdeo({"sample", uri, "--settlements", "30", "--seed", "5"});
  ASSERT_EQ(sample.status, 0) << sample.err;

  ASSERT_EQ(fmdeo_host_set_database(uri.c_str(), nullptr), FMDEO_HOST_OK)
      << fmdeo_host_last_error();
  ASSERT_EQ(fmdeo_host_open_tables(), FMDEO_HOST_OK) << fmdeo_host_last_error();
  set_export_run("Global", "PG");
  FMDEO();
  EXPECT_EQ(outcome(), FMDEO_RUN_COMPLETE);
  ASSERT_EQ(fmdeo_host_close_tables(), FMDEO_HOST_OK);
  testing_support::CommandResult program =
      run_fmdeo({"run", "--db", uri, "--kind", "Global", "--dest", "Archivo", "--out",
                 db_.dir().file("PP"), "--user", "ana", "--no-print", "--clock", kClock});
  EXPECT_EQ(program.status, 0) << program.err;
  const std::string exported = read_file(db_.dir().file("PG.qxt"));
  // Keeps two exports that are equally empty, or nearly so, from passing as equal.
  EXPECT_GT(exported.size(), 1000u);
  EXPECT_EQ(exported, read_file(db_.dir().file("PP.qxt")));

  // Its tables' connection goes with the next database chosen.
  ASSERT_EQ(fmdeo_host_set_database(db_.path().c_str(), nullptr), FMDEO_HOST_OK);
  // FORCE ends sessions still connected to the database, which would otherwise make the drop fail.
  EXPECT_OK(server->execute_script("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"));
}

// Each refusal: its result, its whole text, and the value it would have
// changed kept as it was.
TEST_F(HostCInterfaceTest, RefusalsSayWhatAndChangeNothing) {
  ASSERT_EQ(fmdeo_host_set_global("GLO:USUARIO", "ana"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_global("GLO:FECHA", "738916"), FMDEO_HOST_OK);
  ASSERT_EQ(fmdeo_host_set_answer("QXF:NCOPIAS", "2"), FMDEO_HOST_OK);
  const std::string long_name(31, 'n');
  const std::string link = db_.dir().file("events-link");
  // The link's target is never created, so the refusal has to come from the link itself.
  ASSERT_EQ(::symlink(db_.dir().file("elsewhere").c_str(), link.c_str()), 0);
  const std::string link_refused = "cannot write " + link + ": it is a symbolic link";
  // Starts non-empty so that the check after the loop can tell an emptied buffer from an untouched
  // one.
  char small[4] = "abc";
  size_t length = 0;
  // A null text means that the message is only checked for not being empty, for wording that is
  // not fixed here.
  struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
    const char* text;
  };
  // The values sit just past their limits where there is one: 31 characters for 30, 10 for 9, 22
  // for 20, and a style of 4096 + 950 = 5046, whose weight is over 900.
  const Case cases[] = {
      {"user too long", [&] { return fmdeo_host_set_global("GLO:USUARIO", long_name.c_str()); },
       FMDEO_HOST_INVALID, "GLO:USUARIO: at most 30 characters (31 given)"},
      {"no such global", [] { return fmdeo_host_set_global("GLO:NADA", "x"); }, FMDEO_HOST_INVALID,
       "no global GLO:NADA"},
      {"a date that is not", [] { return fmdeo_host_set_global("GLO:FECHA", "2024-02-30"); },
       FMDEO_HOST_INVALID, "GLO:FECHA takes a day number or YYYY-MM-DD: 2024-02-30"},
      {"a dialog's global", [] { return fmdeo_host_set_global("QXF:DESTINO", "Archivo"); },
       FMDEO_HOST_INVALID,
       "QXF:DESTINO is left by the output dialog: give its answer with fmdeo_host_set_answer"},
      {"NULL value", [] { return fmdeo_host_set_global("GLO:USUARIO", nullptr); },
       FMDEO_HOST_INVALID, "GLO:USUARIO is NULL"},
      {"NULL name", [] { return fmdeo_host_set_answer(nullptr, "x"); }, FMDEO_HOST_INVALID,
       "the name is NULL"},
      {"destination too long", [] { return fmdeo_host_set_answer("QXF:DESTINO", "Impresoras"); },
       FMDEO_HOST_INVALID, "QXF:DESTINO: at most 9 characters (10 given)"},
      {"no copies", [] { return fmdeo_host_set_answer("QXF:NCOPIAS", "0"); }, FMDEO_HOST_INVALID,
       "QXF:NCOPIAS: 0 is not allowed: a whole number from 1 to 999"},
      {"copies in words", [] { return fmdeo_host_set_answer("QXF:NCOPIAS", "dos"); },
       FMDEO_HOST_INVALID, "QXF:NCOPIAS takes a whole number: dos"},
      {"a style of no weight",
       [] { return fmdeo_host_set_answer_number("QXF:FONTSTYLE", 4096 + 950); }, FMDEO_HOST_INVALID,
       "QXF:FONTSTYLE: 5046 is not a weight 100-900 plus 4096 italic, 8192 underline, 16384 "
       "strikeout"},
      {"a text answer as a number", [] { return fmdeo_host_set_answer_number("QXF:TMPFILE", 1); },
       FMDEO_HOST_INVALID, "QXF:TMPFILE takes a text"},
      {"no such answer", [] { return fmdeo_host_set_answer("QXF:PROCESO", ""); },
       FMDEO_HOST_INVALID, "no answer of the output dialog QXF:PROCESO"},
      {"a text read as a number",
       [] {
         int64_t value = 0;
         return fmdeo_host_get_global_number("GLO:USUARIO", &value);
       },
       FMDEO_HOST_INVALID, "GLO:USUARIO is a text"},
      {"a buffer too small",
       [&] { return fmdeo_host_get_global("GLO:USUARIO", small, 3, &length); },
       FMDEO_HOST_TOO_SMALL, "the buffer holds 3 bytes; the text needs 4"},
      {"a field that is not a number", [] { return fmdeo_host_set_field("LQE:CNS", "12x"); },
       FMDEO_HOST_INVALID, "LQE:CNS takes a whole number: 12x"},
      {"no such field", [] { return fmdeo_host_set_field("LQE:NADA", "1"); }, FMDEO_HOST_INVALID,
       "no record field LQE:NADA"},
      {"an employee too long",
       [] { return fmdeo_host_read_settlement(1, "E123456789012345678901"); }, FMDEO_HOST_INVALID,
       "LQE:EMPLEADO: at most 20 characters (22 given)"},
      {"no such settlement", [] { return fmdeo_host_read_settlement(99, nullptr); },
       FMDEO_HOST_NOT_FOUND, "no settlement 99 in LQE"},
      {"no such table", [] { return fmdeo_host_open_table("XYZ", 0); }, FMDEO_HOST_INVALID,
       "no table XYZ among the host's"},
      {"no such face", [] { return fmdeo_host_set_face("gtk3"); }, FMDEO_HOST_INVALID,
       "the face \"gtk3\" is not one of gtk, terminal and none"},
      {"no such option", [] { return fmdeo_host_set_option("copies", 2); }, FMDEO_HOST_INVALID,
       "no option copies: workbook, lock-wait or standby-wait"},
      {"a clock that is not", [] { return fmdeo_host_set_clock("2024-04-10 16:05"); },
       FMDEO_HOST_INVALID, "the clock must be YYYY-MM-DDTHH:MM:SS: 2024-04-10 16:05"},
      {"an event log through a link", [&] { return fmdeo_host_set_event_log(link.c_str()); },
       FMDEO_HOST_INVALID, link_refused.c_str()},
      {"a database that cannot be opened",
       [] { return fmdeo_host_set_database("/nonexistent/nomina.db", nullptr); },
       FMDEO_HOST_DATABASE, nullptr},
  };
  // The message belongs to the latest call, so it is read before any other call to the interface.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.expected);
    if (c.text) {
      EXPECT_STREQ(fmdeo_host_last_error(), c.text);
    } else {
      EXPECT_STRNE(fmdeo_host_last_error(), "");
    }
  }
  // The length leaves out the closing NUL: "ana" is 3, though the buffer needs 4 bytes. The
  // refused read also leaves an empty text rather than a cut one.
  EXPECT_EQ(length, 3u);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(global("GLO:USUARIO"), "ana");
  // The successful read just above has cleared the message of the last refusal.
  EXPECT_STREQ(fmdeo_host_last_error(), "");
  EXPECT_EQ(number("GLO:FECHA"), 738916);
  // The answers refused left the one given: the dialog still leaves 2.
  set_export_run("Global", "R");
  // The last case asked for another database, so the payroll is chosen and opened again before the
  // run.
  EXPECT_EQ(fmdeo_host_set_database(db_.path().c_str(), nullptr), FMDEO_HOST_OK);
  EXPECT_EQ(fmdeo_host_open_tables(), FMDEO_HOST_OK);
  FMDEO();
  // 2 is the answer given at the start; without one the dialog leaves 1, as the first test shows.
  EXPECT_EQ(number("QXF:NCOPIAS"), 2);
}

}  // namespace
