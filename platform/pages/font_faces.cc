#include "platform/pages/font_faces.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <utf8.h>

#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/pages/cp1252.h"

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

cairo_font_face_t* FontFaces::get(const Font& font) {
  auto key = std::make_tuple(font.face, font.weight, font.italic);
  auto it = faces_.find(key);
  if (it == faces_.end()) it = faces_.emplace(key, match(font)).first;
  return it->second.get();
}

std::string clean_utf8(std::string_view s) {
  std::string out = utf8::replace_invalid(s);
  std::erase(out, '\0');
  return out;
}

namespace {

// One face at one size, unhinted as the PDF writer draws it, with the advance
// of each character measured once. cairo lays a text out one glyph per
// character and sums their advances left to right, so the sum taken here in
// the same order is the same number as measuring the text whole.
class Advances {
 public:
  Advances(cairo_font_face_t* face, int size) {
    const double em = size * 1000.0 / 72.0;
    cairo_matrix_t font_matrix, identity;
    cairo_matrix_init_scale(&font_matrix, em, em);
    cairo_matrix_init_identity(&identity);
    std::unique_ptr<cairo_font_options_t, OptionsDeleter> options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    scaled_.reset(cairo_scaled_font_create(face, &font_matrix, &identity, options.get()));
    low_.fill(kUnknown);
  }

  // The advance of c; NaN when the face cannot measure it.
  double of(char32_t c) {
    double* known = c < low_.size() ? &low_[c] : &high_.try_emplace(c, kUnknown).first->second;
    if (std::isinf(*known)) *known = measure(c);
    return *known;
  }

 private:
  static constexpr double kUnknown = std::numeric_limits<double>::infinity();

  double measure(char32_t c) {
    char utf8[5] = {};
    utf8::unchecked::append(c, utf8);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(scaled_.get(), utf8, &extents);
    if (cairo_scaled_font_status(scaled_.get()) != CAIRO_STATUS_SUCCESS) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    return extents.x_advance;
  }

  std::unique_ptr<cairo_scaled_font_t, ScaledFontDeleter> scaled_;
  std::array<double, 256> low_;
  std::unordered_map<char32_t, double> high_;
};

struct MeasuredFonts {
  FontFaces faces;
  std::map<std::tuple<std::string, int, bool, int>, std::unique_ptr<Advances>> sizes;
  Font last;
  Advances* last_advances = nullptr;

  Advances& get(const Font& font) {
    if (last_advances != nullptr && last.size == font.size && last.weight == font.weight &&
        last.italic == font.italic && last.face == font.face) {
      return *last_advances;
    }
    auto key = std::make_tuple(font.face, font.weight, font.italic, font.size);
    auto it = sizes.find(key);
    if (it == sizes.end()) {
      it = sizes.emplace(key, std::make_unique<Advances>(faces.get(font), font.size)).first;
    }
    last = font;
    last_advances = it->second.get();
    return *last_advances;
  }
};

}  // namespace

double drawn_text_width(std::string_view text, const Font& font) {
  if (font.size <= 0) return 0;
  thread_local MeasuredFonts fonts;
  Advances& advances = fonts.get(font);
  double width = 0;
  // cairo is given the text without its NULs; NaN when it cannot be measured.
  for_each_code_point(text, [&](char32_t c) {
    if (c != 0) width += advances.of(c);
  });
  return std::isnan(width) ? 0 : width;
}

}  // namespace platform
