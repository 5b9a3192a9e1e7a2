// NOMLIB: configuration variables from VQX, SQL literals and amounts in
// words.
#include "host/nomlib.h"

#include <array>
#include <charconv>
#include <memory>
#include <vector>

#include "host/nomdat.h"
#include "platform/db/driver.h"
#include "platform/db/record.h"

namespace nomlib {
namespace {

std::string_view trim_trailing_blanks(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// A cell's content as text; NULL reads as empty.
std::string cell_text(const platform::Cell& cell) {
  switch (cell.kind) {
    case platform::Cell::kText:
      return cell.s;
    case platform::Cell::kInt:
    case platform::Cell::kDate:
      return std::to_string(cell.i);
    case platform::Cell::kReal: {
      // The shortest text that reads back as the same number.
      std::array<char, 32> buffer{};
      auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), cell.r);
      return std::string(buffer.data(), result.ptr);
    }
    case platform::Cell::kNull:
      break;
  }
  return {};
}

// ---- Amounts in words --------------------------------------------------------
//
// Spanish, long scale: groups of six digits are units, MILLONES, BILLONES and
// TRILLONES; inside a group, MIL separates thousands from units. Every number
// that this library spells stands before a noun (MIL, a scale word or PESOS),
// so the units always take their short forms: UN, VEINTIUN, Y UN.

// 1 to 29, each one word; the unit in the form it takes before a noun.
constexpr const char* kUpTo29[] = {
    "UN",          "DOS",        "TRES",        "CUATRO",     "CINCO",      "SEIS",
    "SIETE",       "OCHO",       "NUEVE",       "DIEZ",       "ONCE",       "DOCE",
    "TRECE",       "CATORCE",    "QUINCE",      "DIECISEIS",  "DIECISIETE", "DIECIOCHO",
    "DIECINUEVE",  "VEINTE",     "VEINTIUN",    "VEINTIDOS",  "VEINTITRES", "VEINTICUATRO",
    "VEINTICINCO", "VEINTISEIS", "VEINTISIETE", "VEINTIOCHO", "VEINTINUEVE"};

constexpr std::array<const char*, 10> kTens = {
    "", "", "", "TREINTA", "CUARENTA", "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA"};

constexpr std::array<const char*, 10> kHundreds = {
    "",           "CIENTO",      "DOSCIENTOS",  "TRESCIENTOS", "CUATROCIENTOS",
    "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

// Appends word to out, with a blank between words.
void add_word(std::string* out, std::string_view word) {
  if (word.empty()) return;
  if (!out->empty()) out->push_back(' ');
  out->append(word);
}

// 1 to 999.
void spell_hundreds(unsigned n, std::string* out) {
  if (n == 100) {
    add_word(out, "CIEN");
    return;
  }
  add_word(out, kHundreds[n / 100]);
  unsigned rest = n % 100;
  if (rest == 0) return;
  if (rest < 30) {
    add_word(out, kUpTo29[rest - 1]);
  } else {
    add_word(out, kTens[rest / 10]);
    if (rest % 10 != 0) {
      add_word(out, "Y");
      add_word(out, kUpTo29[rest % 10 - 1]);
    }
  }
}

// 1 to 999,999: MIL alone for one thousand, never UN MIL.
void spell_group(unsigned n, std::string* out) {
  unsigned thousands = n / 1000;
  unsigned units = n % 1000;
  if (thousands > 1) spell_hundreds(thousands, out);
  if (thousands > 0) add_word(out, "MIL");
  if (units > 0) spell_hundreds(units, out);
}

struct Scale {
  uint64_t size;
  const char* one;
  const char* many;
};

constexpr std::array<Scale, 3> kScales = {{
    {1'000'000'000'000'000'000ULL, "TRILLON", "TRILLONES"},
    {1'000'000'000'000ULL, "BILLON", "BILLONES"},
    {1'000'000ULL, "MILLON", "MILLONES"},
}};

}  // namespace

std::string LEERVSV(std::string_view key, uint8_t /*flag*/, std::string_view /*description*/,
                    std::string_view /*type*/, std::string_view default_value,
                    std::string_view /*extra1*/, std::string_view /*extra2*/) {
  std::string fallback(default_value);
  platform::Connection* connection = nomdat::thread().connection();
  if (connection == nullptr) return fallback;

  // The key goes as a bound parameter, without its trailing blanks: VARIABLE
  // compares without them in both engines, and a parameter typed as text
  // would otherwise not match a padded CHAR column.
  std::string sql = "SELECT VALOR FROM VQX WHERE VARIABLE = " + connection->placeholder(1);
  std::vector<platform::Value> params{std::string(trim_trailing_blanks(key))};
  std::vector<platform::FieldKind> kinds{platform::FieldKind::kText};
  std::unique_ptr<platform::Cursor> rows;
  platform::Status status = connection->query(sql, params, kinds, &rows);
  if (!status.ok() || rows == nullptr) return fallback;
  if (!rows->next() || rows->column_count() < 1) return fallback;
  std::string value(trim_trailing_blanks(cell_text(rows->get(0))));
  if (value.empty()) return fallback;
  return value;
}

std::string FNSQLFMT(std::string_view value) {
  // Both engines read a standard literal: a quote is written twice and
  // nothing else is special (backslashes included, with PostgreSQL's
  // standard_conforming_strings on). A NUL byte would end the statement's
  // text for the engine, so it is dropped; the host's texts never hold one.
  std::string literal;
  literal.reserve(value.size() + 2);
  literal.push_back('\'');
  for (char c : value) {
    if (c == '\0') continue;
    if (c == '\'') literal.push_back('\'');
    literal.push_back(c);
  }
  literal.push_back('\'');
  return literal;
}

std::string O_LETRAS(int64_t amount) {
  // The magnitude in unsigned arithmetic, so that INT64_MIN spells
  // 9,223,372,036,854,775,808.
  uint64_t magnitude =
      amount < 0 ? uint64_t{0} - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
  std::string words;
  if (amount < 0) words = "MENOS";
  if (magnitude == 0) {
    add_word(&words, "CERO PESOS M/CTE");
    return words;
  }
  if (magnitude == 1) {
    add_word(&words, "UN PESO M/CTE");
    return words;
  }
  uint64_t rest = magnitude;
  for (const Scale& scale : kScales) {
    auto count = static_cast<unsigned>(rest / scale.size);
    rest %= scale.size;
    if (count == 0) continue;
    spell_group(count, &words);
    add_word(&words, count == 1 ? scale.one : scale.many);
  }
  if (rest == 0) {
    add_word(&words, "DE PESOS M/CTE");
  } else {
    spell_group(static_cast<unsigned>(rest), &words);
    add_word(&words, "PESOS M/CTE");
  }
  return words;
}

}  // namespace nomlib
