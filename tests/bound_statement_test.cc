// The bound form of the walks' statements against the text they are composed
// as: which marks become placeholders, and on SQLite and on the PostgreSQL
// test cluster (FMDEO_PG_URI) the same rows for hostile values, the same
// refusals, and a walk that goes on after them.
#include "platform/db/bound_statement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/nomdat.h"
#include "host/prog_schema.h"
#include "platform/db/driver.h"
#include "platform/db/table.h"
#include "selection/statement.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::cell_text;

using platform::BoundStatement;
using platform::Cell;
using platform::Connection;
using platform::Status;
using platform::ValueMarks;

// A statement as the walks compose it: fixed pieces and marked values.
struct Composed {
  std::string text;
  ValueMarks marks;
  Composed& fixed(std::string_view piece) {
    text += piece;
    return *this;
  }
  Composed& literal(std::string_view value) {
    fmdeo::append_literal(text, marks, value);
    return *this;
  }
  Composed& number(int64_t value) {
    fmdeo::append_decimal(text, marks, value);
    return *this;
  }
};

TEST(BoundStatementTest, MarksBecomePlaceholdersOnlyWhereTheTextAllows) {
  std::unique_ptr<Connection> db;
  ASSERT_OK(platform::open_sqlite(":memory:", true, &db));
  struct Case {
    std::string name;
    Composed statement;
    std::string bound;  // empty: the text runs as it is
  };
  auto q = [](Composed c, std::string_view tail) { return c.fixed(tail); };
  const Case cases[] = {
      {"literal and number",
       Composed()
           .fixed("SELECT * FROM LQD WHERE  LQD.CNS_LQE = ")
           .number(-12)
           .fixed(" AND LQD.EMPLEADO = ")
           .literal("O'B")
           .fixed(" ORDER BY LQD.F_RETIRO"),
       "SELECT * FROM LQD WHERE  LQD.CNS_LQE = ?1 AND LQD.EMPLEADO = ?2 ORDER BY LQD.F_RETIRO"},
      {"literal touching the next word",
       Composed()
           .fixed("SELECT * FROM FEM WHERE FEM.EMPLEADO = ")
           .literal("E1")
           .fixed("ORDER BY FEM.FONDO"),
       "SELECT * FROM FEM WHERE FEM.EMPLEADO = ?1 ORDER BY FEM.FONDO"},
      {"list",
       Composed().fixed("SELECT 1 WHERE 'a' IN(").literal(" ").fixed(",").literal("1").fixed(")"),
       "SELECT 1 WHERE 'a' IN(?1,?2)"},
      {"filter with literals of its own",
       q(Composed().fixed("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ").literal(""),
         " AND LQE.EMPLEADO <> 'x''?1' AND \"LQE\".CNS > 0"),
       "SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ?1 AND LQE.EMPLEADO <> 'x''?1' AND \"LQE\".CNS > "
       "0"},
      {"a parameter of the filter's own",
       q(Composed().fixed("SELECT * FROM LQE WHERE LQE.CNS = ").number(1),
         " AND LQE.EMPLEADO = ?1"),
       ""},
      {"dollar parameter", q(Composed().fixed("SELECT 1 WHERE 1 = ").number(1), " AND 2 = $1"), ""},
      {"comment", q(Composed().fixed("SELECT 1 WHERE 1 = ").number(1), " -- ' AND"), ""},
      {"block comment",
       Composed()
           .fixed("SELECT 1 /* WHERE 1 = */ WHERE 1 = ")
           .number(1)
           .fixed(" AND 2 = ")
           .literal("a"),
       ""},
      {"escape string",
       q(Composed().fixed("SELECT 1 WHERE 'a' = ").literal("a"), " OR E'\\'' = 'x'"), ""},
      {"value inside the filter's literal",
       [] {
         Composed c;
         c.fixed("SELECT 1 WHERE 'a = ");
         c.literal("b");
         c.fixed("' = 'x'");
         return c;
       }(),
       ""},
      {"joined literals across a line",
       q(Composed().fixed("SELECT 1 WHERE 'a' = ").literal("a"), "\n'b'"), ""},
      {"number beyond 32 bits", Composed().fixed("SELECT 1 WHERE 1 < ").number(4294967296), ""},
      {"number touching a word", q(Composed().fixed("SELECT 1 WHERE 1 = ").number(1), "x"), ""},
      {"a mark that is no literal",
       [] {
         Composed c;
         c.fixed("SELECT 1 WHERE 1 = 1 AND 'b' = 'b'");
         c.marks.push_back({platform::ValueMark::kLiteral, 20, 3});
         return c;
       }(),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundStatement bound;
    const bool ok = platform::bind_values(c.statement.text, c.statement.marks, *db, &bound);
    EXPECT_EQ(ok ? bound.text : "", c.bound);
  }
  // The values come from the text itself.
  Composed c =
      Composed().fixed("SELECT 1 WHERE 1 = ").number(-5).fixed(" AND 'a' = ").literal("it's");
  BoundStatement bound;
  ASSERT_TRUE(platform::bind_values(c.text, c.marks, *db, &bound));
  ASSERT_EQ(bound.values.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(bound.values[0]), -5);
  EXPECT_EQ(std::get<std::string>(bound.values[1]), "it's");
}

// A kept form answers as bind_values() does for the same text: one text
// composed again and again with other values (hostile ones among them,
// values that take the form away, a mark that is no value) gives each time
// the form and the values bind_values gives, and texts that differ only
// where a value stands or in a value of their own are kept apart. The kept
// forms stay within their bound.
TEST(BoundStatementTest, KeptFormsAnswerAsTheTextReadAgain) {
  std::unique_ptr<Connection> db;
  ASSERT_OK(platform::open_sqlite(":memory:", true, &db));
  using Compose = std::function<Composed(std::string_view, int64_t)>;
  const Compose shapes[] = {
      [](std::string_view text, int64_t n) {
        return Composed()
            .fixed("SELECT * FROM LQD WHERE  LQD.CNS_LQE = ")
            .number(n)
            .fixed(" AND LQD.EMPLEADO = ")
            .literal(text)
            .fixed(" ORDER BY LQD.F_RETIRO");
      },
      [](std::string_view text, int64_t n) {
        return Composed()
            .fixed("SELECT * FROM FEM WHERE FEM.EMPLEADO = ")
            .literal(text)
            .fixed(n > 0 ? "ORDER BY FEM.FONDO" : " ORDER BY FEM.FONDO");
      },
      [](std::string_view text, int64_t n) {
        return Composed()
            .fixed("SELECT 1 WHERE 'a' IN(")
            .literal(text)
            .fixed(",")
            .number(n)
            .fixed(")");
      },
      // The text's own '' and 0 where another text has a value.
      [](std::string_view text, int64_t) {
        return Composed().fixed("SELECT 1 WHERE 'a' IN(").literal(text).fixed(",0)");
      },
      [](std::string_view, int64_t n) {
        return Composed().fixed("SELECT 1 WHERE 'a' IN('',").number(n).fixed(")");
      },
      [](std::string_view text, int64_t n) {
        return Composed().fixed("SELECT 1 WHERE 1 = ").number(n).fixed(" -- ").literal(text);
      },
      [](std::string_view text, int64_t n) {
        return Composed().fixed("SELECT 1 WHERE 'a' = ").literal(text).fixed("\n").number(n);
      },
      [](std::string_view text, int64_t n) {
        Composed c = Composed().fixed("SELECT 1 WHERE 1 = ").number(n).fixed(" AND 'b' = ");
        c.marks.push_back({platform::ValueMark::kLiteral, c.text.size(), text.size() + 2});
        return c.fixed("'").fixed(text).fixed("'");  // the value's quotes not doubled
      },
  };
  const std::string texts[] = {
      "E1", "", "O'B", "''", "?1", "-- x", "'); DROP TABLE LQD; --", "a\nb", "\xc3\xb1", "x'y'z"};
  const int64_t numbers[] = {0, 7, -12, 2147483647, -2147483648LL, 4294967296LL};
  auto shown = [](const std::vector<platform::Value>& values) {
    std::string out;
    for (const platform::Value& v : values) {
      if (const auto* n = std::get_if<int64_t>(&v)) out += "n:" + std::to_string(*n) + "|";
      if (const auto* t = std::get_if<std::string>(&v)) out += "t:" + *t + "|";
    }
    return out;
  };
  platform::BoundForms kept;
  for (int round = 0; round < 2; ++round) {
    for (size_t shape = 0; shape < std::size(shapes); ++shape) {
      for (const std::string& text : texts) {
        for (int64_t n : numbers) {
          const Composed c = shapes[shape](text, n);
          SCOPED_TRACE(c.text);
          BoundStatement expected, got;
          const bool ok = platform::bind_values(c.text, c.marks, *db, &expected);
          ASSERT_EQ(kept.bind(c.text, c.marks, *db, &got), ok);
          if (!ok) continue;
          EXPECT_EQ(got.text, expected.text);
          EXPECT_EQ(shown(got.values), shown(expected.values));
        }
      }
    }
  }
  EXPECT_EQ(kept.size(), std::size(shapes) + 1);  // the second has two texts of its own
  for (int i = 0; i < 3 * static_cast<int>(platform::BoundForms::kMaxForms); ++i) {
    const Composed c =
        Composed().fixed("SELECT " + std::to_string(i) + " WHERE 1 = ").number(i).fixed(" ");
    BoundStatement got;
    ASSERT_TRUE(kept.bind(c.text, c.marks, *db, &got));
    EXPECT_EQ(got.text, "SELECT " + std::to_string(i) + " WHERE 1 = ?1 ");
    EXPECT_EQ(std::get<int64_t>(got.values.at(0)), i);
    EXPECT_LE(kept.size(), platform::BoundForms::kMaxForms);
  }
}

// The rows a cursor gives, or the failure's text.
std::vector<std::string> drain(const Status& sent, std::unique_ptr<platform::Cursor> rows) {
  if (!sent.ok()) return {"refused: " + sent.text()};
  std::vector<std::string> out;
  while (rows->next()) {
    std::string line;
    for (int i = 0; i < rows->column_count(); ++i) {
      line += std::string(i ? "|" : "") + std::string(rows->column_name(i)) + "=" +
              cell_text(rows->get(i));
    }
    out.push_back(line);
  }
  if (!rows->status().ok()) out.push_back("failed: " + rows->status().text());
  return out;
}

// One engine: SQLite in a file of the test's own, or a schema of the test's
// own on the PostgreSQL cluster.
class EngineTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    if (GetParam() == "sqlite") {
      db_ = testing_support::open_db(dir_.file("b.db"), &error, true);
      ASSERT_TRUE(db_) << error;
    } else {
      const char* uri = std::getenv("FMDEO_PG_URI");
      if (!uri || !*uri) GTEST_SKIP() << "FMDEO_PG_URI is not set: no PostgreSQL test cluster";
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      schema_ = "b" + std::to_string(getpid()) + "_" + info->name();
      for (char& ch : schema_) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      db_ = testing_support::open_db(uri, &error);
      ASSERT_TRUE(db_) << error;
      ASSERT_OK(db_->execute_script("DROP SCHEMA IF EXISTS " + schema_ +
                                    " CASCADE; CREATE SCHEMA " + schema_ + "; SET search_path TO " +
                                    schema_));
    }
    ASSERT_OK(hostprog::init_schema(*db_));
  }
  void TearDown() override {
    if (!db_) return;
    while (db_->commit().ok()) {
    }
    if (!schema_.empty()) EXPECT_OK(db_->execute_script("DROP SCHEMA " + schema_ + " CASCADE"));
  }

  // Adds the record's buffer as a row of `table`.
  void add(const std::string& table, platform::Record& record) {
    platform::Table t(table, record);
    t.attach(db_.get());
    (void)t.open();
    (void)t.add();
    ASSERT_EQ(platform::error_code(), 0) << platform::file_error_text();
  }

  // The text's rows and the bound form's, side by side; the bound form must
  // exist.
  void expect_same_rows(const Composed& c, size_t* rows_seen) {
    SCOPED_TRACE(c.text);
    BoundStatement bound;
    ASSERT_TRUE(platform::bind_values(c.text, c.marks, *db_, &bound));
    std::unique_ptr<platform::Cursor> a, b;
    Status sa = db_->pass_through(c.text, &a);
    std::vector<std::string> text_rows = drain(sa, std::move(a));
    Status sb = db_->pass_through_bound(c.text, bound, &b);
    EXPECT_EQ(drain(sb, std::move(b)), text_rows);
    *rows_seen += text_rows.size();
  }

  testing_support::TempDir dir_;
  std::string schema_;
  std::unique_ptr<Connection> db_;
};

