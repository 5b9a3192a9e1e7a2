/*
 * Builds a payroll database in the fixture's folder, fills it with a few rows, and points the
 * host's globals at it. The schema goes in through the platform's own connection, while exec() and
 * rows() open a separate SQLite connection for each call, so they can change or inspect the file
 * beside the code under test. The constructor has to succeed before load_small_payroll() has
 * tables to insert into. reset_host() works on process-wide state rather than on the database, and
 * event_lines() reads back the log it sets.
 */
#include "tests/support/fixture_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/nomdat.h"
#include "host/nomdev.h"
#include "host/prog_schema.h"
#include "platform/cancel.h"
#include "platform/db/driver.h"
#include "platform/face/event_log.h"
#include "platform/face/face.h"
#include "platform/face/preview.h"
#include "platform/pages/printer.h"

namespace testing_support {

// path_ is derived from dir_, so dir_ must be constructed first. Failures are reported with
// ADD_FAILURE because the ASSERT macros return from the function, which a constructor does not
// allow.
FixtureDb::FixtureDb() : path_(dir_.file("nomina.db")) {
  std::string error;
  auto db = testing_support::open_db(path_, &error, /*create=*/true);
  if (!db) {
    ADD_FAILURE() << "fixture database: " << error;
  } else if (platform::Status st = hostprog::init_schema(*db); !st.ok()) {
    ADD_FAILURE() << "fixture database: " << st.text();
  }
}

// Runs one or more statements. There is no transaction unless the text opens one: an error stops
// the script, and the statements before it stay committed. An open that fails ends this function
// only, not the calling test.
void FixtureDb::exec(const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  // Waits up to 5 seconds for a lock held by another connection instead of failing at once with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\nin: " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

// Gives each row as its columns joined by "|". NULL adds nothing, just like an empty text, so 1,
// NULL, 'x' reads "1||x". A statement that does not prepare fails the test and yields no rows.
std::vector<std::string> FixtureDb::rows(const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK) return rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << "\nin: " << sql;
    sqlite3_close(db);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i) row += "|";
      const unsigned char* t = sqlite3_column_text(stmt, i);
      if (t) row += reinterpret_cast<const char*>(t);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

void FixtureDb::load_small_payroll() {
  // LQE.CNS and LQD.CNS_LQE tie each settlement to its detail lines: three for E1, two each for E2
  // and E3. The cases differ on purpose of coverage: ESTADO is ' ', '1' and 'X', E3 has no FEM
  // row, and only E1's document appears in SBCT. Dates are integers in year, month, day order, so
  // 20240131 is 31 January 2024.
  exec(R"sql(
INSERT INTO VQX (VARIABLE, VALOR, DESCRIPCION, TIPO) VALUES
  ('Fmdeo:debug', '0', 'Visualizar Impresion de Liquidaciones Definitvas fmdef', 'Numerica');
INSERT INTO CPT (CONCEPTO, DESCRIPCION, CLASE) VALUES
  ('001', 'SUELDO BASICO', '1'), ('002', 'CESANTIAS', '1'), ('101', 'APORTE SALUD', '2');
INSERT INTO EMP (CODIGO, NOMBRE1, NOMBRE2, OFICIO, REL_SINDICAL, DOCTO_IDENT) VALUES
  ('E1', 'JOSÉ MARÍA', 'PEÑA NÚÑEZ', 'OF1', 'SI', 'CC100'),
  ('E2', 'ANA', 'GÓMEZ', 'OF1', 'NO', 'CC200'),
  ('E3', 'LUIS', 'ZAPATA', 'OF2', 'NO', 'CC300');
INSERT INTO OFI (OFICIO, DESCRIPCION) VALUES ('OF1', 'OFICIAL DE OBRA'), ('OF2', 'AYUDANTE');
INSERT INTO MTR (CODIGO, MOTIVO) VALUES ('01', 'RENUNCIA VOLUNTARIA'), ('02', 'FIN DE OBRA');
INSERT INTO CTT (IDF_CTR, NOMBRE) VALUES ('900100', 'CONSTRUCTORA ANDINA S.A.');
INSERT INTO OBR (CDG_OBR, DSC_OBR, FAX_OBR) VALUES ('OB1', 'EDIFICIO CENTRAL', '');
INSERT INTO SBCT (IDF_SBC, IDF_CTR, CDG_OBR) VALUES ('CC100', '900100', 'OB1');
INSERT INTO FEM (EMPLEADO, FONDO) VALUES ('E1', '01'), ('E2', '02');
INSERT INTO FNC (FONDO, DESCRIPCION) VALUES ('01', 'PORVENIR'), ('02', 'PROTECCION');
INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, F_LIQ, F_INGRESO, TIEMP_SERV, TIEMP_DSCTO,
                 SAL_BAS_MES, VLR_CES_PAR, MOT_RETIRO, INDRELIQ, ESTADO) VALUES
  (1, 'E1', 20240131, 20240205, 20200115, 1476, 10, 1300000, 300000, '01', '', ' '),
  (2, 'E2', 20240229, 20240305, 20210601, 990, 0, 1450000, 0, '02', '', '1'),
  (3, 'E3', 20240331, 20240405, 20220301, 760, 0, 1160000, 0, '02', '', 'X');
INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, HORAS, SAL_PRO, DIAS_PORC,
                 CDG_OBR, IDF_CTR, MARCA, SUCURSALOZE) VALUES
  (1, 'E1', 20240131, '001', 1300000, 240, 1300000, 30, 'OB1', '900100', '', '001'),
  (1, 'E1', 20240131, '002', 1476000.5, 0, 1300000, 410, 'OB1', '900100', '', '001'),
  (1, 'E1', 20240131, '101', 52000, 0, 1300000, 4, 'OB1', '900100', '', '001'),
  (2, 'E2', 20240229, '001', 1450000, 240, 1450000, 30, 'OB1', '900100', '', '002'),
  (2, 'E2', 20240229, '101', 58000, 0, 1450000, 4, 'OB1', '900100', '', '002'),
  (3, 'E3', 20240331, '001', 1160000, 240, 1160000, 30, 'OB1', '900100', '', '007'),
  (3, 'E3', 20240331, '101', 46400, 0, 1160000, 4, 'OB1', '900100', '', '007');
)sql");
}

