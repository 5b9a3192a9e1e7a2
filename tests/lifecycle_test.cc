// The run's frame: decoding of the packed parameters, the configuration
// variables, the "Sucursal OZE" criterion, the VQX test, the early ends and
// the rule for the four tables a run opens itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "host/nomdat.h"
#include "host/nomdev.h"
#include "host/nomlib.h"
#include "platform/day.h"
#include "platform/db/table.h"
#include "platform/face/outcome.h"
#include "procedure/fmdeo.h"
#include "procedure/run.h"
#include "tests/support/fixture_db.h"

namespace {

using nomdat::GLO;
using nomdat::QXF;
using testing_support::event_lines;
using testing_support::FixtureDb;
using testing_support::reset_host;

// Gives a test its own event log beside the database, one VQX row and a clock fixed at 2024-03-15
// 09:30:05. A test sets the host's globals, calls FMDEO or single steps of a Run, and then
// compares globals, table access modes and the parsed log. The globals outlive the fixture object,
// so SetUp resets the host before it binds the database.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_host(db_.dir().file("events.jsonl"));
    // With one row present the run does not show its "VQX no existe" message, which would
    // otherwise be an extra event in the tests that count events exactly.
    db_.exec(
        "INSERT INTO VQX (VARIABLE, VALOR, DESCRIPCION, TIPO) VALUES "
        "('Fmdeo:debug', '0', 'x', 'Numerica');");
    db_.bind();
    platform::set_fixed_clock(platform::FixedClock{platform::day_from_ymd(2024, 3, 15),
                                                   platform::time_from_hms(9, 30, 5)});
  }
  // The fixed clock is not part of the fixture object, so it has to be cleared here or it would
  // stay in force for later tests.
  void TearDown() override { platform::set_fixed_clock(std::nullopt); }

  // The log holds one JSON object per line, in the order of the events. A malformed line makes
  // parse throw, which fails the calling test.
  std::vector<nlohmann::json> logged_events() {
    std::vector<nlohmann::json> events;
    for (const std::string& line : event_lines(db_.dir().file("events.jsonl"))) {
      events.push_back(nlohmann::json::parse(line));
    }
    return events;
  }

  FixtureDb db_;
};

// One packed GLO:STRING with the fields expected from it. The strings are compared with their
// trailing blanks.
struct ParamCase {
  std::string packed;
  bool defined;
  std::string kind;  // LOC:TIPO_LIQ
  std::string flag;  // LOC:CON_FECHA
  int32_t retiro;    // LOC:F_RETIRO
};

TEST_F(LifecycleTest, DecodesThePackedParameters) {
  // The cases show fixed positions: 12 characters of kind, one of flag, then the date's digits.
  // "Particular  100738916" splits into "Particular  ", "1" and "00738916", which reads as 738916.
  // With flag "2" the same digits give 0. The fields are filled even when the kind is refused, as
  // "ParticularXY1738916" shows.
  const ParamCase cases[] = {
      {"Particular   ", true, "Particular  ", " ", 0},
      {"Particular  100738916", true, "Particular  ", "1", 738916},
      {"Particular  200738916", true, "Particular  ", "2", 0},
      {"Global", true, "Global", "", 0},
      {"Global      1  738916", true, "Global      ", "1", 738916},
      {"Clasificado ", true, "Clasificado ", "", 0},
      {" Global", false, " Global", "", 0},
      {"GLOBAL", false, "GLOBAL", "", 0},
      {"particular", false, "particular", "", 0},
      {"", false, "", "", 0},
      {"ParticularXY1738916", false, "ParticularXY", "1", 738916},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE("GLO:STRING = \"" + c.packed + "\"");
    GLO.STRING = c.packed;
    // Recognisable old values, so that a range left alone can be told from one that was
    // overwritten or cleared.
    GLO.E_D = "OLD-FROM";
    GLO.E_H = "OLD-TO";
    nomdat::thread().LQE.EMPLEADO = "E-77";
    fmdeo::Run run;
    EXPECT_EQ(run.decodifica_parametros(), c.defined);
    EXPECT_EQ(run.LOC.TIPO_LIQ.str(), c.kind);
    EXPECT_EQ(run.LOC.CON_FECHA.str(), c.flag);
    EXPECT_EQ(run.LOC.F_RETIRO, c.retiro);
    // rfind at position 0 is a prefix test. It needs c.defined beside it because "ParticularXY"
    // has the prefix too but must leave the range as it was.
    bool particular = c.defined && c.kind.rfind("Particular", 0) == 0;
    EXPECT_EQ(GLO.E_D.str(), particular ? "E-77" : "OLD-FROM");
    EXPECT_EQ(GLO.E_H.str(), particular ? "E-77" : "OLD-TO");
  }
}

