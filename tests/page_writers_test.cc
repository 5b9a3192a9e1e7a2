// Page models, their files, their metrics and their two pictures: the
// metafile is read back record by record and rendered with libwmf's wmf2svg,
// the PDF is read back with poppler's pdfinfo and pdftotext.
#include "platform/page_writers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/page.h"
#include "tests/support/fixture.h"

// Fontconfig (2.14) loses a few bytes while it reads its configuration, once
// a process; that is not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using platform::Align;
using platform::Font;
using platform::Page;
using platform::TextItem;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ShellQuote;
using testing_support::TempDir;
using testing_support::WriteFile;

Font Arial8() { return Font{}; }

Font RedBold12() {
  Font f;
  f.size = 12;
  f.weight = 700;
  f.color = 0x0000FF;  // 0xBBGGRR: red
  return f;
}

// Texts at known places: the three alignments, a clipped field, two fonts,
// letters outside ASCII, an odd and an even length.
Page SamplePage() {
  Page page;
  page.items = {
      {1000, 1000, 3000, 200, Align::kLeft, false, Arial8(),
       "Pe\xC3\xB1"
       "a \xC3\x91 \xC3\xA1"},
      {1000, 1500, 3000, 200, Align::kRight, false, Arial8(), "Right"},
      {1000, 2000, 3000, 200, Align::kCenter, false, RedBold12(), "Centre"},
      {1000, 2500, 400, 135, Align::kLeft, true, Arial8(), "Clipped field text"},
      {6000, 9000, 1000, 135, Align::kLeft, false, Arial8(), "Even"},
  };
  return page;
}

// --- the metafile, word by word ---

uint16_t Word(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint32_t DWord(const std::string& b, size_t at) { return Word(b, at) | (Word(b, at + 2) << 16); }
int16_t Short(const std::string& b, size_t at) { return static_cast<int16_t>(Word(b, at)); }

struct Record {
  size_t at;  // offset of the parameters
  uint32_t words;
  uint16_t function;
};

constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;

// The records after the two headers; fails the test when one overruns.
std::vector<Record> Records(const std::string& wmf) {
  std::vector<Record> out;
  size_t at = kPlaceableSize + kHeaderSize;
  while (at + 6 <= wmf.size()) {
    Record r{at + 6, DWord(wmf, at), Word(wmf, at + 4)};
    EXPECT_GE(r.words, 3u);
    EXPECT_LE(at + 2 * r.words, wmf.size()) << "record at " << at;
    if (r.words < 3 || at + 2 * r.words > wmf.size()) break;
    out.push_back(r);
    at += 2 * r.words;
  }
  EXPECT_EQ(at, wmf.size()) << "bytes after the last record";
  return out;
}

void ExpectValidHeaders(const std::string& wmf, int width, int height) {
  ASSERT_GE(wmf.size(), kPlaceableSize + kHeaderSize);
  EXPECT_EQ(DWord(wmf, 0), 0x9AC6CDD7u);
  EXPECT_EQ(Word(wmf, 4), 0);
  EXPECT_EQ(Short(wmf, 6), 0);
  EXPECT_EQ(Short(wmf, 8), 0);
  EXPECT_EQ(Short(wmf, 10), width);
  EXPECT_EQ(Short(wmf, 12), height);
  EXPECT_EQ(Word(wmf, 14), 1000);
  EXPECT_EQ(DWord(wmf, 16), 0u);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= Word(wmf, i);
  EXPECT_EQ(Word(wmf, 20), sum);

  const size_t h = kPlaceableSize;
  EXPECT_EQ(Word(wmf, h), 1);
  EXPECT_EQ(Word(wmf, h + 2), 9);
  EXPECT_EQ(Word(wmf, h + 4), 0x0300);
  EXPECT_EQ(DWord(wmf, h + 6) * 2, wmf.size() - kPlaceableSize);

  const std::vector<Record> records = Records(wmf);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().function, 0);
  EXPECT_EQ(records.back().words, 3u);
  // Objects are never deleted, so the n-th one made sits in slot n - 1; the
  // table must hold the highest slot selected.
  uint32_t max_words = 0;
  int created = 0, highest_selected = -1;
  for (const Record& r : records) {
    max_words = std::max(max_words, r.words);
    if (r.function == 0x02FA || r.function == 0x02FB || r.function == 0x02FC) ++created;
    if (r.function == 0x012D) highest_selected = std::max<int>(highest_selected, Word(wmf, r.at));
  }
  EXPECT_EQ(Word(wmf, h + 10), created);
  EXPECT_LT(highest_selected, created);
  EXPECT_EQ(DWord(wmf, h + 12), max_words);
}

