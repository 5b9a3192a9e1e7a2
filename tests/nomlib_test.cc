// NOMLIB's pure functions: amounts in words and SQL literals (the latter
// against a real SQLite database).
#include "host/nomlib.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using nomlib::FNSQLFMT;
using nomlib::O_LETRAS;

// ---- O_LETRAS: exact texts ---------------------------------------------------

struct LetrasCase {
  int64_t amount;
  const char* words;
};

// The Spanish billón is a million millions, 10^12. The table's 1000000000 is therefore "MIL
// MILLONES", not a billón.
constexpr int64_t kBillon = 1'000'000'000'000;

// The amounts sit where the wording changes: CIEN alone but CIENTO before more, MIL without UN, Y
// from 31 on but not in VEINTIUN, singular and plural scale words. "DE" comes before PESOS when
// nothing follows the scale word: 1000000 has it, 1000001 and 1100000 do not.
const LetrasCase kLetrasCases[] = {
    {0, "CERO PESOS M/CTE"},
    {1, "UN PESO M/CTE"},
    {2, "DOS PESOS M/CTE"},
    {15, "QUINCE PESOS M/CTE"},
    {16, "DIECISEIS PESOS M/CTE"},
    {20, "VEINTE PESOS M/CTE"},
    {21, "VEINTIUN PESOS M/CTE"},
    {22, "VEINTIDOS PESOS M/CTE"},
    {23, "VEINTITRES PESOS M/CTE"},
    {26, "VEINTISEIS PESOS M/CTE"},
    {29, "VEINTINUEVE PESOS M/CTE"},
    {30, "TREINTA PESOS M/CTE"},
    {31, "TREINTA Y UN PESOS M/CTE"},
    {99, "NOVENTA Y NUEVE PESOS M/CTE"},
    {100, "CIEN PESOS M/CTE"},
    {101, "CIENTO UN PESOS M/CTE"},
    {115, "CIENTO QUINCE PESOS M/CTE"},
    {121, "CIENTO VEINTIUN PESOS M/CTE"},
    {200, "DOSCIENTOS PESOS M/CTE"},
    {500, "QUINIENTOS PESOS M/CTE"},
    {501, "QUINIENTOS UN PESOS M/CTE"},
    {700, "SETECIENTOS PESOS M/CTE"},
    {900, "NOVECIENTOS PESOS M/CTE"},
    {999, "NOVECIENTOS NOVENTA Y NUEVE PESOS M/CTE"},
    {1000, "MIL PESOS M/CTE"},
    {1001, "MIL UN PESOS M/CTE"},
    {1021, "MIL VEINTIUN PESOS M/CTE"},
    {2000, "DOS MIL PESOS M/CTE"},
    {21000, "VEINTIUN MIL PESOS M/CTE"},
    {31000, "TREINTA Y UN MIL PESOS M/CTE"},
    {100000, "CIEN MIL PESOS M/CTE"},
    {101000, "CIENTO UN MIL PESOS M/CTE"},
    {121121, "CIENTO VEINTIUN MIL CIENTO VEINTIUN PESOS M/CTE"},
    {200000, "DOSCIENTOS MIL PESOS M/CTE"},
    {999999, "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS M/CTE"},
    {1000000, "UN MILLON DE PESOS M/CTE"},
    {1000001, "UN MILLON UN PESOS M/CTE"},
    {1100000, "UN MILLON CIEN MIL PESOS M/CTE"},
    {2000000, "DOS MILLONES DE PESOS M/CTE"},
    {21000000, "VEINTIUN MILLONES DE PESOS M/CTE"},
    {1000000000, "MIL MILLONES DE PESOS M/CTE"},
    {1001000000, "MIL UN MILLONES DE PESOS M/CTE"},
    {2147483647,
     "DOS MIL CIENTO CUARENTA Y SIETE MILLONES CUATROCIENTOS OCHENTA Y TRES MIL SEISCIENTOS "
     "CUARENTA Y SIETE PESOS M/CTE"},
    {kBillon, "UN BILLON DE PESOS M/CTE"},
    {kBillon + 1, "UN BILLON UN PESOS M/CTE"},
    {kBillon + 1000000, "UN BILLON UN MILLON DE PESOS M/CTE"},
    {2 * kBillon, "DOS BILLONES DE PESOS M/CTE"},
    {1000 * kBillon, "MIL BILLONES DE PESOS M/CTE"},
    {1'000'000'000'000'000'000, "UN TRILLON DE PESOS M/CTE"},
    {std::numeric_limits<int64_t>::max(),
     "NUEVE TRILLONES DOSCIENTOS VEINTITRES MIL TRESCIENTOS SETENTA Y DOS BILLONES TREINTA Y "
     "SEIS MIL OCHOCIENTOS CINCUENTA Y CUATRO MILLONES SETECIENTOS SETENTA Y CINCO MIL "
     "OCHOCIENTOS SIETE PESOS M/CTE"},
    {-1, "MENOS UN PESO M/CTE"},
    {-250, "MENOS DOSCIENTOS CINCUENTA PESOS M/CTE"},
    {-1000000, "MENOS UN MILLON DE PESOS M/CTE"},
    // Its magnitude, 9,223,372,036,854,775,808, has no int64 of its own.
    {std::numeric_limits<int64_t>::min(),
     "MENOS NUEVE TRILLONES DOSCIENTOS VEINTITRES MIL TRESCIENTOS SETENTA Y DOS BILLONES "
     "TREINTA Y SEIS MIL OCHOCIENTOS CINCUENTA Y CUATRO MILLONES SETECIENTOS SETENTA Y CINCO "
     "MIL OCHOCIENTOS OCHO PESOS M/CTE"},
};

