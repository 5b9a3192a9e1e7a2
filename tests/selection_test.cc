// The selection of settlement headers and the walk over them: the composed
// statements for every run kind, date marker and filter, the filter's
// normalisation, the trace row, refused statements, the branch check, the
// date filter, the progress bar and the event passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/nomdat.h"
#include "platform/cancel.h"
#include "platform/face/ui.h"
#include "procedure/run.h"
#include "selection/cycle.h"
#include "tests/run_fixture.h"
#include "tests/support/routines.h"

namespace {

using nomdat::GLO;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// This clause keeps statuses blank, '1' and 'X', so row 4 of kHeaders, with 'Z', drops out. The
// statements are compared as exact text, so the double space after AND matters as much as the
// words.
constexpr char kStatus[] = " AND  LQE.ESTADO IN(' ','1','X')";

// Headers of every status; row 5 is a reliquidation (INDRELIQ not empty).
constexpr char kHeaders[] = R"sql(
INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, ESTADO, INDRELIQ) VALUES
  (1, 'E1', 20240131, ' ', ''), (2, 'E2', 20240229, '1', ''), (3, 'E3', 20240331, 'X', ''),
  (4, 'E4', 20240430, 'Z', ''), (5, 'E5', 20240531, ' ', 'A'), (0, 'E0', 20240131, ' ', ''),
  (-7, 'E7', 20240131, '1', ''), (8, 'O''NEIL', 20240131, ' ', '');
)sql";

