// Pages for the PDF benchmark, taken from the page pictures of a "MetaFile"
// run: each .wmf file is read back into a page model (texts, places,
// alignment, clip boxes, fonts, colours), and the models are
//
//   pdf_pages json LIST OUT.json   written as JSON for bench/reportlab_pages.py
//   pdf_pages pdf LIST OUT.pdf     drawn by the platform's PDF writer, timed
//
// LIST names the page pictures, one a line. The pdf command prints
// "pages=N seconds=S". Both draw the very same models, so that the two
// writers are compared on the same pages.
//
// A text's box is known only where it clips (the metafile keeps the clip
// rectangle); elsewhere the box is the reference point with no width, which
// places the text where the picture places it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/pages/page.h"
#include "platform/pages/page_writers.h"
#include "platform/pages/wmf_records.h"

namespace {

namespace wmf = platform::wmf;

// Code page 1252 bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8_of_cp1252(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0) c = kHighControls[b - 0x80] != 0 ? kHighControls[b - 0x80] : 0xFFFD;
    append_utf8(c, &out);
  }
  return out;
}

class Bytes {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  bool has(size_t at, size_t n) const { return at + n <= b_.size(); }
  uint16_t u16(size_t at) const {
    return static_cast<uint16_t>(static_cast<unsigned char>(b_[at]) |
                                 (static_cast<unsigned char>(b_[at + 1]) << 8));
  }
  int16_t i16(size_t at) const { return static_cast<int16_t>(u16(at)); }
  uint32_t u32(size_t at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }
  std::string_view view(size_t at, size_t n) const { return std::string_view(b_).substr(at, n); }

 private:
  const std::string& b_;
};

bool read_picture(const std::string& path, platform::Page* page) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Bytes b(bytes);
  std::vector<platform::Font> objects;  // by slot; pens and brushes as default fonts
  platform::Font font;
  uint32_t color = 0;
  uint16_t align = 0;
  *page = platform::Page();
  for (size_t at = wmf::kRecordsAt; b.has(at, wmf::kRecordHeaderSize);) {
    const size_t size = 2 * size_t{b.u32(at)};
    const uint16_t function = b.u16(at + 4);
    const size_t p = at + wmf::kRecordHeaderSize;
    if (size < wmf::kRecordHeaderSize || !b.has(at, size)) return false;
    switch (function) {
      case wmf::kMetaSetWindowExt:
        page->height = b.i16(p);
        page->width = b.i16(p + 2);
        break;
      case wmf::kMetaCreatePenIndirect:
      case wmf::kMetaCreateBrushIndirect:
        objects.emplace_back();
        break;
      case wmf::kMetaCreateFontIndirect: {
        platform::Font f;
        f.size = (-b.i16(p + wmf::kFontHeightAt) * 72 + 500) / 1000;
        f.weight = b.i16(p + wmf::kFontWeightAt);
        const std::string_view flags = b.view(p + wmf::kFontItalicAt, 8);
        f.italic = flags[0] != 0;
        f.underline = flags[1] != 0;
        f.strikeout = flags[2] != 0;
        const std::string_view face = b.view(p + wmf::kFontFaceAt, wmf::kFaceNameSize);
        f.face = utf8_of_cp1252(face.substr(0, face.find('\0')));
        objects.push_back(f);
        break;
      }
      case wmf::kMetaSelectObject:
        if (b.u16(p) < objects.size()) font = objects[b.u16(p)];
        break;
      case wmf::kMetaSetTextColor:
        color = b.u32(p);
        break;
      case wmf::kMetaSetTextAlign:
        align = b.u16(p);
        break;
      case wmf::kMetaExtTextOut: {
        platform::TextItem item;
        item.y = b.i16(p + wmf::kTextOutYAt);
        item.x = b.i16(p + wmf::kTextOutXAt);
        const size_t count = b.u16(p + wmf::kTextOutCountAt);
        item.clip = (b.u16(p + wmf::kTextOutOptionsAt) & wmf::kEtoClipped) != 0;
        size_t text_at = p + wmf::kTextOutRectAt;
        item.align = align == wmf::kTextAlignRight    ? platform::Align::kRight
                     : align == wmf::kTextAlignCenter ? platform::Align::kCenter
                                                      : platform::Align::kLeft;
        if (item.clip) {
          // The rectangle: left, top, right, bottom.
          const size_t r = p + wmf::kTextOutRectAt;
          item.x = b.i16(r);
          item.w = b.i16(r + 4) - item.x;
          item.h = b.i16(r + 6) - item.y;
          text_at += wmf::kTextOutRectSize;
        }
        if (!b.has(text_at, count)) return false;
        item.font = font;
        item.font.color = color;
        item.text = utf8_of_cp1252(b.view(text_at, count));
        page->items.push_back(std::move(item));
        break;
      }
      default:
        break;
    }
    at += size;
  }
  return true;
}

nlohmann::json json_of(const platform::Page& page) {
  nlohmann::json items = nlohmann::json::array();
  for (const platform::TextItem& i : page.items) {
    items.push_back({{"x", i.x},
                     {"y", i.y},
                     {"w", i.w},
                     {"h", i.h},
                     {"align", i.align == platform::Align::kRight    ? "right"
                               : i.align == platform::Align::kCenter ? "center"
                                                                     : "left"},
                     {"clip", i.clip},
                     {"face", i.font.face},
                     {"size", i.font.size},
                     {"color", i.font.color},
                     {"weight", i.font.weight},
                     {"italic", i.font.italic},
                     {"underline", i.font.underline},
                     {"strikeout", i.font.strikeout},
                     {"text", i.text}});
  }
  return {{"width", page.width}, {"height", page.height}, {"items", items}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pdf_pages json|pdf LIST OUT\n");
    return 2;
  }
  const std::string command = argv[1];
  std::vector<platform::Page> pages;
  std::ifstream list(argv[2]);
  for (std::string path; std::getline(list, path);) {
    if (path.empty()) continue;
    pages.emplace_back();
    if (!read_picture(path, &pages.back())) {
      std::fprintf(stderr, "pdf_pages: cannot read the page picture %s\n", path.c_str());
      return 1;
    }
  }
  if (command == "json") {
    nlohmann::json all = nlohmann::json::array();
    for (const platform::Page& p : pages) all.push_back(json_of(p));
    std::ofstream(argv[3]) << all.dump();
    return 0;
  }
  if (command != "pdf") {
    std::fprintf(stderr, "pdf_pages: unknown command %s\n", command.c_str());
    return 2;
  }
  std::vector<const platform::Page*> list_of_pages;
  for (const platform::Page& p : pages) list_of_pages.push_back(&p);
  const auto start = std::chrono::steady_clock::now();
  const platform::Status st = platform::write_pdf(list_of_pages, 1, argv[3]);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!st.ok()) {
    std::fprintf(stderr, "pdf_pages: %s\n", st.text().c_str());
    return 1;
  }
  std::printf("pages=%zu seconds=%.6f\n", pages.size(), seconds);
  return 0;
}
