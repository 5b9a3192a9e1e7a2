/*
 * Draws a page's texts in list order, so later ones lie over earlier ones. draw() sets the font
 * options for the whole page and draw_item() the clip, face, size and colour of one text. Both
 * work between cairo_save and cairo_restore, so no setting leaks into the next item or back to the
 * caller.
 */
#include "platform/pages/page_cairo.h"

#include <memory>
#include <string>

namespace platform {
namespace {

// Where Arial draws its lines, in ems below (+) or above (-) the baseline,
// and how thick.
constexpr double kUnderlineOffset = 0.106;
constexpr double kUnderlineThickness = 0.073;
constexpr double kStrikeoutOffset = -0.259;
constexpr double kStrikeoutThickness = 0.050;

struct OptionsDeleter {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};

// y is the middle of the line's thickness, not its top edge.
void draw_line(cairo_t* cr, double x, double y, double length, double thickness) {
  cairo_rectangle(cr, x, y - thickness / 2, length, thickness);
  cairo_fill(cr);
}

}  // namespace

PageDrawer::PageDrawer() = default;
PageDrawer::~PageDrawer() = default;

void PageDrawer::draw(cairo_t* cr, const Page& page) {
  cairo_save(cr);
  // Unhinted metrics, so that a text is as wide on the screen as on paper.
  std::unique_ptr<cairo_font_options_t, OptionsDeleter> options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options.get());
  for (const TextItem& item : page.items) draw_item(cr, item);
  cairo_restore(cr);
}

void PageDrawer::draw_item(cairo_t* cr, const TextItem& item) {
  const std::string text = clean_utf8(item.text);
  if (text.empty() || item.font.size <= 0) return;  // nothing to see
  const Font& font = item.font;
  // Points to thousandths of an inch: 9 points give 9 * 1000 / 72 = 125.
  const double em = font.size * 1000.0 / 72.0;
  cairo_save(cr);
  if (item.clip) {
    cairo_rectangle(cr, item.x, item.y, item.w, item.h);
    cairo_clip(cr);
  }
  cairo_set_font_face(cr, faces_.get(font));
  cairo_set_font_size(cr, em);
  // Red is the low byte: 0x0000FF is pure red.
  cairo_set_source_rgb(cr, (font.color & 0xFF) / 255.0, ((font.color >> 8) & 0xFF) / 255.0,
                       ((font.color >> 16) & 0xFF) / 255.0);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  double x = item.x;
  // In a box at x 1000, 500 wide, an advance of 300 starts at 1200 when right-aligned and 1100
  // when centred. A text wider than its box starts left of it.
  if (item.align == Align::kRight) x = item.x + item.w - te.x_advance;
  if (item.align == Align::kCenter) x = item.x + (item.w - te.x_advance) / 2;
  const double baseline = item.y + fe.ascent;
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text.c_str());
  // Lines span the advance, in the text's colour and under its clip.
  if (font.underline) {
    draw_line(cr, x, baseline + kUnderlineOffset * em, te.x_advance, kUnderlineThickness * em);
  }
  if (font.strikeout) {
    draw_line(cr, x, baseline + kStrikeoutOffset * em, te.x_advance, kStrikeoutThickness * em);
  }
  cairo_restore(cr);
}

}  // namespace platform
