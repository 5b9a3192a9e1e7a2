// The PostgreSQL driver against a real server: the private cluster of
// scripts/pg-test.sh, whose URI comes in FMDEO_PG_URI. Each test works in a
// schema of its own, so tests can run side by side on one database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/nomdat.h"
#include "host/prog_schema.h"
#include "platform/db/driver.h"
#include "platform/db/table.h"
#include "tests/support/fixture_db.h"

namespace {

using testing_support::cell_text;

using platform::Cell;
using platform::Connection;
using platform::Status;
using platform::Table;

// Drives a live PostgreSQL server through the platform's connection, cursor and table layers, and
// checks the values, messages and transaction effects that come back. Before a test body runs, the
// fixture opens one connection, points it at a fresh schema and creates the host tables there;
// afterwards it ends whatever transaction is open and drops the schema. Tests write either by
// plain scripts or through a Table bound to a record, then read back with a separate query, often
// on a second connection that sees only committed work. Without a server URI in the environment,
// the tests are skipped.
class PostgresDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* uri = std::getenv("FMDEO_PG_URI");
    if (!uri || !*uri) {
      GTEST_SKIP() << "FMDEO_PG_URI is not set: start a server with "
                      "`scripts/pg-test.sh start DIR` and export the URI it prints";
    }
    // From here the order matters: open() reads both uri_ and schema_. Its SET search_path names a
    // schema that does not exist yet, which PostgreSQL accepts, and init_schema comes last so that
    // its unqualified tables land in the new schema.
    uri_ = uri;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process 4321 running BeginAndCommitNest gets t4321_beginandcommitnest. The name is
    // lower-cased because it is used unquoted in SQL, where PostgreSQL folds it to lower case
    // anyway.
    schema_ = "t" + std::to_string(getpid()) + "_" + info->name();
    for (char& ch : schema_) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    db_ = open();
    ASSERT_TRUE(db_);
    exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
    exec("SET search_path TO " + schema_);
    std::string error;
    ASSERT_OK(hostprog::init_schema(*db_));
  }

  // Runs after a skipped SetUp too, when there is no connection to clean up.
  void TearDown() override {
    if (!db_) return;
    // A test that stops at a failed assertion may leave one or more nested begins open. Each
    // commit closes one level, and the loop ends when commit reports that there is no transaction;
    // only then is the DROP run on its own.
    while (db_->commit().ok()) {
    }
    EXPECT_OK(db_->execute_script("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE"));
  }

  // A further connection on the same schema.
  std::unique_ptr<Connection> open() {
    std::string error;
    auto db = testing_support::open_db(uri_, &error);
    EXPECT_TRUE(db) << error;
    // The search path belongs to the session, so a second connection needs its own SET to see the
    // same tables.
    if (db && !schema_.empty()) EXPECT_OK(db->execute_script("SET search_path TO " + schema_));
    return db;
  }

  // A failed ASSERT here returns from this helper only: the test is marked as failed, but its
  // caller goes on with the next line.
  void exec(const std::string& sql, Connection* db = nullptr) {
    Status st = (db ? db : db_.get())->execute_script(sql);
    ASSERT_TRUE(st.ok()) << st.text() << "\nin: " << sql;
  }

  // The rows of a query, each row's cells joined by "|".
  std::vector<std::string> rows(const std::string& sql, Connection* db = nullptr) {
    std::vector<std::string> out;
    std::unique_ptr<platform::Cursor> rows;
    // Null db means the fixture's own connection. The SQL takes no bound values.
    Status st = (db ? db : db_.get())->query(sql, {}, {}, &rows);
    EXPECT_TRUE(st.ok()) << st.text() << "\nin: " << sql;
    if (!st.ok()) return out;
    while (rows->next()) {
      std::string line;
      for (int i = 0; i < rows->column_count(); ++i)
        line += (i ? "|" : "") + cell_text(rows->get(i));
      out.push_back(line);
    }
    // next() returns false both at the end of the rows and on an error, so the status is what
    // tells a complete result from a cut one.
    EXPECT_TRUE(rows->status().ok()) << rows->status().text();
    return out;
  }

  std::string uri_;
  std::string schema_;
  std::unique_ptr<Connection> db_;
};

TEST_F(PostgresDriverTest, NamesItsEngineAndPlaceholders) {
  EXPECT_EQ(db_->engine(), "postgresql");
  EXPECT_EQ(db_->placeholder(1), "$1");
  EXPECT_EQ(db_->placeholder(12), "$12");
}

