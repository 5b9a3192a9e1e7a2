// Page models, their files, their metrics and their two pictures: the
// metafile is read back record by record and rendered with libwmf's wmf2svg,
// the PDF is read back with poppler's pdfinfo and pdftotext.
#include "platform/pages/page_writers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pages/page.h"
#include "tests/support/fixture.h"

namespace {

using platform::Align;
using platform::Font;
using platform::Page;
using platform::TextItem;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::TempDir;
using testing_support::write_file;

// The defaults of Font carry the expectations below: Arial, 8 points, weight 400, black. Changing
// one of them shifts the heights, widths and colours that the metafile, PDF and metric tests spell
// out.
Font arial8() { return Font{}; }

// At 12 points and weight 700 this differs from arial8 in every field it sets, so a page using
// both needs two font objects in the metafile.
Font red_bold12() {
  Font f;
  f.size = 12;
  f.weight = 700;
  f.color = 0x0000FF;  // 0xBBGGRR: red
  return f;
}

// Texts at known places: the three alignments, a clipped field, two fonts,
// letters outside ASCII, an odd and an even length.
Page sample_page() {
  Page page;
  // Fields run x, y, width, height, alignment, clip, font, text, with places in thousandths of an
  // inch. The first text is split after \xB1 because a hex escape takes every hex digit that
  // follows, and the letter a is one. The order of the items matters: the tests find the clipped
  // one at index 3 and the accented one at index 0.
  page.items = {
      {1000, 1000, 3000, 200, Align::kLeft, false, arial8(),
       "Pe\xC3\xB1"
       "a \xC3\x91 \xC3\xA1"},
      {1000, 1500, 3000, 200, Align::kRight, false, arial8(), "Right"},
      {1000, 2000, 3000, 200, Align::kCenter, false, red_bold12(), "Centre"},
      {1000, 2500, 400, 135, Align::kLeft, true, arial8(), "Clipped field text"},
      {6000, 9000, 1000, 135, Align::kLeft, false, arial8(), "Even"},
  };
  return page;
}

// --- the metafile, word by word ---

uint16_t word(const std::string& b, size_t at) {
  // Little-endian: bytes 34 12 give 0x1234. Going through unsigned char keeps a byte of 0x80 or
  // more from being sign-extended and spoiling the high half. There is no bounds check, so callers
  // make sure that at + 1 lies inside the string.
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint32_t dword_at(const std::string& b, size_t at) { return word(b, at) | (word(b, at + 2) << 16); }
// Coordinates and font heights are signed, so the word 0xFF91 reads as -111.
int16_t int16_at(const std::string& b, size_t at) { return static_cast<int16_t>(word(b, at)); }

// The size counts 16-bit words and includes the record's own 6-byte head (size, then function). A
// record therefore starts at at - 6 and ends at at - 6 + 2 * words.
struct Record {
  size_t at;  // offset of the parameters
  uint32_t words;
  uint16_t function;
};

// Eleven words, the last one a checksum of the ten before it. The standard header of nine words
// follows, and the records begin at byte 40.
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;

// The records after the two headers; fails the test when one overruns.
std::vector<Record> parse_records(const std::string& wmf) {
  std::vector<Record> out;
  size_t at = kPlaceableSize + kHeaderSize;
  // Six bytes are the least a record can have: a double word of size and a word of function.
  // Reading either from a shorter tail would run off the string.
  while (at + 6 <= wmf.size()) {
    Record r{at + 6, dword_at(wmf, at), word(wmf, at + 4)};
    EXPECT_GE(r.words, 3u);
    EXPECT_LE(at + 2 * r.words, wmf.size()) << "record at " << at;
    // The EXPECTs above only note a failure and go on, so the loop has to stop itself here. A size
    // of 0 would never advance, and an oversized record would give callers offsets outside the
    // file.
    if (r.words < 3 || at + 2 * r.words > wmf.size()) break;
    out.push_back(r);
    at += 2 * r.words;
  }
  // Holds only if the records fill the file exactly. A loop that broke off early also ends up here
  // with at short of the size.
  EXPECT_EQ(at, wmf.size()) << "bytes after the last record";
  return out;
}

// Takes the page size in the metafile's units. The ASSERTs inside leave only this function, so a
// caller carries on after a failure here.
void expect_valid_headers(const std::string& wmf, int width, int height) {
  ASSERT_GE(wmf.size(), kPlaceableSize + kHeaderSize);
  EXPECT_EQ(dword_at(wmf, 0), 0x9AC6CDD7u);
  EXPECT_EQ(word(wmf, 4), 0);
  EXPECT_EQ(int16_at(wmf, 6), 0);
  EXPECT_EQ(int16_at(wmf, 8), 0);
  EXPECT_EQ(int16_at(wmf, 10), width);
  EXPECT_EQ(int16_at(wmf, 12), height);
  // Units per inch, which makes a width of 11000 eleven inches and ties the picture's scale to the
  // page model's own units.
  EXPECT_EQ(word(wmf, 14), 1000);
  EXPECT_EQ(dword_at(wmf, 16), 0u);
  // XOR of the ten words before the checksum field, bytes 0 to 19. A change to any header field
  // above must change this word too.
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= word(wmf, i);
  EXPECT_EQ(word(wmf, 20), sum);

  const size_t h = kPlaceableSize;
  EXPECT_EQ(word(wmf, h), 1);
  EXPECT_EQ(word(wmf, h + 2), 9);
  EXPECT_EQ(word(wmf, h + 4), 0x0300);
  // The standard header gives the length in words and counts itself and the records, but not the
  // 22 bytes of the placeable header in front.
  EXPECT_EQ(dword_at(wmf, h + 6) * 2, wmf.size() - kPlaceableSize);

  const std::vector<Record> records = parse_records(wmf);
  ASSERT_FALSE(records.empty());
  // The closing record has function 0 and no parameters, so its size is just the three words of
  // its head.
  EXPECT_EQ(records.back().function, 0);
  EXPECT_EQ(records.back().words, 3u);
  // Objects are never deleted, so the n-th one made sits in slot n - 1; the
  // table must hold the highest slot selected.
  uint32_t max_words = 0;
  // Starting at -1 lets a page that selects no object pass the check below even if it creates
  // none.
  int created = 0, highest_selected = -1;
  for (const Record& r : records) {
    max_words = std::max(max_words, r.words);
    // The three functions create a pen, a font and a brush. They share one table, so they are
    // counted together; 0x012D selects an object by its slot in that table.
    if (r.function == 0x02FA || r.function == 0x02FB || r.function == 0x02FC) ++created;
    if (r.function == 0x012D) highest_selected = std::max<int>(highest_selected, word(wmf, r.at));
  }
  // The count must match exactly. With three objects made the slots are 0 to 2, so the highest one
  // selected has to stay below 3.
  EXPECT_EQ(word(wmf, h + 10), created);
  EXPECT_LT(highest_selected, created);
  // The header states the size of the largest record, which a player may use to allocate its
  // buffer. The closing record is included in the search.
  EXPECT_EQ(dword_at(wmf, h + 12), max_words);
}

// One text record decoded, with x and y as the anchor point the writer chose: left edge, right
// edge or middle, depending on the alignment.
struct TextOut {
  int x, y;
  uint16_t options;
  std::string text;
  std::vector<int> clip;  // left, top, right, bottom when clipped
};

std::vector<TextOut> text_outs(const std::string& wmf) {
  std::vector<TextOut> out;
  for (const Record& r : parse_records(wmf)) {
    if (r.function != 0x0A32) continue;
    // The parameters hold y before x, then the length of the string and the options, which puts
    // the text at byte 8 unless a clip box comes first.
    TextOut t{int16_at(wmf, r.at + 2), int16_at(wmf, r.at), word(wmf, r.at + 6), "", {}};
    // Length in bytes without the padding. "Right" has 5 and takes 6 in the record: 3 words of
    // head, 4 of parameters and 3 of text make 10 words, which is what the check below works out
    // from the other side.
    const size_t length = word(wmf, r.at + 4);
    size_t text_at = r.at + 8;
    // The clip option inserts four 16-bit edges between the options and the string, so the text
    // moves from byte 8 to byte 16.
    if (t.options & 0x0004) {
      for (int i = 0; i < 4; ++i) t.clip.push_back(int16_at(wmf, text_at + 2 * i));
      text_at += 8;
    }
    t.text = wmf.substr(text_at, length);
    // The string is padded to whole words and ends the record.
    EXPECT_EQ(r.at - 6 + 2 * r.words, text_at + length + length % 2) << t.text;
    out.push_back(t);
  }
  return out;
}

TEST(WmfTest, HeadersChecksumAndObjectTable) {
  expect_valid_headers(platform::wmf_bytes(sample_page()), 11000, 11000);
}

TEST(WmfTest, EmptyAndLandscapePagesAreValid) {
  Page empty;
  expect_valid_headers(platform::wmf_bytes(empty), 11000, 11000);
  Page landscape;
  landscape.width = 11000;
  landscape.height = 8500;
  // The flag does not swap the sizes: width and height already describe the turned page, and the
  // header must carry them as they are.
  landscape.landscape = true;
  expect_valid_headers(platform::wmf_bytes(landscape), 11000, 8500);

  TempDir dir;
  std::string error;
  ASSERT_OK(platform::write_wmf(empty, dir.file("empty.wmf")));
  // Has libwmf read the file as an independent judge; a page without items must still be a picture
  // it accepts.
  const auto r = run_command("wmf2svg -o " + shell_quote(dir.file("empty.svg")) + " " +
                             shell_quote(dir.file("empty.wmf")));
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(WmfTest, FontsTextsAlignmentAndClipping) {
  const std::string wmf = platform::wmf_bytes(sample_page());
  // One font object per distinct font, height in units (negative: the
  // character height), weight, face name.
  std::vector<std::pair<int, int>> fonts;  // height, weight
  for (const Record& r : parse_records(wmf)) {
    if (r.function != 0x02FB) continue;
    fonts.emplace_back(int16_at(wmf, r.at), int16_at(wmf, r.at + 8));
    // The face name follows five words and eight single bytes, hence offset 18. The explicit
    // length of 6 keeps the closing zero in the expected string; without it the comparison would
    // not show that the name is terminated.
    EXPECT_EQ(wmf.substr(r.at + 18, 6), std::string("Arial\0", 6));
  }
  // Points become thousandths of an inch: 8 x 1000 / 72 = 111.1 and 12 x 1000 / 72 = 166.7,
  // rounded. Five items yield two fonts because the four in arial8 share one object.
  EXPECT_EQ(fonts, (std::vector<std::pair<int, int>>{{-111, 400}, {-167, 700}}));

  const std::vector<TextOut> texts = text_outs(wmf);
  // Must stop the test when it fails, since the loop below indexes cases by the position in texts.
  ASSERT_EQ(texts.size(), 5u);
  // Expected anchors, in item order. The box from 1000 with width 3000 gives 4000 for the right
  // edge and 1000 + 3000 / 2 = 2500 for the middle.
  struct Case {
    int x, y;
    std::string text;
  } cases[] = {
      {1000, 1000,
       "Pe\xF1"
       "a \xD1 \xE1"},         // code page 1252, odd length
      {4000, 1500, "Right"},   // right edge
      {2500, 2000, "Centre"},  // middle
      {1000, 2500, "Clipped field text"},
      {6000, 9000, "Even"},
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(texts[i].x, cases[i].x);
    EXPECT_EQ(texts[i].y, cases[i].y);
    EXPECT_EQ(texts[i].text, cases[i].text);
  }
  EXPECT_EQ(texts[3].options, 0x0004);
  // Box edges rather than sizes: 1000 + 400 = 1400 on the right and 2500 + 135 = 2635 at the
  // bottom.
  EXPECT_EQ(texts[3].clip, (std::vector<int>{1000, 2500, 1400, 2635}));
  EXPECT_EQ(texts[0].options, 0);
}

TEST(WmfTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  Page page;
  // Each character gives one byte however many it took in UTF-8: the euro's three bytes become
  // 0x80, omega's two become one question mark, and the lone 0xFF becomes another.
  page.items = {{0, 0, 1000, 100, Align::kLeft, false, arial8(), "\xE2\x82\xAC \xCE\xA9 \xFF"}};
  const std::vector<TextOut> texts = text_outs(platform::wmf_bytes(page));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "\x80 ? ?");  // euro sign, omega, a bad byte
}

// A loaded page file may hold any int: places and sizes beyond the
// metafile's 16 bits are clamped to its range, sums included.
TEST(WmfTest, FarPlacesAndHugeFontsAreClamped) {
  // Extremes of int, so that x + w and x + w / 2 do not fit an int either. The sums have to be
  // formed in a wider type and clamped afterwards; wrapping first would put a far right edge on
  // the left.
  constexpr int kMax = INT32_MAX;
  constexpr int kMin = INT32_MIN;
  struct Case {
    const char* name;
    TextItem item;
    int x, y;
    std::vector<int> clip;
    int height;  // the font's, in units
  } cases[] = {
      {"right edge past the range",
       {kMax, 10, kMax, 0, Align::kRight, false, arial8(), "a"},
       32767,
       10,
       {},
       -111},
      {"middle past the range",
       {kMax, kMin, kMax, 0, Align::kCenter, false, arial8(), "a"},
       32767,
       -32768,
       {},
       -111},
      {"clip box past the range",
       {kMin, kMax, kMin, kMax, Align::kLeft, true, arial8(), "a"},
       -32768,
       32767,
       {-32768, 32767, -32768, 32767},
       -111},
      {"huge font",
       {0, 0, 100, 100, Align::kLeft, false, Font{"Arial", kMax}, "a"},
       0,
       0,
       {},
       -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.items = {c.item};
    const std::string wmf = platform::wmf_bytes(page);
    // Clamped values must leave the record sizes, the checksum and the object table consistent, so
    // the whole structure is checked again for every case.
    expect_valid_headers(wmf, 11000, 11000);
    const std::vector<TextOut> texts = text_outs(wmf);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, c.x);
    EXPECT_EQ(texts[0].y, c.y);
    EXPECT_EQ(texts[0].clip, c.clip);
    for (const Record& r : parse_records(wmf)) {
      if (r.function == 0x02FB) {
        EXPECT_EQ(int16_at(wmf, r.at), c.height);
      }
    }
  }
}

struct SvgText {
  double x, y;
  std::string style;
};

// The text between `open` and `close` after position `from` (advanced past
// it); empty when absent.
std::string between(const std::string& s, const std::string& open, const std::string& close,
                    size_t* from) {
  // Both ways of finding nothing return before the position is moved, so a later search starts
  // from the same place.
  const size_t a = s.find(open, *from);
  if (a == std::string::npos) return "";
  const size_t b = s.find(close, a + open.size());
  if (b == std::string::npos) return "";
  *from = b + close.size();
  return s.substr(a + open.size(), b - a - open.size());
}

// wmf2svg's texts by content: position (the translation of their matrix)
// and style.
std::map<std::string, SvgText> svg_texts(const std::string& svg) {
  std::map<std::string, SvgText> out;
  size_t at = 0;
  // The three searches share one position and must run in this order: style, matrix, content. Each
  // starts where the one before it ended.
  while ((at = svg.find("<text", at)) != std::string::npos) {
    SvgText t{};
    t.style = between(svg, "style=\"", "\"", &at);
    // The first four numbers of the matrix scale and turn; the last two are the translation, where
    // the text starts. Extraction splits on white space, so the numbers must be separated by it.
    std::istringstream matrix(between(svg, "matrix(", ")", &at));
    double ignored = 0;
    matrix >> ignored >> ignored >> ignored >> ignored >> t.x >> t.y;
    // Keyed by content, so two equal texts would leave one entry. The test that compares the
    // number of entries with the page's items relies on all its texts being different.
    out[between(svg, ">", "</text>", &at)] = t;
  }
  return out;
}

TEST(WmfTest, RendersWithLibwmfAtTheModelsPlaces) {
  TempDir dir;
  const Page page = sample_page();
  std::string error;
  ASSERT_OK(platform::write_wmf(page, dir.file("p.wmf")));
  const auto r = run_command("wmf2svg -o " + shell_quote(dir.file("p.svg")) + " " +
                             shell_quote(dir.file("p.wmf")));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read_file(dir.file("p.svg"));

  // The white page is drawn over the whole picture; its width gives the scale.
  size_t rect = svg.find("<rect ");
  ASSERT_NE(rect, std::string::npos) << svg;
  // Pixels per model unit, taken from the drawn page, so the test does not depend on the
  // resolution wmf2svg picks.
  const double scale = std::stod(between(svg, "width=\"", "\"", &rect)) / page.width;
  ASSERT_GT(scale, 0);

  const std::map<std::string, SvgText> texts = svg_texts(svg);
  ASSERT_EQ(texts.size(), page.items.size()) << svg;
  const double slack = 2;  // pixels
  for (const TextItem& item : page.items) {
    // The SVG carries the metafile's code page 1252 bytes unchanged, so the accented item is
    // looked up in that form; the others are plain ASCII and the same in both.
    const std::string cp1252 = item.text == page.items[0].text ? "Pe\xF1"
                                                                 "a \xD1 \xE1"
                                                               : item.text;
    SCOPED_TRACE(item.text);
    // Stops before at(), which throws when the text is absent.
    ASSERT_EQ(texts.count(cp1252), 1u);
    const SvgText& t = texts.at(cp1252);
    // Width by the model's own metrics, while the renderer may use another font. For right and
    // centred texts the SVG gives the left start, so the checks allow a window: a narrower font
    // starts further right, but a wider one may pass the estimate by only the slack.
    const double width = platform::text_width(item.text, item.font) * scale;
    const double left = item.x * scale, right = (item.x + item.w) * scale;
    const double middle = (item.x + item.w / 2) * scale;
    switch (item.align) {
      case Align::kLeft:
        EXPECT_NEAR(t.x, left, slack);
        break;
      case Align::kRight:
        EXPECT_LT(t.x, right);
        EXPECT_GT(t.x, right - width - slack);
        break;
      case Align::kCenter:
        EXPECT_LT(t.x, middle);
        EXPECT_GT(t.x, middle - width / 2 - slack);
        break;
    }
    // Top-aligned: the baseline lies below the top, within one line.
    EXPECT_GT(t.y, item.y * scale);
    EXPECT_LT(t.y, (item.y + platform::line_height(item.font)) * scale + slack);
  }
  // Weight 700 has to arrive as bold, and 0x0000FF as red, since red is the lowest byte of the
  // colour. "Right" shows that the default colour is back in force for a font that sets none.
  EXPECT_NE(texts.at("Centre").style.find("font-weight:bold"), std::string::npos);
  EXPECT_NE(texts.at("Centre").style.find("fill:red"), std::string::npos);
  EXPECT_NE(texts.at("Right").style.find("fill:black"), std::string::npos);
}

TEST(WmfTest, WriteToAMissingFolderFails) {
  std::string error;
  EXPECT_EQ(platform::write_wmf(sample_page(), "/nonexistent/p.wmf").text(),
            "cannot write the page picture /nonexistent/p.wmf: No such file or directory");
}

// --- PDF ---

TEST(PdfTest, PagesThenCopiesEachSizedToItsModel) {
  TempDir dir;
  Page first = sample_page();
  Page second;
  second.width = 11000;
  second.height = 8500;
  second.landscape = true;
  second.items = {{500, 500, 2000, 135, Align::kLeft, false, arial8(), "Second page"}};
  std::string error;
  const std::string pdf = dir.file("out.pdf");
  // Copies repeat the whole run of pages, giving first, second, first, second rather than each
  // page twice in a row.
  ASSERT_OK(platform::write_pdf({&first, &second}, 2, pdf));

  const auto info = run_command("pdfinfo -f 1 -l 4 " + shell_quote(pdf));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Pages:           4"), std::string::npos) << info.out;
  std::vector<std::string> sizes;
  for (const std::string& line : testing_support::split_lines(info.out, "\n")) {
    int n = 0;
    double w = 0, h = 0;
    // A result of 3 picks out the lines that give a page's size; pdfinfo's other lines match fewer
    // fields. Blanks in the format match any run of blanks, so the padding does not matter.
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &n, &w, &h) == 3) {
      sizes.push_back(std::to_string(n) + ": " + std::to_string(int(w)) + "x" +
                      std::to_string(int(h)));
    }
  }
  // Thousandths of an inch to points: 11000 x 72 / 1000 = 792 and 8500 x 72 / 1000 = 612.
  EXPECT_EQ(sizes,
            (std::vector<std::string>{"1: 792x792", "2: 792x612", "3: 792x792", "4: 792x612"}));