// Fixture for the composed statements. Each test calls start() once, which loads the eight headers
// and then starts the run that will read them.
class SelectionTest : public testing_support::RunTest {
 protected:
  fmdeo::Run& start() {
    db_.exec(kHeaders);
    return start_run();
  }
  // The composed statements have no ORDER BY, so the database may return the rows in another
  // order. Sorting a copy lets the tests compare sets of numbers.
  std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

// One expected outcome of SELECCIONA_LQE. The pointers own nothing: `sql` points into the static
// list inside statement_cases(), so a case is good until that function is called again.
struct StatementCase {
  const char* kind;
  const char* marker;
  const char* filter;
  const char* sql;            // LOC:SQL
  std::vector<int> selected;  // CNS of the rows the statement selects
  // Expected LOC:FILTRO_FECHA: 1 for a Particular run with a date marker, 0 for the rest.
  int filtro_fecha;
  const char* filter_after;  // GLO:FILTRADO after the run
};

// Builds 36 cases: 3 markers times 4 filters times 3 run kinds. The expected texts are put
// together here from the same few pieces, so a change in the wording of one clause is made in one
// place.
std::vector<StatementCase> statement_cases() {
  // INDRELIQ <= '' holds for the empty value alone, which leaves out the reliquidation in row 5,
  // whose INDRELIQ is 'A'.
  const std::string cls = std::string(" WHERE  LQE.INDRELIQ <= ''") + kStatus;
  const std::string part =
      " WHERE  LQE.CNS       = 2 AND  LQE.EMPLEADO  >= 'E2' AND  "
      "LQE.EMPLEADO <= 'E2'";
  // Differs from `part` by the lower-case "and" before the upper bound, and it is used without the
  // status clause. The comparison is exact, so the two spellings can't be merged.
  const std::string part_dated =
      " WHERE  LQE.CNS       = 2 AND  LQE.EMPLEADO  >= 'E2' and  "
      "LQE.EMPLEADO <= 'E2'";
  // Rows with an empty INDRELIQ and an accepted status. Row 4 fails on its status and row 5 on its
  // INDRELIQ.
  const std::vector<int> active = {-7, 0, 1, 2, 3, 8};
  // Without the status clause row 4 comes back in; row 5 stays out because of its INDRELIQ.
  const std::vector<int> every = {-7, 0, 1, 2, 3, 4, 8};
  // `normalised` and `appended` differ on purpose: GLO:FILTRADO keeps its trailing spaces after
  // the run, while the statement gets the filter without them. A filter of blanks adds no clause
  // at all.
  struct Filter {
    const char* text;
    const char* normalised;
    std::string appended;  // for Clasificado
    std::vector<int> selected;
  };
  const std::vector<Filter> filters = {
      {"", "", "", active},
      {"   ", "   ", "", active},
      {"LQE:EMPLEADO = 'E1'", "LQE.EMPLEADO = 'E1'", " AND LQE.EMPLEADO = 'E1'", {1}},
      {"LQE:EMPLEADO <> 'A:B'  ", "LQE.EMPLEADO <> 'A:B'  ", " AND LQE.EMPLEADO <> 'A:B'", active},
  };
  // Static because the cases hold bare c_str() pointers that must outlive this function.
  static std::vector<std::string> texts;  // keeps the composed texts alive
  texts.clear();
  // Room for all the texts up front keeps push_back from reallocating the vector and moving
  // strings whose pointers are already stored. 36 are pushed now; raise the number before the
  // cases pass 64.
  texts.reserve(64);
  std::vector<StatementCase> cases;
  for (const char* marker : {"", "1", "2"}) {
    // A marker counts as present whatever it holds: "1" and "2" lead to the same statement and the
    // same FILTRO_FECHA.
    const bool dated = marker[0] != '\0';
    for (const Filter& f : filters) {
      // Clasificado is the kind that takes the filter into its statement; the date marker changes
      // nothing here.
      texts.push_back(cls + f.appended);
      cases.push_back(
          {"Clasificado", marker, f.text, texts.back().c_str(), f.selected, 0, f.normalised});
      // Global leaves the filter out of the statement, though GLO:FILTRADO is still normalised.
      // With a marker it also loses the status clause, so `every` is expected instead of `active`.
      texts.push_back(dated ? std::string(" WHERE  LQE.INDRELIQ <= ''") : cls);
      cases.push_back({"Global", marker, f.text, texts.back().c_str(), dated ? every : active, 0,
                       f.normalised});
      // Particular trades the status clause for FILTRO_FECHA = 1 when a marker is set. The date
      // itself isn't in the statement: the walk compares it, as DateFilterOfAParticularRun shows.
      texts.push_back(dated ? part_dated : part + kStatus);
      cases.push_back(
          {"Particular", marker, f.text, texts.back().c_str(), {2}, dated ? 1 : 0, f.normalised});
    }
  }
  return cases;
}

TEST_F(SelectionTest, ComposesTheStatementOfEveryKindMarkerAndFilter) {
  fmdeo::Run& run = start();
  for (const StatementCase& c : statement_cases()) {
    SCOPED_TRACE(std::string(c.kind) + " marker '" + c.marker + "' filter '" + c.filter + "'");
    run.LOC.TIPO_LIQ = c.kind;
    run.LOC.CON_FECHA = c.marker;
    run.LOC.FILTRO_FECHA = 7;
    GLO.FILTRADO = c.filter;
    GLO.E_D = "E2";
    GLO.E_H = "E2";
    run.db.LQE.CNS = 2;
    testing_support::SELECCIONA_LQE(run);
    EXPECT_EQ(run.LOC.SELECT, "SELECT * FROM LQE ");
    EXPECT_EQ(run.LOC.SQL, c.sql);
    EXPECT_EQ(run.LOC.FILTRO_FECHA, c.filtro_fecha);
    EXPECT_EQ(GLO.FILTRADO.str(), c.filter_after);
    EXPECT_EQ(platform::error_code(), 0);
    EXPECT_EQ(sorted(fetched_cns()), c.selected);
  }
  EXPECT_THAT(trace_rows(), IsEmpty());
  EXPECT_THAT(events(), IsEmpty());
}

TEST_F(SelectionTest, SettlementNumberIsPlainDecimal) {
  fmdeo::Run& run = start();
  run.LOC.TIPO_LIQ = "Particular";
  for (int cns : {0, -7}) {
    run.db.LQE.CNS = cns;
    GLO.E_D = cns == 0 ? "E0" : "E7";
    GLO.E_H = GLO.E_D;
    testing_support::SELECCIONA_LQE(run);
    EXPECT_EQ(run.LOC.SQL, " WHERE  LQE.CNS       = " + std::to_string(cns) +
                               " AND  LQE.EMPLEADO  >= '" + GLO.E_D.str() +
                               "' AND  LQE.EMPLEADO <= '" + GLO.E_H.str() + "'" + kStatus);
    EXPECT_THAT(fetched_cns(), ElementsAre(cns));
  }
}

TEST_F(SelectionTest, QuoteInsideTheEmployeeCodeIsDoubled) {
  fmdeo::Run& run = start();
  run.LOC.TIPO_LIQ = "Particular";
  run.db.LQE.CNS = 8;
  GLO.E_D = "O'NEIL";
  GLO.E_H = "O'NEIL";
  testing_support::SELECCIONA_LQE(run);
  EXPECT_EQ(run.LOC.SQL,
            std::string(" WHERE  LQE.CNS       = 8 AND  LQE.EMPLEADO  >= 'O''NEIL' AND  "
                        "LQE.EMPLEADO <= 'O''NEIL'") +
                kStatus);
  EXPECT_THAT(fetched_cns(), ElementsAre(8));
}

TEST_F(SelectionTest, NormalisesColonsOutsideQuotedLiteralsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"LQE:CNS = 1", "LQE.CNS = 1"},
      {"LQE:EMPLEADO = 'A:B' AND LQE:CNS > 0", "LQE.EMPLEADO = 'A:B' AND LQE.CNS > 0"},
      {"LQE:ESTADO = 'it''s:x' OR LQE:CNS = 1", "LQE.ESTADO = 'it''s:x' OR LQE.CNS = 1"},
      {"'':LQE:CNS", "''.LQE.CNS"},
      {"a:b   ", "a.b   "},
      // A double-quoted name opens no literal, whatever it holds.
      {"\"O'NEIL\":X = 1 AND LQE:CNS = 2", "\"O'NEIL\".X = 1 AND LQE.CNS = 2"},
      {"LQE:EMPLEADO = 'say \"hi:there' AND \"A:B\" = 1",
       "LQE.EMPLEADO = 'say \"hi:there' AND \"A.B\" = 1"},
      {"no colon", "no colon"},
  };
  for (const auto& [in, out] : cases) {
    GLO.FILTRADO = in;
    fmdeo::NORMALIZA_FILTRO();
    EXPECT_EQ(GLO.FILTRADO.str(), out) << in;
    fmdeo::NORMALIZA_FILTRO();  // a second run changes nothing more
    EXPECT_EQ(GLO.FILTRADO.str(), out) << in;
  }
}