// Sends statements that must be refused, first outside and then inside a transaction, while
// another walk is half read on the same connection. Each refusal must carry the server's message,
// leave the walk and the transaction usable, and change no data.
TEST_F(PostgresDriverTest, PassThroughRefusesAllButOneReadOnlyStatement) {
  exec(
      "INSERT INTO LQE (CNS, EMPLEADO) VALUES (1, 'E1'), (2, 'E2');"
      "CREATE SEQUENCE SEQ;"
      "CREATE FUNCTION WRITER() RETURNS integer LANGUAGE sql AS "
      "$$ INSERT INTO LQE (CNS, EMPLEADO) VALUES (99, 'W') RETURNING CNS $$");
  struct Case {
    std::string sql;
    std::string message;
    // Left empty, the same message is expected in both passes.
    std::string outside = {};  // the message outside a transaction, when it differs
  };
  // The cases are stopped at different depths: two commands in one text when it is prepared, a
  // bare DELETE, UPDATE or DROP by the grammar, a writing WITH by the cursor declaration, and a
  // writing function or nextval() only when it runs in a read-only transaction.
  const Case cases[] = {
      {"SELECT * FROM LQE; DELETE FROM LQE",
       "cannot insert multiple commands into a prepared statement"},
      {"SELECT 1;SELECT 2", "cannot insert multiple commands into a prepared statement"},
      {"DELETE FROM LQE", "syntax error at or near \"DELETE\""},
      {"UPDATE LQE SET ESTADO = 'Z'", "syntax error at or near \"UPDATE\""},
      {"DROP TABLE LQE", "syntax error at or near \"DROP\""},
      {"WITH D AS (DELETE FROM LQE RETURNING *) SELECT * FROM D",
       "DECLARE CURSOR must not contain data-modifying statements in WITH"},
      {"SELECT WRITER()", "cannot execute INSERT in a read-only transaction"},
      {"SELECT nextval('SEQ')", "cannot execute nextval() in a read-only transaction"},
      {"SELECT set_config('transaction_read_only', 'off', true), WRITER()",
       "cannot set transaction read-write mode inside a read-only transaction",
       "transaction read-write mode must be set before any query"},
      {"SELECT * FROM NOPE", "relation \"nope\" does not exist"},
  };
  nomdat::LqeRecord lqe;
  Table table("LQE", lqe);
  table.attach(db_.get());
  (void)table.open();
  for (bool in_run : {false, true}) {
    SCOPED_TRACE(in_run ? "inside a transaction" : "outside a transaction");
    if (in_run) {
      ASSERT_TRUE(db_->begin().ok());
    }
    // A walk begun before the refusals goes on after them.
    nomdat::LqeRecord walked;
    Table walk("LQE", walked);
    walk.attach(db_.get());
    (void)walk.open();
    (void)walk.send("SELECT * FROM LQE ORDER BY CNS");
    ASSERT_EQ(platform::error_code(), 0) << platform::file_error_text();
    // Reads row 1 and leaves row 2 pending, so the refusals below happen in the middle of this
    // walk.
    ASSERT_TRUE(walk.next());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql);
      (void)table.send(c.sql);
      EXPECT_EQ(platform::error_code(), platform::kDriverError);
      EXPECT_EQ(platform::file_error_text(), in_run || c.outside.empty() ? c.message : c.outside);
      // A refused statement leaves no rows to walk, not even those of an earlier send on this
      // table.
      EXPECT_FALSE(table.next());
    }
    ASSERT_TRUE(walk.next()) << platform::file_error_text();
    EXPECT_EQ(walked.CNS, 2);
    // The run's transaction still takes writes.
    nomdat::RruRecord rru;
    // This write would fail if the read-only mode used for the statements above were still in
    // force. It adds one row per pass, hence the count of 2 at the end.
    Table trace("RRU", rru);
    trace.attach(db_.get());
    (void)trace.open();
    rru.TEXTO = "after the refusals";
    (void)trace.add();
    EXPECT_EQ(platform::error_code(), 0) << platform::file_error_text();
    if (in_run) {
      ASSERT_TRUE(db_->commit().ok());
    }
  }
  EXPECT_EQ(rows("SELECT CNS FROM LQE ORDER BY CNS"), (std::vector<std::string>{"1", "2"}));
  // PostgreSQL never rolls back a sequence's advance, so is_called still being false shows that
  // nextval() did not take effect at all, rather than being undone.
  EXPECT_EQ(rows("SELECT is_called FROM SEQ"), std::vector<std::string>{"'f'"});
  EXPECT_EQ(rows("SELECT count(*) FROM RRU"), std::vector<std::string>{"2"});
}

