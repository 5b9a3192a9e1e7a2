/*
 * Finds a cairo face for a font description through fontconfig and measures how wide a text is
 * when drawn with it. drawn_text_width() cleans the text, takes the face from a per-thread
 * FontFaces cache and asks an unhinted scaled font for the advance, in thousandths of an inch.
 */
#include "platform/font_faces.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <utf8.h>

#include "platform/cp1252.h"

namespace platform {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct ScaledFontDeleter {
  void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
};
struct OptionsDeleter {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};

// Gives the caller a new reference to the face. Both substitutions must run before FcFontMatch(),
// which expects a completed pattern.
cairo_font_face_t* match(const Font& font) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(font.face.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(font.weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern matched(FcFontMatch(nullptr, pattern.get(), &result));
  if (matched == nullptr) {
    // With no match at all, cairo's own sans-serif stands in, and weights from 600 up become bold.
    return cairo_toy_font_face_create(
        "sans-serif", font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  // cairo keeps its own reference to the pattern.
  return cairo_ft_font_face_create_for_pattern(matched.get());
}

}  // namespace

FontFaces::FontFaces() = default;
FontFaces::~FontFaces() = default;

// The cache keeps ownership, so callers must not destroy the face. Size is not in the key because
// it is applied later, by the font matrix.
cairo_font_face_t* FontFaces::get(const Font& font) {
  auto key = std::make_tuple(font.face, font.weight, font.italic);
  auto it = faces_.find(key);
  if (it == faces_.end()) it = faces_.emplace(key, match(font)).first;
  return it->second.get();
}

std::string clean_utf8(std::string_view s) {
  std::string out = utf8::replace_invalid(s);
  // cairo reads a C string, so a NUL inside would cut the text short.
  std::erase(out, '\0');
  return out;
}

double drawn_text_width(std::string_view text, const Font& font) {
  if (font.size <= 0) return 0;
  const std::string utf8 = clean_utf8(text);
  if (utf8.empty()) return 0;
  thread_local FontFaces faces;
  // Points to thousandths of an inch: 12 points give 12 * 1000 / 72, about 166.7.
  const double em = font.size * 1000.0 / 72.0;
  cairo_matrix_t font_matrix, identity;
  cairo_matrix_init_scale(&font_matrix, em, em);
  cairo_matrix_init_identity(&identity);
  std::unique_ptr<cairo_font_options_t, OptionsDeleter> options(cairo_font_options_create());
  // Without hinting, advances are not rounded to the device grid, so widths scale evenly with
  // size.
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  std::unique_ptr<cairo_scaled_font_t, ScaledFontDeleter> scaled(
      cairo_scaled_font_create(faces.get(font), &font_matrix, &identity, options.get()));
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(scaled.get(), utf8.c_str(), &extents);
  if (cairo_scaled_font_status(scaled.get()) != CAIRO_STATUS_SUCCESS) return 0;
  return extents.x_advance;
}

}  // namespace platform