  // The layout option keeps horizontal places as columns of blanks, which the comparison of
  // columns below needs. A form feed ends each page.
  const auto text = run_command("pdftotext -layout " + shell_quote(pdf) + " -");
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> pages = testing_support::split_lines(text.out, "\f");
  ASSERT_EQ(pages.size(), 4u);
  for (int copy = 0; copy < 2; ++copy) {
    // The copies interleave, so the first page sits at 0 and 2 and the second at 1 and 3.
    const std::string& one = pages[2 * copy];
    for (const char* s : {"Pe\xC3\xB1"
                          "a \xC3\x91 \xC3\xA1",
                          "Right", "Centre", "Even"}) {
      EXPECT_NE(one.find(s), std::string::npos) << s << "\n" << one;
    }
    // Left, centred and right texts of one width sit left to right.
    const size_t centre = one.find("Centre");
    // The distance from the line break before a text is its column. On the very first line rfind
    // gives npos, and the unsigned subtraction then wraps to the position plus one, which is still
    // the right column.
    const size_t centre_line = one.rfind('\n', centre);
    const size_t right = one.find("Right");
    EXPECT_GT(right - one.rfind('\n', right), centre - centre_line);
    EXPECT_NE(pages[2 * copy + 1].find("Second page"), std::string::npos);
  }
}