// Values that a literal must carry whole: quotes, doubled quotes,
// backslashes, blanks around, letters beyond ASCII, values that look like
// SQL or like placeholders, the empty text, digits.
const std::vector<std::string> kHostile = {
    "O'BRIEN",     "''",        "BACK\\SLASH\\", "TRAIL   ",
    " LEAD",       "ÑANDÚ ÇÃO", "X' OR '1'='1",  "'; DELETE FROM LQE--",
    "$1 ?1 :a @b", "",          "20240131",      "E1"};

// A branch code: the value's first 6 characters.
std::string branch(const std::string& v) {
  size_t end = 0;
  for (int chars = 0; end < v.size() && chars < 6; ++chars) {
    ++end;
    while (end < v.size() && (static_cast<unsigned char>(v[end]) & 0xC0) == 0x80) ++end;
  }
  return v.substr(0, end);
}

TEST_P(EngineTest, TheBoundFormOfEveryStatementGivesTheTextsRows) {
  // A settlement per value, with a line of its date and one of another, its
  // subcontract, history, work site by fax code and fund.
  int32_t cns = -3;
  for (const std::string& v : kHostile) {
    nomdat::LqeRecord lqe;
    lqe.CNS = cns;
    lqe.EMPLEADO = v;
    lqe.F_RETIRO = 738916;  // 2024-01-31
    add("LQE", lqe);
    ASSERT_OK(db_->execute_script(std::string("UPDATE LQE SET ESTADO = '") + (cns % 2 ? "1" : " ") +
                                  "' WHERE CNS = " + std::to_string(cns)));
    for (int32_t day : {738916, 738917}) {
      nomdat::LqdRecord lqd;
      lqd.F_RETIRO = day;
      lqd.CONCEPTO = "C1";
      lqd.VALOR = 100.5;
      lqd.CDG_OBR = v;
      lqd.IDF_CTR = v;
      add("LQD", lqd);
      ASSERT_OK(db_->execute_script("UPDATE LQD SET CNS_LQE = " + std::to_string(cns) +
                                    ", EMPLEADO = " + nomlib::FNSQLFMT(v) +
                                    ", SUCURSALOZE = " + nomlib::FNSQLFMT(branch(v)) +
                                    " WHERE CNS_LQE = 0 AND EMPLEADO = ''"));
    }
    nomdat::SbctRecord sbct;
    sbct.IDF_SBC = v;
    sbct.CDG_OBR = v;
    add("SBCT", sbct);
    nomdat::SmrRecord smr;
    smr.FCH_RET = 738916;
    smr.CDG_OBR = v;
    add("SMR", smr);
    nomdat::ObrRecord obr;
    obr.CDG_OBR = "O" + std::to_string(cns);
    add("OBR", obr);
    nomdat::FemRecord fem;
    fem.FONDO = "F1";
    add("FEM", fem);
    ASSERT_OK(db_->execute_script(
        "UPDATE SMR SET CODIGOEMP = " + nomlib::FNSQLFMT(v) + " WHERE CODIGOEMP = '';" +
        "UPDATE OBR SET FAX_OBR = " + nomlib::FNSQLFMT(v) + " WHERE CDG_OBR = 'O" +
        std::to_string(cns) + "';" + "UPDATE FEM SET EMPLEADO = " + nomlib::FNSQLFMT(v) +
        " WHERE EMPLEADO = ''"));
    ++cns;
  }

  auto status_list = [](Composed& c) {
    c.fixed(" AND ").fixed(" LQE.ESTADO IN(").literal(" ").fixed(",").literal("1").fixed(",");
    c.literal("X").fixed(")");
  };
  const std::string filter = "LQE.EMPLEADO <> 'x''y' AND LQE.CNS > -2";
  // The statements of every run kind, for one value and one settlement number.
  const std::vector<std::function<Composed(const std::string&, int64_t)>> statements = {
      // Clasificado, with the filter; Global; Global with a date.
      [&](const std::string&, int64_t) {
        Composed c;
        c.fixed("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ").literal("");
        status_list(c);
        return c.fixed(" AND ").fixed(filter);
      },
      [&](const std::string&, int64_t) {
        Composed c;
        c.fixed("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ").literal("");
        status_list(c);
        return c;
      },
      [](const std::string&, int64_t) {
        return Composed().fixed("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ").literal("");
      },
      // Particular, without and with a date.
      [&](const std::string& v, int64_t n) {
        Composed c;
        c.fixed("SELECT * FROM LQE  WHERE  LQE.CNS       = ").number(n).fixed(" AND ");
        c.fixed(" LQE.EMPLEADO  >= ").literal(v).fixed(" AND ").fixed(" LQE.EMPLEADO <= ");
        c.literal(v);
        status_list(c);
        return c;
      },
      [](const std::string& v, int64_t n) {
        Composed c;
        c.fixed("SELECT * FROM LQE  WHERE  LQE.CNS       = ").number(n).fixed(" AND ");
        c.fixed(" LQE.EMPLEADO  >= ").literal(v).fixed(" and ").fixed(" LQE.EMPLEADO <= ");
        return c.literal(v);
      },
      // The branch check: a date as a text literal on a date column.
      [](const std::string& v, int64_t n) {
        Composed c;
        c.fixed("SELECT * FROM LQD WHERE  LQD.EMPLEADO = ").literal(v).fixed(" AND ");
        c.fixed(" LQD.CNS_LQE = ").number(n).fixed(" AND ").fixed(" LQD.F_RETIRO = ");
        c.literal("20240131").fixed(" AND ").fixed(" LQD.SUCURSALOZE >= ").literal(branch(v));
        return c.fixed(" AND ").fixed(" LQD.SUCURSALOZE <= ").literal(branch(v) + "~");
      },
      // The detail statement and the filtered one.
      [](const std::string& v, int64_t n) {
        return Composed()
            .fixed("SELECT * FROM LQD WHERE  LQD.CNS_LQE = ")
            .number(n)
            .fixed(" AND ")
            .fixed("LQD.EMPLEADO = ")
            .literal(v)
            .fixed(" ORDER BY LQD.F_RETIRO");
      },
      [&](const std::string& v, int64_t n) {
        return Composed()
            .fixed(
                "SELECT * FROM LQD,LQE WHERE LQD.CNS_LQE  = LQE.CNS AND LQD.EMPLEADO = "
                "LQE.EMPLEADO AND LQD.F_RETIRO = LQE.F_RETIRO AND  LQD.CNS_LQE = ")
            .number(n)
            .fixed(" AND ")
            .fixed(filter)
            .fixed(" AND ")
            .fixed("LQD.EMPLEADO = ")
            .literal(v)
            .fixed(" ORDER BY LQD.F_RETIRO");
      },
      // Subcontract, history, work site by fax code, fund.
      [](const std::string& v, int64_t) {
        return Composed().fixed(" SELECT * FROM SBCT  WHERE  SBCT.IDF_SBC = ").literal(v);
      },
      [](const std::string& v, int64_t) {
        return Composed()
            .fixed(" SELECT * FROM SMR  WHERE  SMR.CODIGOEMP = ")
            .literal(v)
            .fixed(" ORDER BY SMR.FCH_RET");
      },
      [](const std::string& v, int64_t) {
        return Composed().fixed(" SELECT * FROM OBR  WHERE  OBR.FAX_OBR = ").literal(v);
      },
      [](const std::string& v, int64_t) {
        return Composed()
            .fixed("SELECT * FROM FEM WHERE FEM.EMPLEADO = ")
            .literal(v)
            .fixed("ORDER BY FEM.FONDO");
      },
  };
  // As in a run, in its read-only snapshot; and outside any transaction.
  for (bool snapshot : {true, false}) {
    SCOPED_TRACE(snapshot ? "in a read-only transaction" : "outside a transaction");
    if (snapshot) ASSERT_OK(db_->begin(/*read_only=*/true));
    size_t rows_seen = 0;
    int64_t n = -3;
    for (const std::string& v : kHostile) {
      SCOPED_TRACE("value [" + v + "]");
      for (const auto& statement : statements) expect_same_rows(statement(v, n), &rows_seen);
      ++n;
    }
    // Every statement found its settlement's rows: 3 headers and 8 other
    // rows a value, beside the lists.
    EXPECT_GT(rows_seen, kHostile.size() * 11);
    if (snapshot && GetParam() == "postgresql") {
      // Each statement ran as its bound form, a DECLARE prepared once.
      std::unique_ptr<platform::Cursor> prepared;
      ASSERT_OK(
          db_->query("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE 'DECLARE %'",
                     {}, {}, &prepared));
      ASSERT_TRUE(prepared->next());
      EXPECT_EQ(prepared->get(0).i, static_cast<int64_t>(statements.size()));
    }
    if (snapshot) ASSERT_OK(db_->commit());
  }
}

