// The table layer over the SQLite driver: pass-through statements (exactly
// one, read-only), fetches by column name, keyed reads with bound values,
// adds, row counts and error codes.
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/nomdat.h"
#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"

namespace {

using testing_support::FixtureDb;

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.exec(
        "INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, F_LIQ, F_INGRESO, TIEMP_SERV, TIEMP_DSCTO, "
        "SAL_BAS_MES, VLR_CES_PAR, MOT_RETIRO, INDRELIQ, ESTADO) VALUES "
        "(7, 'E1', 20240131, 20240205, 0, 3.5, 1, 2500000.5, 300, '01', '', ' '),"
        "(8, 'E''2', 20231231, 0, 20200101, 0, 0, 0, 0, '02', '', 'X');"
        "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, MARCA) VALUES "
        "(7, 'E1', 20240131, '001', 1500.25, '');"
        "INSERT INTO CTT (IDF_CTR, NOMBRE) VALUES ('123456789012', 'CONSTRUCTORA ÑANDÚ S.A.');");
    db_.bind();
  }

  FixtureDb db_;
  nomdat::ThreadData& t() { return nomdat::thread(); }
};

TEST_F(TableTest, FetchFillsTheRecordByColumnNameWithDatesAsDayNumbers) {
  (void)t().Files.LQE.send("SELECT * FROM LQE WHERE LQE.CNS = 7");
  ASSERT_EQ(platform::error_code(), 0) << platform::file_error_text();
  ASSERT_TRUE(t().Files.LQE.next());
  EXPECT_EQ(t().LQE.CNS, 7);
  EXPECT_EQ(t().LQE.EMPLEADO.str(), "E1");
  EXPECT_EQ(t().LQE.F_RETIRO, 738916);
  EXPECT_EQ(t().LQE.F_INGRESO, 0);
  EXPECT_DOUBLE_EQ(t().LQE.SAL_BAS_MES, 2500000.5);
  EXPECT_EQ(t().LQE.MOT_RETIRO.str(), "01");
  EXPECT_FALSE(t().Files.LQE.next());
  EXPECT_EQ(platform::error_code(), platform::kNoRecords);
}