TEST_F(SelectionTest, TraceRowHoldsTheStatementCutAt1500) {
  fmdeo::Run& run = start();
  run.LOC.TRAZA = 1;
  run.LOC.TIPO_LIQ = "Clasificado";
  testing_support::SELECCIONA_LQE(run);
  const std::string statement =
      std::string("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ''") + kStatus;
  EXPECT_THAT(trace_rows(), ElementsAre(statement));

  // A long filter: the statement is sent whole, its trace row is cut.
  mark_trace();
  const std::string filter = "LQE.EMPLEADO <> '" + std::string(3000, 'x') + "'";
  GLO.FILTRADO = filter;
  testing_support::SELECCIONA_LQE(run);
  EXPECT_EQ(run.LOC.SQL.size(), statement.size() - 18 + 5 + filter.size());
  EXPECT_EQ(sorted(fetched_cns()), std::vector<int>({-7, 0, 1, 2, 3, 8}));
  std::vector<std::string> trace = trace_rows();
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], (statement + " AND " + filter).substr(0, 1500));
}

TEST_F(SelectionTest, FilterWithASecondStatementIsRefusedAndChangesNothing) {
  fmdeo::Run& run = start();
  run.LOC.TRAZA = 1;
  run.LOC.TIPO_LIQ = "Clasificado";
  GLO.FILTRADO = "1=1; DELETE FROM LQE";
  testing_support::SELECCIONA_LQE(run);
  const std::string statement = std::string("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ''") +
                                kStatus + " AND 1=1; DELETE FROM LQE";
  EXPECT_THAT(trace_rows(), ElementsAre(statement));  // written before the statement is sent
  EXPECT_THAT(event_texts("clipboard"), ElementsAre(statement));
  EXPECT_THAT(event_texts("stop"),
              ElementsAre("90 lqe only one statement may be sent" + statement));
  EXPECT_THAT(fetched_cns(), IsEmpty());
  EXPECT_THAT(db_.rows("SELECT count(*) FROM LQE"), ElementsAre("8"));
}

