/*
 * Turns Windows Metafile pages into text by replaying the records that matter to text. The walk
 * keeps a small drawing state (object table, selected font, colour, alignment) which the select
 * and set records change, and each text record prints one line from the state as it stands then,
 * so the order of records decides the result. Damage ends the walk but keeps the lines gathered so
 * far. Page files are dumped one after another through the same walk.
 */
#include "tests/support/page_dump.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/pages/wmf_records.h"
#include "tests/support/fixture.h"

namespace testing_support {
namespace {

namespace wmf = platform::wmf;

// Little-endian reads at byte offsets. It keeps a reference, so the string must outlive it. The
// accessors check no bounds; has() is the separate test for that.
class Bytes {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  bool has(size_t at, size_t n) const { return at + n <= b_.size(); }
  uint16_t u16(size_t at) const {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended: 91 FF reads as
    // 0xFF91, which i16 turns into -111.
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
    // Escaped because the dump puts the text between quotes.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0xA0) {
      // These code points equal their byte values and take two bytes in UTF-8: 0xF1 becomes 0xC3
      // 0xB1.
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
  // A negative height is the character height, any other the cell height. For -111 the sum is 111
  // * 72 / 1000 = 7.992, rounded to a tenth and printed as "8pt"; the rounding hides that the file
  // holds whole units only.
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

// The center value contains the bit of right, so the masked field is compared as a whole rather
// than bit by bit; baseline and bottom overlap in the same way, hence baseline is tested first.
// The horizontal names are padded to six characters to keep the columns aligned.
std::string align_name(uint16_t align) {
  std::string s;
  switch (align & wmf::kTextAlignCenter) {
    case wmf::kTextAlignRight:
      s = "right ";
      break;
    case wmf::kTextAlignCenter:
      s = "center";
      break;
    default:
      s = "left  ";
  }
  if ((align & wmf::kTextAlignBaseline) == wmf::kTextAlignBaseline) {
    s += " baseline";
  } else if (align & wmf::kTextAlignBottom) {
    s += " bottom";
  }
  if (align & wmf::kTextAlignUpdateCp) s += " updatecp";
  return s;
}

}  // namespace

std::string dump_wmf(const std::string& picture) {
  const Bytes b(picture);
  if (!b.has(0, wmf::kRecordsAt) || b.u32(0) != wmf::kPlaceableKey) {
    return "damaged: no placeable metafile header\n";
  }
  std::string out =
      "page " + std::to_string(b.i16(wmf::kPlaceableRightAt) - b.i16(wmf::kPlaceableLeftAt)) +
      " x " + std::to_string(b.i16(wmf::kPlaceableBottomAt) - b.i16(wmf::kPlaceableTopAt)) +
      " at " + std::to_string(b.u16(wmf::kPlaceableInchAt)) + " units per inch\n";

  // Records name objects by slot number alone, so pens and brushes must take slots too, or the
  // numbers of later fonts would shift.
  std::vector<std::optional<FontObject>> slots;  // empty optional: not a font
  std::vector<bool> used;
  std::optional<FontObject> font;
  uint32_t color = 0;
  bool color_set = false;
  uint16_t align = 0;
  // A new object takes the lowest free slot, as in metafile playback: with slots 0 and 1 in use
  // and 0 deleted, the next object is 0 again, and the one after it is 2.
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

  size_t at = wmf::kRecordsAt;
  while (at < b.size()) {
    if (!b.has(at, wmf::kRecordHeaderSize))
      return out + "damaged: a record header overruns the file\n";
    const uint32_t words = b.u32(at);
    const uint16_t function = b.u16(at + 4);
    // Sizes count 16-bit words. The minimum also keeps the loop moving, since a record of zero
    // words would leave `at` where it is; size_t{2} makes the product a size_t.
    if (words < wmf::kRecordMinWords || !b.has(at, size_t{2} * words)) {
      return out + "damaged: a record at byte " + std::to_string(at) + " overruns the file\n";
    }
    const size_t p = at + wmf::kRecordHeaderSize;  // parameters
    const size_t end = at + size_t{2} * words;     // end of the record
    if (function == wmf::kMetaEof) break;
    switch (function) {
      case wmf::kMetaCreateFontIndirect: {
        FontObject f;
        if (!b.has(p, wmf::kFontFaceAt) || p + wmf::kFontFaceAt > end) {
          return out + "damaged: short font record\n";
        }
        f.height = b.i16(p + wmf::kFontHeightAt);
        f.weight = b.i16(p + wmf::kFontWeightAt);
        f.italic = b.byte(p + wmf::kFontItalicAt) != 0;
        f.underline = b.byte(p + wmf::kFontUnderlineAt) != 0;
        f.strikeout = b.byte(p + wmf::kFontStrikeOutAt) != 0;
        // The name ends at its zero byte or, lacking one, at the end of the record.
        for (size_t i = p + wmf::kFontFaceAt; i < end && b.byte(i) != 0; ++i) {
          f.face += static_cast<char>(b.byte(i));
        }
        f.face = readable(f.face);
        create(f);
        break;
      }
      case wmf::kMetaCreatePenIndirect:
      case wmf::kMetaCreateBrushIndirect:
        create(std::nullopt);
        break;
      case wmf::kMetaDeleteObject:
        // Only the slot is freed; `font` is a copy and stays as selected.
        if (b.u16(p) < used.size()) used[b.u16(p)] = false;
        break;
      case wmf::kMetaSelectObject: {
        const uint16_t slot = b.u16(p);
        if (slot >= used.size() || !used[slot]) {
          return out + "damaged: selects object " + std::to_string(slot) + ", never made\n";
        }
        // Selecting a pen or brush leaves the current font alone.
        if (slots[slot]) font = slots[slot];
        break;
      }
      case wmf::kMetaSetTextColor:
        // The low byte is red, so pure red prints as 0x0000FF.
        color = b.u32(p) & 0xFFFFFF;
        color_set = true;
        break;
      case wmf::kMetaSetTextAlign:
        align = b.u16(p);
        break;
      case wmf::kMetaExtTextOut: {
        const int y = b.i16(p + wmf::kTextOutYAt), x = b.i16(p + wmf::kTextOutXAt);
        const size_t length = b.u16(p + wmf::kTextOutCountAt);
        const uint16_t options = b.u16(p + wmf::kTextOutOptionsAt);
        // The rectangle is present only with the clip or opaque option; without it the text starts
        // in its place. When both options are set the box is labelled "clip".
        size_t text_at = p + wmf::kTextOutRectAt;
        std::string clip;
        if (options & (wmf::kEtoClipped | wmf::kEtoOpaque)) {
          char box[64];
          std::snprintf(box, sizeof box, " %s(%d,%d)-(%d,%d)",
                        options & wmf::kEtoClipped ? "clip" : "opaque", b.i16(text_at),
                        b.i16(text_at + 2), b.i16(text_at + 4), b.i16(text_at + 6));
          clip = box;
          text_at += wmf::kTextOutRectSize;
        }
        if (text_at + length > end) return out + "damaged: a text overruns its record\n";
        char head[64];
        std::snprintf(head, sizeof head, "  x=%5d y=%5d ", x, y);
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%06X", color);
        // A text drawn before any font or colour was set says so instead of showing a default.
        out += head + align_name(align) + " " + describe(font) + " " +
               (color_set ? colour : "(no colour)") + clip + " \"" +
               readable(picture.substr(text_at, length)) + "\"\n";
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
    // A missing file gets a line of its own and the remaining pages are still dumped, so the
    // comparison shows which page is absent.
    out += file_exists(path) ? dump_wmf(read_file(path)) : "missing\n";
  }
  return out;
}

}  // namespace testing_support
