// The settlement body: the detail lines with their marks, concepts and net,
// the trace rows, the employee, position and motive, the contractor and work
// site with the history and the fax code, the fund and the totals band.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/nomdat.h"
#include "platform/face/ui.h"
#include "platform/text.h"
#include "procedure/run.h"
#include "tests/run_fixture.h"
#include "tests/support/routines.h"

namespace {

using nomdat::GLO;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// The gaps in these rows are as deliberate as the rows: E2's position OF9 has no OFI row, E3's
// fund 77 has no FNC row, CC200 has no subcontract and concept 999 is not listed. The tests of
// what is not found rest on them, so adding such a row changes their results. Concept 002 has its
// class stored as '1 ', with a trailing blank, and E1's fund 03 is inserted before 01.
constexpr char kMasterData[] = R"sql(
INSERT INTO CPT (CONCEPTO, DESCRIPCION, CLASE) VALUES
  ('001', 'SUELDO BASICO', '1'), ('002', 'CESANTIAS', '1 '), ('101', 'APORTE SALUD', '2');
INSERT INTO EMP (CODIGO, NOMBRE1, NOMBRE2, OFICIO, REL_SINDICAL, DOCTO_IDENT) VALUES
  ('E1', 'JOSE', 'PEREZ', 'OF1', 'SI', 'CC100'), ('E2', 'ANA', 'GOMEZ', 'OF9', 'NO', 'CC200'),
  ('E3', 'MARIA FERNANDA DEL', 'CARMEN RODRIGUEZ ROJAS', 'OF1', 'NO', 'CC300'),
  ('O''NEIL', 'PAT', 'O''NEIL', 'OF1', 'NO', 'CC400');
INSERT INTO OFI (OFICIO, DESCRIPCION) VALUES ('OF1', 'OFICIAL DE OBRA');
INSERT INTO MTR (CODIGO, MOTIVO) VALUES ('01', 'RENUNCIA VOLUNTARIA');
INSERT INTO CTT (IDF_CTR, NOMBRE) VALUES
  ('900100', 'CONSTRUCTORA ANDINA'), ('900100XXXXXX', 'CONTRATISTA LARGA');
INSERT INTO OBR (CDG_OBR, DSC_OBR, FAX_OBR) VALUES
  ('OB1', 'EDIFICIO CENTRAL', 'FX1'), ('OB2', 'BODEGA NORTE', 'FX9'), ('OB3', 'PUENTE', '');
INSERT INTO SBCT (IDF_SBC, IDF_CTR, CDG_OBR) VALUES ('CC100', '900100', 'OB1');
INSERT INTO SMR (CODIGOEMP, FCH_RET, CDG_OBR, IDF_CTR) VALUES
  ('E1', 20230115, 'OB3', '777'), ('E1', 20240131, 'OB2', '900200');
INSERT INTO FEM (EMPLEADO, FONDO) VALUES ('E1', '03'), ('E1', '01'), ('E3', '77');
INSERT INTO FNC (FONDO, DESCRIPCION) VALUES ('01', 'PORVENIR'), ('03', 'COLFONDOS');
INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, MOT_RETIRO) VALUES
  (1, 'E1', 20240131, '01'), (2, 'E2', 20240229, '01'), (4, 'O''NEIL', 20240131, '01');
)sql";

// A test calls start first, which loads the tables and opens the report, then header, which fills
// the settlement buffer, and then the routine under test. What the routine did is read back from
// the run's LOC and db fields, the trace rows, the printed texts and the recorded events.
class BodyTest : public testing_support::RunTest {
 protected:
  // The lines are SQL tuples joined by commas, without the closing semicolon, and they go into the
  // table before the run starts. The values follow the column list below: settlement number,
  // employee, date, concept, amount, work site, contractor, mark.
  fmdeo::Run& start(const std::string& lines = "") {
    db_.exec(kMasterData);
    if (!lines.empty()) {
      // Skipped for an empty text because an INSERT with nothing after VALUES is a syntax error.
      db_.exec(
          "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, CDG_OBR, IDF_CTR, "
          "MARCA) VALUES " +
          lines + ";");
    }
    fmdeo::Run& run = start_run();
    open_report();
    return run;
  }
  // The current settlement header.
  void header(int32_t cns, const char* employee, int64_t f_retiro, const char* motive = "01") {
    // Cleared first so that a field not set here, such as VLR_CES_PAR, does not carry over when a
    // test calls this more than once. Only the buffer is filled: the LQE table keeps the rows of
    // the master data, and a statement that joins LQE sees those.
    run_->db.LQE.clear();
    run_->db.LQE.CNS = cns;
    run_->db.LQE.EMPLEADO = employee;
    run_->db.LQE.F_RETIRO = day(f_retiro);
    run_->db.LQE.MOT_RETIRO = motive;
  }
  // The amount of each accepted line, as its trace row shows it ("lqd:valor").
  std::vector<std::string> accepted_amounts() {
    // Works only in a test that sets LOC.TRAZA, since the amounts come from the trace. Rows
    // without the amount's label, such as the one with the statement, are passed over.
    std::vector<std::string> amounts;
    for (const std::string& row : trace_rows()) {
      size_t at = row.find(" lqd:valor ");
      if (at == std::string::npos) continue;
      size_t end = row.find(" loc:vlr_ded ");
      // The label with its two blanks is 11 characters long, so in " lqd:valor 250 loc:vlr_ded
      // 250" the text taken is "250", up to the blank before the next label.
      amounts.push_back(row.substr(at + 11, end - at - 11));
    }
    return amounts;
  }
};

