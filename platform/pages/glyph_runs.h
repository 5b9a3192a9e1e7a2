// Texts laid out once for drawing: for each font (face, weight, slant and
// size) the scaled font that cairo_show_text would pick, and for each string
// drawn in it the glyphs at the origin, the clusters that tie them to the
// string's bytes, its advance and its ink box. The PDF writer draws a text
// with cairo_show_text_glyphs from these instead of laying it out again for
// every call (and twice more to measure it), which is where cairo spends the
// time of cairo_show_text on pages of short repeated texts.
//
// Memory stays bounded: after kMaxRuns strings the strings are forgotten and
// laid out anew as they come; scaled fonts are few and kept.
#ifndef PLATFORM_PAGES_GLYPH_RUNS_H_
#define PLATFORM_PAGES_GLYPH_RUNS_H_

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/pages/font_faces.h"
#include "platform/pages/page.h"

namespace platform {

class GlyphRuns {
 public:
  static constexpr size_t kMaxRuns = 8192;

  // One glyph of a run: which, and how far it moves the pen. A text drawn
  // at (x, y) has its glyphs where cairo would put them, at the sums of the
  // advances in order from (x, y).
  struct Glyph {
    unsigned long index;
    double x_advance, y_advance;
  };

  // One string laid out at the origin (baseline at y 0), kept compactly: a
  // run of a few dozen bytes is what most texts of a page are, and a run's
  // size is what the memory of the writer's cache is made of.
  struct Run {
    std::string utf8;  // the text as drawn (clean_utf8)
    std::vector<Glyph> glyphs;
    // The clusters that tie the glyphs to utf8's bytes; empty where each
    // glyph is one byte of its own, as in plain ASCII text.
    std::vector<cairo_text_cluster_t> clusters;
    cairo_text_cluster_flags_t flags = cairo_text_cluster_flags_t(0);
    double advance = 0;
    cairo_text_extents_t ink{};
  };

  struct SizedFont {
    cairo_scaled_font_t* scaled = nullptr;  // owned by GlyphRuns
    double ascent = 0;
    double em = 0;
    std::unordered_map<std::string, Run> runs;  // by the text as given
  };

  // Lays out with the transformation and font options that `cr` has now.
  // REQUIRES: cr outlives this object and draws with the same
  // transformation and options.
  explicit GlyphRuns(cairo_t* cr);
  ~GlyphRuns();
  GlyphRuns(const GlyphRuns&) = delete;
  GlyphRuns& operator=(const GlyphRuns&) = delete;

  // The scaled font for the font's face, weight, slant and size.
  SizedFont& font(const Font& font);
  // The layout of text in the font; null when the text has nothing to draw.
  // Valid until the next call.
  const Run* run(SizedFont& font, const std::string& text);

 private:
  cairo_t* cr_;
  FontFaces faces_;
  std::map<std::tuple<std::string, int, bool, int>, std::unique_ptr<SizedFont>> fonts_;
  size_t runs_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_PAGES_GLYPH_RUNS_H_