TEST_P(EngineTest, ARefusedStatementIsRefusedAlikeAndTheWalkGoesOn) {
  // More headers than a batch of a server cursor, so the walk stays open.
  for (int32_t i = 1; i <= 700; ++i) {
    nomdat::LqeRecord lqe;
    lqe.CNS = i;
    lqe.EMPLEADO = "E" + std::to_string(i);
    add("LQE", lqe);
  }
  const std::string employee_filters[] = {
      "1=1; DELETE FROM LQE", "LQE.CNS = = 1",
      "NOPE.X = 1",           "abs(2 - 9223372036854775807 - LQE.CNS) >= 0",
      "LQE.CNS = 1) OR (1=1", "LQE.CNS > 0 -- ' AND",
  };
  ASSERT_OK(db_->begin(/*read_only=*/true));
  std::unique_ptr<platform::Cursor> walk;
  ASSERT_OK(db_->pass_through("SELECT CNS FROM LQE ORDER BY CNS", &walk));
  ASSERT_TRUE(walk->next());
  int walked = 1;
  for (const std::string& f : employee_filters) {
    SCOPED_TRACE(f);
    Composed c;
    c.fixed("SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ").literal("").fixed(" AND ").fixed(f);
    // Where the text holds a comment, the table runs the text itself.
    BoundStatement bound;
    if (!platform::bind_values(c.text, c.marks, *db_, &bound)) bound = {c.text, {}};
    std::unique_ptr<platform::Cursor> a, b;
    Status sa = db_->pass_through(c.text, &a);
    std::vector<std::string> text_rows = drain(sa, std::move(a));
    Status sb = db_->pass_through_bound(c.text, bound, &b);
    EXPECT_EQ(drain(sb, std::move(b)), text_rows);
    ASSERT_FALSE(text_rows.empty());
    if (f.find("--") == std::string::npos) {
      EXPECT_TRUE(text_rows.back().rfind("refused: ", 0) == 0 ||
                  text_rows.back().rfind("failed: ", 0) == 0)
          << text_rows.back();
    }
    // A keyed read that fails on the way.
    std::unique_ptr<platform::Cursor> keyed;
    EXPECT_FALSE(db_->query("SELECT NOPE FROM LQE WHERE CNS = " + db_->placeholder(1), {int64_t{1}},
                            {platform::FieldKind::kLong}, &keyed)
                     .ok());
    ASSERT_TRUE(walk->next()) << walk->status().text();
    ++walked;
  }
  while (walk->next()) ++walked;
  EXPECT_TRUE(walk->status().ok()) << walk->status().text();
  EXPECT_EQ(walked, 700);
  ASSERT_OK(db_->commit());
  std::unique_ptr<platform::Cursor> count;
  ASSERT_OK(db_->pass_through("SELECT count(*) FROM LQE", &count));
  ASSERT_TRUE(count->next());
  EXPECT_EQ(count->get(0).i, 700);
}

