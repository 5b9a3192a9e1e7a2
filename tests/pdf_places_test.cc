// The PDF writer draws its texts with fewer cairo calls than the page drawer
// that the preview uses (one cairo_show_text a text, each clipped text in a
// clip of its own). Its PDF must put every word where the page drawer's puts
// it, as poppler's pdftotext reads the two, and still cut what lies outside a
// clip.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/pages/page.h"
#include "platform/pages/page_cairo.h"
#include "platform/pages/page_writers.h"
#include "tests/support/fixture.h"

namespace {

using platform::Align;
using platform::Font;
using platform::Page;
using platform::TextItem;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::TempDir;

constexpr double kPointsPerUnit = 72.0 / 1000.0;

// Rows of a settlement's table: codes and names, then right-aligned figures
// padded with blanks, some in clipped fields whose ink comes within a point
// of the field's edge (so that cairo writes their clips), on one baseline
// with unclipped texts right before and after them.
Page table_page() {
  Page page;
  Font small;
  small.size = 7;
  const auto add = [&page](int x, int y, int w, int h, Align align, bool clip, const Font& font,
                           const std::string& text) {
    page.items.push_back(TextItem{x, y, w, h, align, clip, font, text});
  };
  add(417, 1261, 3823, 135, Align::kCenter, true, Font{}, "CONSTRUCCIONES P\xC3\x89REZ");
  add(6740, 1261, 1031, 135, Align::kLeft, true, Font{}, "Pagina    1");
  add(396, 1438, 2063, 135, Align::kLeft, true, Font{}, "Sistema - Telvaris");
  add(6344, 1438, 760, 135, Align::kRight, true, Font{}, "Fecha :");
  add(7125, 1438, 917, 135, Align::kLeft, true, Font{}, "22.12.2026");
  const char* figures[][4] = {{"   2.00", "  0.00", "   3,045,261", "45,678,915"},
                              {" 360.00", "  0.00", "  45,678,915", "           0"},
                              {"  12.00", "  1.50", "   5,481,470", "45,678,915"},
                              {" 151.00", " 10.00", "  19,159,767", "    1,000"}};
  int y = 3479;
  for (const auto& row : figures) {
    add(1240, y, 0, 0, Align::kLeft, false, Font{}, "101");
    add(1657, y, 0, 0, Align::kLeft, false, Font{}, "SUELDO BASICO");
    add(3594, y, 521, 177, Align::kRight, true, Font{}, row[0]);
    add(4125, y, 479, 177, Align::kRight, true, Font{}, row[1]);
    add(5377, y, 0, 0, Align::kRight, false, Font{}, row[2]);
    add(5420, y, 700, 177, Align::kRight, true, small, "   ");  // a clipped blank
    add(6848, y, 0, 0, Align::kRight, false, Font{}, row[3]);
    y += 219;
  }
  // A field too narrow for its text, and one far wider.
  add(1240, y, 300, 177, Align::kLeft, true, Font{}, "TRUNCADO EN SU CAMPO");
  add(3000, y, 3000, 400, Align::kLeft, true, Font{}, "HOLGADO");
  add(6200, y, 0, 0, Align::kLeft, false, small, "fin");
  return page;
}

// What the preview's page drawer makes of the pages.
void write_with_page_drawer(const Page& page, const std::string& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), page.width * kPointsPerUnit,
                                                      page.height * kPointsPerUnit);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
  platform::PageDrawer drawer;
  drawer.draw(cr, page);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
}

struct Word {
  double x0, y0, x1, y1;
};

// The words pdftotext reads, by their text, in the order it gives them.
std::map<std::string, std::vector<Word>> words_of(const std::string& pdf) {
  const auto r = run_command("pdftotext -bbox " + shell_quote(pdf) + " -");
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::vector<Word>> words;
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)"
      "</word>");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    words[m[5]].push_back(Word{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return words;
}

TEST(PdfPlacesTest, EveryWordWhereThePageDrawerPutsIt) {
  TempDir dir;
  const Page page = table_page();
  ASSERT_OK(platform::write_pdf({&page}, 1, dir.file("writer.pdf")));
  write_with_page_drawer(page, dir.file("drawer.pdf"));
  const auto written = words_of(dir.file("writer.pdf"));
  const auto drawn = words_of(dir.file("drawer.pdf"));
  ASSERT_FALSE(drawn.empty());
  ASSERT_EQ(written.size(), drawn.size());
  for (const auto& [text, boxes] : drawn) {
    ASSERT_TRUE(written.count(text)) << text;
    std::vector<Word> left = written.at(text);
    ASSERT_EQ(left.size(), boxes.size()) << text;
    for (const Word& want : boxes) {
      // The nearest of the writer's words of that text.
      double best = 1e9;
      size_t at = 0;
      for (size_t i = 0; i < left.size(); ++i) {
        const Word& got = left[i];
        const double off = std::max({std::abs(got.x0 - want.x0), std::abs(got.y0 - want.y0),
                                     std::abs(got.x1 - want.x1), std::abs(got.y1 - want.y1)});
        if (off < best) best = off, at = i;
      }
      EXPECT_LT(best, 0.001) << text << " at " << want.x0 << ", " << want.y0;
      left.erase(left.begin() + static_cast<long>(at));
    }
  }
}

// A text too wide for its field is still cut at the field's edge.
TEST(PdfPlacesTest, ATextTooWideForItsFieldIsCut) {
  TempDir dir;
  const Page page = table_page();
  ASSERT_OK(platform::write_pdf({&page}, 1, dir.file("writer.pdf")));
  // The narrow field: 1240 to 1540 thousandths across, 3 pixels either side
  // at 100 dots an inch; nothing of its text is drawn right of it.
  const int top = static_cast<int>(std::lround((3479 + 4 * 219) / 10.0));
  const auto r =
      run_command("pdftoppm -r 100 -gray -x 150 -y " + std::to_string(top) + " -W 100 -H 18 " +
                  shell_quote(dir.file("writer.pdf")) + " " + shell_quote(dir.file("cut")));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pgm = testing_support::read_file(dir.file("cut-1.pgm"));
  int w = 0, h = 0, header = 0;
  ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d 255%n", &w, &h, &header), 2);
  const std::string pixels = pgm.substr(header + 1);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
  int ink_outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 5; x < w; ++x) ink_outside += static_cast<unsigned char>(pixels[y * w + x]) < 250;
  }
  EXPECT_EQ(ink_outside, 0);
}

}  // namespace