TEST_F(LifecycleTest, FindsTheBranchCriterion) {
  struct Case {
    std::string kind;
    std::vector<nomdat::QclEntry> queue;
    int32_t suc_oze;
    size_t current;
  };
  // The name matches without regard to letter case or trailing blanks, but an entry numbered 0 or
  // -1 does not count, nor does a match in a "Global" run. The search stops at the first match, so
  // the queue with two matches ends on index 1, not 2. Without a match the cursor ends on the last
  // entry, as index 1 in the fourth case shows.
  const Case cases[] = {
      {"Clasificado", {{1, "Sucursal OZE", "001", "005"}}, 1, 0},
      {"Clasificado", {{1, "sucursal oze  ", "001", "005"}}, 1, 0},
      {"Clasificado", {{0, "Sucursal OZE", "001", "005"}}, 0, 0},
      {"Clasificado", {{-1, "Sucursal OZE", "", ""}, {2, "Otra", "", ""}}, 0, 1},
      {"Global", {{1, "Sucursal OZE", "001", "005"}}, 0, 0},
      {"Clasificado",
       {{1, "Zona", "", ""}, {3, "Sucursal OZE", "A", "B"}, {4, "Sucursal OZE", "C", "D"}},
       1,
       1},
      {"Clasificado", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " with " + std::to_string(c.queue.size()) + " entries");
    GLO.QCL.entries = c.queue;
    // GLO is shared by the cases, so the cursor is put back to the start; otherwise the position
    // left by one case could pass for the result of the next.
    GLO.QCL.current = 0;
    fmdeo::Run run;
    run.LOC.TIPO_LIQ = c.kind;
    run.busca_sucursal_oze();
    EXPECT_EQ(run.LOC.SUC_OZE, c.suc_oze);
    EXPECT_EQ(GLO.QCL.current, c.current);
  }
}

// The two keys differ in letter case alone, so a lookup that ignored case would mix TRAZA and
// DEBUG up.
TEST_F(LifecycleTest, KeepsTheTwoDebugKeysApart) {
  struct Case {
    std::string traza_value, debug_value;
    uint8_t traza, debug;
  };
  // Worked values for the byte-sized results: 257 - 256 = 1, and -3 + 256 = 253. The 21-digit
  // number does not fit in 64 bits; 10^20 is a multiple of 256, so 7 remains.
  const Case cases[] = {
      {"1", "0", 1, 0},
      {"0", "1", 0, 1},
      {"257", "", 1, 0},
      {"", "2", 0, 2},
      // Blanks, a sign and digits of any length, modulo 256; else 0.
      {"+2", " -3", 2, 253},
      {"100000000000000000007", "-256", 7, 0},
      {"2x", "- 3", 0, 0},
      {"1.5", "+", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Fmdeo:debug=" + c.traza_value + " FMDEO:DEBUG=" + c.debug_value);
    db_.exec(
        "DELETE FROM VQX; INSERT INTO VQX (VARIABLE, VALOR, DESCRIPCION, TIPO) VALUES "
        "('Fmdeo:debug', '" +
        c.traza_value +
        "', '', 'Numerica'), "
        "('FMDEO:DEBUG', '" +
        c.debug_value + "', '', 'Numerica');");
    fmdeo::Run run;
    run.lee_configuracion();
    EXPECT_EQ(run.LOC.TRAZA, c.traza);
    EXPECT_EQ(run.LOC.DEBUG, c.debug);
  }
}

// A stored value comes back without its trailing blanks, and an empty one gives way to the
// default. Keys match by letter case but not by trailing blanks, and the integer 42 is read as
// text. The key with quotes must be looked up as plain text: if it became part of the condition,
// it would match a row instead of giving "none".
TEST_F(LifecycleTest, ConfigurationVariablesReadWithTheirDefaults) {
  db_.exec(
      "DELETE FROM VQX; INSERT INTO VQX (VARIABLE, VALOR, DESCRIPCION, TIPO) VALUES "
      "('Fmdeo:debug', '1  ', '', ''), ('FMDEO:DEBUG', '', '', ''), "
      "('RPT:Logo', 'x.jpg', '', ''), ('Int', 42, '', '');");
  struct Case {
    std::string key, default_value, expected;
  };
  const Case cases[] = {
      {"Fmdeo:debug", "0", "1"},
      {"Fmdeo:debug  ", "0", "1"},
      {"FMDEO:debug", "0", "0"},
      {"FMDEO:DEBUG", "D", "D"},
      {"RPT:Logo", ".\\Quorex.Jpg", "x.jpg"},
      {"Int", "7", "42"},
      {"x' OR '1'='1", "none", "none"},
      {"Fmdeo:OtroMen", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(nomlib::LEERVSV(c.key, 0, "d", "Numerica", c.default_value), c.expected);
  }
  // The table still has its four rows, so looking up a missing key returns the default without
  // storing it.
  EXPECT_EQ(db_.rows("SELECT count(*) FROM VQX"), std::vector<std::string>{"4"});
}

// An unknown kind has to end the run before the date and time are set, the dialog is shown or CTT
// is opened. The values 5 and 6 are markers that would be lost if the clock were read.
TEST_F(LifecycleTest, UndefinedRunKindShowsItsMessageAndOpensNothing) {
  GLO.STRING = "particular";
  GLO.FECHA = 5;
  GLO.HORA = 6;
  // The counter is compared with its value before the run, so the test does not depend on where it
  // starts.
  int dialogs = nomdev::dialog_calls();
  FMDEO();
  EXPECT_EQ(nomdev::dialog_calls(), dialogs);
  EXPECT_EQ(GLO.FECHA, 5);
  EXPECT_EQ(GLO.HORA, 6);
  EXPECT_EQ(nomdat::thread().Files.CTT.access_mode(), 0);
  std::vector<nlohmann::json> events = logged_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], nlohmann::json({{"event", "message"},
                                       {"caption", "Atencion"},
                                       {"icon", "question"},
                                       {"text", "Tipo de Liquidacion no Definido "}}));
}