// Reads one row straight from pass_through, without a Table, to fix the form of each kind of cell.
// Day numbers count 1 January of year 1 as day 1, so 2024-01-31 is 738916. A null date becomes day
// 0, while a null integer stays NULL.
TEST_F(PostgresDriverTest, CellsComeAsTheTableLayerExpects) {
  exec(
      "INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, F_LIQ, SAL_BAS_MES, MOT_RETIRO, ESTADO) VALUES "
      "(7, 'E1', '2024-01-31', NULL, 2500000.5, 'A ', ' ')");
  std::unique_ptr<platform::Cursor> rows;
  ASSERT_TRUE(db_->pass_through(
                     "SELECT CNS, EMPLEADO, F_RETIRO, F_LIQ, SAL_BAS_MES, MOT_RETIRO, ESTADO, "
                     "'a b '::varchar AS v, NULL::integer AS n, 2::bigint AS b, 1.25::numeric AS "
                     "m FROM LQE",
                     &rows)
                  .ok());
  ASSERT_TRUE(rows->next());
  std::vector<std::string> cells;
  for (int i = 0; i < rows->column_count(); ++i) {
    // Column names are checked along with the values: the query spells them in capitals and the
    // server returns them in lower case.
    cells.push_back(std::string(rows->column_name(i)) + "=" + cell_text(rows->get(i)));
  }
  // CHAR(n) loses its padding; other texts keep their blanks; a date is a day
  // number and no date is day 0.
  EXPECT_EQ(cells,
            (std::vector<std::string>{"cns=7", "empleado='E1'", "f_retiro=day 738916",
                                      "f_liq=day 0", "sal_bas_mes=2500000.500000", "mot_retiro='A'",
                                      "estado=''", "v='a b '", "n=NULL", "b=2", "m=1.250000"}));
  // The end of the rows must be told apart from a failure: no further row, and still a good
  // status.
  EXPECT_FALSE(rows->next());
  EXPECT_TRUE(rows->status().ok());
}

// Writes a record with bound values and reads it back by key. The text holds a quote and a
// two-byte letter, which would break or be altered if it were pasted into the SQL or sent in the
// wrong encoding.
TEST_F(PostgresDriverTest, AddAndKeyedReadBindEveryKind) {
  nomdat::LqeRecord lqe;
  Table table("LQE", lqe, {platform::Key{"LQE:LQELLAVE", {"CNS", "EMPLEADO"}}});
  table.attach(db_.get());
  (void)table.open();
  lqe.CNS = 8;
  lqe.EMPLEADO = "E'2 ÑU";
  lqe.F_RETIRO = 738916;
  // Day 0 stands for no date and must reach the column as NULL, which the query below checks on
  // the server's side.
  lqe.F_LIQ = 0;
  lqe.SAL_BAS_MES = 0.1;
  lqe.MOT_RETIRO = "02";
  (void)table.add();
  ASSERT_EQ(platform::error_code(), 0) << platform::file_error_text();
  EXPECT_EQ(rows("SELECT F_RETIRO::text, F_LIQ IS NULL, EMPLEADO FROM LQE"),
            std::vector<std::string>{"'2024-01-31'|'t'|'E'2 ÑU'"});
  // Clearing first makes sure that the values compared below come from the read and are not left
  // over from the add. Only the two key fields are filled in again, since get() looks the row up
  // by them.
  lqe.clear();
  lqe.CNS = 8;
  lqe.EMPLEADO = "E'2 ÑU";
  ASSERT_TRUE(table.get("LQE:LQELLAVE")) << platform::file_error_text();
  EXPECT_EQ(lqe.F_RETIRO, 738916);
  EXPECT_EQ(lqe.F_LIQ, 0);
  // Compared exactly on purpose: 0.1 has no exact binary form, so any rounding on the way in or
  // out would show.
  EXPECT_EQ(lqe.SAL_BAS_MES, 0.1);
  EXPECT_EQ(lqe.MOT_RETIRO.str(), "02");
  // CNS still matches the stored row; changing one part of the key is enough for a miss.
  lqe.EMPLEADO = "E3";
  EXPECT_FALSE(table.get("LQE:LQELLAVE"));
  EXPECT_EQ(platform::error_code(), platform::kNotFound);
  EXPECT_EQ(table.records(), 1);
}

