// The host's schema and the sample payroll: the same seed writes the same
// tables, the data holds every case the settlement form meets, and every
// statement the form sends is answered through an index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/prog_sample.h"
#include "host/prog_schema.h"
#include "platform/db/driver.h"
#include "tests/support/fixture_db.h"

namespace {

using testing_support::FixtureDb;

// The order here is the order in which dump() lists the tables. A new table has to be added by
// hand, since the dumps, the row counts and the comparison of the two engines walk this list and
// not the database.
constexpr const char* kTables[] = {"LQE", "LQD", "CPT", "EMP", "OFI", "MTR", "SBCT",
                                   "SMR", "CTT", "OBR", "FEM", "FNC", "RRU", "VQX"};

// A fixture database (schema created) filled with the sample payroll.
class SampleDb {
 public:
  // The sample goes in through a connection of its own, closed when the constructor ends, and
  // later reads go through db_. Failures are recorded with EXPECT because gtest's ASSERT macros
  // return from the function and so cannot be used in a constructor. The test body therefore still
  // runs after a failed fill.
  SampleDb(int settlements, uint64_t seed) {
    std::string error;
    auto db = testing_support::open_db(db_.path(), &error);
    EXPECT_TRUE(db) << error;
    if (db) {
      platform::Status st = hostprog::fill_sample(*db, settlements, seed, &summary_);
      ok_ = st.ok();
      EXPECT_TRUE(ok_) << st.text();
    }
  }
  FixtureDb& db() { return db_; }
  const hostprog::SampleSummary& summary() const { return summary_; }

  // Gives the first row as text with its columns joined by bars, as in "6|16|200". The "<no row>"
  // text makes an empty result readable in a failed comparison.
  std::string one(const std::string& sql) {
    std::vector<std::string> rows = db_.rows(sql);
    return rows.empty() ? "<no row>" : rows[0];
  }
  // Needs a query that yields a row with a number first, such as count(*). On an empty result
  // std::stoll meets "<no row>" and throws.
  int64_t count(const std::string& sql) { return std::stoll(one(sql)); }

  // Every row of every table, in the order written.
  std::string dump() {
    // Ordering by rowid makes the order of insertion part of the comparison, so two payrolls with
    // equal rows written in another order differ. The header before each table keeps a row from
    // passing for one of its neighbour's.
    std::string out;
    for (const char* table : kTables) {
      out += std::string("== ") + table + "\n";
      for (const std::string& row :
           db_.rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
        out += row + "\n";
      }
    }
    return out;
  }

