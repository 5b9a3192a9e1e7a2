// Every settlement of a sample payroll adds up as printed: on each page the
// "Total ....." of the Devengado and Deduciones columns is the sum of the
// amounts printed above it, "Total Liquidacion :", "Total a Pagar :" and the
// receipt's figure are their difference, and the receipt's words spell that
// figure; the export's lines add up to its totals line the same way. The
// sample's amounts carry centavos, so a form that printed rounded lines over
// totals of the unrounded amounts would be off by a peso on many of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "host/nomlib.h"
#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"
#include "tests/support/page_dump.h"

namespace {

using testing_support::CommandResult;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_fmdeo;
using testing_support::split_lines;

// The whole amount a text shows: "   1,476,001", "   $-2,723,001", "-000000000052000".
int64_t amount_of(const std::string& shown) {
  std::string digits;
  bool negative = false;
  for (char ch : shown) {
    if (ch == '-') negative = true;
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  EXPECT_FALSE(digits.empty()) << shown;
  const int64_t value = digits.empty() ? 0 : std::stoll(digits);
  return negative ? -value : value;
}

// One text of a page dump line: its x, its alignment and the text.
struct Drawn {
  int x = 0;
  std::string align;
  std::string text;
};

std::vector<Drawn> texts_of(const std::string& dump) {
  static const std::regex kLine(R"re(^\s+x=\s*(\d+) y=\s*\d+ (\w+)\s.*?"(.*)"$)re");
  std::vector<Drawn> drawn;
  for (const std::string& line : split_lines(dump, "\n")) {
    std::smatch m;
    if (std::regex_match(line, m, kLine)) drawn.push_back({std::stoi(m[1]), m[2], m[3]});
  }
  return drawn;
}

// Where the form draws its amounts (the right edges of the columns, the
// totals band's figures).
constexpr int kEarnedX = 5377;
constexpr int kDeductedX = 6127;
constexpr int kTotalX = 4689;

class ColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const CommandResult sample =
        run_fmdeo({"sample", db_.path(), "--settlements", "300", "--seed", "2026"});
    ASSERT_EQ(sample.status, 0) << sample.err;
    // The sample is one whose amounts do not add up when rounded line by line.
    ASSERT_GT(db_.rows("SELECT count(*) FROM LQD WHERE VALOR <> round(VALOR)")[0], "100");
  }
  CommandResult run(const std::string& dest) {
    return run_fmdeo({"run", "--db", db_.path(), "--kind", "Global", "--dest", dest, "--out",
                      db_.dir().file("LQ"), "--no-print", "--on-stop", "continue"});
  }
  FixtureDb db_;
};

TEST_F(ColumnsTest, EverySettlementAddsUpOnTheForm) {
  const CommandResult r = run("MetaFile");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> pages;
  const std::vector<std::string> index = split_lines(read_file(db_.dir().file("LQ.wqx")));
  // The index names the page files as T does: by their full paths.
  for (size_t i = 1; i < index.size(); ++i) pages.push_back(index[i]);
  ASSERT_GT(pages.size(), 200u);

  int settlements = 0;
  int64_t earned = 0, deducted = 0;  // the lines printed since the last totals
  std::vector<Drawn> drawn = texts_of(testing_support::dump_page_files(pages));
  std::string label;  // the last label of the totals band
  std::string words;  // the receipt's words as printed
  int64_t neto = 0, figure = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Drawn& d = drawn[i];
    SCOPED_TRACE("settlement " + std::to_string(settlements + 1) + ": " + d.text);
    if (d.text == "Total ....." && i + 2 < drawn.size()) {
      // The group totals, the last texts of the settlement.
      ++settlements;
      EXPECT_EQ(amount_of(drawn[i + 1].text), earned);
      EXPECT_EQ(amount_of(drawn[i + 2].text), deducted);
      EXPECT_EQ(neto, earned - deducted);
      EXPECT_EQ(figure, neto);
      EXPECT_EQ(words, nomlib::O_LETRAS(figure));
      earned = deducted = 0;
      words.clear();
      i += 2;
    } else if (d.align == "right" && d.x == kEarnedX) {
      earned += amount_of(d.text);
    } else if (d.align == "right" && d.x == kDeductedX) {
      deducted += amount_of(d.text);
    } else if (d.text == "Total Liquidacion :" || d.text == "Total a Pagar :") {
      label = d.text;
    } else if (d.align == "right" && d.x == kTotalX && !label.empty()) {
      if (label == "Total Liquidacion :") neto = amount_of(d.text);
      if (label == "Total a Pagar :") {
        EXPECT_EQ(amount_of(d.text), neto);
      }
      label.clear();
    } else if (d.text == "la suma de " && i + 3 < drawn.size()) {
      // The figure, ", ", the words' first piece; the rest begins the next line.
      figure = amount_of(drawn[i + 1].text);
      words = drawn[i + 3].text;
      if (i + 4 < drawn.size() && drawn[i + 4].text != "valor de mis") {
        words += (words.empty() ? "" : " ") + drawn[i + 4].text;
      }
      i += 4;
    }
  }
  EXPECT_EQ(
      std::to_string(settlements),
      db_.rows("SELECT count(DISTINCT CNS) FROM LQE JOIN LQD ON LQD.CNS_LQE = LQE.CNS AND "
               "LQD.EMPLEADO = LQE.EMPLEADO AND LQD.F_RETIRO = LQE.F_RETIRO WHERE "
               "LQD.MARCA <> '2' AND LQE.INDRELIQ <= '' AND LQE.ESTADO IN (' ', '1', 'X')")[0]);
}

// An export cell as written: RFC 4180 quoting undone.
std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
      if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        cells.back() += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ',') {
      cells.emplace_back();
    } else {
      cells.back() += ch;
    }
  }
  return cells;
}

TEST_F(ColumnsTest, EverySettlementAddsUpInTheExport) {
  const CommandResult r = run("Archivo");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = split_lines(read_file(db_.dir().file("LQ.qxt")));
  ASSERT_GT(lines.size(), 1000u);
  int settlements = 0;
  int64_t earned = 0, deducted = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::vector<std::string> cells = cells_of(lines[i]);
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[i]);
    ASSERT_GE(cells.size(), 26u);
    if (cells[19].empty()) {
      // The totals line: cells 27 to 29 are the net, the partial severance
      // and the total to pay.
      ASSERT_GE(cells.size(), 30u);
      ++settlements;
      EXPECT_EQ(amount_of(cells[26]), earned - deducted);
      EXPECT_EQ(amount_of(cells[28]), earned - deducted);
      earned = deducted = 0;
    } else {
      earned += amount_of(cells[23]);
      deducted += amount_of(cells[24]);
    }
  }
  EXPECT_GT(settlements, 200);
}

}  // namespace
