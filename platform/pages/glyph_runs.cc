/*
 * Answers from two nested caches: sized fonts by face, weight, slant and size, and laid-out texts
 * within each. A caller gets an entry from font() and passes it to run(), which lays a text out
 * through the entry's scaled font on a miss. One counter covers the texts of all fonts, so
 * reaching the cap empties them together, while the sized fonts and references to them stay good.
 */
#include "platform/pages/glyph_runs.h"

namespace platform {

GlyphRuns::GlyphRuns(cairo_t* cr) : cr_(cr) {}

GlyphRuns::~GlyphRuns() {
  for (auto& [key, font] : fonts_) cairo_scaled_font_destroy(font->scaled);
}

GlyphRuns::SizedFont& GlyphRuns::font(const Font& font) {
  auto key = std::make_tuple(font.face, font.weight, font.italic, font.size);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return *it->second;
  auto sized = std::make_unique<SizedFont>();
  sized->em = font.size * 1000.0 / 72.0;
  // The very scaled font that cairo_show_text would use in cr.
  cairo_save(cr_);
  cairo_set_font_face(cr_, faces_.get(font));
  cairo_set_font_size(cr_, sized->em);
  // The font belongs to cr, so a reference of our own is taken before cairo_restore; the
  // destructor drops it.
  sized->scaled = cairo_scaled_font_reference(cairo_get_scaled_font(cr_));
  cairo_restore(cr_);
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(sized->scaled, &fe);
  sized->ascent = fe.ascent;
  return *fonts_.emplace(key, std::move(sized)).first->second;
}

const GlyphRuns::Run* GlyphRuns::run(SizedFont& font, const std::string& text) {
  auto it = font.runs.find(text);
  // A text with nothing to draw is cached too, with an empty utf8, so asking again costs no
  // layout.
  if (it != font.runs.end()) return it->second.utf8.empty() ? nullptr : &it->second;
  // Clearing comes before the insertion below, so the pointer returned is never swept by its own
  // call.
  if (runs_ >= kMaxRuns) {
    for (auto& [key, f] : fonts_) f->runs.clear();
    runs_ = 0;
  }
  Run run;
  run.utf8 = clean_utf8(text);
  if (!run.utf8.empty()) {
    cairo_glyph_t* glyphs = nullptr;
    int glyph_count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int cluster_count = 0;
    if (cairo_scaled_font_text_to_glyphs(
            font.scaled, 0, 0, run.utf8.data(), static_cast<int>(run.utf8.size()), &glyphs,
            &glyph_count, &clusters, &cluster_count, &run.flags) == CAIRO_STATUS_SUCCESS) {
      run.glyphs.resize(glyph_count);
      for (int i = 0; i < glyph_count; ++i) {
        cairo_glyph_t alone = glyphs[i];
        alone.x = alone.y = 0;
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font.scaled, &alone, 1, &extents);
        run.glyphs[i] = Glyph{glyphs[i].index, extents.x_advance, extents.y_advance};
      }
      // "Ab" has two glyphs, clusters and bytes and needs no cluster list; "é" is two bytes, so
      // its clusters are kept.
      bool one_byte_each =
          cluster_count == glyph_count && static_cast<size_t>(cluster_count) == run.utf8.size();
      for (int i = 0; one_byte_each && i < cluster_count; ++i) {
        one_byte_each = clusters[i].num_bytes == 1 && clusters[i].num_glyphs == 1;
      }
      if (!one_byte_each) run.clusters.assign(clusters, clusters + cluster_count);
      cairo_scaled_font_glyph_extents(font.scaled, glyphs, glyph_count, &run.ink);
      run.advance = run.ink.x_advance;
    } else {
      run.utf8.clear();  // nothing cairo can draw
    }
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
  }
  ++runs_;
  const Run& kept = font.runs.emplace(text, std::move(run)).first->second;
  return kept.utf8.empty() ? nullptr : &kept;
}

}  // namespace platform
