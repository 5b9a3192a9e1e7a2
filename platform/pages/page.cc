// The page model's file: a little-endian binary record, checked on load.
//
//   "FMDEOPG2"  width:i32 height:i32 landscape:u8  fonts:u32 count:u32
//   fonts x { face:str size:i32 color:u32 weight:i32 style:u8 }
//   count x { x:i32 y:i32 w:i32 h:i32 align:u8 clip:u8 font:u32 text:str }
//   checksum:u32 (CRC-32 of every byte before it)
//
// where str is a u32 length and that many bytes, style holds italic (1),
// underline (2) and strikeout (4), and an item's font is its place in the
// page's list of fonts. A file that is cut short, has bytes after its
// checksum, names a font the page lacks or fails the checksum is refused.
#include "platform/pages/page.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace platform {
namespace {

constexpr char kMagic[] = "FMDEOPG2";
// sizeof counts the terminating NUL, which the file does not hold: 9 - 1 = 8.
constexpr size_t kMagicSize = sizeof kMagic - 1;
// These sizes must follow the fields that page_file_bytes writes, because its buffer is allocated
// from them: 25 bytes of header, 17 for a font and 26 for an item, before their strings.
constexpr size_t kHeaderSize = kMagicSize + 4 + 4 + 1 + 4 + 4;
constexpr size_t kFontSize = 4 + 4 + 4 + 4 + 1;  // with an empty face
constexpr size_t kItemSize = 16 + 2 + 4 + 4;     // with an empty text

uint32_t checksum(std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Writes into a buffer sized beforehand.
class Writer {
 public:
  // No method checks for room: the buffer must already hold every byte that will be written.
  explicit Writer(char* at) : at_(at) {}
  void u8(uint8_t v) { *at_++ = static_cast<char>(v); }
  // Shifting makes the byte order independent of the machine: 0x01020304 is stored as 04 03 02 01.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) *at_++ = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void str(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
  }

 private:
  char* at_;
};

// Each read returns false when too few bytes are left. A failed str may already have consumed its
// length, so callers give up at the first failure instead of reading on.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool u8(uint8_t* v) {
    if (left() < 1) return false;
    *v = static_cast<uint8_t>(in_[pos_++]);
    return true;
  }
  bool u32(uint32_t* v) {
    if (left() < 4) return false;
    uint32_t r = 0;
    // The unsigned char cast keeps a byte of 0x80 or more from being sign-extended over the higher
    // bits.
    for (int i = 0; i < 4; ++i) r |= uint32_t{static_cast<unsigned char>(in_[pos_ + i])} << (8 * i);
    pos_ += 4;
    *v = r;
    return true;
  }
  bool i32(int* v) {
    uint32_t u = 0;
    if (!u32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool str(std::string* s) {
    uint32_t n = 0;
    // The length is compared with what is left, not added to the position, so a huge length cannot
    // overflow the test.
    if (!u32(&n) || left() < n) return false;
    s->assign(in_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  size_t left() const { return in_.size() - pos_; }

 private:
  std::string_view in_;
  size_t pos_ = 0;
};

// Italic with strikeout gives 1 | 4 = 5; read_font takes the same bits apart and refuses a style
// above 7.
uint8_t style_of(const Font& font) {
  return static_cast<uint8_t>((font.italic ? 1 : 0) | (font.underline ? 2 : 0) |
                              (font.strikeout ? 4 : 0));
}

bool read_font(Reader* r, Font* font) {
  uint8_t style = 0;
  if (!r->str(&font->face) || !r->i32(&font->size) || !r->u32(&font->color) ||
      !r->i32(&font->weight) || !r->u8(&style) || style > 7) {
    return false;
  }
  font->italic = (style & 1) != 0;
  font->underline = (style & 2) != 0;
  font->strikeout = (style & 4) != 0;
  return true;
}

bool read_item(Reader* r, const std::vector<Font>& fonts, TextItem* item) {
  uint8_t align = 0, clip = 0;
  uint32_t font = 0;
  if (!r->i32(&item->x) || !r->i32(&item->y) || !r->i32(&item->w) || !r->i32(&item->h) ||
      !r->u8(&align) || !r->u8(&clip) || !r->u32(&font) || !r->str(&item->text)) {
    return false;
  }
  // Checked before the cast and the lookup below: align must be a declared value, and font an
  // index into the list, so an item in a file without fonts is refused.
  if (align > static_cast<uint8_t>(Align::kCenter) || clip > 1 || font >= fonts.size()) {
    return false;
  }
  item->align = static_cast<Align>(align);
  item->clip = clip != 0;
  item->font = fonts[font];
  return true;
}

// Fills *page from the checked body (everything before the checksum).
bool parse_body(std::string_view body, Page* page) {
  // A body shorter than the magic compares unequal here, so the substr on the next line always
  // starts within the body.
  if (body.substr(0, kMagicSize) != std::string_view(kMagic, kMagicSize)) return false;
  Reader r(body.substr(kMagicSize));
  // Filled aside and moved out only at the end, so a refused file leaves the caller's page as it
  // was.
  Page parsed;
  uint8_t landscape = 0;
  uint32_t font_count = 0, count = 0;
  // Counts are bounded by the bytes left before anything is allocated: with 100 bytes left, at
  // most 100 / 17 = 5 fonts pass. The bound is loose, and the reads below catch a count that is
  // still too high.
  if (!r.i32(&parsed.width) || !r.i32(&parsed.height) || !r.u8(&landscape) || landscape > 1 ||
      !r.u32(&font_count) || font_count > r.left() / kFontSize || !r.u32(&count) ||
      count > r.left() / kItemSize) {
    return false;
  }
  parsed.landscape = landscape != 0;
  std::vector<Font> fonts(font_count);
  for (Font& font : fonts) {
    if (!read_font(&r, &font)) return false;
  }
  parsed.items.resize(count);
  for (TextItem& item : parsed.items) {
    if (!read_item(&r, fonts, &item)) return false;
  }
  if (r.left() != 0) return false;
  *page = std::move(parsed);
  return true;
}

}  // namespace

// Only a dot after the last slash starts an extension: "a.b/page" becomes "a.b/page.page", not
// "a.page".
std::string page_model_path(const std::string& picture_path) {
  size_t dot = picture_path.rfind('.');
  size_t slash = picture_path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return picture_path + ".page";
  }
  return picture_path.substr(0, dot) + ".page";
}

// Works in two passes: the first collects the fonts and adds up the exact size, the second writes
// into a buffer of that size. A field added to one pass must be added to the other.
std::string page_file_bytes(const Page& page) {
  // The page's fonts, each once, and each item's place among them.
  std::vector<const Font*> fonts;
  std::vector<uint32_t> font_of(page.items.size());
  size_t size = kHeaderSize + 4;
  for (size_t i = 0; i < page.items.size(); ++i) {
    const TextItem& item = page.items[i];
    // The search starts at the previous item's font when this one equals it, so a stretch of items
    // in one font costs one lookup each. Fonts A, A, B, A give places 0, 0, 1, 0.
    uint32_t f = i > 0 && item.font == page.items[i - 1].font ? font_of[i - 1] : 0;
    while (f < fonts.size() && !(*fonts[f] == item.font)) ++f;
    if (f == fonts.size()) {
      // Points into page.items, which does not change during the call.
      fonts.push_back(&item.font);
      size += kFontSize + item.font.face.size();
    }
    font_of[i] = f;
    size += kItemSize + item.text.size();
  }
  std::string bytes(size, '\0');
  std::memcpy(bytes.data(), kMagic, kMagicSize);
  Writer w(bytes.data() + kMagicSize);
  w.i32(page.width);
  w.i32(page.height);
  w.u8(page.landscape ? 1 : 0);
  w.u32(static_cast<uint32_t>(fonts.size()));
  w.u32(static_cast<uint32_t>(page.items.size()));
  for (const Font* font : fonts) {
    w.str(font->face);
    w.i32(font->size);
    w.u32(font->color);
    w.i32(font->weight);
    w.u8(style_of(*font));
  }
  for (size_t i = 0; i < page.items.size(); ++i) {
    const TextItem& item = page.items[i];
    w.i32(item.x);
    w.i32(item.y);
    w.i32(item.w);
    w.i32(item.h);
    w.u8(static_cast<uint8_t>(item.align));
    w.u8(item.clip ? 1 : 0);
    w.u32(font_of[i]);
    w.str(item.text);
  }
  // Comes last, since the sum covers every byte already written.
  w.u32(checksum(std::string_view(bytes).substr(0, size - 4)));
  return bytes;
}

Status parse_page_file(std::string_view all, const std::string& name, Page* page) {
  // At least 12 bytes, so that both substr calls below stay in range.
  bool ok = all.size() >= kMagicSize + 4;
  if (ok) {
    const std::string_view body = all.substr(0, all.size() - 4);
    Reader tail(all.substr(all.size() - 4));
    uint32_t sum = 0;
    // The sum is compared before the body is parsed, so damaged bytes are normally refused without
    // being interpreted.
    ok = tail.u32(&sum) && sum == checksum(body) && parse_body(body, page);
  }
  if (!ok) return Status::io("the page file " + name + " is damaged or not a page file");
  return Status();
}

Status save_page(const Page& page, const std::string& path) {
  const std::string bytes = page_file_bytes(page);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed by hand because closing flushes: a write that fails only then still shows in the test
  // below, whereas the destructor would hide it.
  if (out) out.close();
  if (!out) return Status::io("cannot write the page file " + path + ": " + std::strerror(errno));
  return Status();
}

Status load_page(const std::string& path, Page* page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::io("cannot open the page file " + path + ": " + std::strerror(errno));
  // The extra parentheses keep this from being read as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return Status::io("cannot read the page file " + path + ": " + std::strerror(errno));
  return parse_page_file(bytes, path, page);
}

}  // namespace platform