// The statements of the form, character for character, select the same
// rows as in SQLite.
TEST_F(PostgresDriverTest, TheFormsStatementsSelectAsInSqlite) {
  // Rows differ in blanks and empty strings, where the engines' own comparison rules could part.
  // Of the seven LQE rows, the first case drops 5 for its ESTADO 'Z' and 6 for its INDRELIQ 'A',
  // and keeps 7 because 'X ' counts as 'X'.
  const std::string data =
      "INSERT INTO LQE (CNS, EMPLEADO, INDRELIQ, ESTADO) VALUES "
      "(1, 'E1', '', ' '), (2, 'E1', ' ', ''), (3, 'E1', '', '1'), (4, 'E1', '', 'X'),"
      "(5, 'E1', '', 'Z'), (6, 'E1', 'A', ' '), (7, 'E1', '', 'X ');"
      "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, SUCURSALOZE) VALUES "
      "(7, 'E1', '20240131', '001', 10, 'B1'), (7, 'E1', '20240130', '002', 20, 'B1'),"
      "(7, 'E1', '20240131', '003', 30, 'C9');"
      "INSERT INTO FEM (EMPLEADO, FONDO) VALUES ('E1', 'P2'), ('E1', 'P1'), ('E2', 'P0');";
  // The date of row 7 is set apart from the shared data because the two engines are given it
  // differently: a date literal here, the number 20240131 in SQLite.
  exec(data + "UPDATE LQE SET F_RETIRO = '2024-01-31' WHERE CNS = 7");
  testing_support::FixtureDb sqlite;
  sqlite.exec(data + "UPDATE LQE SET F_RETIRO = 20240131 WHERE CNS = 7");
  std::string error;
  auto lite = testing_support::open_db(sqlite.path(), &error);
  ASSERT_TRUE(lite) << error;

  struct Case {
    const char* table;
    std::string sql;
    std::vector<std::string> rows;  // the fields read, per row
  };
  // In the join, concept 001 falls to the CONCEPTO bound and 002 to its date, a day before the
  // header's, which leaves 003. Where CONCEPTO is selected twice, the field must keep the first
  // value, 002, and not '999'. The last statement has no blank before ORDER, and must still be
  // accepted.
  const Case cases[] = {
      {"LQE",
       "SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= '' AND  LQE.ESTADO IN(' ','1','X')",
       {"1", "2", "3", "4", "7"}},
      {"LQE",
       "SELECT * FROM LQE  WHERE  LQE.CNS       = 7 AND  LQE.EMPLEADO  >= 'E1  ' and  "
       "LQE.EMPLEADO <= 'E1'",
       {"7"}},
      {"LQD",
       "SELECT * FROM LQD WHERE  LQD.EMPLEADO = 'E1' AND  LQD.CNS_LQE = 7 AND  LQD.F_RETIRO = "
       "'20240131' AND  LQD.SUCURSALOZE >= 'B1' AND  LQD.SUCURSALOZE <= 'B1'",
       {"001 738916"}},
      {"LQD",
       "SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = LQE.CNS AND LQD.EMPLEADO = LQE.EMPLEADO AND "
       "LQD.F_RETIRO = LQE.F_RETIRO AND  LQD.CNS_LQE = 7 AND LQD.EMPLEADO = 'E1' AND "
       "LQD.CONCEPTO >= '002' ORDER BY LQD.F_RETIRO",
       {"003 738916"}},
      {"LQD",
       "SELECT LQD.CONCEPTO, '999' AS CONCEPTO, LQD.F_RETIRO FROM LQD WHERE "
       "LQD.CONCEPTO = '002'",
       {"002 738915"}},
      {"FEM", "SELECT * FROM FEM WHERE FEM.EMPLEADO = 'E1'ORDER BY FEM.FONDO", {"P1", "P2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    for (Connection* db : {db_.get(), lite.get()}) {
      SCOPED_TRACE(db->engine());
      nomdat::LqeRecord lqe;
      nomdat::LqdRecord lqd;
      nomdat::FemRecord fem;
      std::string name = c.table;
      // The conditional needs one common type, hence the casts to the base. The Table fills
      // whichever record is chosen, and the loop below reads its fields directly.
      platform::Record& record = name == "LQE"   ? static_cast<platform::Record&>(lqe)
                                 : name == "LQD" ? static_cast<platform::Record&>(lqd)
                                                 : static_cast<platform::Record&>(fem);
      Table table(name, record);
      table.attach(db);
      (void)table.open();
      (void)table.send(c.sql);
      ASSERT_EQ(platform::error_code(), 0) << platform::file_error_text();
      std::vector<std::string> got;
      while (table.next()) {
        if (name == "LQE") got.push_back(std::to_string(lqe.CNS));
        if (name == "LQD") got.push_back(lqd.CONCEPTO.str() + " " + std::to_string(lqd.F_RETIRO));
        if (name == "FEM") got.push_back(fem.FONDO.str());
      }
      // The LQE statements have no ORDER BY, so either engine may return their rows in any order.
      if (name == "LQE") std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.rows);
    }
  }
}