TEST(OLetras, ExactWords) {
  for (const LetrasCase& c : kLetrasCases) {
    EXPECT_EQ(O_LETRAS(c.amount), c.words) << "amount " << c.amount;
  }
}

// ---- O_LETRAS: reading the words back -----------------------------------------
//
// A strict reader of the wording: it refuses words out of place (CIEN before
// more units, CIENTO at the end of a hundred, UN MIL, a singular scale word
// after more than one, scales out of order), so that reading back every
// amount checks both the value and the grammar.

struct Reading {
  bool negative = false;
  // Unsigned, because the magnitude of the smallest int64, 2^63, is one more than the largest
  // int64.
  uint64_t magnitude = 0;
  std::string ending;  // the words after the number
};

// Maps the words below a thousand to their values, built once on first use. CIEN and CERO are left
// out because read_words treats them apart: CIEN has the value of CIENTO but different rules on
// what may follow it.
const std::map<std::string, unsigned>& number_words() {
  static const std::map<std::string, unsigned> words = [] {
    std::map<std::string, unsigned> w;
    const char* up_to_29[] = {
        "UN",          "DOS",        "TRES",        "CUATRO",     "CINCO",      "SEIS",
        "SIETE",       "OCHO",       "NUEVE",       "DIEZ",       "ONCE",       "DOCE",
        "TRECE",       "CATORCE",    "QUINCE",      "DIECISEIS",  "DIECISIETE", "DIECIOCHO",
        "DIECINUEVE",  "VEINTE",     "VEINTIUN",    "VEINTIDOS",  "VEINTITRES", "VEINTICUATRO",
        "VEINTICINCO", "VEINTISEIS", "VEINTISIETE", "VEINTIOCHO", "VEINTINUEVE"};
    // The list has no gaps from 1 to 29, so position gives value: VEINTIUN is at index 20 and
    // becomes 21.
    for (unsigned i = 0; i < 29; ++i) w[up_to_29[i]] = i + 1;
    const char* tens[] = {"TREINTA", "CUARENTA", "CINCUENTA", "SESENTA",
                          "SETENTA", "OCHENTA",  "NOVENTA"};
    for (unsigned i = 0; i < 7; ++i) w[tens[i]] = 30 + 10 * i;
    const char* hundreds[] = {"CIENTO",        "DOSCIENTOS",  "TRESCIENTOS",
                              "CUATROCIENTOS", "QUINIENTOS",  "SEISCIENTOS",
                              "SETECIENTOS",   "OCHOCIENTOS", "NOVECIENTOS"};
    for (unsigned i = 0; i < 9; ++i) w[hundreds[i]] = 100 * (i + 1);
    return w;
  }();
  return words;
}

// Stores the reason and returns the empty result, so that a refusal is one return statement in
// read_words. On success *why is not touched.
std::optional<Reading> fail(std::string* why, std::string text) {
  *why = std::move(text);
  return std::nullopt;
}