struct TextOut {
  int x, y;
  uint16_t options;
  std::string text;
  std::vector<int> clip;  // left, top, right, bottom when clipped
};

std::vector<TextOut> TextOuts(const std::string& wmf) {
  std::vector<TextOut> out;
  for (const Record& r : Records(wmf)) {
    if (r.function != 0x0A32) continue;
    TextOut t{Short(wmf, r.at + 2), Short(wmf, r.at), Word(wmf, r.at + 6), "", {}};
    const size_t length = Word(wmf, r.at + 4);
    size_t text_at = r.at + 8;
    if (t.options & 0x0004) {
      for (int i = 0; i < 4; ++i) t.clip.push_back(Short(wmf, text_at + 2 * i));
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
  ExpectValidHeaders(platform::WmfBytes(SamplePage()), 11000, 11000);
}

TEST(WmfTest, EmptyAndLandscapePagesAreValid) {
  Page empty;
  ExpectValidHeaders(platform::WmfBytes(empty), 11000, 11000);
  Page landscape;
  landscape.width = 11000;
  landscape.height = 8500;
  landscape.landscape = true;
  ExpectValidHeaders(platform::WmfBytes(landscape), 11000, 8500);

  TempDir dir;
  std::string error;
  ASSERT_TRUE(platform::WriteWmf(empty, dir.File("empty.wmf"), &error)) << error;
  const auto r = RunCommand("wmf2svg -o " + ShellQuote(dir.File("empty.svg")) + " " +
                            ShellQuote(dir.File("empty.wmf")));
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(WmfTest, FontsTextsAlignmentAndClipping) {
  const std::string wmf = platform::WmfBytes(SamplePage());
  // One font object per distinct font, height in units (negative: the
  // character height), weight, face name.
  std::vector<std::pair<int, int>> fonts;  // height, weight
  for (const Record& r : Records(wmf)) {
    if (r.function != 0x02FB) continue;
    fonts.emplace_back(Short(wmf, r.at), Short(wmf, r.at + 8));
    EXPECT_EQ(wmf.substr(r.at + 18, 6), std::string("Arial\0", 6));
  }
  EXPECT_EQ(fonts, (std::vector<std::pair<int, int>>{{-111, 400}, {-167, 700}}));

  const std::vector<TextOut> texts = TextOuts(wmf);
  ASSERT_EQ(texts.size(), 5u);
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
  EXPECT_EQ(texts[3].clip, (std::vector<int>{1000, 2500, 1400, 2635}));
  EXPECT_EQ(texts[0].options, 0);
}

TEST(WmfTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  Page page;
  page.items = {{0, 0, 1000, 100, Align::kLeft, false, Arial8(), "\xE2\x82\xAC \xCE\xA9 \xFF"}};
  const std::vector<TextOut> texts = TextOuts(platform::WmfBytes(page));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "\x80 ? ?");  // euro sign, omega, a bad byte
}

// A loaded page file may hold any int: places and sizes beyond the
// metafile's 16 bits are clamped to its range, sums included.
TEST(WmfTest, FarPlacesAndHugeFontsAreClamped) {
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
       {kMax, 10, kMax, 0, Align::kRight, false, Arial8(), "a"},
       32767,
       10,
       {},
       -111},
      {"middle past the range",
       {kMax, kMin, kMax, 0, Align::kCenter, false, Arial8(), "a"},
       32767,
       -32768,
       {},
       -111},
      {"clip box past the range",
       {kMin, kMax, kMin, kMax, Align::kLeft, true, Arial8(), "a"},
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
    const std::string wmf = platform::WmfBytes(page);
    ExpectValidHeaders(wmf, 11000, 11000);
    const std::vector<TextOut> texts = TextOuts(wmf);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, c.x);
    EXPECT_EQ(texts[0].y, c.y);
    EXPECT_EQ(texts[0].clip, c.clip);
    for (const Record& r : Records(wmf)) {
      if (r.function == 0x02FB) {
        EXPECT_EQ(Short(wmf, r.at), c.height);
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
std::string Between(const std::string& s, const std::string& open, const std::string& close,
                    size_t* from) {
  const size_t a = s.find(open, *from);
  if (a == std::string::npos) return "";
  const size_t b = s.find(close, a + open.size());
  if (b == std::string::npos) return "";
  *from = b + close.size();
  return s.substr(a + open.size(), b - a - open.size());
}

// wmf2svg's texts by content: position (the translation of their matrix)
// and style.
std::map<std::string, SvgText> SvgTexts(const std::string& svg) {
  std::map<std::string, SvgText> out;
  size_t at = 0;
  while ((at = svg.find("<text", at)) != std::string::npos) {
    SvgText t{};
    t.style = Between(svg, "style=\"", "\"", &at);
    std::istringstream matrix(Between(svg, "matrix(", ")", &at));
    double ignored = 0;
    matrix >> ignored >> ignored >> ignored >> ignored >> t.x >> t.y;
    out[Between(svg, ">", "</text>", &at)] = t;
  }
  return out;
}

TEST(WmfTest, RendersWithLibwmfAtTheModelsPlaces) {
  TempDir dir;
  const Page page = SamplePage();
  std::string error;
  ASSERT_TRUE(platform::WriteWmf(page, dir.File("p.wmf"), &error)) << error;
  const auto r = RunCommand("wmf2svg -o " + ShellQuote(dir.File("p.svg")) + " " +
                            ShellQuote(dir.File("p.wmf")));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = ReadFile(dir.File("p.svg"));

  // The white page is drawn over the whole picture; its width gives the scale.
  size_t rect = svg.find("<rect ");
  ASSERT_NE(rect, std::string::npos) << svg;
  const double scale = std::stod(Between(svg, "width=\"", "\"", &rect)) / page.width;
  ASSERT_GT(scale, 0);

  const std::map<std::string, SvgText> texts = SvgTexts(svg);
  ASSERT_EQ(texts.size(), page.items.size()) << svg;
  const double slack = 2;  // pixels
  for (const TextItem& item : page.items) {
    const std::string cp1252 = item.text == page.items[0].text ? "Pe\xF1"
                                                                 "a \xD1 \xE1"
                                                               : item.text;
    SCOPED_TRACE(item.text);
    ASSERT_EQ(texts.count(cp1252), 1u);
    const SvgText& t = texts.at(cp1252);
    const double width = platform::TextWidth(item.text, item.font) * scale;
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
    EXPECT_LT(t.y, (item.y + platform::LineHeight(item.font)) * scale + slack);
  }
  EXPECT_NE(texts.at("Centre").style.find("font-weight:bold"), std::string::npos);
  EXPECT_NE(texts.at("Centre").style.find("fill:red"), std::string::npos);
  EXPECT_NE(texts.at("Right").style.find("fill:black"), std::string::npos);
}

TEST(WmfTest, WriteToAMissingFolderFails) {
  std::string error;
  EXPECT_FALSE(platform::WriteWmf(SamplePage(), "/nonexistent/p.wmf", &error));
  EXPECT_EQ(error, "cannot write the page picture /nonexistent/p.wmf: No such file or directory");
}

// --- PDF ---

TEST(PdfTest, PagesThenCopiesEachSizedToItsModel) {
  TempDir dir;
  Page first = SamplePage();
  Page second;
  second.width = 11000;
  second.height = 8500;
  second.landscape = true;
  second.items = {{500, 500, 2000, 135, Align::kLeft, false, Arial8(), "Second page"}};
  std::string error;
  const std::string pdf = dir.File("out.pdf");
  ASSERT_TRUE(platform::WritePdf({&first, &second}, 2, pdf, &error)) << error;

  const auto info = RunCommand("pdfinfo -f 1 -l 4 " + ShellQuote(pdf));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Pages:           4"), std::string::npos) << info.out;
  std::vector<std::string> sizes;
  for (const std::string& line : testing_support::SplitLines(info.out, "\n")) {
    int n = 0;
    double w = 0, h = 0;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &n, &w, &h) == 3) {
      sizes.push_back(std::to_string(n) + ": " + std::to_string(int(w)) + "x" +
                      std::to_string(int(h)));
    }
  }
  EXPECT_EQ(sizes,
            (std::vector<std::string>{"1: 792x792", "2: 792x612", "3: 792x792", "4: 792x612"}));

  const auto text = RunCommand("pdftotext -layout " + ShellQuote(pdf) + " -");
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> pages = testing_support::SplitLines(text.out, "\f");
  ASSERT_EQ(pages.size(), 4u);
  for (int copy = 0; copy < 2; ++copy) {
    const std::string& one = pages[2 * copy];
    for (const char* s : {"Pe\xC3\xB1"
                          "a \xC3\x91 \xC3\xA1",
                          "Right", "Centre", "Even"}) {
      EXPECT_NE(one.find(s), std::string::npos) << s << "\n" << one;
    }
    // Left, centred and right texts of one width sit left to right.
    const size_t centre = one.find("Centre");
    const size_t centre_line = one.rfind('\n', centre);
    const size_t right = one.find("Right");
    EXPECT_GT(right - one.rfind('\n', right), centre - centre_line);
    EXPECT_NE(pages[2 * copy + 1].find("Second page"), std::string::npos);
  }
}

TEST(PdfTest, ClippingCutsTheText) {
  TempDir dir;
  Page page;
  Font big = Arial8();
  big.size = 20;
  page.items = {{1000, 1000, 600, 400, Align::kLeft, true, big, "WWWWWWWWWW"}};
  const std::string pdf = dir.File("clip.pdf");
  std::string error;
  ASSERT_TRUE(platform::WritePdf({&page}, 1, pdf, &error)) << error;
  // Rendered at 100 dots an inch, nothing is drawn right of the box (x 160).
  const auto r = RunCommand("pdftoppm -r 100 -gray -x 100 -y 100 -W 200 -H 40 " + ShellQuote(pdf) +
                            " " + ShellQuote(dir.File("clip")));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pgm = ReadFile(dir.File("clip-1.pgm"));
  // Binary PGM: "P5", width, height, 255, one white-space byte, the pixels.
  int w = 0, h = 0, header = 0;
  ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d 255%n", &w, &h, &header), 2);
  const std::string pixels = pgm.substr(header + 1);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
  int ink_inside = 0, ink_outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (static_cast<unsigned char>(pixels[y * w + x]) < 128)
        ++(x < 60 ? ink_inside : ink_outside);
    }
  }
  EXPECT_GT(ink_inside, 0);
  EXPECT_EQ(ink_outside, 0);
}