void FixtureDb::bind() {
  std::string error;
  ASSERT_OK(nomdat::set_database(path_));
  for (platform::Table* t : nomdat::thread().Files.all()) {
    const std::string& n = t->name();
    // These four tables are left unopened here. For the others the result of open() is discarded,
    // so a table that does not open raises no failure at this point.
    if (n != "CTT" && n != "OBR" && n != "SBCT" && n != "SMR") (void)t->open();
  }
}

// Puts back the state that one test would otherwise hand to the next in the same process. GLO is
// cleared field by field, so a field not listed keeps its value, whereas QXF, RUN and the printer
// settings are replaced whole by their defaults.
void reset_host(const std::string& events_path) {
  using nomdat::GLO;
  using nomdat::QXF;
  GLO.STRING = "";
  GLO.E_D = "";
  GLO.E_H = "";
  GLO.QCL = {};
  GLO.FILTRADO = "";
  GLO.USUARIO = "";
  GLO.FECHA = 0;
  GLO.HORA = 0;
  QXF = nomdat::QxfGlobals{};
  nomdev::set_dialog_answers({});
  nomdat::RUN = nomdat::RunOptions{};
  // Taken by reference, so the assignment resets the shared settings and not a local copy.
  platform::PrinterSettings& printer = platform::printer();
  printer = platform::PrinterSettings{};
  platform::set_face(platform::make_silent_face({platform::StopAnswer::kContinue, false}));
  platform::set_event_log(events_path);
  platform::keep_previewed_pages("");
  platform::reset_cancel();
}

std::vector<std::string> event_lines(const std::string& events_path) {
  // The log's lines end in a bare newline, so the separator is given; split_lines() would
  // otherwise split at "\r\n".
  return split_lines(read_file(events_path), "\n");
}

}  // namespace testing_support
