// The receipt as it reaches paper: the figure and the amount in words read
// back from the page pictures with libwmf, the words split between words,
// texts wider than their boxes measured from the files (poppler's word boxes
// in the PDF; in the page picture, libwmf's places and sizes with the widths
// of the face it draws, Helvetica as URW's Nimbus Sans metrics give them),
// and a group, with its page, header and totals, for every settlement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture_db.h"

namespace {

using testing_support::file_exists;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::shell_quote;

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') + 1 - a);
}

// A text of a page picture as libwmf draws it: left end and size in the
// picture's pixels.
struct PictureText {
  double x = 0, size = 0;
  std::string style, text;
};
struct Picture {
  double scale = 0;  // pixels per thousandth of an inch of the form
  std::vector<PictureText> texts;
};

std::string between(const std::string& s, const std::string& open, const std::string& close,
                    size_t from) {
  const size_t a = s.find(open, from);
  if (a == std::string::npos) return "";
  const size_t b = s.find(close, a + open.size());
  return b == std::string::npos ? "" : s.substr(a + open.size(), b - a - open.size());
}

// The page picture through wmf2svg, its texts in the order drawn, blanks at
// either end removed.
Picture read_picture(const std::string& wmf) {
  const auto r = run_command("wmf2svg -o /dev/stdout " + shell_quote(wmf));
  EXPECT_EQ(r.status, 0) << r.err;
  Picture picture;
  // The white page covers the whole picture.
  const size_t rect = r.out.find("<rect ");
  if (rect != std::string::npos) {
    picture.scale = std::stod(between(r.out, "width=\"", "\"", rect)) / 11000;
  }
  size_t at = 0;
  while ((at = r.out.find("<text", at)) != std::string::npos) {
    const size_t open = r.out.find('>', at);
    const size_t close = r.out.find("</text>", open);
    if (open == std::string::npos || close == std::string::npos) break;
    PictureText t;
    t.style = between(r.out, "style=\"", "\"", at);
    t.size = std::stod(between(t.style, "font-size:", ";", 0));
    std::istringstream matrix(between(r.out, "matrix(", ")", at));
    double ignored = 0;
    matrix >> ignored >> ignored >> ignored >> ignored >> t.x;
    t.text = trim(r.out.substr(open + 1, close - open - 1));
    picture.texts.push_back(std::move(t));
    at = close;
  }
  return picture;
}

std::vector<std::string> texts_of(const Picture& picture) {
  std::vector<std::string> texts;
  for (const PictureText& t : picture.texts) texts.push_back(t.text);
  return texts;
}

// Advance widths of Helvetica, the face libwmf draws Arial with, from the
// metrics file of URW's Nimbus Sans, in thousandths of an em by character.
const std::map<char, int>& helvetica_widths() {
  static const std::map<char, int> widths = [] {
    std::map<char, int> out;
    std::istringstream afm(read_file("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm"));
    for (std::string line; std::getline(afm, line);) {
      int code = -1, wx = 0;
      if (std::sscanf(line.c_str(), "C %d ; WX %d ;", &code, &wx) == 2 && code > 0 && code < 128) {
        out[static_cast<char>(code)] = wx;
      }
    }
    return out;
  }();
  return widths;
}

// Width of a picture's text as drawn, in its pixels.
double drawn_width(const PictureText& t) {
  EXPECT_NE(t.style.find("font-family:Helvetica; font-style:normal; font-weight:normal"),
            std::string::npos)
      << t.style;
  double per_mille = 0;
  for (char c : t.text) {
    auto it = helvetica_widths().find(c);
    EXPECT_NE(it, helvetica_widths().end()) << c;
    if (it != helvetica_widths().end()) per_mille += it->second;
  }
  return per_mille * t.size / 1000;
}

// A word as poppler places it, in points from the page's top left corner.
struct Word {
  double x0, y0, x1;
  std::string text;
};
struct BoxedPage {
  double scale = 0;  // points per thousandth of an inch of the form
  std::vector<Word> words;
};

double attribute(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + "=\"");
  return at == std::string::npos ? -1 : std::stod(line.substr(at + name.size() + 2));
}