// ---- The walk ---------------------------------------------------------------

// Settlements with detail lines on branches 002, 003, 005 and 009; E3's only
// line is on another date than its header.
constexpr char kBranches[] = R"sql(
INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, ESTADO) VALUES
  (1, 'E1', 20240131, ' '), (2, 'E2', 20240131, ' '), (3, 'E3', 20240131, ' '),
  (6, 'E6', 20240229, ' '), (9, 'E9', 20240331, ' ');
INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, SUCURSALOZE) VALUES
  (1, 'E1', 20240131, '001', 10, '003'), (2, 'E2', 20240131, '001', 10, '009'),
  (3, 'E3', 20231231, '001', 10, '003'), (6, 'E6', 20240229, '001', 10, '002'),
  (9, 'E9', 20240331, '001', 10, '005');
)sql";

// Fixture for the tests that run the walk itself and judge it by its trace rows and its progress
// figures.
class WalkTest : public testing_support::RunTest {
 protected:
  // The employees whose settlements the walk processed, from the trace row
  // each settlement's body begins with (" LQE:EMPLEADO ... LOC:CTT ...").
  std::vector<std::string> processed() {
    std::vector<std::string> employees;
    for (const std::string& row : trace_rows()) {
      size_t end = row.find(" LOC:CTT ");
      // The prefix " LQE:EMPLEADO " is 14 characters, so the code starts at offset 14. For "
      // LQE:EMPLEADO E1 LOC:CTT ", `end` is 16 and the substring is "E1". Reading these rows needs
      // LOC:TRAZA = 1 during the walk.
      if (row.rfind(" LQE:EMPLEADO ", 0) == 0 && end != std::string::npos) {
        employees.push_back(row.substr(14, end - 14));
      }
    }
    return employees;
  }
};

TEST_F(WalkTest, BranchCheckKeepsSettlementsWithALineInTheRange) {
  struct Case {
    nomdat::QclEntry entry;
    std::vector<std::string> processed;
  };
  const std::vector<std::string> all = {"E1", "E2", "E3", "E6", "E9"};
  const Case cases[] = {
      {{1, "Sucursal OZE", "002", "005"}, {"E1", "E6", "E9"}},
      {{1, "sucursal oze", "002", "005"}, {"E1", "E6", "E9"}},
      {{1, "Sucursal OZE", "010", "020"}, {}},
      {{0, "Sucursal OZE", "002", "005"}, all},
      {{1, "Otro criterio", "002", "005"}, all},
  };
  db_.exec(kBranches);
  fmdeo::Run& run = start_run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.NOMBRE + " " + std::to_string(c.entry.MARCA) + " " + c.entry.DESDE);
    mark_trace();
    run.LOC.TRAZA = 1;
    run.LOC.TIPO_LIQ = "Clasificado";
    GLO.QCL.entries = {{1, "Otro", "A", "B"}, c.entry};
    run.busca_sucursal_oze();
    run.Progress = {};
    run.Progress.Total = 5;
    testing_support::PROCESA_LQE(run);
    EXPECT_EQ(processed(), c.processed);
    EXPECT_EQ(run.Progress.Count, static_cast<int32_t>(c.processed.size()));
  }
}