TEST(PdfTest, ClippingCutsTheText) {
  TempDir dir;
  Page page;
  Font big = arial8();
  big.size = 20;
  // Ten W's at 20 points are about 2600 units wide (10 x 944 x 20 / 72) in a box of 600.
  // Unclipped, they would run past the right edge of the area rendered below.
  page.items = {{1000, 1000, 600, 400, Align::kLeft, true, big, "WWWWWWWWWW"}};
  const std::string pdf = dir.file("clip.pdf");
  std::string error;
  ASSERT_OK(platform::write_pdf({&page}, 1, pdf));
  // Rendered at 100 dots an inch, nothing is drawn right of the box (x 160).
  const auto r = run_command("pdftoppm -r 100 -gray -x 100 -y 100 -W 200 -H 40 " +
                             shell_quote(pdf) + " " + shell_quote(dir.file("clip")));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pgm = read_file(dir.file("clip-1.pgm"));
  // Binary PGM: "P5", width, height, 255, one white-space byte, the pixels.
  int w = 0, h = 0, header = 0;
  // %n stores how many characters were read and is not counted in the result, hence 2. The pixels
  // start one byte after that, behind the single white-space byte.
  ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d 255%n", &w, &h, &header), 2);
  const std::string pixels = pgm.substr(header + 1);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
  int ink_inside = 0, ink_outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The cast matters: as a signed char, a white pixel of 255 would be -1 and count as ink. The
      // crop starts at x 100, so the box's edge at 160 is column 60.
      if (static_cast<unsigned char>(pixels[y * w + x]) < 128)
        ++(x < 60 ? ink_inside : ink_outside);
    }
  }
  // Without this, a PDF that draws no text at all would pass the check on the outside.
  EXPECT_GT(ink_inside, 0);
  EXPECT_EQ(ink_outside, 0);
}