TEST(PdfTest, TextsOfNoSizeAreLeftOut) {
  TempDir dir;
  Page page;
  Font none = Arial8();
  none.size = 0;
  page.items = {{100, 100, 1000, 135, Align::kLeft, false, none, "Invisible"},
                {100, 300, 1000, 135, Align::kLeft, false, Arial8(), "Visible"}};
  std::string error;
  ASSERT_TRUE(platform::WritePdf({&page}, 1, dir.File("p.pdf"), &error)) << error;
  const auto text = RunCommand("pdftotext " + ShellQuote(dir.File("p.pdf")) + " -");
  EXPECT_EQ(text.out, "Visible\n\n\f");
  EXPECT_EQ(TextOuts(platform::WmfBytes(page)).size(), 1u);
}

TEST(PdfTest, Failures) {
  Page page = SamplePage();
  std::string error;
  EXPECT_FALSE(platform::WritePdf({&page}, 1, "/nonexistent/out.pdf", &error));
  EXPECT_EQ(error, "cannot write the PDF file /nonexistent/out.pdf: No such file or directory");
  TempDir dir;
  EXPECT_FALSE(platform::WritePdf({}, 1, dir.File("none.pdf"), &error));
  EXPECT_EQ(error, "cannot write the PDF file " + dir.File("none.pdf") + ": there are no pages");
}