TEST_F(WalkTest, BranchStatementAndItsRefusal) {
  db_.exec(kBranches);
  fmdeo::Run& run = start_run();
  GLO.QCL.entries = {{1, "Sucursal OZE", "002", "005"}};
  GLO.QCL.get(0);
  run.db.LQE.CNS = 1;
  run.db.LQE.EMPLEADO = "E1";
  run.db.LQE.F_RETIRO = day(20240131);
  testing_support::VERIFICA_SUC_OZE(run);
  const std::string statement =
      "SELECT * FROM LQD WHERE  LQD.EMPLEADO = 'E1' AND  LQD.CNS_LQE = 1 AND  LQD.F_RETIRO = "
      "'20240131' AND  LQD.SUCURSALOZE >= '002' AND  LQD.SUCURSALOZE <= '005'";
  EXPECT_EQ(run.LOC.SELECT, statement);
  EXPECT_EQ(run.LOC.SUC_OK, 1);

  (void)run.db.Files.LQD.close();
  testing_support::VERIFICA_SUC_OZE(run);
  EXPECT_EQ(run.LOC.SUC_OK, 0);
  EXPECT_THAT(event_texts("stop"),
              ElementsAre("37 VERIFICA SUC OZE  LOC:SELECT " + statement + " "));
  (void)run.db.Files.LQD.open();
}

TEST_F(WalkTest, DateFilterOfAParticularRun) {
  struct Case {
    const char* marker;
    int32_t f_retiro;
    int32_t processed;
  };
  const Case cases[] = {
      {"1", day(20240131), 1},
      {"1", day(20240201), 0},
      {"2", 0, 0},  // another marker carries no date
      {"", day(20240201), 1},
  };
  db_.exec(kBranches);
  fmdeo::Run& run = start_run();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("marker '") + c.marker + "'");
    run.LOC.TIPO_LIQ = "Particular";
    run.LOC.CON_FECHA = c.marker;
    run.LOC.F_RETIRO = c.f_retiro;
    run.db.LQE.CNS = 1;
    GLO.E_D = "E1";
    GLO.E_H = "E1";
    run.Progress = {};
    testing_support::PROCESA_LQE(run);
    EXPECT_EQ(run.Progress.Count, c.processed);
  }
}