TEST(PdfTest, TextsOfNoSizeAreLeftOut) {
  TempDir dir;
  Page page;
  Font none = arial8();
  none.size = 0;
  page.items = {{100, 100, 1000, 135, Align::kLeft, false, none, "Invisible"},
                {100, 300, 1000, 135, Align::kLeft, false, arial8(), "Visible"}};
  std::string error;
  ASSERT_OK(platform::write_pdf({&page}, 1, dir.file("p.pdf")));
  const auto text = run_command("pdftotext " + shell_quote(dir.file("p.pdf")) + " -");
  EXPECT_EQ(text.out, "Visible\n\n\f");
  // The metafile drops the text of size 0 as well, leaving one text record for two items.
  EXPECT_EQ(text_outs(platform::wmf_bytes(page)).size(), 1u);
}

TEST(PdfTest, Failures) {
  Page page = sample_page();
  std::string error;
  EXPECT_EQ(platform::write_pdf({&page}, 1, "/nonexistent/out.pdf").text(),
            "cannot write the PDF file /nonexistent/out.pdf: No such file or directory");
  TempDir dir;
  // An empty list is an error in its own right, reported with the path even though the folder can
  // be written.
  EXPECT_EQ(platform::write_pdf({}, 1, dir.file("none.pdf")).text(),
            "cannot write the PDF file " + dir.file("none.pdf") + ": there are no pages");
}