// Of the five marks, '2' and '2 ' leave their lines out; ' 2', '22' and the empty mark do not,
// which gives 300 + 400 + 500 = 1200. CON_LINEAS is 1 after three accepted lines: it tells that
// there was one and is not a count.
TEST_F(BodyTest, MarkTwoWithTrailingBlanksOnlyKeepsALineOff) {
  fmdeo::Run& run = start(
      "(1, 'E1', 20240131, '001', 100, 'OB1', '900100', '2'),"
      "(1, 'E1', 20240131, '001', 200, 'OB1', '900100', '2 '),"
      "(1, 'E1', 20240131, '001', 300, 'OB1', '900100', ' 2'),"
      "(1, 'E1', 20240131, '001', 400, 'OB1', '900100', '22'),"
      "(1, 'E1', 20240131, '001', 500, 'OB1', '900100', '')");
  run.LOC.TRAZA = 1;
  header(1, "E1", 20240131);
  testing_support::PROCESA_LQD(run);
  EXPECT_THAT(accepted_amounts(), ElementsAre("300", "400", "500"));
  EXPECT_EQ(run.LOC.CON_LINEAS, 1);
  EXPECT_DOUBLE_EQ(run.LOC.NETO, 1200);
}

// The class of the concept decides the sign: 001 adds 1000.5 as 1001, 101 is of class 2 and takes
// 250 off (751), 002 adds 40 although its class is stored as '1 ' (791), and 999, which is not in
// CPT, takes 7 off (784). The first two trace rows also show that contractor and work site are
// settled before the detail statement is sent.
TEST_F(BodyTest, TraceRowsAndClassificationOfEachAcceptedLine) {
  fmdeo::Run& run = start(
      "(2, 'E2', 20240229, '001', 1000.5, 'OB3', '900100', ''),"
      "(2, 'E2', 20240229, '101', 250, 'OB1', 'OTRO', ''),"
      "(2, 'E2', 20240229, '002', 40, 'OB1', 'OTRO', ''),"
      "(2, 'E2', 20240229, '999', 7, 'OB1', 'OTRO', '')");
  run.LOC.TRAZA = 1;
  run.LOC.TIPO_LIQ = "Global      ";
  header(2, "E2", 20240229);
  testing_support::PROCESA_LQD(run);
  // The values as stored; the row's own trailing blanks are padding and are
  // not kept ("Global      " ends the first row).
  EXPECT_THAT(
      trace_rows(),
      ElementsAre(" LQE:EMPLEADO E2 LOC:CTT 900100 LOC:OBR OB3 glo:filtrado  glo:tipo_liq Global",
                  " sbcT:idf_sbc  NO ENCONTRADO",
                  " LQE:EMPLEADO E2 LOC:SELECT SELECT * FROM LQD WHERE  LQD.CNS_LQE = 2 AND "
                  "LQD.EMPLEADO = 'E2' ORDER BY LQD.F_RETIRO",
                  // The net sums the amounts in whole pesos, as printed; the line's
                  // value is shown as stored.
                  " LQE:EMPLEADO E2 loc:neto 1001 lqd:valor 1000.5 loc:vlr_ded 0 cpt:concepto 001",
                  " LQE:EMPLEADO E2 loc:neto 751 lqd:valor 250 loc:vlr_ded 250 cpt:concepto 101",
                  " LQE:EMPLEADO E2 loc:neto 791 lqd:valor 40 loc:vlr_ded 0 cpt:concepto 002",
                  " LQE:EMPLEADO E2 loc:neto 784 lqd:valor 7 loc:vlr_ded 7 cpt:concepto"));
  // The missing concept: blank and deducted.
  EXPECT_EQ(run.db.CPT.DESCRIPCION.str(), "");
  // An amount goes either to VALOR or to VLR_DED and the other is zero, so after the last line, a
  // deduction, VALOR no longer holds the 40 of the line before.
  EXPECT_DOUBLE_EQ(run.LOC.VALOR, 0);
  EXPECT_DOUBLE_EQ(run.LOC.VLR_DED, 7);
  // The company of the first line's contractor, 900100; the later lines carry OTRO, which does not
  // replace it.
  EXPECT_EQ(run.LOC.EMPRESA.str(), "CONSTRUCTORA ANDINA");
  std::vector<std::string> printed = printed_texts();
  EXPECT_THAT(printed, Contains("SUELDO BASICO"));
  EXPECT_THAT(printed, Contains("APORTE SALUD"));
}