// In the run's snapshot a bound statement's cursor is used again and again:
// the same walk read to its end twice, over several batches of a server
// cursor, and a statement inside it sent once for every row, each time
// while the last one's cursor is still to be closed.
TEST_P(EngineTest, BoundCursorsUsedAgainInTheSnapshotReadEveryBatch) {
  constexpr int kRows = 1200;  // more than two batches of a server cursor
  for (int32_t i = 1; i <= kRows; ++i) {
    nomdat::LqeRecord lqe;
    lqe.CNS = i;
    lqe.EMPLEADO = "E" + std::to_string(i);
    add("LQE", lqe);
  }
  ASSERT_OK(db_->begin(/*read_only=*/true));
  Composed walk_statement;
  walk_statement.fixed("SELECT CNS, EMPLEADO FROM LQE WHERE LQE.INDRELIQ <= ")
      .literal("")
      .fixed(" ORDER BY CNS");
  BoundStatement walk_bound;
  ASSERT_TRUE(platform::bind_values(walk_statement.text, walk_statement.marks, *db_, &walk_bound));
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    std::unique_ptr<platform::Cursor> walk;
    ASSERT_OK(db_->pass_through_bound(walk_statement.text, walk_bound, &walk));
    int walked = 0;
    while (walk->next()) {
      ++walked;
      ASSERT_EQ(walk->get(0).i, walked);
      Composed one;
      one.fixed("SELECT EMPLEADO FROM LQE WHERE LQE.CNS = ")
          .number(walked)
          .fixed(" AND LQE.EMPLEADO = ")
          .literal("E" + std::to_string(walked));
      BoundStatement bound;
      ASSERT_TRUE(platform::bind_values(one.text, one.marks, *db_, &bound));
      std::unique_ptr<platform::Cursor> rows;
      ASSERT_OK(db_->pass_through_bound(one.text, bound, &rows));
      ASSERT_TRUE(rows->next()) << rows->status().text();
      EXPECT_EQ(cell_text(rows->get(0)), "'E" + std::to_string(walked) + "'");
      EXPECT_FALSE(rows->next());
      ASSERT_TRUE(rows->status().ok()) << rows->status().text();
    }
    EXPECT_TRUE(walk->status().ok()) << walk->status().text();
    EXPECT_EQ(walked, kRows);
  }
  ASSERT_OK(db_->commit());
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
