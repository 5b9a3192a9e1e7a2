// The report engine on a small form of its own: band flow and page breaks,
// page header and numbers, the group rules, font override, landscape,
// preview mode with its private folder, and printing on close.
#include "platform/report/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/face/preview.h"
#include "platform/face/ui.h"
#include "platform/pages/page.h"
#include "platform/pages/printer.h"
#include "platform/picture.h"
#include "tests/support/fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Left, top, width and height. Bands flow from y 1000 to 3000, and the page counts expected below
// follow from that height of 2000: a group header of 300 and eight lines of 200 leave 100 over,
// while kOther bands of 400 fit exactly five to a page.
constexpr Area kBody{100, 1000, 5000, 2000};
constexpr char kLine[] = "?LINE";    // in the group, 200 high
constexpr char kOther[] = "?OTHER";  // not in the group, 400 high
constexpr char kTall[] = "?TALL";    // taller than the body area
const Font kArial8{};

// A label given no size takes the width of its text and the line height of its font, and is not
// clipped. One given a size keeps it and is clipped to it, which is why the expected items below
// differ in their clip flag.
Control label(std::string text, int x, int y, int w = kDefaultSize, int h = kDefaultSize) {
  Control c;
  c.kind = ControlKind::kLabel;
  c.text = std::move(text);
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  return c;
}

Control number(ControlKind kind, std::string picture, const double* v, int x, int y,
               Align align = Align::kRight) {
  Control c;
  c.kind = kind;
  c.picture = std::move(picture);
  // The control keeps the pointer and reads the number when its band is printed, so one form can
  // print changing values. The variable must outlive each report built on the form.
  c.value.number = [v] { return *v; };
  c.x = x;
  c.y = y;
  c.align = align;
  return c;
}

// A band left at the default x starts at the left edge of the body area: the field at 500 in the
// kLine band lands at 100 + 500 = 600 on the page.
Band make_band(std::string name, int h, std::vector<Control> controls, int x = kDefaultSize,
               int y = kDefaultSize) {
  Band b;
  b.name = std::move(name);
  b.x = x;
  b.y = y;
  b.h = h;
  b.controls = std::move(controls);
  return b;
}

class ReportTest : public ::testing::Test {
 protected:
  // Page header and footer are placed from the page's corner, the other bands from the body area.
  // The header's label at 0, 0 therefore lands at 100, 50, and the group header's label at 0, 10
  // lands at 100, 1010.
  FormDefinition test_form() {
    FormDefinition form;
    form.body = kBody;
    form.page_header = make_band("", 900,
                                 {label("Header", 0, 0, 1000, 135),
                                  [] {
                                    Control c;
                                    c.kind = ControlKind::kPageNumber;
                                    c.picture = "pPagina <<<#p";
                                    c.x = 2000;
                                    c.w = 1031;
                                    c.h = 135;
                                    return c;
                                  }()},
                                 100, 50);
    form.page_footer = make_band("", 260, {label("Foot", 0, 0)}, 100, 10500);
    form.group_header = make_band(
        "", 300, {label("Group", 0, 10), number(ControlKind::kField, "n7", &g, 1000, 10)}, 0, 0);
    // The total watches the same variable as the field of kLine. It adds up v once for each kLine
    // printed in the group and starts again from zero with the next group.
    form.group_footer = make_band(
        "", 200, {label("Total", 0, 0), number(ControlKind::kGroupTotal, "n-12", &v, 500, 0)}, 0,
        0);
    // The group is known by this text. When a kLine is printed and the text differs from that of
    // the open group, the old group is closed with its footer and a new one begins on a new page.
    form.group_value = [this] { return std::to_string(g); };
    Band line = make_band(kLine, 200, {number(ControlKind::kField, "n-12", &v, 500, 0)});
    line.in_group = true;
    form.details.push_back(std::move(line));
    form.details.push_back(make_band(kOther, 400, {label("Other", 10, 20, 800, 177)}));
    // The second label would start at 1000 + 9900 = 10900, only 100 above the bottom edge of a
    // page 11000 high. It is there to show what happens to a text that runs off the page.
    form.details.push_back(make_band(
        kTall, 2500, {label("Top", 0, 0), label("Below the page", 0, 11000 - kBody.y - 100)}));
    return form;
  }