// --- the page file ---

void ExpectSameItem(const TextItem& a, const TextItem& b) {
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
  Page page = SamplePage();
  page.width = 8500;
  page.height = 11000;
  page.landscape = true;
  Font odd;
  odd.face = "Courier New";
  odd.size = 10;
  odd.color = 0x123456;
  odd.weight = 300;
  odd.italic = odd.underline = odd.strikeout = true;
  page.items.push_back({-5, 7, 0, 0, Align::kCenter, true, odd, ""});
  std::string error;
  ASSERT_TRUE(platform::SavePage(page, dir.File("p.page"), &error)) << error;
  Page loaded;
  ASSERT_TRUE(platform::LoadPage(dir.File("p.page"), &loaded, &error)) << error;
  EXPECT_EQ(loaded.width, 8500);
  EXPECT_EQ(loaded.height, 11000);
  EXPECT_TRUE(loaded.landscape);
  ASSERT_EQ(loaded.items.size(), page.items.size());
  for (size_t i = 0; i < page.items.size(); ++i) ExpectSameItem(loaded.items[i], page.items[i]);
}

// The file with its last four bytes replaced by the checksum of the rest
// (FNV-1a, little-endian), as the writer seals it.
std::string Resealed(std::string file) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i + 4 < file.size(); ++i) {
    h ^= static_cast<unsigned char>(file[i]);
    h *= 16777619u;
  }
  for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<char>((h >> (8 * i)) & 0xFF);
  return file;
}