// The sign of the amount is kept through the classification: an earned -300 lowers the net to
// -300, and a deducted -50 raises it by 50 to -250.
TEST_F(BodyTest, NegativeAmountsMoveTheNetTheOtherWay) {
  fmdeo::Run& run = start(
      "(1, 'E1', 20240131, '001', -300, 'OB1', '900100', ''),"
      "(1, 'E1', 20240131, '101', -50, 'OB1', '900100', '')");
  header(1, "E1", 20240131);
  testing_support::PROCESA_LQD(run);
  EXPECT_DOUBLE_EQ(run.LOC.NETO, -250);
  EXPECT_THAT(trace_rows(), IsEmpty());  // tracing off
}

TEST_F(BodyTest, EachAmountIsReadInWholePesosAndTheNetIsTheirSum) {
  // Each line's amount is rounded half away from zero to the peso as it is
  // read: the form prints it so, and the net is the sum of what it prints
  // (580,850 + 815,289 + 2,827 + 1,001 - 0 - 1 - 3 = 1,399,963), not the
  // rounded sum of the amounts with their centavos (1,399,964).
  fmdeo::Run& run = start(
      "(1, 'E1', 20240131, '001', 580850.13, 'OB1', '900100', ''),"
      "(1, 'E1', 20240131, '002', 815289.48, 'OB1', '900100', ''),"
      "(1, 'E1', 20240131, '001', 2827.39, 'OB1', '900100', ''),"
      "(1, 'E1', 20240131, '001', 1000.5, 'OB1', '900100', ''),"
      "(1, 'E1', 20240131, '101', 0.004, 'OB1', '900100', ''),"
      "(1, 'E1', 20240131, '101', 0.5, 'OB1', '900100', ''),"
      "(1, 'E1', 20240131, '001', -2.5, 'OB1', '900100', '')");
  header(1, "E1", 20240131);
  testing_support::PROCESA_LQD(run);
  // Compared exactly, not within a tolerance: sums of whole pesos of this size have no rounding
  // error in a double, so a stray centavo would show here.
  EXPECT_EQ(run.LOC.NETO, 1399963.0);
  // The last line read: an earned -2.5 is -3.
  EXPECT_EQ(run.LOC.VALOR, -3.0);
  EXPECT_EQ(run.LOC.VLR_DED, 0.0);
}

// The line of 20231231 comes first in date order but is not of the settlement's date, so it gives
// neither contractor nor amount. The line marked '2' gives contractor and work site, yet its 2
// stays out of the net, which is the 4 of the last line alone.
TEST_F(BodyTest, ContractorAndWorkSiteFromTheFirstLineOfTheDateEvenMarkedTwo) {
  fmdeo::Run& run = start(
      "(2, 'E2', 20231231, '001', 1, 'OLDOBR', 'OLDCTT', ''),"
      "(2, 'E2', 20240229, '001', 2, 'OB2', '900100', '2'),"
      "(2, 'E2', 20240229, '001', 4, 'OB1', 'OTRO', '')");
  header(2, "E2", 20240229);
  testing_support::PROCESA_LQD(run);
  EXPECT_EQ(run.LOC.CTT.str(), "900100");
  EXPECT_EQ(run.LOC.OBR.str(), "OB2");
  EXPECT_EQ(run.db.OBR.DSC_OBR.str(), "BODEGA NORTE");
  EXPECT_DOUBLE_EQ(run.LOC.NETO, 4);
}

TEST_F(BodyTest, NoLineOfTheSettlementsDate) {
  fmdeo::Run& run = start("(2, 'E2', 20231231, '001', 1, 'OB1', '900100', '')");
  // A value from an earlier settlement: with no line of the date to replace it, the routine itself
  // has to blank it, or this settlement would show another's contractor.
  run.LOC.CTT = "STALE";
  header(2, "E2", 20240229);
  testing_support::PROCESA_LQD(run);
  EXPECT_EQ(run.LOC.CON_LINEAS, 0);
  EXPECT_DOUBLE_EQ(run.LOC.NETO, 0);
  EXPECT_EQ(run.LOC.CTT.str(), "");
  EXPECT_EQ(run.LOC.OBR.str(), "");
}