// Adds up in three levels: small collects a number below a thousand, MIL moves it into group, and
// a scale word multiplies group + small into the magnitude. For "DOS MIL CIENTO CUARENTA Y SIETE
// MILLONES", small is 2, group becomes 2000, small grows to 147, and 2147 * 1000000 is added.
// Words from the first unknown one onwards become the ending.
std::optional<Reading> read_words(const std::string& text, std::string* why) {
  std::istringstream in(text);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  Reading r;
  size_t i = 0;
  if (i < tokens.size() && tokens[i] == "MENOS") {
    r.negative = true;
    ++i;
  }
  // CERO stands alone: the magnitude stays 0 and the words after it go to the ending, so a number
  // word there would spoil the comparison in check_words.
  if (i < tokens.size() && tokens[i] == "CERO") {
    ++i;
  } else {
    const struct {
      const char* one;
      const char* many;
      uint64_t size;
    } scales[] = {{"TRILLON", "TRILLONES", 1'000'000'000'000'000'000ULL},
                  {"BILLON", "BILLONES", 1'000'000'000'000ULL},
                  {"MILLON", "MILLONES", 1'000'000ULL}};
    // Starts above the largest scale so that the first one passes; after that a scale has to be
    // smaller than the one before it.
    uint64_t last_scale = UINT64_MAX;
    uint64_t group = 0;  // below a million
    unsigned small = 0;  // below a thousand
    // What the last number word allows next: 0 nothing more in this
    // hundred, 1 tens or units, 2 only "Y", 3 a unit after "Y".
    int allow = 1;
    bool cien = false;  // CIEN read: a noun must follow
    for (; i < tokens.size(); ++i) {
      const std::string& t = tokens[i];
      auto n = number_words().find(t);
      if (n != number_words().end() || t == "CIEN") {
        unsigned v = t == "CIEN" ? 100 : n->second;
        bool hundred = v >= 100;
        // VEINTE is not counted here, since 21 to 29 are single words. "VEINTE Y UN" is therefore
        // refused at the Y.
        bool ten = v >= 30 && v < 100 && v % 10 == 0;
        if (cien) return fail(why, "CIEN before " + t);
        // Hundreds must open their group of three digits, so small has to be empty when they come.
        if (hundred && small != 0) return fail(why, "hundreds after units at " + t);
        // After CIENTO, small % 100 is 0 and tens or units may follow. After TREINTA it is 30, so
        // UN is accepted only once a Y has set allow to 3.
        if (!hundred && small % 100 != 0 && allow != 3)
          return fail(why, "units out of place at " + t);
        if (allow == 3 && (v > 9)) return fail(why, "Y before " + t);
        cien = t == "CIEN";
        small += v;
        allow = ten ? 2 : (hundred ? 1 : 0);
        continue;
      }
      if (t == "Y") {
        if (allow != 2) return fail(why, "Y out of place");
        allow = 3;
        continue;
      }
      if (allow == 3) return fail(why, "nothing after Y");
      // Reached for MIL, a scale word and the closing noun alike, so a round hundred must be CIEN
      // before each of them. The value alone cannot tell the two words apart, which is why cien is
      // kept.
      if (small == 100 && !cien) return fail(why, "CIENTO before " + t);
      cien = false;
      allow = 1;
      if (t == "MIL") {
        if (group != 0) return fail(why, "MIL twice");
        if (small == 1) return fail(why, "UN MIL");
        // MIL without a number before it counts as one thousand, while an explicit UN was refused
        // just above. VEINTIUN MIL has small at 21 and gives 21000.
        group = (small == 0 ? 1 : small) * 1000ULL;
        small = 0;
        continue;
      }
      bool scaled = false;
      for (const auto& s : scales) {
        if (t != s.one && t != s.many) continue;
        uint64_t count = group + small;
        if (count == 0) return fail(why, "scale without a number");
        if (s.size >= last_scale) return fail(why, "scales out of order");
        // The singular belongs to a count of exactly 1. "MIL MILLONES" has a count of 1000 and so
        // needs the plural.
        if ((count == 1) != (t == s.one)) return fail(why, "number of " + t);
        r.magnitude += count * s.size;
        last_scale = s.size;
        group = small = 0;
        scaled = true;
      }
      // The continue inside the loop over scales cannot reach the token loop, so the flag carries
      // the match out to it.
      if (scaled) continue;
      break;  // the end of the number
    }
    // What is left after the last scale word is below a million and is added as it stands.
    r.magnitude += group + small;
  }
  for (; i < tokens.size(); ++i) r.ending += (r.ending.empty() ? "" : " ") + tokens[i];
  return r;
}