// pdftotext -bbox of one page of a PDF made from the form's 11-inch page.
BoxedPage boxed_page(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  const auto r =
      run_command("pdftotext -bbox -f " + n + " -l " + n + " " + shell_quote(pdf) + " -");
  EXPECT_EQ(r.status, 0) << r.err;
  BoxedPage out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) out.scale = attribute(line, "width") / 11000;
    const size_t open = line.find("\">");
    const size_t close = line.find("</word>");
    if (line.find("<word ") == std::string::npos || close == std::string::npos) continue;
    out.words.push_back({attribute(line, "xMin"), attribute(line, "yMin"), attribute(line, "xMax"),
                         line.substr(open + 2, close - open - 2)});
  }
  return out;
}

// Where a text stands on the page: one span per place where its words follow
// one another on one line, top to bottom.
struct Span {
  double x0, x1, y;
};
std::vector<Span> spans_of(const BoxedPage& page, const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<Span> spans;
  for (size_t i = 0; i + words.size() <= page.words.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < words.size() && match; ++k) {
      const Word& w = page.words[i + k];
      match = w.text == words[k] && std::abs(w.y0 - page.words[i].y0) < 0.5;
    }
    if (match)
      spans.push_back({page.words[i].x0, page.words[i + words.size() - 1].x1, page.words[i].y0});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.y < b.y; });
  return spans;
}

// One settlement of the fixture: its employee's name and its lines (earned
// when positive, deducted when negative).
struct Settlement {
  const char* nombre1;
  const char* nombre2;
  std::vector<const char*> amounts;
};

constexpr char kCompany[] = "CONSTRUCCIONES Y MONTAJES INDUSTRIALES DEL MAGDALENA MEDIO";
// What "s40" leaves of it.
constexpr char kCompany40[] = "CONSTRUCCIONES Y MONTAJES INDUSTRIALES D";

class ReceiptTest : public ::testing::Test {
 protected:
  // Settlement i is CNS i of employee Ei, every one retired on 2024-01-31.
  void load(const std::vector<Settlement>& settlements) {
    std::string sql =
        "INSERT INTO CPT (CONCEPTO, DESCRIPCION, CLASE) VALUES ('001', 'SUELDO', '1'),"
        " ('101', 'DESCUENTO', '2');"
        "INSERT INTO CTT (IDF_CTR, NOMBRE) VALUES ('900100', '" +
        std::string(kCompany) + "');";
    for (size_t i = 0; i < settlements.size(); ++i) {
      const std::string cns = std::to_string(i + 1);
      const std::string emp = "'E" + cns + "'";
      const Settlement& s = settlements[i];
      sql += "INSERT INTO EMP (CODIGO, NOMBRE1, NOMBRE2, DOCTO_IDENT) VALUES (" + emp + ", '" +
             s.nombre1 + "', '" + s.nombre2 + "', 'CC" + cns + "');";
      sql += "INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, F_LIQ, ESTADO) VALUES (" + cns + ", " +
             emp + ", 20240131, 20240205, ' ');";
      for (const char* amount : s.amounts) {
        const bool deducted = amount[0] == '-';
        sql += "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, IDF_CTR) VALUES (" +
               cns + ", " + emp + ", 20240131, '" + (deducted ? "101" : "001") + "', " +
               (deducted ? amount + 1 : amount) + ", '900100');";
      }
    }
    db_.exec(sql);
  }

  // The whole job, page pictures and the preview PDF; the number of pages.
  int run_job() {
    const auto r = run_fmdeo({"run", "--db", db_.path(), "--kind", "Global", "--dest", "MetaFile",
                              "--out", base(), "--no-print", "--preview-pdf", pdf(), "--clock",
                              "2024-04-10T08:05:09", "--user", "PRUEBAS"});
    EXPECT_EQ(r.status, 0) << r.err;
    int pages = 0;
    while (file_exists(page_file(pages + 1))) ++pages;
    return pages;
  }

  std::string base() { return db_.dir().file("LQ"); }
  std::string pdf() { return db_.dir().file("preview.pdf"); }
  std::string page_file(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.wmf", n);
    return base() + name;
  }
  FixtureDb db_;
};

struct NetCase {
  Settlement settlement;
  const char* figure;  // "n$-13"
  const char* words;   // the amount in words, whole
};