  // Replaces the fixture's report, destroying an earlier one. Settings such as the preview queue
  // or the fonts are made on the returned report before the first print.
  Report& open() {
    report = std::make_unique<Report>(test_form());
    report->open();
    return *report;
  }

  // Both variables must be set before the print, since the group check, the field and the total
  // read them during that call. They keep their values afterwards, so a kOther printed next still
  // sees them.
  void Line(double group, double value) {
    g = group;
    v = value;
    report->print(kLine);
  }

  // Gives finished pages only, so tests call end_page first; otherwise the page still being filled
  // would be absent.
  std::vector<Page> finished_pages() {
    std::vector<Page> pages;
    std::string error;
    EXPECT_OK(report->load_pages(&pages));
    return pages;
  }

  // Texts of the page that sit in the body area, top to bottom.
  static std::vector<std::string> body_texts(const Page& page) {
    std::vector<std::string> texts;
    for (const TextItem& item : page.items) {
      // The page header at y 50 and the footer at 10500 fall outside this range, which leaves the
      // group bands and the details.
      if (item.y >= kBody.y && item.y < kBody.y + kBody.h) texts.push_back(item.text);
    }
    return texts;
  }

  // Returns the first match in drawing order. Where the same text stands twice on a page, as a
  // single line of 5 and its total of 5 do, compare body_texts instead.
  static std::optional<TextItem> find(const Page& page, const std::string& text) {
    for (const TextItem& item : page.items) {
      if (item.text == text) return item;
    }
    return std::nullopt;
  }

  // Top of the text on the page, -1 when it is not there.
  static int y_of(const Page& page, const std::string& text) {
    std::optional<TextItem> item = find(page, text);
    return item ? item->y : -1;
  }

  // Expected numbers go through the same formatting as the controls, so the tests check which
  // value is printed and where, not how the picture lays out its digits.
  static std::string N12(double value) { return format_picture("n-12", value); }

  // Declared before the report so that they are destroyed after it: the report's form holds
  // pointers to both.
  double g = 0, v = 0;
  std::unique_ptr<Report> report;
};

TEST_F(ReportTest, BandsFlowTopToBottomInTheBodyArea) {
  open();
  Line(1, 5);
  Line(1, 123456);
  report->print(kOther);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 1u);
  const Page& page = pages[0];
  EXPECT_EQ(page.width, 11000);
  EXPECT_EQ(page.height, 11000);
  EXPECT_FALSE(page.landscape);

  // A number without a width of its own is as wide as its picture filled with zeros: twelve for
  // n-12, seven for n7. The width does not depend on the value, so 5 and 123456 get equal boxes.
  const int zeros = text_width("000000000000", kArial8);
  struct Case {
    std::string text;
    int x, y, w, h;
    Align align;
    bool clip;
  } cases[] = {
      {"Header", 100, 50, 1000, 135, Align::kLeft, true},
      {"Pagina    1", 2100, 50, 1031, 135, Align::kLeft, true},
      {"Group", 100, 1010, text_width("Group", kArial8), line_height(kArial8), Align::kLeft, false},
      {format_picture("n7", 1.0), 1100, 1010, text_width("0000000", kArial8), line_height(kArial8),
       Align::kRight, false},
      // A right-aligned field of default width keeps its right edge.
      {N12(5), 600, 1300, zeros, line_height(kArial8), Align::kRight, false},
      {N12(123456), 600, 1500, zeros, line_height(kArial8), Align::kRight, false},
      {"Other", 110, 1720, 800, 177, Align::kLeft, true},
      {"Total", 100, 2100, text_width("Total", kArial8), line_height(kArial8), Align::kLeft, false},
      {N12(123461), 600, 2100, zeros, line_height(kArial8), Align::kRight, false},
      {"Foot", 100, 10500, text_width("Foot", kArial8), line_height(kArial8), Align::kLeft, false},
  };
  // With the count equal and each expected text found, nothing else can be on the page. The tops
  // add up from the band heights: header 1000 to 1300, lines to 1500 and 1700, kOther to 2100,
  // then the total.
  ASSERT_EQ(page.items.size(), std::size(cases));
  for (const Case& c : cases) {
    std::optional<TextItem> item = find(page, c.text);
    ASSERT_TRUE(item) << c.text;
    EXPECT_EQ(item->x, c.x) << c.text;
    EXPECT_EQ(item->y, c.y) << c.text;
    EXPECT_EQ(item->w, c.w) << c.text;
    EXPECT_EQ(item->h, c.h) << c.text;
    EXPECT_EQ(item->align, c.align) << c.text;
    EXPECT_EQ(item->clip, c.clip) << c.text;
    EXPECT_EQ(item->font, kArial8) << c.text;
  }
}