TEST(PdfTest, PagesComeFromTheSourceOneAtATimeForEachCopy) {
  TempDir dir;
  const Page first = sample_page();
  Page second;
  second.items = {{500, 500, 2000, 135, Align::kLeft, false, arial8(), "Second page"}};
  const std::vector<const Page*> pages = {&first, &second};
  std::vector<int> asked;
  // Indexes start at 0. The list of calls shows that the second copy asks for its pages again, so
  // a source has to be able to give the same page more than once.
  const platform::PageSource source = [&](int index, Page* page) {
    asked.push_back(index);
    *page = *pages[index];
    return platform::Status();
  };
  const std::string pdf = dir.file("out.pdf");
  ASSERT_OK(platform::write_pdf(2, source, 2, pdf));
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 0, 1}));
  const auto text = run_command("pdftotext " + shell_quote(pdf) + " -");
  EXPECT_EQ(testing_support::split_lines(text.out, "\f").size(), 4u) << text.out;

  // A page that cannot be had ends the PDF with the source's failure, and
  // the file is left as it was.
  const std::string before = read_file(pdf);
  // Page 0 succeeds before page 1 fails, so the failure comes when part of the PDF has been made.
  // The old file must still be intact, and the source's message must come through without a
  // prefix.
  const platform::PageSource failing = [&](int index, Page* page) {
    if (index == 1) return platform::Status::io("the page file p2 is damaged");
    *page = first;
    return platform::Status();
  };
  EXPECT_EQ(platform::write_pdf(2, failing, 1, pdf).text(), "the page file p2 is damaged");
  EXPECT_EQ(read_file(pdf), before);
}