// The date and time are taken from the clock before the dialog is answered, so they stay set after
// a cancel. PROCESO stays blank, the four tables are closed, and the empty log shows that neither
// a preview nor a summary followed.
TEST_F(LifecycleTest, CancelledDialogEndsSilentlyAfterSettingDateAndTime) {
  GLO.STRING = "Global";
  nomdev::DialogAnswers answers;
  answers.cancel = true;
  nomdev::set_dialog_answers(answers);
  FMDEO();
  EXPECT_EQ(GLO.FECHA, platform::day_from_ymd(2024, 3, 15));
  EXPECT_EQ(GLO.HORA, platform::time_from_hms(9, 30, 5));
  EXPECT_TRUE(platform::is_blank(QXF.PROCESO));
  for (platform::Table* t : {&nomdat::thread().Files.CTT, &nomdat::thread().Files.OBR,
                             &nomdat::thread().Files.SBCT, &nomdat::thread().Files.SMR}) {
    EXPECT_EQ(t->access_mode(), 0) << t->name();
  }
  EXPECT_TRUE(logged_events().empty());
}

// An empty VQX is a warning, not an end: the preview and the summary still follow it, in that
// order.
TEST_F(LifecycleTest, EmptyVqxWarnsAndTheRunGoesOn) {
  db_.exec("DELETE FROM VQX;");
  GLO.STRING = "Global";
  FMDEO();
  std::vector<nlohmann::json> events = logged_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], nlohmann::json({{"event", "message"},
                                       {"caption", "Revise"},
                                       {"icon", "information"},
                                       {"text", "VQX no existe"}}));
  EXPECT_EQ(events[1]["event"], "preview");
  EXPECT_EQ(events[1]["pages"], 0);
  EXPECT_EQ(events[2]["event"], "summary");
}

// A missing table makes the SQL statement itself fail, unlike an empty one. The stop with SQLite's
// text comes first and is answered "continue", then the same "VQX no existe" text follows. Later
// events are left open, hence the lower bound on the count.
TEST_F(LifecycleTest, RefusedVqxStatementStopsWithBothErrorTexts) {
  db_.exec("DROP TABLE VQX;");
  GLO.STRING = "Global";
  FMDEO();
  std::vector<nlohmann::json> events = logged_events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], nlohmann::json({{"event", "stop"},
                                       {"text", "File System Error no such table: VQX"},
                                       {"answer", "continue"}}));
  EXPECT_EQ(events[1]["text"], "VQX no existe");
}

// Covers three starting states: CTT is already open for read and write, so the run leaves it
// alone; OBR is open read-only, which is not enough, so the run opens it again; SBCT and SMR are
// closed.
TEST_F(LifecycleTest, OpensAndClosesOnlyWhatItNeeds) {
  nomdat::Tables& files = nomdat::thread().Files;
  (void)files.CTT.open(platform::kOpenReadWrite);
  (void)files.OBR.open(platform::kOpenReadOnly);
  fmdeo::Run run;
  run.abre_tablas();
  EXPECT_EQ(run.LOC.ABRIO_CTT, 0);
  EXPECT_EQ(run.LOC.ABRIO_OBR, 1);
  EXPECT_EQ(run.LOC.ABRIO_SBCT, 1);
  EXPECT_EQ(run.LOC.ABRIO_SMR, 1);
  EXPECT_EQ(files.OBR.access_mode(), platform::kOpenReadWrite);
  EXPECT_EQ(files.SMR.access_mode(), platform::kOpenReadWrite);
  // Has to be called on the same Run, because the ABRIO flags set by abre_tablas tell what to
  // undo. CTT, flagged 0, stays open, and OBR falls back to the read-only access it had before.
  run.cierra_tablas();
  EXPECT_EQ(files.CTT.access_mode(), platform::kOpenReadWrite);
  EXPECT_EQ(files.OBR.access_mode(), platform::kOpenReadOnly);
  EXPECT_EQ(files.SBCT.access_mode(), 0);
  EXPECT_EQ(files.SMR.access_mode(), 0);
  (void)files.CTT.close();
  (void)files.OBR.close();
}

