// Text metrics compatible with Arial, so that default widths and alignment
// match what the page's font shows. The advance widths are Arial's (as the
// metric-compatible Liberation Sans carries them), in thousandths of an em,
// for U+0020 to U+007E and U+00A0 to U+00FF, regular and bold; any other
// character counts as wide as a digit. Faces of a fixed pitch (Courier and
// its kind) give every character 600. Other faces are measured as Arial,
// which is what the form uses.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/pages/cp1252.h"
#include "platform/pages/page.h"

namespace platform {
namespace {

// Advance widths, thousandths of an em, from U+0020 and from U+00A0.
constexpr std::array<uint16_t, 95> kRegularAscii = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584,
};
constexpr std::array<uint16_t, 96> kRegularLatin1 = {
    278, 333, 556, 556, 556, 556, 260,  556, 333, 737, 370, 556, 584, 333, 737, 552,
    400, 549, 333, 333, 333, 576, 537,  278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778,  584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889,  500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556,  549, 611, 556, 556, 556, 556, 500, 556, 500,
};
constexpr std::array<uint16_t, 95> kBoldAscii = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722, 722, 667,
    611, 778, 722, 278, 556, 722, 611, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667,
    667, 611, 333, 278, 333, 584, 556, 333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556,
    278, 889, 611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,
};
constexpr std::array<uint16_t, 96> kBoldLatin1 = {
    278, 333, 556, 556, 556, 556, 280,  556, 333, 737, 370, 556, 584, 333, 737, 552,
    400, 549, 333, 333, 333, 576, 556,  278, 333, 333, 365, 556, 834, 834, 834, 611,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778,  584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889,  556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611,  549, 611, 611, 611, 611, 611, 556, 611, 556,
};

constexpr int kOtherWidth = 556;
constexpr int kFixedPitchWidth = 600;
// Arial's ascent (0.905 em), descent (0.212 em) and line gap (0.033 em).
constexpr int kLineHeightPerMille = 1150;

bool is_bold(const Font& font) { return font.weight >= 600; }

bool is_fixed_pitch(const std::string& face) {
  thread_local std::string last_face;
  thread_local bool last_fixed = false;
  if (face == last_face) return last_fixed;
  std::string lower;
  for (char c : face)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  last_face = face;
  last_fixed = lower.find("courier") != std::string::npos ||
               lower.find("mono") != std::string::npos || lower == "lucida console" ||
               lower == "fixedsys";
  return last_fixed;
}

int advance(char32_t c, bool bold) {
  if (c >= 0x20 && c <= 0x7E) return (bold ? kBoldAscii : kRegularAscii)[c - 0x20];
  if (c >= 0xA0 && c <= 0xFF) return (bold ? kBoldLatin1 : kRegularLatin1)[c - 0xA0];
  return kOtherWidth;
}

// Points of a font, as thousandths of an inch, times `per_mille_of_em`.
int scale_per_mille(int64_t per_mille_of_em, int size) {
  const int64_t points = std::max(size, 0);
  return static_cast<int>((per_mille_of_em * points + 36) / 72);
}

}  // namespace

int text_width(std::string_view text, const Font& font) {
  const bool fixed = is_fixed_pitch(font.face);
  const bool bold = is_bold(font);
  int64_t sum = 0;
  for_each_code_point(text,
                      [&](char32_t c) { sum += fixed ? kFixedPitchWidth : advance(c, bold); });
  return scale_per_mille(sum, font.size);
}

int line_height(const Font& font) { return scale_per_mille(kLineHeightPerMille, font.size); }

}  // namespace platform
