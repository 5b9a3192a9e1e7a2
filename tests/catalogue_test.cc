// The catalogue of tables is the one definition: the record buffers, both
// engines' schema and the committed schema files all follow it, and the
// SQLite schema refuses a text wider than its column as PostgreSQL does.
#include "host/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/nomdat.h"
#include "host/prog_schema.h"
#include "tests/support/fixture_db.h"

namespace {

using nomdat::ColumnDef;
using testing::HasSubstr;
using testing::Not;

// The committed schema files are what the catalogue makes. Run the test with
// FMDEO_RECORD_SCHEMA=1 to write them anew after a change of the catalogue.
TEST(CatalogueTest, CommittedSchemaFilesAreTheCataloguesSchema) {
  // Each engine name does double duty: it picks the dialect of schema_text and is the base name of
  // the committed file, so "sqlite" is compared with host/schema/sqlite.sql.
  for (const char* engine : {"sqlite", "postgresql"}) {
    SCOPED_TRACE(engine);
    const std::string path = std::string(FMDEO_SOURCE_DIR "/host/schema/") + engine + ".sql";
    const std::string made = hostprog::schema_text(engine);
    // Only the variable's presence counts, so even an empty value or 0 rewrites the files. The
    // write comes before the comparison, and the temporary stream is closed at the end of its
    // statement, so the read below sees the new text.
    if (std::getenv("FMDEO_RECORD_SCHEMA") != nullptr) {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << made;
    }
    EXPECT_EQ(testing_support::read_file(path), made)
        << path << " differs from the catalogue; FMDEO_RECORD_SCHEMA=1 writes it anew";
  }
}

// Tables and catalogue entries are paired by position, so both must keep the same order. The size
// is asserted first because the loop indexes the catalogue with the tables' count.
TEST(CatalogueTest, EveryRecordHasExactlyItsRecordColumns) {
  nomdat::ThreadData data(nullptr);
  std::vector<platform::Table*> tables = data.Files.all();
  ASSERT_EQ(tables.size(), nomdat::catalogue().size());
  for (size_t i = 0; i < tables.size(); ++i) {
    const nomdat::TableDef& def = nomdat::catalogue()[i];
    SCOPED_TRACE(def.name);
    EXPECT_EQ(tables[i]->name(), def.name);
    std::vector<std::string> expected, bound;
    for (const ColumnDef& c : def.columns) {
      if (c.use == ColumnDef::Use::kRecord) {
        // Name, kind and width are joined into one string per column, so a single vector
        // comparison also checks the order and prints readable differences.
        expected.push_back(c.name + "/" + std::to_string(static_cast<int>(c.kind)) + "/" +
                           std::to_string(c.width));
      }
    }
    for (const platform::FieldRef& f : tables[i]->record().fields()) {
      bound.push_back(f.name + "/" + std::to_string(static_cast<int>(f.kind)) + "/" +
                      std::to_string(f.width()));
    }
    EXPECT_EQ(bound, expected);
    for (const nomdat::KeyDef& key : def.keys) EXPECT_NE(tables[i]->find_key(key.name), nullptr);
  }
}

// The width is changed in a copy. The one-argument schema_text calls still use the real catalogue,
// and their Not checks prove that the 31 came from the change.
TEST(CatalogueTest, AChangedColumnReachesBothSchemas) {
  std::vector<nomdat::TableDef> tables = nomdat::catalogue();
  for (nomdat::TableDef& t : tables) {
    for (ColumnDef& c : t.columns) {
      if (t.name == "EMP" && c.name == "NOMBRE1") c.width = 31;
    }
  }
  const std::string sqlite = hostprog::schema_text("sqlite", tables);
  const std::string postgresql = hostprog::schema_text("postgresql", tables);
  EXPECT_THAT(sqlite, HasSubstr("NOMBRE1 TEXT COLLATE RTRIM NOT NULL DEFAULT '' CHECK "
                                "(length(rtrim(NOMBRE1, ' ')) <= 31)"));
  EXPECT_THAT(hostprog::schema_text("sqlite"), Not(HasSubstr("(NOMBRE1, ' ')) <= 31")));
  EXPECT_THAT(postgresql, HasSubstr("NOMBRE1 CHAR(31) NOT NULL DEFAULT ''"));
  EXPECT_THAT(hostprog::schema_text("postgresql"), Not(HasSubstr("NOMBRE1 CHAR(31)")));
}

TEST(CatalogueTest, SqliteRefusesATextWiderThanItsColumn) {
  struct Case {
    std::string sql;
    bool refused;
  };
  // Inner blanks count: '1 X' is 3 characters and '2   9' is 5. The two Ñ names differ by one
  // letter and show that width is measured in characters, since Ñ takes two bytes in UTF-8.
  const Case cases[] = {
      {"INSERT INTO CPT (CONCEPTO, CLASE) VALUES ('001', '1 X')", true},
      {"INSERT INTO LQD (CNS_LQE, MARCA) VALUES (1, '2   9')", true},
      {"INSERT INTO EMP (CODIGO, NOMBRE1) VALUES ('E1', 'ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ')", false},
      {"INSERT INTO EMP (CODIGO, NOMBRE1) VALUES ('E2', 'ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ')", true},
      // Trailing blanks are padding, as CHAR(n) takes them.
      {"INSERT INTO CPT (CONCEPTO, CLASE) VALUES ('002', '1      ')", false},
  };
  testing_support::FixtureDb db;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::unique_ptr<platform::Connection> conn;
    ASSERT_OK(platform::open_connection(db.path(), false, &conn));
    platform::Status st = conn->execute(c.sql, {}, {});
    if (c.refused) {
      // Matching the message keeps another failure, such as an unknown column, from passing as a
      // width refusal.
      EXPECT_THAT(st.text(), HasSubstr("CHECK constraint failed"));
    } else {
      EXPECT_OK(st);
    }
  }
}

}  // namespace
