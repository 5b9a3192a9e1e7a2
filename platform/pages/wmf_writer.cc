// A page model as a placeable Windows Metafile: 1000 units per inch, the
// window the size of the page, the page painted white first (players that
// scale to what is drawn then keep the page's true size), and one EXTTEXTOUT
// per text in code page 1252. Fonts are created once each, in the order of
// first use, and never deleted, so object slot n holds the n-th object made.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/pages/cp1252.h"
#include "platform/pages/page_writers.h"
#include "platform/pages/wmf_records.h"

namespace platform {
namespace {

constexpr uint16_t kUnitsPerInch = 1000;
constexpr uint32_t kWhite = 0xFFFFFF;

constexpr uint16_t kBrushSlot = 0;
constexpr uint16_t kPenSlot = 1;
constexpr uint16_t kFirstFontSlot = 2;

// Page values are any int (a loaded page file holds what it holds): sums of
// them are taken in 64 bits and then clamped to the metafile's 16.
int16_t coord(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// Little-endian words; records know their own size.
class Words {
 public:
  void u16(uint16_t v) {
    const char w[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    bytes_.append(w, 2);
  }
  void i16(int64_t v) { u16(static_cast<uint16_t>(coord(v))); }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v & 0xFFFF));
    u16(static_cast<uint16_t>(v >> 16));
  }
  // Bytes padded with 0 to an even count.
  void bytes(std::string_view s) {
    bytes_.append(s);
    if (s.size() % 2 != 0) bytes_.push_back('\0');
  }
  // The u32 at byte `at`, written anew.
  void put_u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void reserve(size_t size) { bytes_.reserve(size); }
  const std::string& bytes() const { return bytes_; }
  std::string& bytes() { return bytes_; }
  size_t words() const { return bytes_.size() / 2; }

 private:
  std::string bytes_;
};

class MetafileBody {
 public:
  // One record: size in words, function, parameters. The parameters are
  // written into the body between begin() and end().
  Words& begin(uint16_t function) {
    start_ = body_.bytes().size();
    body_.u32(0);
    body_.u16(function);
    return body_;
  }
  void end() {
    const auto size = static_cast<uint32_t>((body_.bytes().size() - start_) / 2);
    body_.put_u32(start_, size);
    max_record_ = std::max(max_record_, size);
  }
  void record(uint16_t function, const Words& params) {
    begin(function).bytes(params.bytes());
    end();
  }
  void record(uint16_t function, std::initializer_list<int> params) {
    Words& w = begin(function);
    for (int p : params) w.i16(p);
    end();
  }
  void use_slot(uint16_t slot) { objects_ = std::max<uint16_t>(objects_, slot + 1); }

  Words& body() { return body_; }
  uint32_t max_record() const { return max_record_; }
  uint16_t objects() const { return objects_; }

 private:
  Words body_;
  size_t start_ = 0;
  uint32_t max_record_ = 0;
  uint16_t objects_ = 0;
};

Words log_font(const Font& font) {
  Words w;
  // Character height (negative: of the letters, not the cell).
  w.i16(-((int64_t{font.size} * kUnitsPerInch + 36) / 72));
  w.i16(0);  // width: the face's own
  w.i16(0);  // escapement
  w.i16(0);  // orientation
  w.i16(std::clamp(font.weight, 0, 1000));
  const std::string flags = {static_cast<char>(font.italic ? 1 : 0),
                             static_cast<char>(font.underline ? 1 : 0),
                             static_cast<char>(font.strikeout ? 1 : 0),
                             0,   // ANSI_CHARSET
                             0,   // OUT_DEFAULT_PRECIS
                             0,   // CLIP_DEFAULT_PRECIS
                             0,   // DEFAULT_QUALITY
                             0};  // DEFAULT_PITCH | FF_DONTCARE
  w.bytes(flags);
  std::string face = to_cp1252(font.face);
  face.resize(wmf::kFaceNameSize - 1);
  face.push_back('\0');
  w.bytes(face);
  return w;
}

class TextDrawer {
 public:
  explicit TextDrawer(MetafileBody* out) : out_(out) {}

  void draw(const TextItem& item) {
    to_cp1252(item.text, &text_);
    // A height of 0 would ask the player for its default size.
    if (text_.empty() || item.font.size <= 0) return;
    select_font(item.font);
    if ((item.font.color & 0xFFFFFF) != color_) {
      color_ = item.font.color & 0xFFFFFF;
      out_->begin(wmf::kMetaSetTextColor).u32(static_cast<uint32_t>(color_));
      out_->end();
    }
    uint16_t align = wmf::kTextAlignLeft;
    int64_t x = item.x;
    if (item.align == Align::kRight) align = wmf::kTextAlignRight, x = int64_t{item.x} + item.w;
    if (item.align == Align::kCenter)
      align = wmf::kTextAlignCenter, x = int64_t{item.x} + item.w / 2;
    if (align != align_) {
      align_ = align;
      out_->record(wmf::kMetaSetTextAlign, {align});
    }
    Words& w = out_->begin(wmf::kMetaExtTextOut);
    w.i16(item.y);
    w.i16(x);
    w.i16(static_cast<int>(std::min<size_t>(text_.size(), 32767)));
    w.u16(item.clip ? wmf::kEtoClipped : 0);
    if (item.clip) {
      w.i16(item.x);
      w.i16(item.y);
      w.i16(int64_t{item.x} + item.w);
      w.i16(int64_t{item.y} + item.h);
    }
    w.bytes(std::string_view(text_).substr(0, 32767));
    out_->end();
  }

