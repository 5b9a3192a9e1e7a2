// The comma-separated export of a run to "Archivo": the header line, one data
// line per accepted detail line, the totals line after each settlement that
// printed its totals band, cells quoted when they hold a comma or a quote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/nomdat.h"
#include "procedure/run.h"
#include "tests/run_fixture.h"
#include "tests/support/routines.h"

namespace {

using nomdat::GLO;
using nomdat::QXF;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::read_file;
using testing_support::split_lines;

// Thirty titles, each followed by a comma, so a reader finds 31 cells with the last one empty.
// Data lines stop after title 26 and totals lines after title 30, each with the same closing
// comma.
constexpr char kHeaderLine[] =
    "Contratista,C. de C.,Nombre :,Codigo :,Relacion Sindical :,Fecha de Liquidacion :,"
    "Fechas de Retiro :,Obra :,Descripcion :,Ingreso :,Tiempo a Descontar :,"
    "Tiempo de Servicio :,Salario Basico del Mes :,Fondo :,Descripcion :,Oficio :,"
    "Descripcion :,Motivo de Retiro :,Descripcion :,Concepto,Descripcion,Dias,Horas,Devengado,"
    "Deduciones,Salario Base,Total Liquidacion : ,Liquidacion Parcial de Cesantias :,"
    "Total a Pagar :,Descripcion :,";

// Settlement 1 has two earnings, one with half a peso, and a deduction. Settlement 2 has ESTADO
// 'Z', a name with a comma and quotes, and no SBCT or FEM row. The only line of settlement 3 has
// MARCA '2'. The expected cells below depend on these values.
constexpr char kPayroll[] = R"sql(
INSERT INTO CPT (CONCEPTO, DESCRIPCION, CLASE) VALUES
  ('001', 'SUELDO BASICO', '1'), ('101', 'APORTE SALUD', '2');
INSERT INTO EMP (CODIGO, NOMBRE1, NOMBRE2, OFICIO, REL_SINDICAL, DOCTO_IDENT) VALUES
  ('E1', 'JUAN', 'PEREZ', 'OF1', 'SI', 'CC100'),
  ('E2', 'GOMEZ, ANA', '"LA NEGRA"', 'OF1', 'NO', 'CC200'),
  ('E3', 'LUIS', 'ZAPATA', 'OF1', 'NO', 'CC300');
INSERT INTO OFI (OFICIO, DESCRIPCION) VALUES ('OF1', 'OFICIAL DE OBRA');
INSERT INTO MTR (CODIGO, MOTIVO) VALUES ('01', 'RENUNCIA VOLUNTARIA');
INSERT INTO CTT (IDF_CTR, NOMBRE) VALUES ('900100', 'CONSTRUCTORA ANDINA S.A.');
INSERT INTO OBR (CDG_OBR, DSC_OBR, FAX_OBR) VALUES ('OB1', 'EDIFICIO CENTRAL', '');
INSERT INTO SBCT (IDF_SBC, IDF_CTR, CDG_OBR) VALUES ('CC100', '900100', 'OB1');
INSERT INTO FEM (EMPLEADO, FONDO) VALUES ('E1', '01');
INSERT INTO FNC (FONDO, DESCRIPCION) VALUES ('01', 'PORVENIR');
INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, F_LIQ, F_INGRESO, TIEMP_SERV, TIEMP_DSCTO,
                 SAL_BAS_MES, VLR_CES_PAR, MOT_RETIRO, ESTADO) VALUES
  (1, 'E1', 20240131, 20240205, 20200115, 1476, 10, 1300000, 300000, '01', ' '),
  (2, 'E2', 20240229, 20240305, 20210601, 990, 0, 1450000, 0, '01', 'Z'),
  (3, 'E3', 20240331, 20240405, 20220301, 760, 0, 1160000, 0, '01', ' ');
INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, HORAS, SAL_PRO, DIAS_PORC,
                 CDG_OBR, IDF_CTR, MARCA) VALUES
  (1, 'E1', 20240131, '001', 1300000, 240, 1300000, 30, 'OB1', '900100', ''),
  (1, 'E1', 20240131, '001', 50000.5, 0, 1300000, 1.5, 'OB1', '900100', ''),
  (1, 'E1', 20240131, '101', 52000, 0, 1300000, 4.25, 'OB1', '900100', ''),
  (2, 'E2', 20240229, '001', 1450000, 240, 1450000, 30, 'OB1', '900100', ''),
  (3, 'E3', 20240331, '001', 1160000, 240, 1160000, 30, 'OB1', '900100', '2');
)sql";

// The cells of a line as RFC 4180 reads them.
std::vector<std::string> split_cells(const std::string& line) {
  // Starts with one cell, so an empty line gives one empty cell, and a closing comma adds another:
  // "a,b," gives three.
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // The doubled quote has to be tested before the single one, or the first of the pair would
      // end the quoted part. The text "A ""B""" in quotes reads as A "B".
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// Cells 1 to 19 of settlement 1.
const std::vector<std::string> kSettlement1 = {"CONSTRUCTORA ANDINA S.A.",
                                               "900100",
                                               "JUAN PEREZ",
                                               "E1",
                                               "SI",
                                               "05.02.2024",
                                               "31.01.2024",
                                               "OB1",
                                               "EDIFICIO CENTRAL",
                                               "15.01.2020",
                                               "000000000000010",
                                               "000000000001476",
                                               "000000001300000",
                                               "01",
                                               "PORVENIR",
                                               "OF1",
                                               "OFICIAL DE OBRA",
                                               "RENUNCIA VOLUNTARIA",
                                               "01"};

// Takes the first list by value, so the shared kSettlement1 stays as it is for the next line's
// expectation.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ExportTest : public testing_support::RunTest {
 protected:
  // Loads the payroll, opens the report and sets the destination before starting it; the caller
  // then picks the settlements and calls PROCESA_LQE. The returned run belongs to the fixture.
  fmdeo::Run& start() {
    db_.exec(kPayroll);
    fmdeo::Run& run = start_run();
    open_report();
    // The lower case and the trailing blanks here and in the file name are deliberate: the export
    // must still end up in "LQ.qxt".
    QXF.DESTINO = "archivo  ";
    QXF.TMPFILE = db_.dir().file("LQ") + "  ";
    run.destination().start();
    return run;
  }
  std::string exported() {
    // The destination is finished before the file is read, so call this once, after the last line
    // has been written.
    run_->destination().finish();
    return read_file(db_.dir().file("LQ.qxt"));
  }
};

TEST_F(ExportTest, RunWithoutSettlementsHoldsTheHeaderLineOnly) {
  fmdeo::Run& run = start();
  run.LOC.TIPO_LIQ = "Particular";
  // No settlement in the payroll has number 99, so nothing is selected.
  run.db.LQE.CNS = 99;
  testing_support::PROCESA_LQE(run);
  // Pins the length of the literal itself, so a slip in its joined pieces shows apart from a fault
  // in the export.
  EXPECT_EQ(std::string(kHeaderLine).size(), 429u);
  EXPECT_EQ(exported(), std::string(kHeaderLine) + "\r\n");
}