TEST_F(WalkTest, ProgressBarInWholePercentCappedAndRedrawnOnChange) {
  fmdeo::Run& run = start_run();
  open_report();
  struct Case {
    int32_t total;
    int steps;
    std::vector<int> percents;
    int redisplays;
  };
  const Case cases[] = {
      {3, 4, {33, 66, 100, 100}, 3}, {0, 2, {0, 0}, 0},     {-1, 1, {0}, 0},
      {300, 3, {0, 0, 1}, 1},        {1, 2, {100, 100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    run.Progress = {};
    run.Progress.Total = c.total;
    run.progress = std::make_unique<platform::ProgressWindow>(fmdeo::progress_form());
    std::vector<int> percents;
    for (int i = 0; i < c.steps; ++i) {
      testing_support::AVANCE(run);
      percents.push_back(run.Progress.Percent);
      EXPECT_EQ(run.Progress.Thermometer, run.Progress.Percent);
      EXPECT_EQ(run.progress->thermometer(), run.Progress.Thermometer);
    }
    EXPECT_EQ(percents, c.percents);
    EXPECT_EQ(run.progress->redisplays(), c.redisplays);
    EXPECT_EQ(run.Progress.Count, c.steps);
  }
}

class EventPassTest : public WalkTest {
 protected:
  // `headers` settlements, each with `lines` detail lines of its date.
  fmdeo::Run& load(int headers, int lines) {
    db_.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(headers) +
             ") INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, ESTADO) "
             "SELECT i, 'E' || i, 20240131, ' ' FROM n;");
    if (lines > 0) {
      db_.exec("WITH RECURSIVE l(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM l WHERE j < " +
               std::to_string(lines) +
               ") INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR) "
               "SELECT CNS, EMPLEADO, F_RETIRO, '001', 1 FROM LQE, l;");
    }
    fmdeo::Run& run = start_run();
    run.LOC.TIPO_LIQ = "Global";
    run.Progress.Total = headers;
    return run;
  }
  // The walk in one transaction, as FMDEO runs it.
  void walk(fmdeo::Run& run) {
    platform::Transaction transaction(*run.db.connection());
    testing_support::PROCESA_LQE(run);
    EXPECT_OK(transaction.commit());
  }
};

TEST_F(EventPassTest, OnePassPer100FetchedHeaderRows) {
  fmdeo::Run& run = load(250, 0);
  uint64_t before = run.event_passes();
  walk(run);
  EXPECT_EQ(run.event_passes() - before, 2u);  // after the 100th and the 200th
  // CICLO starts again at each pass: 250 rows less two passes of 100 leave 50. Detail reads that
  // find no line add nothing to it.
  EXPECT_EQ(run.LOC.CICLO, 50);
  EXPECT_EQ(run.Progress.Count, 250);
  EXPECT_EQ(run.Progress.Percent, 100);
  EXPECT_FALSE(run.cancelled());
}

TEST_F(EventPassTest, HeaderAndBothDetailPassesCountTogether) {
  // Per settlement: its header, the first line in the contractor pass and
  // both lines in the detail pass, 4 rows; 40 settlements fetch 160.
  fmdeo::Run& run = load(40, 2);
  open_report();
  uint64_t before = run.event_passes();
  walk(run);
  EXPECT_EQ(run.event_passes() - before, 1u);
  EXPECT_EQ(run.LOC.CICLO, 60);
}

TEST_F(EventPassTest, CancelStopsTheWalkAtTheNextPass) {
  // Settlements without lines: with the cancel pending, the first
  // settlement's detail pass that finds nothing may be one the cancel
  // stopped, and it ends the walk before the next pass.
  fmdeo::Run& run = load(250, 0);
  // Read on the run's connection alone: readers beside it fetch the headers
  // of the settlements they read ahead, and those rows count too.
  nomdat::RUN.readers = 1;
  platform::request_cancel();
  walk(run);
  nomdat::RUN.readers = 0;
  EXPECT_TRUE(run.cancelled());
  EXPECT_EQ(run.Progress.Count, 1);  // its detail pass found no line
  EXPECT_EQ(run.LOC.CICLO, 1);
  platform::reset_cancel();
}

TEST_F(EventPassTest, NoSelectedRowLeavesTheBarAtZero) {
  fmdeo::Run& run = load(3, 1);
  run.LOC.TIPO_LIQ = "Particular";
  // No header has number 99, so the statement is valid but selects nothing, and the bar must stay
  // at 0 although Total is 3.
  run.db.LQE.CNS = 99;
  walk(run);
  EXPECT_EQ(run.Progress.Count, 0);
  EXPECT_EQ(run.Progress.Thermometer, 0);
  EXPECT_EQ(run.LOC.CICLO, 0);
}

TEST_F(EventPassTest, CancelInsideTheDetailPassLeavesTheSettlementWithoutTotals) {
  // The header and the contractor pass fetch rows 1 and 2; the detail pass
  // accepts rows 3 to 99 and stops at the 100th.
  fmdeo::Run& run = load(1, 150);
  platform::request_cancel();
  walk(run);
  EXPECT_TRUE(run.cancelled());
  // With the cancel pending, the first concept not found may be a read the
  // cancel stopped: no line is booked from its blanks.
  EXPECT_DOUBLE_EQ(run.LOC.NETO, 0);
  EXPECT_DOUBLE_EQ(run.LOC.VLR_PAG, 0);
  platform::reset_cancel();
}

TEST_F(WalkTest, NetStartsAgainForEachSettlement) {
  db_.exec(kBranches);
  fmdeo::Run& run = start_run();
  open_report();
  run.LOC.TRAZA = 1;
  run.LOC.TIPO_LIQ = "Global";
  testing_support::PROCESA_LQE(run);
  int rows = 0;
  for (const std::string& row : trace_rows()) {
    if (row.find(" loc:neto ") == std::string::npos) continue;
    ++rows;
    EXPECT_NE(row.find(" loc:neto -10 lqd:valor 10 "), std::string::npos) << row;
  }
  EXPECT_EQ(rows, 4);  // E3's line has another date
  EXPECT_DOUBLE_EQ(run.LOC.NETO, 0);
  EXPECT_DOUBLE_EQ(run.LOC.VLR_PAG, -10);
}

}  // namespace