 private:
  void select_font(const Font& font) {
    auto it = std::find(fonts_.begin(), fonts_.end(), font);
    const uint16_t slot = static_cast<uint16_t>(kFirstFontSlot + (it - fonts_.begin()));
    if (it == fonts_.end()) {
      fonts_.push_back(font);
      out_->record(wmf::kMetaCreateFontIndirect, log_font(font));
      out_->use_slot(slot);
    }
    if (slot != selected_) {
      selected_ = slot;
      out_->record(wmf::kMetaSelectObject, {slot});
    }
  }

  MetafileBody* out_;
  std::string text_;         // the text being drawn, in code page 1252
  std::vector<Font> fonts_;  // fonts_[i] is in slot kFirstFontSlot + i
  int selected_ = -1;
  int64_t color_ = -1;  // nothing set yet: the player's default is not assumed
  int align_ = -1;
};

void paint_page(int width, int height, MetafileBody* out) {
  Words brush;
  brush.u16(wmf::kBrushSolid);
  brush.u32(kWhite);
  brush.u16(0);  // hatch
  out->record(wmf::kMetaCreateBrushIndirect, brush);
  out->use_slot(kBrushSlot);
  Words pen;
  pen.u16(wmf::kPenNull);
  pen.i16(0);  // width, as a point
  pen.i16(0);
  pen.u32(0);
  out->record(wmf::kMetaCreatePenIndirect, pen);
  out->use_slot(kPenSlot);
  out->record(wmf::kMetaSelectObject, {kBrushSlot});
  out->record(wmf::kMetaSelectObject, {kPenSlot});
  out->record(wmf::kMetaRectangle, {height, width, 0, 0});
}

}  // namespace

std::string wmf_bytes(const Page& page) {
  const int width = std::clamp(page.width, 1, 32767);
  const int height = std::clamp(page.height, 1, 32767);

  MetafileBody body;
  size_t text_bytes = 0;
  for (const TextItem& item : page.items) text_bytes += item.text.size();
  body.body().reserve(256 + page.items.size() * 40 + text_bytes);
  body.record(wmf::kMetaSetMapMode, {wmf::kMapModeAnisotropic});
  body.record(wmf::kMetaSetWindowOrg, {0, 0});
  body.record(wmf::kMetaSetWindowExt, {height, width});
  paint_page(width, height, &body);
  body.record(wmf::kMetaSetBkMode, {wmf::kBkModeTransparent});
  TextDrawer drawer(&body);
  for (const TextItem& item : page.items) drawer.draw(item);
  body.record(wmf::kMetaEof, Words());

  Words file;
  file.reserve(wmf::kRecordsAt + body.body().bytes().size());
  // Placeable header: key, handle, bounding box, units per inch, reserved,
  // then the XOR of the ten words before it.
  file.u32(wmf::kPlaceableKey);
  file.u16(0);
  file.i16(0);
  file.i16(0);
  file.i16(width);
  file.i16(height);
  file.u16(kUnitsPerInch);
  file.u32(0);
  uint16_t checksum = 0;
  const std::string& head = file.bytes();
  for (size_t i = 0; i < wmf::kPlaceableChecksumAt; i += 2) {
    checksum ^= static_cast<uint16_t>(static_cast<unsigned char>(head[i]) |
                                      (static_cast<unsigned char>(head[i + 1]) << 8));
  }
  file.u16(checksum);
  // Metafile header: in-memory type, 9 words, version 3.0, size in words.
  file.u16(wmf::kMemoryMetafile);
  file.u16(wmf::kHeaderWords);
  file.u16(wmf::kMetafileVersion);
  file.u32(static_cast<uint32_t>(wmf::kHeaderWords + body.body().words()));
  file.u16(body.objects());
  file.u32(body.max_record());
  file.u16(0);
  file.bytes(body.body().bytes());
  return std::move(file.bytes());
}

Status write_wmf(const Page& page, const std::string& path) {
  const std::string bytes = wmf_bytes(page);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) {
    return Status::io("cannot write the page picture " + path + ": " + std::strerror(errno));
  }
  return Status();
}

}  // namespace platform