TEST_F(ExportTest, DataLinesAndTheTotalsLineOfEachSettlement) {
  fmdeo::Run& run = start();
  run.LOC.TIPO_LIQ = "Global";
  testing_support::PROCESA_LQE(run);
  std::vector<std::string> lines = split_lines(exported());
  // Header, three data lines and the totals line of settlement 1; settlement
  // 2 is not selected and settlement 3 has no accepted line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], kHeaderLine);
  // Class '1' puts the amount in the earnings cell and leaves zeros in the deductions. Amounts
  // have 15 digits, days three decimals and hours two.
  EXPECT_THAT(split_cells(lines[1]),
              ElementsAreArray(join(
                  kSettlement1, {"001", "SUELDO BASICO", "000030.000", "0000240.00",
                                 "000000001300000", "000000000000000", "000000001300000", ""})));
  // The stored 50000.5 is exported as 50001, rounded up at the half, while 1.5 days keep their
  // decimals.
  EXPECT_THAT(split_cells(lines[2]),
              ElementsAreArray(join(
                  kSettlement1, {"001", "SUELDO BASICO", "000001.500", "0000000.00",
                                 "000000000050001", "000000000000000", "000000001300000", ""})));
  // Concept 101 is of class '2', so its 52000 goes to the deductions cell and the earnings cell is
  // zero.
  EXPECT_THAT(split_cells(lines[3]),
              ElementsAreArray(join(
                  kSettlement1, {"101", "APORTE SALUD", "000004.250", "0000000.00",
                                 "000000000000000", "000000000052000", "000000001300000", ""})));
  // The seven concept cells stay empty. The total adds the rounded amounts: 1300000 + 50001 -
  // 52000 = 1298001. The 300000 has its own cell and isn't taken off the amount to pay.
  EXPECT_THAT(split_cells(lines[4]),
              ElementsAreArray(join(kSettlement1, {"", "", "", "", "", "", "", "000000001298001",
                                                   "000000000300000", "000000001298001", "", ""})));
  // Checks the raw text, because split_cells would hide quotes put around cells that don't need
  // them.
  EXPECT_EQ(lines[1].substr(0, 49), "CONSTRUCTORA ANDINA S.A.,900100,JUAN PEREZ,E1,SI,");
  // The net is back at zero after the run, so settlement 1's amount isn't carried on.
  EXPECT_DOUBLE_EQ(run.LOC.NETO, 0);
}

TEST_F(ExportTest, CommaAndQuotesInsideACellAreQuoted) {
  fmdeo::Run& run = start();
  run.LOC.TIPO_LIQ = "Particular";
  // The number, the retirement date and the employee range all point to settlement 2, which the
  // Global run above passes over.
  run.LOC.CON_FECHA = "1";
  run.LOC.F_RETIRO = day(20240229);
  run.db.LQE.CNS = 2;
  GLO.E_D = "E2";
  GLO.E_H = "E2";
  testing_support::PROCESA_LQE(run);
  std::vector<std::string> lines = split_lines(exported());
  ASSERT_EQ(lines.size(), 3u);
  // The whole name is wrapped in quotes and each inner quote doubled, so it ends in three. The two
  // commas before it enclose the empty subcontract cell.
  EXPECT_NE(lines[1].find("S.A.,,\"GOMEZ, ANA \"\"LA NEGRA\"\"\",E2,NO,"), std::string::npos);
  std::vector<std::string> cells = split_cells(lines[1]);
  // 19 settlement cells, 7 concept cells and the empty one after the closing comma; the totals
  // line has 19, 11 and 1.
  ASSERT_EQ(cells.size(), 27u);
  EXPECT_EQ(cells[0], "CONSTRUCTORA ANDINA S.A.");
  EXPECT_EQ(cells[1], "");  // no subcontract
  EXPECT_EQ(cells[2], "GOMEZ, ANA \"LA NEGRA\"");
  EXPECT_EQ(cells[3], "E2");
  EXPECT_EQ(cells[13], "");  // no fund
  EXPECT_EQ(split_cells(lines[2]).size(), 31u);
}

TEST_F(ExportTest, FailedWritesAreReportedOncePerRun) {
  db_.exec(kPayroll);
  start_run();
  open_report();
  QXF.DESTINO = "Archivo";
  const std::string name = db_.dir().file("missing") + "/LQ.qxt";
  for (int i = 0; i < 2; ++i) {
    // A new Run for each pass, since the report of a failed write is counted per run.
    run_ = std::make_unique<fmdeo::Run>();
    open_report();
    run_->ASC4.set_name(name);  // its folder does not exist: nothing opens
    run_->LOC.TIPO_LIQ = "Global";
    testing_support::PROCESA_LQE(*run_);
    EXPECT_TRUE(run_->incomplete());
  }
  std::vector<std::string> messages = event_texts("message");
  // Each run has several lines to write, yet two runs leave just two messages.
  ASSERT_EQ(messages.size(), 2u);
  // Only the start is compared; the reason after the colon is left open.
  EXPECT_EQ(messages[0].rfind("No se pudo escribir " + name + ": ", 0), 0u) << messages[0];
  EXPECT_EQ(messages[1], messages[0]);
}

}  // namespace