TEST_F(ReportTest, BandThatDoesNotFitMovesWholeToTheNextPage) {
  open();
  // Group header 300 + 8 lines of 200 leave 100 of the body: the totals-like
  // band of 400 goes to page 2, at the top of its body area.
  for (int i = 1; i <= 8; ++i) Line(1, i);
  report->print(kOther);
  Line(1, 9);
  // Page 2 is already being filled, but pages() counts finished pages only.
  EXPECT_EQ(report->pages(), 1);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 2u);
  // Ten texts and no total: a page break inside a group does not print the group footer, which
  // waits for the end of the group on page 2.
  EXPECT_EQ(body_texts(pages[0]).size(), 1u + 1u + 8u);  // header label and field, lines
  EXPECT_EQ(y_of(pages[1], "Other"), 1000 + 20);
  EXPECT_EQ(y_of(pages[1], N12(9)), 1000 + 400);
  EXPECT_EQ(y_of(pages[1], "Total"), 1000 + 600);
  EXPECT_FALSE(find(pages[1], "Group"));  // same group: no header on page 2
  for (const Page& page : pages) {
    EXPECT_TRUE(find(page, "Header"));
    EXPECT_TRUE(find(page, "Foot"));
  }
}

TEST_F(ReportTest, PageHeaderOnEveryPageNumberedFromOne) {
  open();
  for (int i = 0; i < 56; ++i) report->print(kOther);  // five to a page
  report->end_page();
  std::vector<Page> pages = finished_pages();
  // Eleven full pages hold 55 bands, and the 56th stands alone on page 12.
  ASSERT_EQ(pages.size(), 12u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(find(pages[i], format_picture("pPagina <<<#p", i + 1.0))) << i;
  }
  EXPECT_TRUE(find(pages[0], "Pagina    1"));
  EXPECT_TRUE(find(pages[11], "Pagina   12"));
  EXPECT_EQ(body_texts(pages[11]).size(), 1u);
}

TEST_F(ReportTest, SameGroupValueStaysOnOnePageWithOneHeaderAndTotalsAcrossBoth) {
  open();
  Line(7, 10);
  report->print(kOther);
  // The bands take 300 + 200 + 400 + 200 and the footer 200, in all 1300 of 2000, so only a change
  // of group could have broken the page here.
  Line(7, 20.5);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(body_texts(pages[0]),
            (std::vector<std::string>{"Group", format_picture("n7", 7.0), N12(10), "Other",
                                      N12(20.5), "Total", N12(30.5)}));
}

TEST_F(ReportTest, NewGroupValuePrintsFooterNewPageAndHeaderAndTotalsRestart) {
  open();
  Line(1, 10);
  Line(1, 15);
  Line(2, 5);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 2u);
  // The footer of group 1 is printed before the page break, on the page of its own lines, though
  // it is the first line of group 2 that triggers it.
  EXPECT_EQ(body_texts(pages[0]), (std::vector<std::string>{"Group", format_picture("n7", 1.0),
                                                            N12(10), N12(15), "Total", N12(25)}));
  EXPECT_EQ(body_texts(pages[1]), (std::vector<std::string>{"Group", format_picture("n7", 2.0),
                                                            N12(5), "Total", N12(5)}));
  EXPECT_EQ(y_of(pages[1], "Group"), 1000 + 10);
}

TEST_F(ReportTest, GroupHeaderBeginsANewPageAfterOtherBands) {
  open();
  report->print(kOther);
  // The 1600 still free would hold the group header and the line. The break comes from the rule
  // that a group starts its own page, not from lack of room.
  Line(1, 10);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(body_texts(pages[0]), std::vector<std::string>{"Other"});
  EXPECT_EQ(body_texts(pages[1])[0], "Group");
}