// With a filter the detail statement joins LQD to LQE, so it finds lines only if the LQE table has
// the settlement too; row (1, 'E1', 20240131) of the master data serves for that. The filter drops
// the earned 100 and leaves the deducted 30, a net of -30.
TEST_F(BodyTest, FilterAppliesToTheDetailPassOnly) {
  fmdeo::Run& run = start(
      "(1, 'E1', 20240131, '001', 100, 'OB3', '900100', ''),"
      "(1, 'E1', 20240131, '101', 30, 'OB1', 'OTRO', '')");
  run.LOC.TRAZA = 1;
  GLO.FILTRADO = "LQD.CONCEPTO <> '001'";
  header(1, "E1", 20240131);
  testing_support::PROCESA_LQD(run);
  EXPECT_EQ(run.LOC.CTT.str(), "900100");  // from the line the filter leaves out
  EXPECT_DOUBLE_EQ(run.LOC.NETO, -30);
  // Compared character by character, double blanks included. The filter stands between the
  // condition on the settlement number and the one on the employee.
  const std::string filtered =
      "SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO AND "
      "LQD.F_RETIRO = LQE.F_RETIRO AND  LQD.CNS_LQE = 1 AND LQD.CONCEPTO <> '001' AND "
      "LQD.EMPLEADO = 'E1' ORDER BY LQD.F_RETIRO";
  EXPECT_EQ(run.LOC.SELECT, filtered);
  EXPECT_THAT(trace_rows(), Contains(" LQE:EMPLEADO E1 LOC:SELECT " + filtered));
}

// The reading reads the filter from the run's request, read once before the
// walk: the host's global changed afterwards changes nothing.
TEST_F(BodyTest, TheFilterIsTheRequestsNotTheGlobalAsItStandsLater) {
  fmdeo::Run& run = start(
      "(1, 'E1', 20240131, '001', 100, 'OB3', '900100', ''),"
      "(1, 'E1', 20240131, '101', 30, 'OB1', 'OTRO', '')");
  GLO.FILTRADO = "LQD.CONCEPTO <> '001'";
  testing_support::read_request(run);
  // Emptied after the request was read and before the lines are. Were the global read again, both
  // lines would count and the net would be 100 - 30 = 70 instead of -30.
  GLO.FILTRADO = "";
  header(1, "E1", 20240131);
  fmdeo::SettlementReader reader(run.reading);
  fmdeo::Settlement settlement;
  // The comma makes the callback return true whatever the routine gives, so the reading is taken
  // as done.
  reader.read_alone(settlement, [](fmdeo::SettlementReader& r) { return r.PROCESA_LQD(), true; });
  // The reader works on the settlement object, not on the run's fields; the replay brings the
  // result into run.LOC, so the checks have to come after it.
  run.replay(settlement);
  EXPECT_DOUBLE_EQ(run.LOC.NETO, -30);
  EXPECT_THAT(run.LOC.SELECT, testing::HasSubstr("LQD.CONCEPTO <> '001'"));
}

// The filter compares the concept with 2000 x's, which no line has, so it keeps the line of 100.
// That makes the statement longer than a trace row can be without changing what it selects.
TEST_F(BodyTest, LongDetailStatementTraceIsCutAt1500) {
  fmdeo::Run& run = start("(1, 'E1', 20240131, '001', 100, 'OB1', '900100', '')");
  run.LOC.TRAZA = 1;
  GLO.FILTRADO = "LQD.CONCEPTO <> '" + std::string(2000, 'x') + "'";
  header(1, "E1", 20240131);
  testing_support::PROCESA_LQD(run);
  const std::string statement =
      "SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO AND "
      "LQD.F_RETIRO = LQE.F_RETIRO AND  LQD.CNS_LQE = 1 AND LQD.CONCEPTO <> '" +
      std::string(2000, 'x') + "' AND LQD.EMPLEADO = 'E1' ORDER BY LQD.F_RETIRO";
  EXPECT_EQ(run.LOC.SELECT, statement);
  EXPECT_DOUBLE_EQ(run.LOC.NETO, 100);  // the whole statement was sent
  // 28 characters of label, then the statement's first 1472.
  const std::string row = " LQE:EMPLEADO E1 LOC:SELECT " + statement.substr(0, 1472);
  // Guards the expected text itself: 28 + 1472 = 1500. If the label or the cut were miscounted
  // here, the test would end before comparing the rows.
  ASSERT_EQ(row.size(), 1500u);
  EXPECT_THAT(trace_rows(), Contains(row));
}

