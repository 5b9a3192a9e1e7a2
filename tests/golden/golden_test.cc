// The host program run on a small payroll, its outputs compared whole with
// the files stored beside this test: for every case the export (Archivo), the
// index and a text dump of every page file (MetaFile), the events of both
// runs and the trace rows. A difference fails with a unified diff;
// scripts/golden-record.sh records the files anew when a change is meant.
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"
#include "tests/support/page_dump.h"

namespace {

using testing_support::FixtureDb;
using testing_support::matches_golden;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::split_lines;

// Three settlements that the selections keep, and two that they leave out:
// a re-settled one (INDRELIQ "1") and one of a status outside the list.
// José María earns and pays a deduction, has a line marked "2", a line of
// another retirement date and a concept missing from CPT; the employee
// O'HARA has a quote in the code and a comma and quotes in the name, and a
// contractor with a comma and quotes; Luis's loan makes the net negative.
// Trace rows are on. Branch codes: 001, 002 and 007.
constexpr char kPayroll[] = R"sql(
INSERT INTO VQX (VARIABLE, VALOR, DESCRIPCION, TIPO) VALUES
  ('Fmdeo:debug', '1', 'Visualizar Impresion de Liquidaciones Definitvas fmdef', 'Numerica');
INSERT INTO CPT (CONCEPTO, DESCRIPCION, CLASE) VALUES
  ('001', 'SUELDO BASICO', '1'), ('002', 'CESANTIAS', '1'), ('003', 'VACACIONES', '1'),
  ('101', 'APORTE SALUD', '2'), ('102', 'PRESTAMO', '2');
INSERT INTO EMP (CODIGO, NOMBRE1, NOMBRE2, OFICIO, REL_SINDICAL, DOCTO_IDENT) VALUES
  ('E1', 'JOSÉ MARÍA', 'PEÑA NÚÑEZ', 'OF1', 'SI', 'CC100'),
  ('O''HARA', 'ANA "LA MONA",', 'O''HARA', 'OF2', 'NO', 'CC200'),
  ('E3', 'LUIS', 'ZAPATA', 'OF2', 'NO', 'CC300');
INSERT INTO OFI (OFICIO, DESCRIPCION) VALUES ('OF1', 'OFICIAL DE OBRA'), ('OF2', 'AYUDANTE');
INSERT INTO MTR (CODIGO, MOTIVO) VALUES ('01', 'RENUNCIA VOLUNTARIA'), ('02', 'FIN DE OBRA');
INSERT INTO CTT (IDF_CTR, NOMBRE) VALUES
  ('900100', 'CONSTRUCTORA ANDINA S.A.'), ('900200', 'OBRAS "EL PUENTE", LTDA');
INSERT INTO OBR (CDG_OBR, DSC_OBR, FAX_OBR) VALUES
  ('OB1', 'EDIFICIO CENTRAL', ''), ('OB2', 'BODEGA NORTE', 'FX2');
INSERT INTO SBCT (IDF_SBC, IDF_CTR, CDG_OBR) VALUES
  ('CC100', '900100', 'OB1'), ('CC200', '900200', 'OB2'), ('CC300', '900100', 'OB1');
INSERT INTO FEM (EMPLEADO, FONDO) VALUES ('E1', '01'), ('O''HARA', '02'), ('E3', '01');
INSERT INTO FNC (FONDO, DESCRIPCION) VALUES ('01', 'PORVENIR'), ('02', 'PROTECCION');
INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, F_LIQ, F_INGRESO, TIEMP_SERV, TIEMP_DSCTO,
                 SAL_BAS_MES, VLR_CES_PAR, MOT_RETIRO, INDRELIQ, ESTADO) VALUES
  (1, 'E1', 20240131, 20240205, 20200115, 1476, 10, 1300000, 300000, '01', '', ' '),
  (2, 'O''HARA', 20240229, 20240305, 20210601, 990, 0, 1450000, 0, '02', '', '1'),
  (3, 'E3', 20240331, 20240405, 20220301, 760, 0, 1160000, 0, '02', '', 'X'),
  (4, 'E1', 20231130, 20231205, 20200115, 1386, 0, 1250000, 0, '01', '1', ' '),
  (5, 'E3', 20240131, 20240210, 20220301, 700, 0, 1160000, 0, '02', '', 'Z');
INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, HORAS, SAL_PRO, DIAS_PORC,
                 CDG_OBR, IDF_CTR, MARCA, SUCURSALOZE) VALUES
  (1, 'E1', 20240131, '001', 1300000, 240, 1300000, 30, 'OB1', '900100', '', '001'),
  (1, 'E1', 20240131, '002', 1476000.5, 0, 1300000, 410.125, 'OB1', '900100', '', '001'),
  (1, 'E1', 20240131, '101', 52000, 0, 1300000, 4, 'OB1', '900100', '', '001'),
  (1, 'E1', 20240131, '003', 999999, 0, 1300000, 15, 'OB1', '900100', '2', '001'),
  (1, 'E1', 20231231, '001', 888888, 240, 1300000, 30, 'OB1', '900100', '', '001'),
  (1, 'E1', 20240131, '999', 1000, 0, 0, 0, 'OB1', '900100', '1', '001'),
  (2, 'O''HARA', 20240229, '001', 1450000, 240, 1450000, 30, 'OB2', '900200', '', '002'),
  (2, 'O''HARA', 20240229, '003', 725000.25, 0, 1450000, 15, 'OB2', '900200', '', '002'),
  (2, 'O''HARA', 20240229, '101', 58000, 0, 1450000, 4, 'OB2', '900200', '', '002'),
  (3, 'E3', 20240331, '001', 1160000, 240, 1160000, 30, 'OB1', '900100', '', '007'),
  (3, 'E3', 20240331, '101', 46400, 0, 1160000, 4, 'OB1', '900100', '', '007'),
  (3, 'E3', 20240331, '102', 2500000, 0, 1160000, 0, 'OB1', '900100', '1', '007'),
  (4, 'E1', 20231130, '001', 1250000, 240, 1250000, 30, 'OB1', '900100', '', '001'),
  (5, 'E3', 20240131, '001', 1160000, 240, 1160000, 30, 'OB1', '900100', '', '007');
)sql";

struct Outputs {
  int status = -1;
  std::string err;
  std::string events;
  std::string trace;
  std::string export_file, index, pages;
};

// One run of the host program in a folder of its own (the output base name
// "LQ" is relative, so the index names no temporary folder).
Outputs run_case(const std::string& dest, const std::vector<std::string>& args) {
  FixtureDb db;
  db.exec(kPayroll);
  const std::string& folder = db.dir().path();
  std::string command = "cd " + shell_quote(folder) + " && " + shell_quote(FMDEO_BIN) +
                        " run --db nomina.db --out LQ --dest " + dest +
                        " --no-print --on-stop continue --clock 2024-04-10T16:05:09"
                        " --user AUDITORA --events events.jsonl";
  for (const std::string& a : args) command += " " + shell_quote(a);
  const auto r = run_command(command);
  Outputs o;
  o.status = r.status;
  o.err = r.err;
  // The run's summary names the files it wrote by their full paths: the
  // test's folder is FOLDER there.
  o.events = read_file(db.dir().file("events.jsonl"));
  for (const std::string& name : {folder, std::filesystem::canonical(folder).string()}) {
    for (size_t at = o.events.find(name); at != std::string::npos; at = o.events.find(name, at)) {
      o.events.replace(at, name.size(), "FOLDER");
    }
  }
  for (const std::string& row : db.rows("SELECT TEXTO FROM RRU ORDER BY ID")) {
    o.trace += row + "\n";
  }
  o.export_file = read_file(db.dir().file("LQ.qxt"));
  o.index = read_file(db.dir().file("LQ.wqx"));
  std::vector<std::string> pages;
  const std::vector<std::string> lines = split_lines(o.index);
  for (size_t i = 1; i < lines.size(); ++i) pages.push_back(db.dir().file(lines[i]));
  o.pages = testing_support::dump_page_files(pages);
  return o;
}

struct Case {
  std::string name;
  std::vector<std::string> args;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GoldenTest : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenTest, OutputsAsStored) {
  const Case& c = GetParam();
  const Outputs archivo = run_case("Archivo", c.args);
  const Outputs metafile = run_case("MetaFile", c.args);
  EXPECT_EQ(archivo.status, 0) << archivo.err;
  EXPECT_EQ(metafile.status, 0) << metafile.err;
  const std::string dir = c.name + "/";
  EXPECT_TRUE(matches_golden(dir + "export.qxt", archivo.export_file));
  EXPECT_TRUE(matches_golden(dir + "events-archivo.jsonl", archivo.events));
  EXPECT_TRUE(matches_golden(dir + "index.wqx", metafile.index));
  EXPECT_TRUE(matches_golden(dir + "pages.txt", metafile.pages));
  EXPECT_TRUE(matches_golden(dir + "events-metafile.jsonl", metafile.events));
  EXPECT_TRUE(matches_golden(dir + "trace.txt", metafile.trace));
  // The destination changes where the outputs go, not what is read.
  EXPECT_EQ(archivo.trace, metafile.trace);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRunKind, GoldenTest,
    ::testing::Values(
        // Every settlement of the listed statuses, not re-settled.
        Case{"global", {"--kind", "Global"}},
        // With a date the status list is left out: settlement 5 comes too.
        Case{"global-dated", {"--kind", "Global", "--retirement", "2024-01-31"}},
        // The current settlement, by its key with the quote in the code.
        Case{"particular", {"--kind", "Particular", "--current", "2:O'HARA"}},
        // The current settlement's employee on the given date only.
        Case{"particular-dated",
             {"--kind", "Particular", "--current", "1", "--retirement", "2024-01-31"}},
        // Branches 001 to 005, and a filter whose colons become points
        // except inside its literal.
        Case{"clasificado",
             {"--kind", "Clasificado", "--criterion", "1,Sucursal OZE,001,005", "--filter",
              "LQE:SAL_BAS_MES > 0 AND LQE:EMPLEADO <> 'X:Y'"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (char ch : info.param.name) name += ch == '-' ? '_' : ch;
      return name;
    });

}  // namespace