// --- the page file ---

void expect_same_item(const TextItem& a, const TextItem& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  EXPECT_EQ(a.align, b.align);
  EXPECT_EQ(a.clip, b.clip);
  EXPECT_EQ(a.font, b.font);
  EXPECT_EQ(a.text, b.text);
}

TEST(PageFileTest, RoundTrip) {
  TempDir dir;
  Page page = sample_page();
  // Taller than wide yet marked landscape: the flag must be stored by itself, not worked out from
  // the sizes.
  page.width = 8500;
  page.height = 11000;
  page.landscape = true;
  // Every field differs from the default, so one that the file left out would show up when read
  // back. The item below adds a negative place, an empty box and an empty text.
  Font odd;
  odd.face = "Courier New";
  odd.size = 10;
  odd.color = 0x123456;
  odd.weight = 300;
  odd.italic = odd.underline = odd.strikeout = true;
  page.items.push_back({-5, 7, 0, 0, Align::kCenter, true, odd, ""});
  std::string error;
  ASSERT_OK(platform::save_page(page, dir.file("p.page")));
  Page loaded;
  ASSERT_OK(platform::load_page(dir.file("p.page"), &loaded));
  EXPECT_EQ(loaded.width, 8500);
  EXPECT_EQ(loaded.height, 11000);
  EXPECT_TRUE(loaded.landscape);
  ASSERT_EQ(loaded.items.size(), page.items.size());
  for (size_t i = 0; i < page.items.size(); ++i) expect_same_item(loaded.items[i], page.items[i]);
}