TEST_F(ReportTest, OtherBandsNeverChangeTheGroup) {
  open();
  Line(1, 10);
  // The group text now reads 2 while a band outside the group is printed. If that band were
  // checked too, the group would close here and the next line would open another page. The total
  // of 11 also shows that kOther adds nothing, though v is still 10.
  g = 2;
  report->print(kOther);
  Line(1, 1);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(body_texts(pages[0]),
            (std::vector<std::string>{"Group", format_picture("n7", 1.0), N12(10), "Other", N12(1),
                                      "Total", N12(11)}));
}

TEST_F(ReportTest, EndPageWithoutGroupPrintsNoFooter) {
  open();
  report->print(kOther);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_FALSE(find(pages[0], "Total"));
}

TEST_F(ReportTest, BandTallerThanTheBodyPrintsOnAFreshPageCutAtThePageBottom) {
  open();
  report->print(kOther);
  // At 2500 the band fits no body area, so moving it on cannot help for ever: it gets one fresh
  // page, starts at the top of the body and is printed there regardless. The band after it finds
  // no room left and goes to page 3.
  report->print(kTall);
  report->print(kOther);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(y_of(pages[1], "Top"), 1000);
  EXPECT_FALSE(find(pages[1], "Below the page"));
  EXPECT_EQ(y_of(pages[2], "Other"), 1000 + 20);
}

TEST_F(ReportTest, NothingPrintedGivesNoPage) {
  PageQueue queue;
  open().set_preview(&queue);
  report->end_page();
  EXPECT_EQ(report->pages(), 0);
  EXPECT_TRUE(finished_pages().empty());
  EXPECT_TRUE(queue.empty());
  // Printing on close must also succeed when there are no pages to print.
  report->set_print_on_close(true);
  std::string error;
  EXPECT_OK(report->close());
}

TEST_F(ReportTest, FontOverrideReachesEveryControl) {
  open();
  const Font courier{"Courier", 10, 0xFF0000, 700, true, false, false};
  // Controls are numbered from 1 across all bands: two in the page header, one in the footer, two
  // each in the group header and group footer, and four in the details.
  EXPECT_EQ(report->control_count(), 11);
  for (int n = 1; n <= report->control_count(); ++n) report->set_font(n, courier);
  Line(1, 10);
  report->print(kOther);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 1u);
  size_t items = 0;
  for (const Page& page : pages) {
    for (const TextItem& item : page.items) {
      EXPECT_EQ(item.font, courier) << item.text;
      ++items;
    }
  }
  // The eleven controls less the two of kTall, which is not printed here.
  EXPECT_EQ(items, 9u);
  // Default sizes follow the new font.
  std::optional<TextItem> line = find(pages[0], N12(10));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->w, text_width("000000000000", courier));
  EXPECT_EQ(line->h, line_height(courier));
  // The larger font changes the size of the texts but not the height of the bands, so the flow
  // stays the same.
  EXPECT_EQ(y_of(pages[0], "Other"), 1000 + 300 + 200 + 20);
}

TEST_F(ReportTest, LandscapeSwapsThePageSize) {
  FormDefinition form = test_form();
  // The form's usual page is 11000 by 11000, where a swap would not show.
  form.page_width = 8500;
  form.page_height = 11000;
  report = std::make_unique<Report>(std::move(form));
  report->open();
  report->set_landscape();
  report->print(kOther);
  report->end_page();
  std::vector<Page> pages = finished_pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 11000);
  EXPECT_EQ(pages[0].height, 8500);
  EXPECT_TRUE(pages[0].landscape);
  EXPECT_EQ(y_of(pages[0], "Other"), 1000 + 20);  // the body stays where it is
}

