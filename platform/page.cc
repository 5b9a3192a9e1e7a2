// The page model's file: a little-endian binary record, checked on load.
//
//   "FMDEOPG1"  width:i32 height:i32 landscape:u8  count:u32
//   count x { x:i32 y:i32 w:i32 h:i32 align:u8 clip:u8
//             face:str size:i32 color:u32 weight:i32 style:u8 text:str }
//   checksum:u32 (FNV-1a of every byte before it)
//
// where str is a u32 length and that many bytes, and style holds italic (1),
// underline (2) and strikeout (4). A file that is cut short, has bytes after
// its checksum or fails the checksum is refused.
#include "platform/page.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

constexpr char kMagic[] = "FMDEOPG1";
// Leaves out the literal's closing NUL, so 8 bytes are written and compared.
constexpr size_t kMagicSize = sizeof kMagic - 1;
// Smallest possible item: four i32, two u8, two empty str, three i32, one u8.
constexpr size_t kMinItemSize = 16 + 2 + 4 + 12 + 1 + 4;

// The multiplication wraps modulo 2^32, as FNV-1a requires; unsigned arithmetic makes that well
// defined.
uint32_t fnv1a(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

// Builds the record in memory, so that the checksum can be taken over the finished bytes before
// the file is opened.
class Writer {
 public:
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u32(uint32_t v) {
    // Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void str(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads the fields back from a view, which must outlive the reader. Each read checks the bytes
// left first and returns false when there are too few; pos_ never passes the end, so left() cannot
// wrap.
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
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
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
    // Comparing with left() rather than adding n to pos_ means that a huge length cannot overflow.
    // It also bounds what assign() allocates.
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

// The order and widths here must match read_item() exactly, as the record carries no field tags.
void write_item(const TextItem& item, Writer* w) {
  w->i32(item.x);
  w->i32(item.y);
  w->i32(item.w);
  w->i32(item.h);
  w->u8(static_cast<uint8_t>(item.align));
  w->u8(item.clip ? 1 : 0);
  w->str(item.font.face);
  w->i32(item.font.size);
  w->u32(item.font.color);
  w->i32(item.font.weight);
  // Italic with strikeout gives 1 | 4 = 5.
  w->u8((item.font.italic ? 1 : 0) | (item.font.underline ? 2 : 0) | (item.font.strikeout ? 4 : 0));
  w->str(item.text);
}

bool read_item(Reader* r, TextItem* item) {
  uint8_t align = 0, clip = 0, style = 0;
  if (!r->i32(&item->x) || !r->i32(&item->y) || !r->i32(&item->w) || !r->i32(&item->h) ||
      !r->u8(&align) || !r->u8(&clip) || !r->str(&item->font.face) || !r->i32(&item->font.size) ||
      !r->u32(&item->font.color) || !r->i32(&item->font.weight) || !r->u8(&style) ||
      !r->str(&item->text)) {
    return false;
  }
  // Values that write_item() has no meaning for are refused before the cast to Align.
  if (align > static_cast<uint8_t>(Align::kCenter) || clip > 1 || style > 7) return false;
  item->align = static_cast<Align>(align);
  item->clip = clip != 0;
  item->font.italic = (style & 1) != 0;
  item->font.underline = (style & 2) != 0;
  item->font.strikeout = (style & 4) != 0;
  return true;
}

// Fills *page from the checked body (everything before the checksum).
bool parse_body(std::string_view body, Page* page) {
  // A body shorter than the magic fails this comparison, so the substr() below cannot start past
  // the end.
  if (body.substr(0, kMagicSize) != std::string_view(kMagic, kMagicSize)) return false;
  Reader r(body.substr(kMagicSize));
  Page parsed;
  uint8_t landscape = 0;
  uint32_t count = 0;
  // The count is checked against the bytes left before resize() allocates for it. An item takes at
  // least 39 bytes, so with 100 left a count above 2 is refused.
  if (!r.i32(&parsed.width) || !r.i32(&parsed.height) || !r.u8(&landscape) || landscape > 1 ||
      !r.u32(&count) || count > r.left() / kMinItemSize) {
    return false;
  }
  parsed.landscape = landscape != 0;
  parsed.items.resize(count);
  for (TextItem& item : parsed.items) {
    if (!read_item(&r, &item)) return false;
  }
  // Bytes left over after the last item mean that the count and the contents disagree.
  if (r.left() != 0) return false;
  *page = std::move(parsed);
  return true;
}

}  // namespace

std::string page_model_path(const std::string& picture_path) {
  size_t dot = picture_path.rfind('.');
  size_t slash = picture_path.rfind('/');
  // A dot before the last slash belongs to a folder: "/a.b/p" becomes "/a.b/p.page", while
  // "/a.b/p.wmf" also becomes "/a.b/p.page".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return picture_path + ".page";
  }
  return picture_path.substr(0, dot) + ".page";
}

Status save_page(const Page& page, const std::string& path) {
  Writer w;
  w.bytes().append(kMagic, kMagicSize);
  w.i32(page.width);
  w.i32(page.height);
  w.u8(page.landscape ? 1 : 0);
  w.u32(static_cast<uint32_t>(page.items.size()));
  for (const TextItem& item : page.items) write_item(item, &w);
  // Must come last: the argument is hashed before u32() appends, so the sum covers everything but
  // itself.
  w.u32(fnv1a(w.bytes()));

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(w.bytes().data(), static_cast<std::streamsize>(w.bytes().size()));
  // Closing sends out what the stream still buffers, so a late write error shows in the test
  // below.
  if (out) out.close();
  if (!out) return Status::io("cannot write the page file " + path + ": " + std::strerror(errno));
  return Status();
}

Status load_page(const std::string& path, Page* page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::io("cannot open the page file " + path + ": " + std::strerror(errno));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return Status::io("cannot read the page file " + path + ": " + std::strerror(errno));
  const std::string_view all(bytes);
  // Ensures that the subtractions of 4 below cannot wrap.
  bool ok = all.size() >= kMagicSize + 4;
  if (ok) {
    const std::string_view body = all.substr(0, all.size() - 4);
    Reader tail(all.substr(all.size() - 4));
    uint32_t sum = 0;
    // The checksum is compared before anything is parsed, and parse_body() assigns *page only at
    // its end, so a refused file leaves the caller's page as it was.
    ok = tail.u32(&sum) && sum == fnv1a(body) && parse_body(body, page);
  }
  if (!ok) return Status::io("the page file " + path + " is damaged or not a page file");
  return Status();
}

}  // namespace platform