// The file with its last four bytes replaced by the checksum of the rest
// (CRC-32, little-endian), as the writer seals it.
std::string resealed(std::string file) {
  // Covers everything but the last four bytes, so the file must have at least four; a shorter one
  // would wrap the length.
  const auto h = static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(file.data()), file.size() - 4));
  for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
  return file;
}

TEST(PageFileTest, DamagedFilesAreRefused) {
  TempDir dir;
  const std::string good = dir.file("good.page");
  std::string error;
  ASSERT_OK(platform::save_page(sample_page(), good));
  const std::string bytes = read_file(good);
  std::string flipped = bytes;
  // One bit changed with the old checksum left in place, so it is the checksum that has to catch
  // it.
  flipped[bytes.size() / 2] ^= 0x40;
  // Changes behind a good checksum: counts of fonts and of items no file
  // could hold, and in the first item (after 25 bytes of page and the two
  // fonts, "Arial" both, 22 bytes each) an alignment that does not exist and
  // a font the page lacks.
  std::string huge_fonts = bytes;
  // Little-endian 0x7FFFFFFF, at byte 17 for fonts and byte 21 for items. The loader has to weigh
  // a count against the bytes that are there before relying on it.
  huge_fonts.replace(17, 4, "\xFF\xFF\xFF\x7F");
  std::string huge_count = bytes;
  huge_count.replace(21, 4, "\xFF\xFF\xFF\x7F");
  constexpr size_t kFirstItem = 25 + 2 * 22;
  std::string bad_align = bytes;
  // An item's four 32-bit numbers take its first 16 bytes, then comes the alignment. Left, right
  // and centre use 0 to 2, so 3 is the first value without a meaning.
  bad_align[kFirstItem + 16] = 3;
  std::string bad_font = bytes;
  // The item names its font by index. With two fonts in the file 0 and 1 exist, and 2 is one past
  // the end.
  bad_font[kFirstItem + 18] = 2;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"magic only", bytes.substr(0, 8)},
      {"cut in the header", bytes.substr(0, 14)},
      {"cut in an item", bytes.substr(0, bytes.size() / 2)},
      {"checksum cut", bytes.substr(0, bytes.size() - 1)},
      {"a byte too many", bytes + "x"},
      {"a byte changed", flipped},
      {"font count too big", resealed(huge_fonts)},
      {"item count too big", resealed(huge_count)},
      {"alignment unknown", resealed(bad_align)},
      {"font unknown", resealed(bad_font)},
      {"not a page file", "%PDF-1.5\nhello world, this is no page"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir.file("bad.page");
    write_file(path, content);
    Page page;
    // A marker value: the loader must fill the caller's page only after the whole file has been
    // accepted.
    page.width = 123;
    EXPECT_EQ(platform::load_page(path, &page).text(),
              "the page file " + path + " is damaged or not a page file");
    EXPECT_EQ(page.width, 123);  // left as it was
  }
  Page page;
  EXPECT_EQ(
      platform::load_page(dir.file("missing.page"), &page).text(),
      "cannot open the page file " + dir.file("missing.page") + ": No such file or directory");
  EXPECT_EQ(platform::save_page(sample_page(), "/nonexistent/p.page").text(),
            "cannot write the page file /nonexistent/p.page: No such file or directory");
}