// The pages' models are kept in a private folder and read back through the
// queue; a picture is written only where the copy of the page files reads
// it, beside the outputs, and what the copy did not take goes with the
// report.
TEST_F(ReportTest, PagesAreKeptPrivatelyAndPicturesOnlyBesideTheOutputs) {
  const fs::path out = fs::temp_directory_path() / ("pictures_test_" + std::to_string(getpid()));
  fs::create_directories(out);
  for (bool pictures : {false, true}) {
    SCOPED_TRACE(pictures ? "pictures beside the outputs" : "no pictures");
    PageQueue queue;
    open();
    if (pictures) report->keep_pictures_beside((out / "LQ").string());
    report->set_preview(&queue);
    for (int i = 0; i < 11; ++i) report->print(kOther);
    // The eleventh band needed a third page, which finished the second. The third is listed only
    // by end_page.
    EXPECT_EQ(queue.size(), 2u);  // finished pages are listed as they finish
    report->end_page();
    ASSERT_EQ(queue.size(), 3u);
    const fs::path folder = queue.private_folder;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (size_t i = 0; i < queue.size(); ++i) {
      Page model;
      ASSERT_OK(queue.load_model(i, &model));
      EXPECT_EQ(model.width, 11000);
      EXPECT_FALSE(model.items.empty());
      char name[48];
      std::snprintf(name, sizeof name, "LQ.tmp-%d-%06zu.wmf", static_cast<int>(getpid()), i + 1);
      // The name carries the process number and the page number from 1 in six digits. Without
      // pictures, neither the name nor the file may be there, hence the comparison with the flag.
      EXPECT_EQ(fs::path(queue[i].FILENAME) == out / name, pictures) << queue[i].FILENAME;
      EXPECT_EQ(fs::exists(queue[i].FILENAME), pictures) << queue[i].FILENAME;
    }
    // What the copy step took is the outputs'; the rest goes with the report.
    if (pictures) fs::rename(queue[0].FILENAME, out / "LQ001.wmf");
    EXPECT_OK(report->close());
    // Closing keeps the folder, so the queue can still be read; it is the report's destruction
    // that removes it.
    EXPECT_TRUE(fs::exists(folder));
    const std::string last = queue[2].FILENAME;
    report.reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(last));
    Page gone;
    EXPECT_EQ(queue.load_model(0, &gone).text(), "the report of these pages is closed");
  }
  EXPECT_TRUE(fs::exists(out / "LQ001.wmf"));
  fs::remove_all(out);
}

// On a terminal the preview writes the pages as a PDF for the person to open:
// in TMPDIR, like every other temporary file.
TEST_F(ReportTest, TerminalPreviewWritesItsPdfInTmpdir) {
  const fs::path dir = fs::temp_directory_path() / ("preview_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const char* old = getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer only
  // tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.c_str(), 1);
  PageQueue queue;
  open().set_preview(&queue);
  report->print(kOther);
  report->end_page();
  ASSERT_EQ(queue.size(), 1u);

  set_face(make_terminal_face());
  std::istringstream answer("n\n");
  // The preview asks its question on standard input, and the prepared answer is no. The old buffer
  // must be put back before the local stream goes away, or std::cin would be left pointing at a
  // destroyed one.
  std::streambuf* saved_cin = std::cin.rdbuf(answer.rdbuf());
  testing::internal::CaptureStderr();
  PrintPreviewClass preview;
  preview.init(queue);
  EXPECT_FALSE(preview.display(100, 1, 1, 1));
  const std::string said = testing::internal::GetCapturedStderr();
  std::cin.rdbuf(saved_cin);
  set_face(make_silent_face({}));
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }

  // In the report's private folder under TMPDIR, which goes with the report.
  std::vector<fs::path> written;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
      written.push_back(entry.path());
    }
  }
  ASSERT_EQ(written.size(), 1u) << said;
  EXPECT_EQ(written[0].extension(), ".pdf");
  EXPECT_NE(said.find("Print preview: 1 page in " + written[0].string()), std::string::npos)
      << said;
  std::ifstream pdf(written[0], std::ios::binary);
  std::string magic(5, '\0');
  pdf.read(magic.data(), 5);
  EXPECT_EQ(magic, "%PDF-");
  EXPECT_OK(report->close());
  fs::remove_all(dir);
}