// The semicolon in the filter makes the text two statements. The whole text is refused before any
// of it runs: the stop shows it with the reason, no line is accepted, and the row that the DELETE
// would have removed is still there.
TEST_F(BodyTest, RefusedDetailStatementStopsAndChangesNothing) {
  fmdeo::Run& run = start("(1, 'E1', 20240131, '001', 100, 'OB1', '900100', '')");
  GLO.FILTRADO = "1=1; DELETE FROM LQD";
  header(1, "E1", 20240131);
  testing_support::PROCESA_LQD(run);
  EXPECT_THAT(event_texts("stop"),
              ElementsAre("90 lqd  LOC:SELECT SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = "
                          "LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO AND LQD.F_RETIRO = "
                          "LQE.F_RETIRO AND  LQD.CNS_LQE = 1 AND 1=1; DELETE FROM LQD AND "
                          "LQD.EMPLEADO = 'E1' ORDER BY LQD.F_RETIRO only one statement may be "
                          "sent"));
  EXPECT_EQ(run.LOC.CON_LINEAS, 0);
  EXPECT_THAT(db_.rows("SELECT count(*) FROM LQD"), ElementsAre("1"));
}

// The quote in the code has to be doubled in the statement's literal. O'NEILL has the same
// settlement number and date, so only the comparison of the complete code keeps its 999 out of the
// net.
TEST_F(BodyTest, QuoteInsideTheEmployeeCode) {
  fmdeo::Run& run = start(
      "(4, 'O''NEIL', 20240131, '001', 100, 'OB1', '900100', ''),"
      "(4, 'O''NEILL', 20240131, '001', 999, 'OB1', '900100', '')");
  header(4, "O'NEIL", 20240131);
  testing_support::PROCESA_LQD(run);
  EXPECT_EQ(run.LOC.SELECT,
            "SELECT * FROM LQD WHERE  LQD.CNS_LQE = 4 AND LQD.EMPLEADO = 'O''NEIL' ORDER BY "
            "LQD.F_RETIRO");
  EXPECT_DOUBLE_EQ(run.LOC.NETO, 100);
  EXPECT_EQ(run.LOC.NOMBRES.str(), "PAT O'NEIL");
}

// ---- Employee, position, motive ------------------------------------------

TEST_F(BodyTest, EmployeePositionAndMotive) {
  // The first two fields are what the settlement header holds; the other three are the texts
  // expected after the lookups.
  struct Case {
    const char* employee;
    const char* motive;
    const char* nombres;
    const char* oficio;
    const char* motivo;
  };
  const Case cases[] = {
      {"E1", "01", "JOSE PEREZ", "OFICIAL DE OBRA", "RENUNCIA VOLUNTARIA"},
      {"E9", "01", " ", "", "RENUNCIA VOLUNTARIA"},  // no such employee
      {"E2", "77", "ANA GOMEZ", "", ""},             // position and motive unknown
      {"E3", "01", "MARIA FERNANDA DEL CARMEN RODRIGUEZ", "OFICIAL DE OBRA",
       "RENUNCIA VOLUNTARIA"},  // cut at 35
  };
  fmdeo::Run& run = start();
  // The cases share one run and their order matters: E9 follows E1, so a lookup that finds nothing
  // must blank the name and position that E1 left. The name expected for E9 is a single blank, the
  // one that joins the two name fields.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.employee);
    header(1, c.employee, 20240131, c.motive);
    testing_support::LEE_EMPLEADO(run);
    EXPECT_EQ(run.LOC.NOMBRES.str(), c.nombres);
    EXPECT_EQ(run.db.OFI.DESCRIPCION.str(), c.oficio);
    EXPECT_EQ(run.db.MTR.MOTIVO.str(), c.motivo);
    // A motive that is not found, 77, blanks the description only; the code in the settlement
    // header stays.
    EXPECT_EQ(run.db.LQE.MOT_RETIRO.str(), c.motive);
  }
  // E3, the last case, is still in the buffer here, so the blank code expected after the next read
  // shows that a miss clears the employee's record.
  EXPECT_EQ(run.db.EMP.CODIGO.str(), "E3");
  header(1, "E9", 20240131);
  testing_support::LEE_EMPLEADO(run);
  EXPECT_EQ(run.db.EMP.CODIGO.str(), "");
  EXPECT_EQ(run.db.EMP.DOCTO_IDENT.str(), "");
}

// ---- Contractor and work site ----------------------------------------------

class WorkSiteTest : public BodyTest {
 protected:
  // Sets by hand what reading the employee and the lines would have left, then runs the work site
  // step alone. The subcontract buffer is not cleared here, so it keeps what an earlier call or
  // the test put in it. A test must have called start before, since this goes through run_.
  fmdeo::Run& resolve(const char* docto, const char* employee, int64_t f_retiro, const char* ctt,
                      const char* obr, uint8_t debug = 0) {
    fmdeo::Run& run = *run_;
    run.LOC.DEBUG = debug;
    header(1, employee, f_retiro);
    run.db.EMP.clear();
    run.db.EMP.CODIGO = employee;
    run.db.EMP.DOCTO_IDENT = docto;
    run.LOC.CTT = ctt;
    run.LOC.OBR = obr;
    testing_support::RESUELVE_OBRA(run);
    return run;
  }
};

