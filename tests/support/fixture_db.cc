#include "tests/support/fixture_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/nomdat.h"
#include "host/nomdev.h"
#include "host/prog_schema.h"
#include "platform/driver.h"
#include "platform/printer.h"
#include "platform/ui.h"

namespace testing_support {

FixtureDb::FixtureDb() : path_(dir_.File("nomina.db")) {
  std::string error;
  auto db = platform::OpenConnection(path_, &error, /*create=*/true);
  if (!db || !hostprog::InitSchema(*db, &error)) {
    ADD_FAILURE() << "fixture database: " << error;
  }
}

void FixtureDb::Exec(const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\nin: " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

std::vector<std::string> FixtureDb::Rows(const std::string& sql) {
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

void FixtureDb::Bind() {
  std::string error;
  ASSERT_TRUE(nomdat::SetDatabase(path_, &error)) << error;
  for (platform::Table* t : nomdat::Thread().Files.all()) {
    const std::string& n = t->name();
    if (n != "CTT" && n != "OBR" && n != "SBCT" && n != "SMR") t->Open();
  }
}

void ResetHost(const std::string& events_path) {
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
  nomdev::SetDialogAnswers({});
  platform::PrinterSettings& printer = platform::Printer();
  printer = platform::PrinterSettings{};
  platform::UiSettings ui;
  ui.interactive = false;
  ui.on_stop = platform::StopAnswer::kContinue;
  ui.print_answer = false;
  ui.events_path = events_path;
  platform::ConfigureUi(ui);
  platform::ResetCancel();
}

std::vector<std::string> EventLines(const std::string& events_path) {
  return SplitLines(ReadFile(events_path), "\n");
}

}  // namespace testing_support
