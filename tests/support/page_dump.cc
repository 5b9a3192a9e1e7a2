#include "tests/support/page_dump.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "tests/support/fixture.h"

namespace testing_support {
namespace {

constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;

constexpr uint16_t kSelectObject = 0x012D;
constexpr uint16_t kSetTextAlign = 0x012E;
constexpr uint16_t kDeleteObject = 0x01F0;
constexpr uint16_t kSetTextColor = 0x0209;
constexpr uint16_t kCreatePenIndirect = 0x02FA;
constexpr uint16_t kCreateFontIndirect = 0x02FB;
constexpr uint16_t kCreateBrushIndirect = 0x02FC;
constexpr uint16_t kExtTextOut = 0x0A32;
constexpr uint16_t kEtoOpaque = 0x0002;
constexpr uint16_t kEtoClipped = 0x0004;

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
  unsigned char byte(size_t at) const { return static_cast<unsigned char>(b_[at]); }
  size_t size() const { return b_.size(); }

 private:
  const std::string& b_;
};

struct FontObject {
  int height = 0;
  int weight = 0;
  bool italic = false, underline = false, strikeout = false;
  std::string face;
};

// Code page 1252 bytes for reading: the Latin-1 range as its characters,
// control bytes and 0x80-0x9F escaped, so that the dump stays plain UTF-8.
std::string readable(const std::string& cp1252) {
  std::string out;
  for (unsigned char c : cp1252) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0xA0) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string describe(const std::optional<FontObject>& font) {
  if (!font) return "(no font)";
  std::string s = font->face;
  const int h = font->height;
  char size[32];
  if (h < 0) {
    // Character height in 1/1000 inch back to points.
    std::snprintf(size, sizeof size, " %gpt", std::round(-h * 72.0 / 1000.0 * 10) / 10);
  } else {
    std::snprintf(size, sizeof size, " cell%d", h);
  }
  s += size;
  s += " w" + std::to_string(font->weight);
  if (font->italic) s += " italic";
  if (font->underline) s += " underline";
  if (font->strikeout) s += " strikeout";
  return s;
}

std::string align_name(uint16_t align) {
  std::string s;
  switch (align & 0x0006) {
    case 0x0002:
      s = "right ";
      break;
    case 0x0006:
      s = "center";
      break;
    default:
      s = "left  ";
  }
  if ((align & 0x0018) == 0x0018) {
    s += " baseline";
  } else if (align & 0x0008) {
    s += " bottom";
  }
  if (align & 0x0001) s += " updatecp";
  return s;
}

}  // namespace

std::string dump_wmf(const std::string& wmf) {
  const Bytes b(wmf);
  if (!b.has(0, kPlaceableSize + kHeaderSize) || b.u32(0) != 0x9AC6CDD7u) {
    return "damaged: no placeable metafile header\n";
  }
  std::string out = "page " + std::to_string(b.i16(10) - b.i16(6)) + " x " +
                    std::to_string(b.i16(12) - b.i16(8)) + " at " + std::to_string(b.u16(14)) +
                    " units per inch\n";

  std::vector<std::optional<FontObject>> slots;  // empty optional: not a font
  std::vector<bool> used;
  std::optional<FontObject> font;
  uint32_t color = 0;
  bool color_set = false;
  uint16_t align = 0;
  auto create = [&](std::optional<FontObject> object) {
    size_t slot = 0;
    while (slot < used.size() && used[slot]) ++slot;
    if (slot == used.size()) {
      used.push_back(false);
      slots.emplace_back();
    }
    used[slot] = true;
    slots[slot] = std::move(object);
  };

  size_t at = kPlaceableSize + kHeaderSize;
  while (at < b.size()) {
    if (!b.has(at, 6)) return out + "damaged: a record header overruns the file\n";
    const uint32_t words = b.u32(at);
    const uint16_t function = b.u16(at + 4);
    if (words < 3 || !b.has(at, size_t{2} * words)) {
      return out + "damaged: a record at byte " + std::to_string(at) + " overruns the file\n";
    }
    const size_t p = at + 6;                    // parameters
    const size_t end = at + size_t{2} * words;  // end of the record
    if (function == 0) break;
    switch (function) {
      case kCreateFontIndirect: {
        FontObject f;
        if (!b.has(p, 18) || p + 18 > end) return out + "damaged: short font record\n";
        f.height = b.i16(p);
        f.weight = b.i16(p + 8);
        f.italic = b.byte(p + 10) != 0;
        f.underline = b.byte(p + 11) != 0;
        f.strikeout = b.byte(p + 12) != 0;
        for (size_t i = p + 18; i < end && b.byte(i) != 0; ++i) {
          f.face += static_cast<char>(b.byte(i));
        }
        f.face = readable(f.face);
        create(f);
        break;
      }
      case kCreatePenIndirect:
      case kCreateBrushIndirect:
        create(std::nullopt);
        break;
      case kDeleteObject:
        if (b.u16(p) < used.size()) used[b.u16(p)] = false;
        break;
      case kSelectObject: {
        const uint16_t slot = b.u16(p);
        if (slot >= used.size() || !used[slot]) {
          return out + "damaged: selects object " + std::to_string(slot) + ", never made\n";
        }
        if (slots[slot]) font = slots[slot];
        break;
      }
      case kSetTextColor:
        color = b.u32(p) & 0xFFFFFF;
        color_set = true;
        break;
      case kSetTextAlign:
        align = b.u16(p);
        break;
      case kExtTextOut: {
        const int y = b.i16(p), x = b.i16(p + 2);
        const size_t length = b.u16(p + 4);
        const uint16_t options = b.u16(p + 6);
        size_t text_at = p + 8;
        std::string clip;
        if (options & (kEtoClipped | kEtoOpaque)) {
          char box[64];
          std::snprintf(box, sizeof box, " %s(%d,%d)-(%d,%d)",
                        options & kEtoClipped ? "clip" : "opaque", b.i16(text_at),
                        b.i16(text_at + 2), b.i16(text_at + 4), b.i16(text_at + 6));
          clip = box;
          text_at += 8;
        }
        if (text_at + length > end) return out + "damaged: a text overruns its record\n";
        char head[64];
        std::snprintf(head, sizeof head, "  x=%5d y=%5d ", x, y);
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%06X", color);
        out += head + align_name(align) + " " + describe(font) + " " +
               (color_set ? colour : "(no colour)") + clip + " \"" +
               readable(wmf.substr(text_at, length)) + "\"\n";
        break;
      }
      default:
        break;
    }
    at = end;
  }
  return out;
}

std::string dump_page_files(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    const size_t slash = path.rfind('/');
    out += "== " + (slash == std::string::npos ? path : path.substr(slash + 1)) + "\n";
    out += file_exists(path) ? dump_wmf(read_file(path)) : "missing\n";
  }
  return out;
}

}  // namespace testing_support