// A walk of many rows streams from a server-side cursor while the same
// connection runs other statements, keyed reads and writes in between.
TEST_F(PostgresDriverTest, LongWalksStreamWhileTheConnectionWorks) {
  // The key n gives the same date in both tables: n = 1000 adds 1000 % 60 = 40 days, 2024-02-10.
  constexpr int kRows = 20000;
  exec(
      "INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, SAL_BAS_MES) SELECT n, 'E' || n, "
      "DATE '2024-01-01' + n % 60, n * 0.5 FROM generate_series(1, " +
      std::to_string(kRows) +
      ") AS n;"
      "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO) SELECT n, 'E' || n, "
      "DATE '2024-01-01' + n % 60, '001' FROM generate_series(1, " +
      std::to_string(kRows) +
      ") AS n;"
      "INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES ('001', 'SUELDO')");
  for (bool in_run : {true, false}) {
    SCOPED_TRACE(in_run ? "inside a transaction" : "outside a transaction");
    if (in_run) {
      ASSERT_TRUE(db_->begin().ok());
    }
    nomdat::LqeRecord lqe;
    nomdat::LqdRecord lqd;
    nomdat::CptRecord cpt;
    nomdat::RruRecord rru;
    Table headers("LQE", lqe), lines("LQD", lqd), rr("RRU", rru);
    Table concepts("CPT", cpt, {platform::Key{"CPT:CPTLLAVE", {"CONCEPTO"}}});
    for (Table* t : {&headers, &lines, &concepts, &rr}) {
      t->attach(db_.get());
      (void)t->open();
    }
    (void)headers.send("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= '' ORDER BY LQE.CNS");
    ASSERT_EQ(platform::error_code(), 0) << platform::file_error_text();
    int count = 0;
    bool in_order = true;
    while (headers.next()) {
      ++count;
      // The keys run from 1 without gaps, so the nth row must have CNS n; a row lost, repeated or
      // swapped between fetches breaks this.
      in_order = in_order && lqe.CNS == count;
      // The other statements run at every thousandth row, 20 times in a pass.
      if (count % 1000 != 0) continue;
      // Checked before the first send on lines, while the headers walk is the only one open, so a
      // single row is expected.
      if (count == 1000) {
        // The walk is a cursor on the server; outside a transaction it is
        // one WITH HOLD.
        EXPECT_EQ(rows("SELECT is_holdable FROM pg_cursors WHERE name LIKE 'fmdeo%'"),
                  std::vector<std::string>{in_run ? "'f'" : "'t'"});
      }
      (void)lines.send("SELECT * FROM LQD WHERE  LQD.CNS_LQE = " + std::to_string(lqe.CNS) +
                       " AND LQD.EMPLEADO = '" + lqe.EMPLEADO.str() + "'");
      // Only one row is read; the next send on this table replaces a walk that was not read to its
      // end.
      ASSERT_TRUE(lines.next()) << platform::file_error_text();
      EXPECT_EQ(lqd.F_RETIRO, lqe.F_RETIRO);
      cpt.CONCEPTO = lqd.CONCEPTO;
      EXPECT_TRUE(concepts.get("CPT:CPTLLAVE")) << platform::file_error_text();
      rru.TEXTO = "row " + std::to_string(count);
      (void)rr.add();
      EXPECT_EQ(platform::error_code(), 0) << platform::file_error_text();
    }
    // The code of a walk that ran out of rows; a fetch that failed would leave another one.
    EXPECT_EQ(platform::error_code(), platform::kNoRecords) << platform::file_error_text();
    EXPECT_EQ(count, kRows);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(cpt.DESCRIPCION.str(), "SUELDO");
    if (in_run) {
      ASSERT_TRUE(db_->commit().ok());
    }
  }
  // Two passes of 20 writes give 40. TEXTO is compared as text, so 'row 9000' sorts after 'row
  // 20000'.
  EXPECT_EQ(rows("SELECT count(*), max(TEXTO) FROM RRU"),
            std::vector<std::string>{"40|'row 9000'"});
  // Every cursor was closed at the end of its rows.
  EXPECT_EQ(rows("SELECT count(*) FROM pg_cursors WHERE name LIKE 'fmdeo%'"),
            std::vector<std::string>{"0"});
}