// A statement may give a date column as text (a literal, an expression):
// YYYY-MM-DD or YYYYMMDD digits name the day; anything else is no date.
TEST_F(TableTest, DatesGivenAsTextAreReadWhole) {
  struct Case {
    std::string text;
    int32_t day;
  };
  const Case cases[] = {
      {"2024-01-31", 738916}, {"20240131", 738916},        {" 20240131 ", 738916}, {"20240131x", 0},
      {"2024013", 0},         {"99999999999999999999", 0}, {"-20240131", 0},       {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    t().LQE.clear();
    t().LQE.F_RETIRO = 1;
    (void)t().Files.LQE.send("SELECT CNS, EMPLEADO, '" + c.text +
                             "' AS F_RETIRO FROM LQE WHERE CNS = 7");
    ASSERT_TRUE(t().Files.LQE.next()) << platform::file_error_text();
    EXPECT_EQ(t().LQE.F_RETIRO, c.day);
  }
}

TEST_F(TableTest, JoinedRowsKeepTheFirstTablesColumns) {
  t().LQD.clear();
  (void)t().Files.LQD.send(
      "SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO AND "
      "LQD.F_RETIRO = LQE.F_RETIRO AND  LQD.CNS_LQE = 7 AND LQD.EMPLEADO = 'E1' ORDER BY "
      "LQD.F_RETIRO");
  ASSERT_TRUE(t().Files.LQD.next()) << platform::file_error_text();
  EXPECT_EQ(t().LQD.CONCEPTO.str(), "001");
  EXPECT_DOUBLE_EQ(t().LQD.VALOR, 1500.25);
  EXPECT_EQ(t().LQD.F_RETIRO, 738916);
}

TEST_F(TableTest, PassThroughTakesExactlyOneReadOnlyStatement) {
  struct Case {
    std::string sql;
    std::string message;
  };
  const Case cases[] = {
      {"SELECT * FROM LQE; DELETE FROM LQE", "only one statement may be sent"},
      {"SELECT * FROM LQE;SELECT 1", "only one statement may be sent"},
      {"DELETE FROM LQE", "attempt to write in a read-only statement"},
      {"UPDATE LQE SET ESTADO = 'Z'", "attempt to write in a read-only statement"},
      {"DROP TABLE LQE", "attempt to write in a read-only statement"},
      {"SELECT * FROM NOPE", "no such table: NOPE"},
      {"   ", "empty statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    (void)t().Files.LQE.send(c.sql);
    EXPECT_EQ(platform::error_code(), platform::kDriverError);
    EXPECT_EQ(platform::error_text(), "File System Error");
    EXPECT_EQ(platform::file_error_text(), c.message);
    EXPECT_FALSE(t().Files.LQE.next());
  }
  EXPECT_EQ(db_.rows("SELECT count(*) FROM LQE"), std::vector<std::string>{"2"});
  (void)t().Files.LQE.send("SELECT * FROM LQE WHERE CNS = 8;  ");
  EXPECT_EQ(platform::error_code(), 0);
  ASSERT_TRUE(t().Files.LQE.next());
  EXPECT_EQ(t().LQE.EMPLEADO.str(), "E'2");
}

TEST_F(TableTest, KeyedReadLooksUpTheCutValueAndClearsNothingOnItsOwn) {
  (void)t().Files.CTT.open();
  t().CTT.clear();
  t().CTT.IDF_CTR = "1234567890123";  // 13 characters: the field keeps 12
  EXPECT_EQ(t().CTT.IDF_CTR.str(), "123456789012");
  ASSERT_TRUE(t().Files.CTT.get("CTT:CTTLLAVE"));
  EXPECT_EQ(t().CTT.NOMBRE.str(), "CONSTRUCTORA ÑANDÚ S.A.");
  t().CTT.IDF_CTR = "999";
  EXPECT_FALSE(t().Files.CTT.get("CTT:CTTLLAVE"));
  EXPECT_EQ(platform::error_code(), platform::kNotFound);
  EXPECT_EQ(platform::error_text(), "Record Not Found");
  t().CTT.IDF_CTR = "123456789012   ";  // trailing blanks do not count
  EXPECT_TRUE(t().Files.CTT.get("CTT:CTTLLAVE"));
  (void)t().Files.CTT.close();
}

// What a table and the driver keep of a statement's columns (the field of
// each column, the names) is made again when the schema changes under a
// kept statement: a keyed read of a renamed column fails as the text does,
// and reads again once the column is back; a kept "SELECT *" gives the new
// names, under a new columns id.
TEST_F(TableTest, KeptColumnsFollowASchemaChange) {
  platform::Table& ctt = t().Files.CTT;
  (void)ctt.open();
  auto read = [&] {
    t().CTT.clear();
    t().CTT.IDF_CTR = "123456789012";
    return ctt.get("CTT:CTTLLAVE");
  };
  ASSERT_TRUE(read()) << platform::file_error_text();
  EXPECT_EQ(t().CTT.NOMBRE.str(), "CONSTRUCTORA ÑANDÚ S.A.");

  db_.exec("ALTER TABLE CTT RENAME COLUMN NOMBRE TO RAZON");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(read());
    EXPECT_NE(platform::error_code(), platform::kNotFound);
    EXPECT_EQ(platform::file_error_text(), "no such column: NOMBRE");
    EXPECT_EQ(t().CTT.NOMBRE.str(), "");
  }
  ctt.clear_status();
  db_.exec("ALTER TABLE CTT RENAME COLUMN RAZON TO NOMBRE");
  ASSERT_TRUE(read()) << platform::file_error_text();
  EXPECT_EQ(t().CTT.NOMBRE.str(), "CONSTRUCTORA ÑANDÚ S.A.");
  (void)ctt.close();

  // The driver's kept statement of a "SELECT *".
  platform::Connection& c = *ctt.connection();
  const std::string sql = "SELECT * FROM CTT WHERE IDF_CTR = ?1";
  auto names = [&](uint64_t* id) {
    std::unique_ptr<platform::Cursor> rows;
    EXPECT_OK(c.query(sql, {std::string("123456789012")}, {platform::FieldKind::kText}, &rows));
    EXPECT_TRUE(rows->next()) << rows->status().text();
    std::string all;
    for (int i = 0; i < rows->column_count(); ++i) all += std::string(rows->column_name(i)) + " ";
    *id = rows->columns_id();
    return all;
  };
  uint64_t first = 0, again = 0, renamed = 0;
  const std::string before = names(&first);
  EXPECT_EQ(names(&again), before);
  EXPECT_EQ(again, first);
  EXPECT_NE(first, 0u);
  db_.exec("ALTER TABLE CTT RENAME COLUMN NOMBRE TO RAZON");
  const std::string after = names(&renamed);
  EXPECT_NE(renamed, first);
  EXPECT_EQ(after.find("NOMBRE"), std::string::npos) << after;
  EXPECT_NE(after.find("RAZON"), std::string::npos) << after;
}

TEST_F(TableTest, ClosedTableRefusesOperations) {
  platform::Table& smr = t().Files.SMR;
  ASSERT_EQ(smr.access_mode(), 0);
  (void)smr.send("SELECT * FROM SMR");
  EXPECT_EQ(platform::error_code(), platform::kNotOpen);
  EXPECT_EQ(platform::error_text(), "File Not Open");
}

TEST_F(TableTest, AddAndRowCount) {
  EXPECT_EQ(t().Files.LQE.records(), 2);
  for (int i = 0; i < 3; ++i) {
    t().RRU.clear();
    t().RRU.TEXTO = std::string(2000, 'a' + i);
    (void)t().Files.RRU.add();
    EXPECT_EQ(platform::error_code(), 0) << platform::file_error_text();
  }
  EXPECT_OK(t().flush_trace());
  EXPECT_EQ(db_.rows("SELECT ID, length(TEXTO), substr(TEXTO, 1, 1) FROM RRU ORDER BY ID"),
            (std::vector<std::string>{"1|1500|a", "2|1500|b", "3|1500|c"}));
}

// Two failures in a row: the table keeps the first, which nobody read, and
// the thread's state says the second, as the procedure reads it after each
// call. A success after them changes the thread's state, not the table's.
TEST_F(TableTest, ATableThatFailsTwiceKeepsTheFirstFailure) {
  using Op = std::function<void(platform::Table&)>;
  const Op refused = [](platform::Table& t) { EXPECT_FALSE(t.send("DELETE FROM CTT").ok()); };
  const Op two_statements = [](platform::Table& t) {
    EXPECT_FALSE(t.send("SELECT 1; SELECT 2").ok());
  };
  const Op add = [](platform::Table& t) { EXPECT_FALSE(t.add().ok()); };
  const Op count = [](platform::Table& t) { EXPECT_EQ(t.records(), -1); };
  const Op keyed_read = [](platform::Table& t) { EXPECT_FALSE(t.get("LQE:CNSLLAVE")); };
  const Op overflow = [](platform::Table& t) {
    // Sent fine; refused while the row is made.
    EXPECT_OK(t.send("SELECT abs(-9223372036854775807 - 1) AS CNS"));
    EXPECT_FALSE(t.next());
  };
  struct Case {
    std::string what, table;
    std::string before;  // SQL run on another connection first
    Op first, second;
    platform::Status::Code kept_code;
    std::string kept;
    int code;  // the thread's state after the second failure
    std::string text, reason;
  };
  const auto kDatabase = platform::Status::Code::kDatabase;
  const Case cases[] = {
      {"a refused statement, then an add to a dropped table", "LQD", "DROP TABLE IF EXISTS LQD",
       refused, add, kDatabase, "attempt to write in a read-only statement", platform::kDriverError,
       "File System Error", "no such table: LQD"},
      {"an add to a dropped table, then two statements", "LQD", "DROP TABLE IF EXISTS LQD", add,
       two_statements, kDatabase, "no such table: LQD", platform::kDriverError, "File System Error",
       "only one statement may be sent"},
      {"a row the database cannot make, then a count of a dropped table", "LQE",
       "DROP TABLE IF EXISTS LQE", overflow, count, kDatabase, "integer overflow",
       platform::kDriverError, "File System Error", "no such table: LQE"},
      {"a keyed read of a dropped table, then a refused statement", "LQE",
       "DROP TABLE IF EXISTS LQE", keyed_read, refused, kDatabase, "no such table: LQE",
       platform::kDriverError, "File System Error", "attempt to write in a read-only statement"},
      {"a statement and an add to a closed table", "SMR", "", refused, add,
       platform::Status::Code::kInvalid, "table SMR is not open", platform::kNotOpen,
       "File Not Open", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Table* table = nullptr;
    for (platform::Table* each : t().Files.all()) {
      if (each->name() == c.table) table = each;
    }
    ASSERT_NE(table, nullptr);
    table->clear_status();
    if (!c.before.empty()) db_.exec(c.before);
    c.first(*table);
    c.second(*table);
    EXPECT_EQ(table->status().code(), c.kept_code);
    EXPECT_EQ(table->status().text(), c.kept);
    EXPECT_EQ(platform::error_code(), c.code);
    EXPECT_EQ(platform::error_text(), c.text);
    EXPECT_EQ(platform::file_error_text(), c.reason);
    if (table->access_mode() == 0) continue;  // a closed table has no success to give
    EXPECT_OK(table->send("SELECT 1 AS X"));
    EXPECT_EQ(platform::error_code(), platform::kNoError);
    EXPECT_EQ(platform::file_error_text(), "");
    EXPECT_EQ(table->status().text(), c.kept);
  }
}

// The kept failure belongs to the table's openings: a nested opening and a
// close keep it, so that it can be read after the work; opening the closed
// table again, or clear_status(), starts afresh.
TEST_F(TableTest, OnlyTheFirstOpeningOfAClosedTableClearsTheKeptFailure) {
  platform::Table& lqe = t().Files.LQE;
  const std::string refused = "attempt to write in a read-only statement";
  EXPECT_FALSE(lqe.send("UPDATE LQE SET ESTADO = 'Z'").ok());
  ASSERT_EQ(lqe.status().text(), refused);
  EXPECT_OK(lqe.open(platform::kOpenReadOnly));
  EXPECT_EQ(lqe.status().text(), refused);
  EXPECT_OK(lqe.close());
  EXPECT_OK(lqe.close());
  ASSERT_EQ(lqe.access_mode(), 0);
  EXPECT_EQ(lqe.status().text(), refused);
  EXPECT_FALSE(lqe.close().ok());
  EXPECT_EQ(platform::error_code(), platform::kNotOpen);
  EXPECT_EQ(lqe.status().text(), refused);
  EXPECT_OK(lqe.open());
  EXPECT_TRUE(lqe.status().ok());
  EXPECT_EQ(lqe.records(), 2);

  EXPECT_FALSE(lqe.send("SELECT * FROM NOPE").ok());
  EXPECT_EQ(lqe.status().text(), "no such table: NOPE");
  lqe.clear_status();
  EXPECT_TRUE(lqe.status().ok());
  EXPECT_EQ(platform::file_error_text(), "no such table: NOPE");  // the thread's is its own
}

}  // namespace

namespace {

TEST(RedactUriTest, MasksEveryPassword) {
  struct Case {
    std::string uri, shown;
  };
  const Case cases[] = {
      {"postgresql://ana:s3cr%40t@db.local/nomina", "postgresql://ana:****@db.local/nomina"},
      {"postgresql:///nomina?host=/run/pg&user=ana&password=x&sslmode=disable",
       "postgresql:///nomina?host=/run/pg&user=ana&password=****&sslmode=disable"},
      {"postgresql://ana:a@h/n?password=b", "postgresql://ana:****@h/n?password=****"},
      {"postgresql://ana@h:5432/n", "postgresql://ana@h:5432/n"},
      {"/var/lib/nomina.db", "/var/lib/nomina.db"},
      {"POSTGRESQL://ana:S3cret@h/n", "POSTGRESQL://ana:****@h/n"},
      {"Postgres://ana:S3cret@h/n?PASSWORD=S3cret", "Postgres://ana:****@h/n?PASSWORD=****"},
      // A "/", "@" or a blank as written, which libpq would not take there.
      {"postgresql://ana:pa/ss w@rd@h/n", "postgresql://ana:****@h/n"},
      {"postgresql://ana:pa%2Fss%20w%40rd@h/n", "postgresql://ana:****@h/n"},
      {"host=/run/pg dbname=nomina password=S3cret user=ana",
       "host=/run/pg dbname=nomina password=**** user=ana"},
      {"host=h password = 'pa/ss w\\'ord' user=ana", "host=h password = '****' user=ana"},
      {"PASSWORD=S3cret host=h", "PASSWORD=**** host=h"},
      {"host=h dbname=n", "host=h dbname=n"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::redact_uri(c.uri), c.shown) << c.uri;
}

TEST(RedactUriTest, MessagesLoseThePasswordAsLibpqReadsIt) {
  struct Case {
    std::string uri, message;
  };
  const Case cases[] = {
      {"postgresql://ana:pa%2Fss@h/n", "FATAL: password pa/ss refused"},
      {"host=h password='it\\'s mine'", "FATAL: password it's mine refused"},
      {"POSTGRESQL://ana:S3cret@h/n", "FATAL: password S3cret refused"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::scrub_secrets(c.message, c.uri), "FATAL: password **** refused") << c.uri;
  }
}

TEST(ConnectionStringTest, EngineByTheStringsForm) {
  struct Case {
    std::string text;
    bool postgres;
  };
  const Case cases[] = {
      {"postgresql://h/n", true}, {"POSTGRES://h/n", true}, {"host=/run/pg dbname=n", true},
      {"service=nomina", true},   {"nomina.db", false},     {"/data/a=b.db", false},
      {"postgresql.db", false},   {"dbname", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::is_postgres_conninfo(c.text), c.postgres) << c.text;
  }
  EXPECT_EQ(platform::libpq_conninfo("POSTGRESQL://Ana@H/N"), "postgresql://Ana@H/N");
}

TEST(ConnectionStringTest, TheTraceRowsConnectionAsksForThePrimary) {
  struct Case {
    std::string text, read_write;
  };
  const Case cases[] = {
      {"postgresql:///nomina?host=/s1,/s2&port=5432,5433&target_session_attrs=prefer-standby",
       "dbname='nomina' host='/s1,/s2' port='5432,5433' target_session_attrs='read-write'"},
      {"postgresql://ana:it's\\x@h1,h2/nomina",
       "user='ana' password='it\\'s\\\\x' dbname='nomina' host='h1,h2' port=',' "
       "target_session_attrs='read-write'"},
      {"host=db1 dbname=nomina target_session_attrs=any options='-c a=b'",
       "dbname='nomina' host='db1' options='-c a=b' target_session_attrs='read-write'"},
      {"nomina.db", "nomina.db"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::read_write_conninfo(c.text), c.read_write) << c.text;
    // The password stays as libpq read it, and messages still mask it.
    EXPECT_EQ(platform::redact_uri(platform::read_write_conninfo(c.text)).find("it\\'s"),
              std::string::npos);
  }
}

}  // namespace