// --- metrics ---

TEST(MetricsTest, TextWidth) {
  // At 72 points the em is one inch, or 1000 units, so an advance of 556 thousandths gives a width
  // of 556.
  Font at72 = arial8();
  at72.size = 72;  // one point is then one thousandth of an em: widths read as advances
  Font bold72 = at72;
  bold72.weight = 700;
  Font courier72 = at72;
  courier72.face = "Courier New";
  // The last two rows show that rounding comes after adding: seven zeros make 432.4 and so 432,
  // while rounding each to 62 first would give 434.
  struct Case {
    std::string text;
    Font font;
    int width;
  } cases[] = {
      {"", at72, 0},
      {"n", at72, 556},
      {" ", at72, 278},
      {"i", at72, 222},
      {"W", at72, 944},
      {"A", at72, 667},
      {"A", bold72, 722},
      {"i", bold72, 278},
      {"\xC3\xB1", at72, 556},  // one character of two bytes
      {"\xC3\x91", at72, 722},
      {"\xC3\xA1", at72, 556},
      {"\xE2\x82\xAC", at72, 556},  // outside Latin-1
      {"iii", courier72, 1800},
      {"0000000", arial8(), 432},      // 7 x 556 x 8 / 72 = 432.4
      {"Total .....", arial8(), 432},  // (611+556+278+556+222+278+5*278) x 8 / 72
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::text_width(c.text, c.font), c.width) << c.text << " " << c.font.weight;
  }
}

TEST(MetricsTest, LineHeightIsArialsLineSpacing) {
  Font f = arial8();
  // 1.15 x 8 x 1000 / 72 = 127.8, rounded to the nearest unit rather than cut off.
  EXPECT_EQ(platform::line_height(f), 128);  // 1.15 x 8 / 72 inch
  f.size = 72;
  EXPECT_EQ(platform::line_height(f), 1150);
  f.size = 0;
  EXPECT_EQ(platform::line_height(f), 0);
}

}  // namespace