TEST_F(WorkSiteTest, NoSubcontractLeavesTheLinesWorkSite) {
  fmdeo::Run& run = start();
  run.db.SBCT.IDF_SBC = "STALE";  // whatever the buffer held before
  resolve("CC200", "E2", 20240229, "900100", "OB1", /*debug=*/1);
  EXPECT_THAT(trace_rows(), ElementsAre(" sbcT:idf_sbc STALE NO ENCONTRADO"));
  // Only the key keeps its old text after a miss; the contractor of the subcontract is blank.
  EXPECT_EQ(run.db.SBCT.IDF_CTR.str(), "");
  EXPECT_EQ(run.LOC.OBR.str(), "OB1");
  EXPECT_EQ(run.db.OBR.DSC_OBR.str(), "EDIFICIO CENTRAL");
  EXPECT_EQ(run.LOC.EMPRESA.str(), "CONSTRUCTORA ANDINA");
  EXPECT_THAT(events(), IsEmpty());  // no history statement, no debugging stop
}

// E1's document has a subcontract for OB1, so the history is read. Its row of 15.01.2023 does not
// match the retirement date; the row of 31.01.2024 does, and its OB2 and 900200 replace those of
// the subcontract. LOC.OBR takes OB2 as well.
TEST_F(WorkSiteTest, HistoryOfTheRetirementDateReplacesTheWorkSite) {
  fmdeo::Run& run = start();
  resolve("CC100", "E1", 20240131, "900100", "OB1", /*debug=*/1);
  EXPECT_EQ(run.db.SBCT.IDF_CTR.str(), "900200");
  EXPECT_EQ(run.db.SBCT.CDG_OBR.str(), "OB2");
  EXPECT_EQ(run.LOC.OBR.str(), "OB2");
  EXPECT_EQ(run.db.OBR.DSC_OBR.str(), "BODEGA NORTE");
  EXPECT_EQ(run.LOC.EMPRESA.str(), "CONSTRUCTORA ANDINA");  // the lines' contractor
  EXPECT_THAT(trace_rows(), IsEmpty());
  const std::string history =
      " SELECT * FROM SMR  WHERE  SMR.CODIGOEMP = 'E1' ORDER BY SMR.FCH_RET";
  // With DEBUG on the stops follow the steps in order: the subcontract's work site, the history
  // statement, one stop for each of the two history rows, and the outcome.
  EXPECT_THAT(
      event_texts("stop"),
      ElementsAre(" SBCT:CDG_OBR OB1", history, "SMR:FCH_RET 15.01.2023 LQE:F_RETIRO 31.01.2024",
                  "SMR:FCH_RET 31.01.2024 LQE:F_RETIRO 31.01.2024",
                  " NUEVO SBCT:CDG_OBR OB2 SMR:CDG_OBR OB2 SBCT:CDG_OBR OB2"));
  EXPECT_THAT(event_texts("clipboard"), ElementsAre(history));
}

// Neither history row is of 29.02.2024, so the subcontract keeps OB1, and the work site stays the
// line's OB3: it is not replaced by the subcontract's. The OB2 in the last stop is just what the
// history buffer holds after its last row.
TEST_F(WorkSiteTest, HistoryWithoutTheRetirementDateKeepsTheSubcontract) {
  fmdeo::Run& run = start();
  resolve("CC100", "E1", 20240229, "900100", "OB3", /*debug=*/1);
  EXPECT_EQ(run.db.SBCT.IDF_CTR.str(), "900100");
  EXPECT_EQ(run.db.SBCT.CDG_OBR.str(), "OB1");
  EXPECT_EQ(run.LOC.OBR.str(), "OB3");
  EXPECT_THAT(
      event_texts("stop"),
      ElementsAre(" SBCT:CDG_OBR OB1", testing::_, "SMR:FCH_RET 15.01.2023 LQE:F_RETIRO 29.02.2024",
                  "SMR:FCH_RET 31.01.2024 LQE:F_RETIRO 29.02.2024",
                  " NUEVO SBCT:CDG_OBR OB1 SMR:CDG_OBR OB2 SBCT:CDG_OBR OB1"));
}