TEST(PageFileTest, DamagedFilesAreRefused) {
  TempDir dir;
  const std::string good = dir.File("good.page");
  std::string error;
  ASSERT_TRUE(platform::SavePage(SamplePage(), good, &error)) << error;
  const std::string bytes = ReadFile(good);
  std::string flipped = bytes;
  flipped[bytes.size() / 2] ^= 0x40;
  // Changes behind a good checksum: a count of items no file could hold, an
  // alignment that does not exist (the first item's, after 21 bytes of page
  // and 16 of its box).
  std::string huge_count = bytes;
  huge_count.replace(17, 4, "\xFF\xFF\xFF\x7F");
  std::string bad_align = bytes;
  bad_align[21 + 16] = 3;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"magic only", bytes.substr(0, 8)},
      {"cut in the header", bytes.substr(0, 14)},
      {"cut in an item", bytes.substr(0, bytes.size() / 2)},
      {"checksum cut", bytes.substr(0, bytes.size() - 1)},
      {"a byte too many", bytes + "x"},
      {"a byte changed", flipped},
      {"item count too big", Resealed(huge_count)},
      {"alignment unknown", Resealed(bad_align)},
      {"not a page file", "%PDF-1.5\nhello world, this is no page"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir.File("bad.page");
    WriteFile(path, content);
    Page page;
    page.width = 123;
    EXPECT_FALSE(platform::LoadPage(path, &page, &error));
    EXPECT_EQ(error, "the page file " + path + " is damaged or not a page file");
    EXPECT_EQ(page.width, 123);  // left as it was
  }
  Page page;
  EXPECT_FALSE(platform::LoadPage(dir.File("missing.page"), &page, &error));
  EXPECT_EQ(error, "cannot open the page file " + dir.File("missing.page") +
                       ": No such file or directory");
  EXPECT_FALSE(platform::SavePage(SamplePage(), "/nonexistent/p.page", &error));
  EXPECT_EQ(error, "cannot write the page file /nonexistent/p.page: No such file or directory");
}

// --- metrics ---

TEST(MetricsTest, TextWidth) {
  Font at72 = Arial8();
  at72.size = 72;  // one point is then one thousandth of an em: widths read as advances
  Font bold72 = at72;
  bold72.weight = 700;
  Font courier72 = at72;
  courier72.face = "Courier New";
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
      {"0000000", Arial8(), 432},      // 7 x 556 x 8 / 72 = 432.4
      {"Total .....", Arial8(), 432},  // (611+556+278+556+222+278+5*278) x 8 / 72
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::TextWidth(c.text, c.font), c.width) << c.text << " " << c.font.weight;
  }
}

TEST(MetricsTest, LineHeightIsArialsLineSpacing) {
  Font f = Arial8();
  EXPECT_EQ(platform::LineHeight(f), 128);  // 1.15 x 8 / 72 inch
  f.size = 72;
  EXPECT_EQ(platform::LineHeight(f), 1150);
  f.size = 0;
  EXPECT_EQ(platform::LineHeight(f), 0);
}

}  // namespace