// The properties every text must have, whatever its amount.
void check_words(int64_t amount) {
  // The first checks look at the raw text without the reader, so they hold even if the reader is
  // too lenient. A failed ASSERT leaves this function only, not the test that called it.
  std::string words = O_LETRAS(amount);
  SCOPED_TRACE("amount " + std::to_string(amount) + ": " + words);
  for (char c : words) {
    ASSERT_TRUE((c >= 'A' && c <= 'Z') || c == ' ' || c == '/') << "character " << int(c);
  }
  ASSERT_EQ(words.find("  "), std::string::npos);
  ASSERT_NE(words.front(), ' ');
  ASSERT_NE(words.back(), ' ');
  ASSERT_NE(words.rfind("UN MIL ", 0), 0u);
  ASSERT_EQ(words.find("MENOS UN MIL "), std::string::npos);
  ASSERT_EQ(words.find("UNO"), std::string::npos);

  std::string why;
  std::optional<Reading> r = read_words(words, &why);
  ASSERT_TRUE(r.has_value()) << why;
  EXPECT_EQ(r->negative, amount < 0);
  // Subtracting in unsigned arithmetic wraps round to the right magnitude for the smallest int64
  // too, where a signed negation would overflow.
  uint64_t magnitude =
      amount < 0 ? uint64_t{0} - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  EXPECT_EQ(r->magnitude, magnitude);
  // Zero is a multiple of 1000000 as well but reads "CERO PESOS", so it has to be excluded before
  // the "DE PESOS" case.
  const char* ending = magnitude == 1                               ? "PESO M/CTE"
                       : magnitude != 0 && magnitude % 1000000 == 0 ? "DE PESOS M/CTE"
                                                                    : "PESOS M/CTE";
  EXPECT_EQ(r->ending, ending);
}

// The round trip proves the grammar only if the reader really refuses bad wording. The texts break
// different rules, such as a scale order that rises from MILLON to BILLON.
TEST(OLetras, ReaderRefusesBadGrammar) {
  std::string why;
  for (const char* bad :
       {"UN MIL PESOS M/CTE", "CIEN UN PESOS M/CTE", "CIENTO PESOS M/CTE",
        "DOS MILLON DE PESOS M/CTE", "UN MILLONES DE PESOS M/CTE", "TREINTA UN PESOS M/CTE",
        "UN MILLON UN BILLON DE PESOS M/CTE", "VEINTE Y UN PESOS M/CTE"}) {
    EXPECT_FALSE(read_words(bad, &why).has_value()) << bad;
  }
}

TEST(OLetras, EveryAmountReadsBack) {
  for (const LetrasCase& c : kLetrasCases) check_words(c.amount);
  // A step of 7 shares no factor with 1000, so the last three digits run through all their values
  // while the range stays quick to cover.
  for (int64_t amount = 0; amount <= 2'000'000; amount += 7) {
    check_words(amount);
    // Stops at the first bad amount; a fault in the wording would otherwise repeat for thousands
    // of amounts.
    if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) return;
  }
  // The seed is fixed, so a failure comes back with the same amounts on the next run.
  std::mt19937_64 random(20240131);
  for (int i = 0; i < 20000; ++i) {
    auto amount = static_cast<int64_t>(random());
    // Every size of number, not only the ones near the top of the range.
    amount >>= random() % 64;
    check_words(amount);
    // The smallest int64 is skipped because its negation does not fit in the type and would be
    // undefined behaviour.
    if (amount != std::numeric_limits<int64_t>::min()) check_words(-amount);
    if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) return;
  }
}

// ---- FNSQLFMT: literals ------------------------------------------------------

struct LiteralCase {
  std::string value;
  std::string literal;
};