TEST_F(WorkSiteTest, WorkSiteByFaxCodeAndWhatIsNotFound) {
  fmdeo::Run& run = start();
  resolve("CC200", "E2", 20240229, "900100XXXXXXY", "FX9");
  EXPECT_EQ(run.LOC.EMPRESA.str(), "CONTRATISTA LARGA");  // looked up by 12 characters
  // FX9 is no work site code, so the search by code finds nothing and the one by fax code finds
  // OB2.
  EXPECT_EQ(run.db.OBR.CDG_OBR.str(), "OB2");
  EXPECT_EQ(run.LOC.SQL, " SELECT * FROM OBR  WHERE  OBR.FAX_OBR = 'FX9'");
  EXPECT_THAT(trace_rows(), ElementsAre(" sbcT:idf_sbc  NO ENCONTRADO"));

  // Sets the first call's trace rows apart, as the exact list below holds only those of the second
  // call.
  mark_trace();
  resolve("CC200", "E2", 20240229, "ZZZ", "NOPE");
  EXPECT_THAT(trace_rows(),
              ElementsAre(" sbcT:idf_sbc  NO ENCONTRADO", " LOC:CTT ZZZ NO ENCONTRADO",
                          " LOC:OBR NOPE NO ENCONTRADO"));
  // The first call had found a company and a work site; the misses must blank them, or the earlier
  // texts would pass for this settlement's.
  EXPECT_EQ(run.LOC.EMPRESA.str(), "");
  EXPECT_EQ(run.db.CTT.IDF_CTR.str(), "");
  EXPECT_EQ(run.db.OBR.DSC_OBR.str(), "");

  // A blank code: the fax search looks for a blank literal.
  resolve("CC200", "E2", 20240229, "900100", "");
  EXPECT_EQ(run.LOC.SQL, " SELECT * FROM OBR  WHERE  OBR.FAX_OBR = ''");
  // OB3 is the row stored with an empty fax code, so a blank work site code ends up there.
  EXPECT_EQ(run.db.OBR.CDG_OBR.str(), "OB3");
  EXPECT_THAT(events(), IsEmpty());
}

TEST_F(WorkSiteTest, RefusedStatementsStopWithTheirTexts) {
  fmdeo::Run& run = start();
  (void)run.db.Files.SMR.close();
  resolve("CC100", "E1", 20240131, "900100", "OB1");
  const std::string history =
      " SELECT * FROM SMR  WHERE  SMR.CODIGOEMP = 'E1' ORDER BY SMR.FCH_RET";
  EXPECT_THAT(event_texts("stop"), ElementsAre("File Not Open SMR  " + history));
  EXPECT_THAT(event_texts("clipboard"), ElementsAre(history));
  // A refused history statement counts as no history: the work site of the line remains.
  EXPECT_EQ(run.LOC.OBR.str(), "OB1");
  (void)run.db.Files.SMR.open();

  mark_trace();
  // Removes the events recorded so far, so that the lists below hold only those of the second
  // call.
  std::remove(events_.c_str());
  (void)run.db.Files.SBCT.close();
  (void)run.db.Files.OBR.close();
  resolve("CC100", "E1", 20240131, "900100", "OB1");
  const std::string subcontract = " SELECT * FROM SBCT  WHERE  SBCT.IDF_SBC = 'CC100'";
  const std::string fax = " SELECT * FROM OBR  WHERE  OBR.FAX_OBR = 'OB1'";
  // The two refusals show differently: the one on SBCT carries its statement in the stop, the one
  // on OBR gives only a number and the file, and its statement is found on the clipboard. The
  // contractor is still looked up in between, as CTT is open, so no row reports it missing.
  EXPECT_THAT(event_texts("stop"), ElementsAre("File Not Open SBCT  " + subcontract, "37 OBR "));
  EXPECT_THAT(event_texts("clipboard"), ElementsAre(subcontract, fax));
  EXPECT_THAT(trace_rows(),
              ElementsAre(" sbcT:idf_sbc CC100 NO ENCONTRADO",  // the buffer as read before
                          " LOC:OBR OB1 NO ENCONTRADO"));
  (void)run.db.Files.SBCT.open();
  (void)run.db.Files.OBR.open();
}

// ---- Fund ---------------------------------------------------------------------

TEST_F(BodyTest, FirstFundInCodeOrder) {
  struct Case {
    const char* employee;
    const char* fondo;
    const char* descripcion;
  };
  // E1 expects 01 although 03 was inserted first, so the order comes from the statement. E2 has no
  // fund and must lose what E1 left; E3 has a code without a description, and the code is kept.
  const Case cases[] = {{"E1", "01", "PORVENIR"}, {"E2", "", ""}, {"E3", "77", ""}, {"", "", ""}};
  fmdeo::Run& run = start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.employee);
    run.db.EMP.CODIGO = c.employee;
    testing_support::LEE_FONDO(run);
    EXPECT_EQ(run.LOC.SQL, std::string("SELECT * FROM FEM WHERE FEM.EMPLEADO = '") + c.employee +
                               "'ORDER BY FEM.FONDO");
    EXPECT_EQ(run.db.FEM.FONDO.str(), c.fondo);
    EXPECT_EQ(run.db.FNC.DESCRIPCION.str(), c.descripcion);
  }
  (void)run.db.Files.FEM.close();
  testing_support::LEE_FONDO(run);
  EXPECT_THAT(event_texts("stop"), ElementsAre("37 fem "));
  (void)run.db.Files.FEM.open();
}