 private:
  FixtureDb db_;
  hostprog::SampleSummary summary_;
  bool ok_ = false;
};

TEST(SampleTest, TheSameSeedWritesTheSameTablesAndAnotherSeedOthers) {
  // The first two differ in nothing and the third only in its seed, so an equal dump shows
  // repeatability and an unequal one shows that the seed is really used.
  SampleDb a(200, 7), b(200, 7), c(200, 8);
  std::string dump = a.dump();
  EXPECT_EQ(dump, b.dump());
  EXPECT_NE(dump, c.dump());
  // The summary is counted by the generator, the other side by the database. A row that is counted
  // but not written, or the reverse, shows here under its table's name.
  for (const char* table : kTables) {
    EXPECT_EQ(a.summary().count(table), a.count(std::string("SELECT count(*) FROM ") + table))
        << table;
  }
  EXPECT_EQ(a.summary().count("LQE"), 200);
  // Pinned, so that a generator that came to depend on the machine or the
  // standard library shows here.
  EXPECT_EQ(a.one("SELECT * FROM LQE WHERE CNS = 4"),
            "4|T-4|20210708|20210708|20150511|2251.0|0.0|3089000.0|0.0|01||1");
  // The number of lines is taken from the summary because it depends on the draws, while 200
  // settlements and 47 concepts are fixed. The prefix stops after "EMP ", which leaves the rest of
  // the text free.
  std::string lines = std::to_string(a.summary().count("LQD"));
  EXPECT_TRUE(a.summary().describe().starts_with("LQE 200, LQD " + lines + ", CPT 47, EMP "))
      << a.summary().describe();
}

TEST(SampleTest, EverySettlementHasSixToSixteenLines) {
  SampleDb s(200, 7);
  // The LEFT JOIN keeps a settlement without lines as a group, and count(LQD.LINEA) gives it 0
  // because nulls are not counted. An inner join would drop it and hide the error. The result must
  // reach both ends, 6 and 16, over exactly 200 groups.
  EXPECT_EQ(s.one("SELECT min(n), max(n), count(*) FROM (SELECT count(LQD.LINEA) AS n FROM LQE "
                  "LEFT JOIN LQD ON LQD.CNS_LQE = LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO "
                  "GROUP BY LQE.CNS, LQE.EMPLEADO)"),
            "6|16|200");
}

TEST(SampleTest, TheDataHoldsEveryCaseTheFormMeets) {
  SampleDb s(200, 7);
  struct Case {
    const char* what;
    const char* count_sql;
  };
  // Each query must find at least one row. Comparisons in this schema ignore trailing blanks, so
  // MARCA = '2' also matches '2' followed by a blank, and ESTADO = '' also matches a single blank.
  // Where the stored form matters, length() tells them apart: 2 for the marked line with its
  // blank, 1 for the blank status.
  const Case kCases[] = {
      {"status blank", "SELECT count(*) FROM LQE WHERE ESTADO = ''"},
      {"status stored as one blank",
       "SELECT count(*) FROM LQE WHERE ESTADO = ' ' AND length(ESTADO) = 1"},
      {"status 1", "SELECT count(*) FROM LQE WHERE ESTADO = '1'"},
      {"status X", "SELECT count(*) FROM LQE WHERE ESTADO = 'X'"},
      {"status A", "SELECT count(*) FROM LQE WHERE ESTADO = 'A'"},
      {"status 2", "SELECT count(*) FROM LQE WHERE ESTADO = '2'"},
      {"settled again", "SELECT count(*) FROM LQE WHERE INDRELIQ > ''"},
      {"employee missing from EMP",
       "SELECT count(*) FROM LQE WHERE EMPLEADO NOT IN (SELECT CODIGO FROM EMP)"},
      {"employee settled twice",
       "SELECT count(*) FROM (SELECT EMPLEADO FROM LQE GROUP BY EMPLEADO HAVING count(*) > 1)"},
      {"motive missing from MTR",
       "SELECT count(*) FROM LQE WHERE MOT_RETIRO NOT IN (SELECT CODIGO FROM MTR)"},
      {"line marked 2", "SELECT count(*) FROM LQD WHERE MARCA = '2'"},
      {"line marked 2 and a blank",
       "SELECT count(*) FROM LQD WHERE MARCA = '2' AND length(MARCA) = 2"},
      {"line of another date",
       "SELECT count(*) FROM LQD JOIN LQE ON LQE.CNS = LQD.CNS_LQE AND "
       "LQE.EMPLEADO = LQD.EMPLEADO WHERE LQD.F_RETIRO <> LQE.F_RETIRO"},
      {"concept missing from CPT",
       "SELECT count(*) FROM LQD WHERE CONCEPTO NOT IN (SELECT CONCEPTO FROM CPT)"},
      {"negative amount", "SELECT count(*) FROM LQD WHERE VALOR < 0"},
      {"amount of millions", "SELECT count(*) FROM LQD WHERE VALOR >= 1000000"},
      {"site found only by its second code",
       "SELECT count(*) FROM LQD WHERE CDG_OBR NOT IN (SELECT CDG_OBR FROM OBR) AND "
       "CDG_OBR IN (SELECT FAX_OBR FROM OBR WHERE FAX_OBR <> '')"},
      {"site found nowhere",
       "SELECT count(*) FROM LQD WHERE CDG_OBR <> '' AND CDG_OBR NOT IN (SELECT CDG_OBR FROM "
       "OBR) AND CDG_OBR NOT IN (SELECT FAX_OBR FROM OBR)"},
      {"contractor longer than its key",
       "SELECT count(*) FROM LQD WHERE length(IDF_CTR) > 12 AND substr(IDF_CTR, 1, 12) IN "
       "(SELECT IDF_CTR FROM CTT)"},
      {"contractor missing from CTT",
       "SELECT count(*) FROM LQD WHERE IDF_CTR <> '' AND substr(IDF_CTR, 1, 12) NOT IN "
       "(SELECT IDF_CTR FROM CTT)"},
      {"subcontract by the document",
       "SELECT count(*) FROM EMP WHERE DOCTO_IDENT IN (SELECT IDF_SBC FROM SBCT)"},
      {"employee without subcontract",
       "SELECT count(*) FROM EMP WHERE DOCTO_IDENT NOT IN (SELECT IDF_SBC FROM SBCT)"},
      {"two subcontracts under one document",
       "SELECT count(*) FROM (SELECT IDF_SBC FROM SBCT GROUP BY IDF_SBC HAVING count(*) > 1)"},
      {"history on the retirement date",
       "SELECT count(*) FROM LQE WHERE EXISTS (SELECT 1 FROM SMR WHERE SMR.CODIGOEMP = "
       "LQE.EMPLEADO AND SMR.FCH_RET = LQE.F_RETIRO)"},
      {"history, but not on the retirement date",
       "SELECT count(*) FROM LQE WHERE EXISTS (SELECT 1 FROM SMR WHERE SMR.CODIGOEMP = "
       "LQE.EMPLEADO) AND NOT EXISTS (SELECT 1 FROM SMR WHERE SMR.CODIGOEMP = LQE.EMPLEADO "
       "AND SMR.FCH_RET = LQE.F_RETIRO)"},
      {"employee without funds",
       "SELECT count(*) FROM EMP WHERE CODIGO NOT IN (SELECT EMPLEADO FROM FEM)"},
      {"employee with two funds",
       "SELECT count(*) FROM (SELECT EMPLEADO FROM FEM GROUP BY EMPLEADO HAVING count(*) = 2)"},
      {"fund missing from FNC",
       "SELECT count(*) FROM FEM WHERE FONDO NOT IN (SELECT FONDO FROM FNC)"},
      {"position missing from OFI",
       "SELECT count(*) FROM EMP WHERE OFICIO NOT IN (SELECT OFICIO FROM OFI)"},
      {"name with an eñe", "SELECT count(*) FROM EMP WHERE NOMBRE2 LIKE '%Ñ%'"},
      {"name with an accent", "SELECT count(*) FROM EMP WHERE NOMBRE1 LIKE '%É%'"},
      {"names longer than 35 together",
       "SELECT count(*) FROM EMP WHERE length(NOMBRE1) + 1 + length(NOMBRE2) > 35"},
      {"earned concepts", "SELECT count(*) FROM CPT WHERE CLASE = '1'"},
      {"deducted concepts", "SELECT count(*) FROM CPT WHERE CLASE = '2'"},
      {"concepts of other classes", "SELECT count(*) FROM CPT WHERE CLASE NOT IN ('1', '2')"},
  };
  // Only presence is asked for, not a number, so the shares of the cases may change without
  // touching this test. EXPECT lets one run report all the cases that are absent.
  for (const Case& c : kCases) EXPECT_GT(s.count(c.count_sql), 0) << c.what << ": " << c.count_sql;

  // The reverse list: one row found is a failure. The typeof() checks reject a date kept as text
  // even when its digits are right, and a retirement on the hiring day itself counts as a breach,
  // because the comparison is <=.
  const Case kNever[] = {
      {"amount with more than two decimals",
       "SELECT count(*) FROM LQD WHERE VALOR <> round(VALOR, 2)"},
      {"branch outside 001 to 012",
       "SELECT count(*) FROM LQD WHERE SUCURSALOZE NOT IN ('001', '002', '003', '004', '005', "
       "'006', '007', '008', '009', '010', '011', '012')"},
      {"date not stored as an integer YYYYMMDD of 2015 to 2025",
       "SELECT count(*) FROM LQE WHERE typeof(F_RETIRO) <> 'integer' OR F_RETIRO NOT BETWEEN "
       "20150101 AND 20251231 OR F_INGRESO NOT BETWEEN 20150101 AND 20251231 OR F_LIQ NOT "
       "BETWEEN 20150101 AND 20251231"},
      {"line date outside 2015 to 2025",
       "SELECT count(*) FROM LQD WHERE typeof(F_RETIRO) <> 'integer' OR F_RETIRO NOT BETWEEN "
       "20150101 AND 20251231"},
      {"history date outside 2015 to 2025",
       "SELECT count(*) FROM SMR WHERE typeof(FCH_RET) <> 'integer' OR FCH_RET NOT BETWEEN "
       "20150101 AND 20251231"},
      {"retirement before hiring", "SELECT count(*) FROM LQE WHERE F_RETIRO <= F_INGRESO"},
      {"trace rows", "SELECT count(*) FROM RRU"},
  };
  for (const Case& n : kNever) EXPECT_EQ(s.count(n.count_sql), 0) << n.what << ": " << n.count_sql;
}

// The nets of the settlements that a "Global" run prints, as the form sums
// them: the lines of the settlement's date not marked "2", earned when the
// concept's class is "1", else deducted.
constexpr char kPrintedNets[] =
    "SELECT LQE.CNS AS CNS, LQE.F_RETIRO AS F_RETIRO, sum(CASE WHEN CPT.CLASE = '1' THEN "
    "LQD.VALOR ELSE -LQD.VALOR END) AS NET FROM LQE JOIN LQD ON LQD.CNS_LQE = LQE.CNS AND "
    "LQD.EMPLEADO = LQE.EMPLEADO AND LQD.F_RETIRO = LQE.F_RETIRO LEFT JOIN CPT ON "
    "CPT.CONCEPTO = LQD.CONCEPTO WHERE LQD.MARCA <> '2' AND LQE.INDRELIQ <= '' AND "
    "LQE.ESTADO IN (' ', '1', 'X') GROUP BY LQE.CNS, LQE.EMPLEADO";

TEST(SampleTest, EveryPayrollShowsTheReceiptsHardCases) {
  // Forty settlements are far fewer than the 200 used elsewhere, so a rare case cannot be left to
  // chance here. Several seeds show that its presence does not hang on one lucky draw.
  for (uint64_t seed : {7, 8, 2026}) {
    SampleDb s(40, seed);
    // The parentheses let the query stand as a table after FROM, even twice under the names a and
    // b. For the cents, a net of 1234.50 becomes 123450, and % 100 leaves 50. The round() comes
    // before the cast because a product such as 28.999999 would otherwise be cut to 28.
    const std::string nets = std::string("(") + kPrintedNets + ")";
    struct Case {
      const char* what;
      std::string count_sql;
    } cases[] = {
        {"a net with cents", "SELECT count(*) FROM " + nets +
                                 " WHERE CAST(round(abs(NET) * 100) AS INTEGER) % 100 <> 0"},
        {"more than 40 million pesos to pay",
         "SELECT count(*) FROM " + nets + " WHERE NET > 40000000"},
        {"two settlements of one date one after the other",
         "SELECT count(*) FROM " + nets + " a JOIN " + nets +
             " b ON b.CNS = a.CNS + 1 AND b.F_RETIRO = a.F_RETIRO"},
        {"a company name longer than its 40 characters on the form",
         "SELECT count(*) FROM " + nets +
             " n JOIN LQD ON LQD.CNS_LQE = n.CNS JOIN CTT ON CTT.IDF_CTR = LQD.IDF_CTR "
             "WHERE length(CTT.NOMBRE) > 40"},
    };
    // The joins can count one settlement several times, for instance once for each line that names
    // the company. That does no harm, as the check is only for more than zero.
    for (const Case& c : cases) {
      EXPECT_GT(s.count(c.count_sql), 0) << "seed " << seed << ": " << c.what;
    }
    // The settlements made to show these keep within the sample's years.
    EXPECT_EQ(s.count("SELECT count(*) FROM LQE WHERE F_RETIRO NOT BETWEEN 20150101 AND 20251231 "
                      "OR F_LIQ NOT BETWEEN 20150101 AND 20251231 OR F_INGRESO NOT BETWEEN "
                      "20150101 AND 20251231"),
              0)
        << "seed " << seed;
  }
}

TEST(SampleTest, EveryTextKeepsWithinTheWidthOfItsColumn) {
  // The widths as the PostgreSQL schema gives them: CHAR(n).
  const std::string schema =
      testing_support::read_file(std::string(FMDEO_SOURCE_DIR) + "/host/schema/postgresql.sql");
  // The PostgreSQL widths are measured on SQLite data because SQLite does not enforce a declared
  // length. A text too long would go unnoticed there and be refused by PostgreSQL.
  SampleDb s(200, 7);
  std::string table;
  int columns = 0;
  // Reads the script line by line and remembers the last table opened, so it relies on each column
  // standing on a line of its own below its CREATE TABLE.
  for (const std::string& line : testing_support::split_lines(schema, "\n")) {
    char name[64] = {};
    int width = 0;
    // The name ends at the first blank, so the opening parenthesis must stand apart from it. The
    // limit of 63 leaves room for the closing zero in name.
    if (std::sscanf(line.c_str(), "CREATE TABLE %63s", name) == 1) table = name;
    // Both conversions must succeed. A line such as "ESTADO CHAR(1)" gives the name and 1, while a
    // column of another type, or the CREATE TABLE line itself, fills only the name and is skipped.
    if (std::sscanf(line.c_str(), " %63s CHAR(%d)", name, &width) != 2) continue;
    ++columns;
    const std::string column = table + "." + name;
    // On text, length() counts characters and not bytes, so an Ñ takes one place, as it does in a
    // PostgreSQL CHAR(n).
    EXPECT_EQ(s.count("SELECT count(*) FROM " + table + " WHERE length(" + name + ") > " +
                      std::to_string(width)),
              0)
        << column << " CHAR(" << width << ")";
  }
  // Guards the loop itself: if the script's layout changed and no line matched, there would be
  // nothing to compare and the test would pass without having checked a column.
  EXPECT_GT(columns, 40);
}

TEST(SampleTest, TheConfigurationTableHoldsTheFiveVariables) {
  SampleDb s(3, 7);
  // The comparison is exact in text and order, so any change to these rows in the generator must
  // be repeated here. The double backslash in the logo's path is one backslash in the stored
  // value.
  EXPECT_EQ(s.db().rows("SELECT VARIABLE, VALOR, DESCRIPCION, TIPO FROM VQX ORDER BY rowid"),
            (std::vector<std::string>{
                "Fmdeo:debug|0|Visualizar Impresion de Liquidaciones Definitvas fmdef|Numerica",
                "Fmdeo:OtroMen|N|Mostrar otro mensaje|Alfanumerica",
                "Fmdeo:SinFactPres|N|Salario sin Factor Prestacional|Alfanumerica",
                "FMDEO:DEBUG|0|Debug del formato FMDEO|Numerica",
                "RPT:Logo|.\\Quorex.Jpg|Logo de la Empresa para Reportes|Alfanumerica",
            }));
  // The two debug keys differ only in case: the key is case-sensitive.
  EXPECT_EQ(s.count("SELECT count(*) FROM VQX WHERE VARIABLE = 'fmdeo:debug'"), 0);
}

TEST(SampleTest, EveryStatementOfTheFormIsAnsweredThroughAnIndex) {
  SampleDb s(200, 7);
  // The odd spacing is kept, and 'E1'ORDER is valid because the closing quote ends the literal.
  // The values need not exist in the sample, since the statements are only planned and never run.
  const char* const kStatements[] = {
      "SELECT * FROM LQD WHERE  LQD.CNS_LQE = 5 AND LQD.EMPLEADO = 'E1' ORDER BY LQD.F_RETIRO",
      "SELECT * FROM LQD WHERE  LQD.EMPLEADO = 'E1' AND  LQD.CNS_LQE = 5 AND  LQD.F_RETIRO = "
      "'20240131' AND  LQD.SUCURSALOZE >= '001' AND  LQD.SUCURSALOZE <= '005'",
      " SELECT * FROM SBCT  WHERE  SBCT.IDF_SBC = 'X'",
      " SELECT * FROM SMR  WHERE  SMR.CODIGOEMP = 'E1' ORDER BY SMR.FCH_RET",
      " SELECT * FROM OBR  WHERE  OBR.FAX_OBR = 'X'",
      "SELECT * FROM FEM WHERE FEM.EMPLEADO = 'E1'ORDER BY FEM.FONDO",
      "SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO AND "
      "LQD.F_RETIRO = LQE.F_RETIRO AND  LQD.CNS_LQE = 5 AND LQE.ESTADO = 'X' AND "
      "LQD.EMPLEADO = 'E1' ORDER BY LQD.F_RETIRO",
      // The keyed reads of the table layer.
      "SELECT * FROM EMP WHERE CODIGO = 'E1'",
      "SELECT * FROM CPT WHERE CONCEPTO = '101'",
      "SELECT * FROM LQE WHERE CNS = 5 AND EMPLEADO = 'E1'",
      "SELECT * FROM OBR WHERE CDG_OBR = 'OB-101'",
      "SELECT * FROM CTT WHERE IDF_CTR = '900123456-7'",
      "SELECT * FROM VQX WHERE VARIABLE = 'RPT:Logo'",
  };
  for (const char* sql : kStatements) {
    std::string plan;
    // EXPLAIN QUERY PLAN returns one row for each step of the plan. They are joined so that a
    // single search covers the whole statement, including both tables of the join.
    for (const std::string& row : s.db().rows(std::string("EXPLAIN QUERY PLAN ") + sql)) {
      plan += row + "\n";
    }
    // A keyed step reads like "SEARCH LQD USING INDEX". The word USING alone is not enough,
    // because "SCAN LQD USING INDEX" walks the entire index, hence the check for SCAN. TEMP B-TREE
    // would mean a separate sort, so the index must also deliver the rows in the order asked for.
    EXPECT_NE(plan.find("USING"), std::string::npos) << sql << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << sql << "\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << plan;
  }
}

TEST(SampleTest, TextLiteralsCompareWithDatesAsNumbersAndWithoutTrailingBlanks) {
  FixtureDb db;
  // The rows differ in just what is tested: 'E1' with and without a trailing blank, a date one day
  // earlier, and INDRELIQ as empty, two blanks, a letter and one blank.
  db.exec(
      "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO) VALUES (5, 'E1', 20240131), "
      "(5, 'E1 ', 20240131), (6, 'E2', 20240130);"
      "INSERT INTO LQE (CNS, EMPLEADO, INDRELIQ) VALUES (1, 'A', ''), (2, 'B', '  '), "
      "(3, 'C', 'S'), (4, 'D', ' ');");
  // The quoted date matches both rows of 20240131 and not the one of 20240130: the text literal is
  // compared with an integer column as a number.
  EXPECT_EQ(db.rows("SELECT count(*) FROM LQD WHERE F_RETIRO = '20240131'"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(db.rows("SELECT count(*) FROM LQD WHERE  LQD.CNS_LQE = 5 AND LQD.EMPLEADO = 'E1'"),
            std::vector<std::string>{"2"});
  // Blanks of any length compare equal to the empty text, so 1, 2 and 4 qualify, and 'S' sorts
  // after it. The inner ORDER BY fixes the order in which the numbers are joined.
  EXPECT_EQ(db.rows("SELECT group_concat(CNS) FROM (SELECT CNS FROM LQE WHERE "
                    "LQE.INDRELIQ <= '' ORDER BY CNS)"),
            std::vector<std::string>{"1,2,4"});
  EXPECT_EQ(db.rows("SELECT typeof(F_RETIRO) FROM LQD WHERE CNS_LQE = 6"),
            std::vector<std::string>{"integer"});
}

TEST(SampleTest, TheFormsSelectionFindsTheSampledSettlements) {
  SampleDb s(200, 7);
  std::string error;
  auto db = testing_support::open_db(s.db().path(), &error);
  ASSERT_TRUE(db) << error;
  std::unique_ptr<platform::Cursor> rows;
  // Sends the selection as literal text through pass_through, on a second connection to the file
  // that the sample filled.
  ASSERT_TRUE(db->pass_through("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= '' AND  LQE.ESTADO "
                               "IN(' ','1','X')",
                               &rows)
                  .ok());
  int64_t selected = 0;
  while (rows->next()) ++selected;
  // A loop cut short by an error would otherwise look like one that reached the last row, and the
  // count would merely be too small.
  EXPECT_TRUE(rows->status().ok()) << rows->status().text();
  EXPECT_GT(selected, 0);
  // The expected number is worked out with trim(), so it does not lean on the blank-ignoring
  // comparison that the selection itself uses. The check for more than zero before it rules out
  // two empty results agreeing.
  EXPECT_EQ(selected, s.count("SELECT count(*) FROM LQE WHERE trim(INDRELIQ) = '' AND "
                              "trim(ESTADO) IN ('', '1', 'X')"));
}

TEST(SampleTest, ADatabaseThatHoldsDataIsLeftAlone) {
  SampleDb s(20, 7);
  std::string before = s.dump();
  std::string error;
  auto db = testing_support::open_db(s.db().path(), &error);
  ASSERT_TRUE(db) << error;
  // Seed 8 would write other rows than the seed 7 already there, so the equal dump below proves
  // that the refusal came before any write. The null summary is allowed when the caller needs no
  // counts.
  EXPECT_EQ(hostprog::fill_sample(*db, 20, 8, nullptr).text(),
            "table LQE already holds rows; the sample payroll is written only into an empty "
            "database");
  EXPECT_EQ(s.dump(), before);
}

TEST(SampleTest, ASchemaIsCreatedOnceAndWhole) {
  FixtureDb db;
  std::string error;
  auto conn = testing_support::open_db(db.path(), &error);
  ASSERT_TRUE(conn) << error;
  EXPECT_TRUE(hostprog::schema_present(*conn));
  // FixtureDb comes with its schema already created, so a second creation must stop at the first
  // table with this message.
  EXPECT_EQ(hostprog::init_schema(*conn).text(),
            "cannot create the schema: table LQE already exists");
  // The failed attempt left no transaction open.
  EXPECT_OK(hostprog::fill_sample(*conn, 2, 1, nullptr));

  // An empty file without tables tells the two failures apart: here the fill stops because LQE
  // cannot be read, not because it holds rows. As dir is declared before fresh, the connection
  // closes before the directory object is destroyed.
  testing_support::TempDir dir;
  auto fresh = testing_support::open_db(dir.file("new.db"), &error, /*create=*/true);
  ASSERT_TRUE(fresh) << error;
  EXPECT_FALSE(hostprog::schema_present(*fresh));
  EXPECT_EQ(hostprog::fill_sample(*fresh, 2, 1, nullptr).text(),
            "cannot read table LQE: no such table: LQE");
}

TEST(SampleTest, BothEnginesHaveEveryTable) {
  for (std::string_view engine : {"sqlite", "postgresql"}) {
    const std::string text = hostprog::schema_text(engine);
    for (const char* table : kTables) {
      // The blank and parenthesis after the name prevent a match with a longer table name that
      // merely begins the same way.
      EXPECT_NE(text.find(std::string("CREATE TABLE ") + table + " ("), std::string_view::npos)
          << engine << " " << table;
    }
  }
  // An unknown engine is answered with an empty text and not with another engine's schema.
  EXPECT_TRUE(hostprog::schema_text("oracle").empty());
}

// The rows of a table as a driver reads them back, texts without their
// trailing blanks, amounts to the cent, sorted.
std::vector<std::string> driver_rows(platform::Connection& db, const std::string& table) {
  std::vector<std::string> out;
  std::unique_ptr<platform::Cursor> rows;
  // The table name is joined into the text because a statement's parameters can stand for values
  // but not for names.
  platform::Status st = db.query("SELECT * FROM " + table, {}, {}, &rows);
  EXPECT_TRUE(st.ok()) << st.text();
  // Without a result there may be no cursor to read. The failure is already recorded, so the test
  // fails even if both engines return an empty list.
  if (!st.ok()) return out;
  while (rows->next()) {
    std::string row;
    for (int i = 0; i < rows->column_count(); ++i) {
      platform::Cell c = rows->get(i);
      char number[64];
      // The kind of a cell shows in its text, as NULL or with the word "day", so a date that one
      // driver returns as a plain integer makes the rows differ.
      switch (c.kind) {
        case platform::Cell::kNull:
          row += "NULL";
          break;
        case platform::Cell::kInt:
          row += std::to_string(c.i);
          break;
        case platform::Cell::kDate:
          row += "day " + std::to_string(c.i);
          break;
        case platform::Cell::kReal:
          // Two decimals give both engines the same text for an amount, so 2251 and 2251.0 both
          // become "2251.00".
          std::snprintf(number, sizeof number, "%.2f", c.r);
          row += number;
          break;
        case platform::Cell::kText:
          // PostgreSQL pads CHAR(n) with blanks. For "01" and two blanks the last other character
          // is at 1, so two characters are kept. For an empty or all-blank text the search gives
          // npos, and adding 1 wraps to 0, which leaves an empty text.
          row += c.s.substr(0, c.s.find_last_not_of(' ') + 1);
          break;
      }
      row += "|";
    }
    out.push_back(row);
  }
  EXPECT_TRUE(rows->status().ok()) << rows->status().text();
  // Neither engine promises an order without ORDER BY, and their collations may differ, so the
  // sorting is done here by the same rule for both.
  std::sort(out.begin(), out.end());
  return out;
}

// On the PostgreSQL cluster of scripts/pg-test.sh (FMDEO_PG_URI), in a
// schema of its own: the same seed gives the same payroll as on SQLite.
TEST(SampleTest, PostgresqlGetsTheSamePayroll) {
  const char* uri = std::getenv("FMDEO_PG_URI");
  if (!uri || !*uri) GTEST_SKIP() << "FMDEO_PG_URI is not set (scripts/pg-test.sh start DIR)";
  std::string error;
  auto pg = testing_support::open_db(uri, &error);
  ASSERT_TRUE(pg) << error;
  // The process number keeps runs at the same time apart: process 4321 works in sample_4321.
  std::string schema = "sample_" + std::to_string(getpid());
  // The search path belongs to this session, so every later step must use the same connection for
  // its unqualified table names to land in the new schema. The first DROP clears what an earlier
  // run with the same number may have left.
  ASSERT_TRUE(pg->execute_script("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " +
                                 schema + "; SET search_path TO " + schema)
                  .ok());
  EXPECT_FALSE(hostprog::schema_present(*pg));
  ASSERT_OK(hostprog::init_schema(*pg));
  EXPECT_TRUE(hostprog::schema_present(*pg));
  hostprog::SampleSummary summary;
  EXPECT_OK(hostprog::fill_sample(*pg, 200, 7, &summary));

  SampleDb lite(200, 7);
  EXPECT_EQ(summary.describe(), lite.summary().describe());
  auto sqlite = testing_support::open_db(lite.db().path(), &error);
  ASSERT_TRUE(sqlite) << error;
  for (const char* table : kTables) {
    EXPECT_EQ(driver_rows(*pg, table), driver_rows(*sqlite, table)) << table;
  }
  // The table comparisons use EXPECT, so a mismatch still reaches this line and the schema is
  // removed.
  EXPECT_OK(pg->execute_script("DROP SCHEMA IF EXISTS " + schema + " CASCADE"));
}

}  // namespace