TEST_F(ReportTest, PrintOnCloseWritesThePrintFileWithTheCopies) {
  const fs::path dir = fs::temp_directory_path() / ("report_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The printer settings are shared by the whole process, so a copy is kept and put back after
  // close, which is when the printing happens.
  const PrinterSettings saved = printer();
  printer().print_to_file = true;
  printer().file_name = (dir / "out.pdf").string();
  printer().copies = 2;
  open();
  for (int i = 0; i < 6; ++i) report->print(kOther);
  report->end_page();
  report->set_print_on_close(true);
  std::string error;
  EXPECT_OK(report->close());
  printer() = saved;

  const std::string command = "pdfinfo '" + (dir / "out.pdf").string() + "' | grep '^Pages:'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char buffer[128] = {};
  ASSERT_NE(fgets(buffer, sizeof buffer, pipe.get()), nullptr);
  // Six bands make pages of five and one, and two copies of these give 4. The number is read after
  // the six characters of the label; stoi skips the blanks before it.
  EXPECT_EQ(std::stoi(std::string(buffer).substr(6)), 4);  // two pages, two copies
  fs::remove_all(dir);
}

TEST_F(ReportTest, APageThatCannotBeKeptIsReportedOnClose) {
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent-report-test", 1);
  PageQueue queue;
  open().set_preview(&queue);
  report->print(kOther);
  report->end_page();
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_TRUE(queue.empty());  // no picture to list
  // Printing and end_page go on without a folder, and the failure is held until close. The message
  // names the folder in force while printing, though TMPDIR has been put back by now.
  EXPECT_EQ(report->close().text(),
            "cannot create a folder for the page pictures in /nonexistent-report-test: No such "
            "file or directory");
}

// A report whose pages nobody reads breaks and numbers them as a drawn one
// does: after every print the same page count, and the same queue, for
// groups that change, bands that move to the next page, a band taller than
// the body and runs of many pages; only its pages cannot be loaded.
TEST_F(ReportTest, CountedPagesBreakAsDrawnOnes) {
  struct Step {
    const char* band;
    double group = 0, value = 0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  std::vector<Step> many;
  for (int i = 0; i < 130; ++i) {
    // Every seventh step is a kOther, and the group changes every eleven steps by integer
    // division, so the two drift against each other. Step 55 is a kOther that already carries
    // group 5, yet the group opens only with the line of step 56. The first group needs 300 + 10 *
    // 200 + 400 = 2700 and so also breaks within itself.
    many.push_back({i % 7 == 6 ? kOther : kLine, static_cast<double>(i / 11), 1.0 * i});
  }
  const std::vector<Case> cases = {
      {"groups", {{kLine, 1, 5}, {kLine, 1, 6}, {kLine, 2, 7}, {kOther}, {kLine, 3, 8}}},
      {"moved and tall", {{kOther}, {kTall}, {kOther}, {kLine, 1, 1}, {kTall}, {kTall}}},
      {"many pages", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageQueue drawn_queue, counted_queue;
    Report drawn(test_form()), counted(test_form());
    drawn.set_preview(&drawn_queue);
    counted.set_preview(&counted_queue);
    // Set before open and before any print, so that no page of this report is drawn.
    counted.count_pages_only();
    drawn.open();
    counted.open();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // Both reports read the same two variables, so each step sets them once and then prints the
      // same band on both.
      g = c.steps[i].group;
      v = c.steps[i].value;
      drawn.print(c.steps[i].band);
      counted.print(c.steps[i].band);
      // Compared after each print, not just at the end, so that a break coming too early cannot be
      // hidden by a later one coming too late.
      ASSERT_EQ(counted.pages(), drawn.pages()) << "after print " << i;
    }
    drawn.end_page();
    counted.end_page();
    ASSERT_GT(drawn.pages(), 0);
    EXPECT_EQ(counted.pages(), drawn.pages());
    ASSERT_EQ(counted_queue.size(), drawn_queue.size());
    Page page;
    for (size_t i = 0; i < drawn_queue.size(); ++i) {
      EXPECT_OK(drawn_queue.load_model(i, &page));
      // The counted queue has an entry for each page, but loading one gives an error naming the
      // page from 1. Having counted only is not a failure of the report, so its close still
      // succeeds.
      EXPECT_EQ(counted_queue.load_model(i, &page).text(),
                "page " + std::to_string(i + 1) + " was counted, not drawn");
    }
    EXPECT_OK(drawn.close());
    EXPECT_OK(counted.close());
  }
}

}  // namespace
}  // namespace platform