TEST(Fnsqlfmt, Literals) {
  // The text is wrapped in single quotes and a quote inside is doubled: O'Brien becomes
  // 'O''Brien'. A backslash is an ordinary character in such a literal and stays single, and
  // blanks at either end are kept.
  const LiteralCase cases[] = {
      {"", "''"},
      {" ", "' '"},
      {"1", "'1'"},
      {"X", "'X'"},
      {"20240131", "'20240131'"},
      {"E001      ", "'E001      '"},
      {"  E001", "'  E001'"},
      {"O'Brien", "'O''Brien'"},
      {"'", "''''"},
      {"''", "''''''"},
      {"C:\\dir\\", "'C:\\dir\\'"},
      {"\\'", "'\\'''"},
      {"x; DROP TABLE T; --", "'x; DROP TABLE T; --'"},
      {"PEÑA", "'PEÑA'"},
      {std::string("A\0B", 3), "'AB'"},  // a NUL is dropped
  };
  for (const LiteralCase& c : cases) EXPECT_EQ(FNSQLFMT(c.value), c.literal) << c.value;
}

// ---- FNSQLFMT: in a real SQLite statement --------------------------------------

struct SqliteCloser {
  // sqlite3_close refuses to close while statements are still open. In the test below the Db is
  // declared before its statements, so it is destroyed after them.
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, SqliteCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Exactly one statement, or a failure.
Statement prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, &tail);
  // Takes ownership before the checks. If preparing failed, the pointer is null, and callers test
  // for that before they step the statement.
  Statement stmt(raw);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
  // SQLite compiles the first statement and points tail at the rest. A quote that ended the
  // literal too early would leave text such as a DROP TABLE there.
  EXPECT_STREQ(tail, "") << "more than one statement in " << sql;
  return stmt;
}

std::string right_trimmed(std::string s) {
  // For an empty or all-blank string find_last_not_of returns npos, and npos + 1 wraps to 0, so
  // the whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(Fnsqlfmt, SelectsExactlyTheStoredValueInSqlite) {
  const std::vector<std::string> values = {"O'Brien",
                                           "'",
                                           "''",
                                           "\\",
                                           "C:\\dir\\",
                                           "abc\\",
                                           "\\'; DROP TABLE T; --",
                                           "x'; DROP TABLE T; --",
                                           "'; DROP TABLE T; --",
                                           "a;b",
                                           "%",
                                           "50%",
                                           "_",
                                           "a_b",
                                           "ÁÉÍÓÚ",
                                           "PEÑA",
                                           "  leading",
                                           "",
                                           " ",
                                           "trailing  ",
                                           "E001"};

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  Db db(raw);
  // The RTRIM collation makes = ignore trailing blanks, which the expected results below rely on.
  ASSERT_EQ(
      sqlite3_exec(db.get(), "CREATE TABLE T(V TEXT COLLATE RTRIM)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  for (const std::string& v : values) {
    // Values go in as bound parameters, so what is stored does not depend on FNSQLFMT, the
    // function under test.
    Statement insert = prepare(db.get(), "INSERT INTO T(V) VALUES(?1)");
    ASSERT_TRUE(insert);
    sqlite3_bind_text(insert.get(), 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
  }

  for (const std::string& v : values) {
    SCOPED_TRACE("value [" + v + "]");
    // The literal ends the condition and "ORDER BY" follows it directly, as
    // in the fund lookup.
    Statement select = prepare(db.get(), "SELECT V FROM T WHERE V = " + FNSQLFMT(v) + "ORDER BY V");
    ASSERT_TRUE(select);
    // A multiset, so that a row returned twice is seen as a difference.
    std::multiset<std::string> got;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
      // The text is built from its byte count, which keeps trailing blanks and makes the
      // comparison exact.
      got.emplace(text, sqlite3_column_bytes(select.get(), 0));
    }
    // Stored values equal to v without regard to trailing blanks: '' and ' '
    // find each other, every other value finds only itself.
    std::multiset<std::string> expected;
    for (const std::string& stored : values) {
      if (right_trimmed(stored) == right_trimmed(v)) expected.insert(stored);
    }
    EXPECT_EQ(got, expected);
    // Beyond the match by collation, the value itself must come back once, byte for byte.
    EXPECT_EQ(got.count(v), 1u);
  }

  // The table still exists with one row per value, so none of the literals holding DROP TABLE
  // acted as a statement.
  Statement count = prepare(db.get(), "SELECT count(*) FROM T");
  ASSERT_TRUE(count);
  ASSERT_EQ(sqlite3_step(count.get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count.get(), 0), static_cast<int>(values.size()));
}

}  // namespace