const NetCase kNets[] = {
    // Three lines printed as 580,850, 815,289 and 2,827: the figure is the
    // sum of what they print, not of their centavos (1,398,967).
    {{"MARIA DEL PILAR", "MUNOZ MCALLISTER DE LA TORRE", {"580850.13", "815289.48", "2827.39"}},
     "$1,398,966",
     "UN MILLON TRESCIENTOS NOVENTA Y OCHO MIL NOVECIENTOS SESENTA Y SEIS PESOS M/CTE"},
    {{"ANA", "GOMEZ", {"3421049.50"}},
     "$3,421,050",
     "TRES MILLONES CUATROCIENTOS VEINTIUN MIL CINCUENTA PESOS M/CTE"},
    {{"LUIS", "ZAPATA", {"3421049.49"}},
     "$3,421,049",
     "TRES MILLONES CUATROCIENTOS VEINTIUN MIL CUARENTA Y NUEVE PESOS M/CTE"},
    {{"JUAN", "PEREZ", {"-0.40"}}, "$0", "CERO PESOS M/CTE"},
    {{"LUCIA", "ROJAS", {"100", "-350"}}, "-$250", "MENOS DOSCIENTOS CINCUENTA PESOS M/CTE"},
    {{"PEDRO", "DIAZ", {"47877877"}},
     "$47,877,877",
     "CUARENTA Y SIETE MILLONES OCHOCIENTOS SETENTA Y SIETE MIL OCHOCIENTOS SETENTA Y SIETE "
     "PESOS M/CTE"},
    {{"SOFIA", "VARGAS", {"777777777"}},
     "$777,777,777",
     "SETECIENTOS SETENTA Y SIETE MILLONES SETECIENTOS SETENTA Y SIETE MIL SETECIENTOS SETENTA "
     "Y SIETE PESOS M/CTE"},
    // The largest amount whose whole pesos a 64-bit number holds: the
    // amount is a double, so 9,223,372,036,854,775,807 itself has none.
    {{"CARLOS", "RUIZ", {"9223372036854775000"}},
     "$9,223,372,036,854,775,000",
     "NUEVE TRILLONES DOSCIENTOS VEINTITRES MIL TRESCIENTOS SETENTA Y DOS BILLONES TREINTA Y "
     "SEIS MIL OCHOCIENTOS CINCUENTA Y CUATRO MILLONES SETECIENTOS SETENTA Y CINCO MIL PESOS "
     "M/CTE"},
};

// Left ends of the boxes, in thousandths of an inch from the page's left
// edge (the body area begins at 365), and their widths.
constexpr int kMontoLeft = 365 + 4906, kMontoWidth = 979;
constexpr int kMonto2Left = 365 + 208, kMonto2Width = 5010;

TEST_F(ReceiptTest, FigureAndWordsAgreeWholeAndSplitBetweenWords) {
  std::vector<Settlement> settlements;
  for (const NetCase& c : kNets) settlements.push_back(c.settlement);
  load(settlements);
  ASSERT_EQ(run_job(), static_cast<int>(std::size(kNets)));
  for (size_t i = 0; i < std::size(kNets); ++i) {
    const NetCase& c = kNets[i];
    SCOPED_TRACE(c.figure);
    const Picture picture = read_picture(page_file(static_cast<int>(i) + 1));
    const std::vector<std::string> texts = texts_of(picture);
    // "la suma de ", the figure, ", ", then the words up to "valor de mis":
    // the first field, then the second on as many lines as it takes.
    auto at = std::find(texts.begin(), texts.end(), "la suma de");
    ASSERT_NE(at, texts.end());
    ASSERT_GT(texts.end() - at, 3);
    EXPECT_EQ(at[1], c.figure);
    EXPECT_EQ(at[2], ",");
    auto end = std::find(at + 3, texts.end(), "valor de mis");
    ASSERT_NE(end, texts.end());
    ASSERT_GE(end - at, 5);
    const std::string first = at[3];
    std::string rest;
    for (auto it = at + 4; it != end; ++it) rest += (rest.empty() ? "" : " ") + *it;
    EXPECT_EQ(first + " " + rest, c.words);
    // The first field: as many whole words as 15 characters hold.
    EXPECT_LE(first.size(), 15u);
    EXPECT_GT(first.size() + 1 + rest.substr(0, rest.find(' ')).size(), 15u);
    // Each piece drawn within its box.
    for (auto it = at + 3; it != end; ++it) {
      const PictureText& t = picture.texts[it - texts.begin()];
      const bool is_first = it == at + 3;
      const double left = (is_first ? kMontoLeft : kMonto2Left) * picture.scale;
      const double right = left + (is_first ? kMontoWidth : kMonto2Width) * picture.scale;
      EXPECT_NEAR(t.x, left, 1) << t.text;
      EXPECT_LE(t.x + drawn_width(t), right + 0.5) << t.text;
    }
  }
}