// Takes 1200 rows so that more remain on the server after the first fetch. The cursor is opened
// inside the transaction and commit closes it there, so the next fetch must report this instead of
// passing for the end of the rows.
TEST_F(PostgresDriverTest, ACursorOfAnEndedTransactionSaysSo) {
  exec("INSERT INTO LQE (CNS, EMPLEADO) SELECT n, 'E' FROM generate_series(1, 1200) AS n");
  ASSERT_TRUE(db_->begin().ok());
  std::unique_ptr<platform::Cursor> rows;
  ASSERT_TRUE(db_->pass_through("SELECT CNS FROM LQE ORDER BY CNS", &rows).ok());
  ASSERT_TRUE(db_->commit().ok());
  int count = 0;
  while (rows->next()) ++count;
  // The rows already received are read; then the cursor is gone.
  EXPECT_EQ(count, 500);
  EXPECT_EQ(rows->status().text(), "the cursor ended with its transaction");
}

// Two begins need two commits, and only the outer one makes the work visible to the other
// connection. In between, statements fail on purpose: PostgreSQL would normally refuse everything
// after an error until a rollback, yet the first insert must survive.
TEST_F(PostgresDriverTest, BeginAndCommitNest) {
  auto other = open();
  ASSERT_TRUE(other);
  EXPECT_EQ(db_->commit().text(), "no transaction");
  ASSERT_TRUE(db_->begin().ok());
  ASSERT_TRUE(db_->begin().ok());
  ASSERT_TRUE(db_->execute("INSERT INTO FNC (FONDO, DESCRIPCION) VALUES ($1, $2)",
                           {std::string("F1"), std::string("FONDO UNO")}, {})
                  .ok());
  // A failed statement leaves the transaction usable.
  Status st = db_->execute("INSERT INTO FNC (FONDO) VALUES ($1)", {std::string("F1")}, {});
  EXPECT_EQ(st.text(), "duplicate key value violates unique constraint \"fnc_pkey\"");
  // Its prepared form is kept and serves again; a text the server cannot
  // prepare is refused the same way.
  st = db_->execute("INSERT INTO FNC (FONDO) VALUES ($1)", {std::string("F1")}, {});
  EXPECT_EQ(st.text(), "duplicate key value violates unique constraint \"fnc_pkey\"");
  EXPECT_EQ(db_->execute("INSERT INTO NOPE VALUES (1)", {}, {}).text(),
            "relation \"nope\" does not exist");
  // Closes the inner level only, so the other connection still counts 0 rows.
  ASSERT_TRUE(db_->commit().ok());
  EXPECT_EQ(rows("SELECT count(*) FROM FNC", other.get()), std::vector<std::string>{"0"});
  ASSERT_TRUE(db_->commit().ok());
  EXPECT_EQ(rows("SELECT DESCRIPCION FROM FNC", other.get()),
            std::vector<std::string>{"'FONDO UNO'"});
  EXPECT_EQ(db_->commit().text(), "no transaction");
}