TEST_F(LifecycleTest, EmptySelectionStillPreviewsAnEmptyReport) {
  GLO.STRING = "Global";
  FMDEO();
  std::vector<nlohmann::json> events = logged_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], nlohmann::json({{"event", "preview"}, {"pages", 0}, {"answer", "close"}}));
  // The printer writes no file.
  EXPECT_EQ(events[1], nlohmann::json({{"event", "summary"},
                                       {"settlements", 0},
                                       {"selected", 0},
                                       {"printed", 0},
                                       {"pages", 0},
                                       {"files", nlohmann::json::array()},
                                       {"sent", nullptr}}));
  EXPECT_EQ(nomdat::thread().Files.SMR.access_mode(), 0);
}

// A base name that names no file is refused before anything is written: a
// stop says what is wrong, the folder is left as it was, the run is
// incomplete. The printer writes no file and needs no name.
TEST_F(LifecycleTest, ABaseNameThatNamesNoFileIsRefused) {
  // One settlement with one concept line, so that a run which got past the name check would have
  // something to print.
  db_.exec(
      "INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, ESTADO) VALUES (1, 'E1', 20240131, ' ');"
      "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR) VALUES "
      "(1, 'E1', 20240131, '001', 10);");
  const std::string folder = db_.dir().file("out");
  std::filesystem::create_directory(folder);
  struct Case {
    std::string destino;
    std::string tmpfile;
    std::string stop;  // empty: no stop
  };
  // The refused names are an empty one, one that ends in a slash and one that is an existing
  // folder without the slash. The printer case has an empty name too and must still finish.
  const Case cases[] = {
      {"Archivo", "", "No output file name: the base name of the output files is empty"},
      {"MetaFile", folder + "/",
       "The output file name " + folder +
           "/ names a folder, not a file: give a name of files in it, such as " + folder + "/LQ"},
      {"Disco", folder,
       "The output file name " + folder +
           " names a folder, not a file: give a name of files in it, such as " + folder + "/LQ"},
      {"Impresora", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destino + " \"" + c.tmpfile + "\"");
    // The host is reset, the old log removed and the database bound again, so that the events and
    // the incomplete mark belong to this case alone.
    testing_support::reset_host(db_.dir().file("events.jsonl"));
    (void)std::remove(db_.dir().file("events.jsonl").c_str());
    db_.bind();
    GLO.STRING = "Global";
    nomdev::DialogAnswers answers;
    answers.destino = c.destino;
    answers.tmpfile = c.tmpfile;
    nomdev::set_dialog_answers(answers);
    FMDEO();
    std::vector<nlohmann::json> events = logged_events();
    ASSERT_FALSE(events.empty());
    if (c.stop.empty()) {
      EXPECT_FALSE(platform::run_incomplete());
      EXPECT_EQ(events.back()["event"], "summary");
      continue;
    }
    // The stop and the closing message are the whole log: a refused name leads to no preview and
    // no summary.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0],
              nlohmann::json({{"event", "stop"}, {"text", c.stop}, {"answer", "continue"}}));
    EXPECT_EQ(events[1]["text"], "El reporte quedo incompleto: hubo fallas durante la ejecucion");
    EXPECT_TRUE(platform::run_incomplete());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // Also looks beside the folder, in the database's directory, for names that begin with a dot,
    // such as a temporary file left behind.
    for (const auto& entry : std::filesystem::directory_iterator(db_.dir().path())) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
  }
}

// nm lists the symbols the library defines for dynamic linking, awk keeps the name column and grep
// drops empty lines. One more exported name changes the output and fails the test. grep also fails
// when no line is left, so an empty list shows up as a status.
TEST(LibraryTest, ExportsFmdeoAlone) {
  auto r = testing_support::run_command(std::string("nm -D --defined-only ") + FMDEO_LIB +
                                        " | awk '{print $3}' | grep -v '^$'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "FMDEO\n");
}

}  // namespace