TEST_F(ReceiptTest, OverlongTextsAreDrawnSmallerWithinTheirBoxes) {
  load({kNets[0].settlement, kNets[6].settlement});
  ASSERT_EQ(run_job(), 2);
  struct Box {
    const char* what;
    int page;
    std::string text;
    size_t occurrence;  // top to bottom on the page
    int left, width;
  };
  const Box boxes[] = {
      {"company after Recibi de", 1, kCompany40, 1, 365 + 719, 2510},
      {"company under Empleador", 1, kCompany40, 2, 365 + 3917, 2510},
      {"name under the signature", 1, "MARIA DEL PILAR MUNOZ MCALLISTER DE", 0, 365 + 906, 2219},
      {"second piece of the words", 2,
       "SETENTA Y SIETE MILLONES SETECIENTOS SETENTA Y SIETE MIL SETECIENTOS SETENTA Y SIETE "
       "PESOS M/CTE",
       0, kMonto2Left, kMonto2Width},
  };
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.what);
    // The PDF: poppler's boxes of the words, which leave out what is clipped.
    const BoxedPage page = boxed_page(pdf(), box.page);
    ASSERT_GT(page.scale, 0);
    const std::vector<Span> spans = spans_of(page, box.text);
    ASSERT_GT(spans.size(), box.occurrence);
    const Span& span = spans[box.occurrence];
    EXPECT_GE(span.x0, box.left * page.scale - 0.5);
    EXPECT_LE(span.x1, (box.left + box.width) * page.scale + 0.5);

    // The page picture: the text whole, starting at the box, as wide as its
    // face draws it at the size the picture gives.
    const Picture picture = read_picture(page_file(box.page));
    std::vector<const PictureText*> found;
    for (const PictureText& t : picture.texts) {
      if (t.text == box.text) found.push_back(&t);
    }
    ASSERT_GT(found.size(), box.occurrence);
    const PictureText& t = *found[box.occurrence];
    EXPECT_NEAR(t.x, box.left * picture.scale, 1);
    EXPECT_LE(t.x + drawn_width(t), (box.left + box.width) * picture.scale + 0.5);
    EXPECT_LT(t.size, 8 * 1000.0 / 72 * picture.scale);  // smaller than the form's 8 points
  }
}

TEST_F(ReceiptTest, EverySettlementOfOneRetirementDateHasItsOwnPageHeaderAndTotals) {
  load({{"ANA", "GOMEZ", {"1300000", "250000.25", "-52000"}},
        {"LUIS", "ZAPATA", {"1450000", "-58000.5"}}});
  ASSERT_EQ(run_job(), 2);
  struct PageCase {
    const char* employee;
    const char* name;
    const char* earned;
    const char* deducted;
  } pages[] = {
      {"E1", "ANA GOMEZ", "1,550,000", "52,000"},
      {"E2", "LUIS ZAPATA", "1,450,000", "58,001"},
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(pages[i].employee);
    const std::vector<std::string> texts = texts_of(read_picture(page_file(i + 1)));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Nombre :"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Codigo :"), 1);
    auto name = std::find(texts.begin(), texts.end(), "Nombre :");
    ASSERT_NE(name, texts.end());
    EXPECT_EQ(name[1], pages[i].name);
    EXPECT_THAT(texts, testing::Contains(pages[i].employee));
    auto total = std::find(texts.begin(), texts.end(), "Total .....");
    ASSERT_GT(texts.end() - total, 2);
    EXPECT_EQ(total[1], pages[i].earned);
    EXPECT_EQ(total[2], pages[i].deducted);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Total ....."), 1);
  }
}

}  // namespace