// A batch of writes goes out as one pipeline: all of it is kept, or, when
// one write is refused, none of it, and the connection goes on as before
// with the statements it prepared.
TEST_F(PostgresDriverTest, ABatchOfWritesIsKeptWholeOrNotAtAll) {
  auto other = open();
  ASSERT_TRUE(other);
  const std::string add = "INSERT INTO FNC (FONDO, DESCRIPCION) VALUES ($1, $2)";
  // Turns each code into one insert of the same statement text, so F1 is written as ('F1', 'FONDO
  // F1').
  auto batch = [&](std::initializer_list<const char*> codes) {
    std::vector<Connection::Write> writes;
    for (const char* code : codes) {
      writes.push_back({add, {std::string(code), std::string("FONDO ") + code}, {}});
    }
    return db_->execute_batch(writes);
  };
  // Read through the other connection, so only what the batch itself committed shows up; no test
  // code begins or commits here.
  auto kept = [&] { return rows("SELECT FONDO FROM FNC ORDER BY FONDO", other.get()); };
  ASSERT_OK(batch({"F1", "F2"}));
  EXPECT_EQ(kept(), (std::vector<std::string>{"'F1'", "'F2'"}));
  // The third write is the same key again: the batch is refused whole.
  EXPECT_EQ(batch({"F3", "F4", "F1", "F5"}).text(),
            "duplicate key value violates unique constraint \"fnc_pkey\"");
  // F3 and F4 came before the refused write and were valid on their own, yet they must be gone
  // too.
  EXPECT_EQ(kept(), (std::vector<std::string>{"'F1'", "'F2'"}));
  // A text the server cannot prepare, first in its batch.
  EXPECT_EQ(db_->execute_batch({{"INSERT INTO NOPE VALUES (1)", {}, {}},
                                {add, {std::string("F6"), std::string("X")}, {}}})
                .text(),
            "relation \"nope\" does not exist");
  // Reusing F3 and F4 would hit the unique key if the refused batch had left either behind.
  ASSERT_OK(batch({"F3", "F4"}));
  EXPECT_EQ(kept(), (std::vector<std::string>{"'F1'", "'F2'", "'F3'", "'F4'"}));
  // Nothing is left open: the last batch is seen from another connection.
  EXPECT_EQ(db_->commit().text(), "no transaction");
}

TEST_F(PostgresDriverTest, OpeningFailuresNeverShowThePassword) {
  // Roles belong to the whole cluster and not to the schema, so the process id keeps runs apart
  // and the role is dropped by hand at the end. The user of the URI must be allowed to create
  // roles.
  std::string role = "fmdeo_pw_" + std::to_string(getpid());
  exec("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN PASSWORD 'Right-Pa55'");
  // host= of the cluster's URI: its socket folder.
  size_t host = uri_.find("host=");
  ASSERT_NE(host, std::string::npos);
  // Takes what follows "host=" up to the next '&'. With no '&', find gives npos and the length is
  // so large that substr stops at the end of the URI.
  std::string socket = uri_.substr(host + 5, uri_.find('&', host) - host - 5);
  std::string base = "postgresql:///fmdeo_test?host=" + socket;
  struct Case {
    std::string uri;
    std::string secret;
    std::string reason;  // part of the message
  };
  // The password comes as a query parameter, in the user part, percent-encoded and malformed. In
  // the third case %2D decodes to '-', so the decoded form is the one searched for.
  const Case cases[] = {
      {base + "&user=" + role + "&password=Wr0ng-S3cret", "Wr0ng-S3cret",
       "password authentication failed for user \"" + role + "\""},
      {"postgresql://" + role + ":Wr0ng-S3cret@/fmdeo_test?host=" + socket, "Wr0ng-S3cret",
       "password authentication failed for user \"" + role + "\""},
      {"postgresql://" + role + ":Wr0ng%2DS3cret@/fmdeo_test?host=/nonexistent", "Wr0ng-S3cret",
       "/nonexistent/.s.PGSQL.5432"},
      {"postgresql://" + role + ":Bad%zzS3cret@/fmdeo_test?host=" + socket, "Bad%zzS3cret",
       "invalid percent-encoded token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    std::unique_ptr<platform::Connection> db;
    const std::string error = platform::open_postgres(c.uri, &db).text();
    EXPECT_FALSE(db);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find(c.secret), std::string::npos) << error;
    // This part is common to the wrong passwords whichever way they are written, so it also
    // catches one shown encoded or cut short.
    EXPECT_EQ(error.find("S3cret"), std::string::npos) << error;
    // rfind from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(error.rfind("cannot open database postgresql://", 0), 0u) << error;
  }
  std::unique_ptr<platform::Connection> right;
  // With the right password the same role and socket do connect, which shows that the first two
  // refusals came from the password alone.
  EXPECT_OK(platform::open_postgres(base + "&user=" + role + "&password=Right-Pa55", &right));
  right.reset();
  exec("DROP ROLE " + role);
}

}  // namespace
