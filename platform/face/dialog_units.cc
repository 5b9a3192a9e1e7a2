/*
 * Matches a font through fontconfig, hands the match to cairo and measures it to get the pixel
 * size of a dialog's base units. When no match comes back, cairo's own sans-serif is measured
 * instead and the family stays empty.
 */
#include "platform/face/dialog_units.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <memory>

namespace platform {
namespace {

struct Deleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

DialogBaseUnits dialog_base_units(const std::string& face, int points, double dpi) {
  DialogBaseUnits units;
  // 9 points at 96 dpi make 12 pixels.
  const double pixels = points * dpi / 72.0;
  Owned<FcPattern> pattern(FcPatternCreate());
  if (!face.empty()) {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  }
  FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, pixels);
  // Both substitutions have to come before the match, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Owned<FcPattern> match(FcFontMatch(nullptr, pattern.get(), &result));
  Owned<cairo_font_face_t> font;
  if (match != nullptr) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch) {
      units.family = reinterpret_cast<const char*>(family);
    }
    font.reset(cairo_ft_font_face_create_for_pattern(match.get()));
  } else {
    font.reset(cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                          CAIRO_FONT_WEIGHT_NORMAL));
  }
  // Only a context to measure in is needed, so one pixel is enough; nothing is drawn.
  Owned<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  Owned<cairo_t> cr(cairo_create(surface.get()));
  cairo_set_font_face(cr.get(), font.get());
  cairo_set_font_size(cr.get(), pixels);
  cairo_text_extents_t te;
  // The advance spans all 52 letters: 364 pixels give 364 / 26 = 14, then 15 / 2 = 7 per letter;
  // 390 pixels give 16 / 2 = 8.
  cairo_text_extents(cr.get(), kLetters, &te);
  cairo_font_extents_t fe;
  cairo_font_extents(cr.get(), &fe);
  // As the dialog manager rounds: half the width of the 26 letter pairs.
  units.x = static_cast<int>((std::lround(te.x_advance) / 26 + 1) / 2);
  units.y = static_cast<int>(std::lround(fe.ascent + fe.descent));
  // A zero unit would turn every converted measure into 0.
  if (units.x <= 0) units.x = 1;
  if (units.y <= 0) units.y = 1;
  return units;
}

}  // namespace platform