// ---- Totals band -----------------------------------------------------------------

TEST_F(BodyTest, TotalsOfTheSettlement) {
  // The total to pay is the net (in a run a sum of whole pesos); its words
  // are those of the whole amount that the figure shows, split between
  // words only.
  struct Case {
    double neto;
    double vlr_pag;
    const char* dsc_liq;
    const char* monto;
    const char* monto2;
  };
  // The words round the amount while the figure keeps it: 999.89 reads as a thousand, and -0.40 as
  // zero though it is still marked negative. The first part takes whole words up to 15 characters:
  // "MIL PESOS M/CTE" just fits, "CERO PESOS M/CTE" has 16 and passes its last word on.
  const Case cases[] = {
      {0, 0, "", "CERO PESOS", "M/CTE"},
      {-0.40, -0.40, "Liquidacion Negativa", "CERO PESOS", "M/CTE"},
      {-250, -250, "Liquidacion Negativa", "MENOS", "DOSCIENTOS CINCUENTA PESOS M/CTE"},
      {999.89, 999.89, "", "MIL PESOS M/CTE", ""},
      {1234.567, 1234.567, "", "MIL DOSCIENTOS", "TREINTA Y CINCO PESOS M/CTE"},
      {3421049.50, 3421049.50, "", "TRES MILLONES",
       "CUATROCIENTOS VEINTIUN MIL CINCUENTA PESOS M/CTE"},
      {3421049.49, 3421049.49, "", "TRES MILLONES",
       "CUATROCIENTOS VEINTIUN MIL CUARENTA Y NUEVE PESOS M/CTE"},
      {777777777, 777777777, "", "SETECIENTOS",
       "SETENTA Y SIETE MILLONES SETECIENTOS SETENTA Y SIETE MIL SETECIENTOS SETENTA Y SIETE "
       "PESOS M/CTE"},
      // Beyond the 64-bit range the words are those of its nearest end.
      {-1e19, -1e19, "Liquidacion Negativa", "MENOS NUEVE",
       "TRILLONES DOSCIENTOS VEINTITRES MIL TRESCIENTOS SETENTA Y DOS BILLONES TREINTA Y SEIS MIL "
       "OCHOCIENTOS CINCUENTA Y CUATRO MILLONES SETECIENTOS SETENTA Y CINCO MIL OCHOCIENTOS OCHO "
       "PESOS M/CTE"},
  };
  fmdeo::Run& run = start();
  run.db.LQE.VLR_CES_PAR = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.neto);
    // Needed in this test because no lines are read: with zero here the band would be skipped, as
    // the end of the test shows.
    run.LOC.CON_LINEAS = 1;
    run.LOC.NETO = c.neto;
    testing_support::IMPRIME_TOTALES(run);
    EXPECT_EQ(run.LOC.VLR_PAG, c.vlr_pag);  // the partial severance is not subtracted
    EXPECT_EQ(run.LOC.DSC_LIQ.str(), c.dsc_liq);
    EXPECT_EQ(run.LOC.MONTO.str(), c.monto);
    EXPECT_EQ(run.LOC.MONTO2.str(), c.monto2);
    EXPECT_DOUBLE_EQ(run.SAV.VLR_CES_PAR, 300);
  }

  // Without accepted lines nothing changes and nothing prints.
  run.LOC.CON_LINEAS = 0;
  // This net and the partial severance below differ from those of the last case, so any assignment
  // made by the skipped band would show in the two checks that follow.
  run.LOC.NETO = 5;
  run.db.LQE.VLR_CES_PAR = 1;
  testing_support::IMPRIME_TOTALES(run);
  EXPECT_DOUBLE_EQ(run.LOC.VLR_PAG, -1e19);
  EXPECT_DOUBLE_EQ(run.SAV.VLR_CES_PAR, 300);
  // These texts come from the cases in the loop, which share one report, and show that the
  // description and the words reach the page and not just the fields.
  std::vector<std::string> printed = printed_texts();
  EXPECT_THAT(printed, Contains("Liquidacion Negativa"));
  EXPECT_THAT(printed, Contains("MENOS NUEVE"));
}

}  // namespace
