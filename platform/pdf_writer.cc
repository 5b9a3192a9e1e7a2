// Page models to one PDF through cairo: a PDF page per model, sized to it,
// drawn in thousandths of an inch, with the faces of font_faces.h; a text's
// top is at the item's y, so the baseline lies the font's ascent below it.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/font_faces.h"
#include "platform/new_file.h"
#include "platform/page_writers.h"

namespace platform {
namespace {

constexpr double kPointsPerUnit = 72.0 / 1000.0;
// Where Arial draws its lines, in ems below (+) or above (-) the baseline,
// and how thick.
constexpr double kUnderlineOffset = 0.106;
constexpr double kUnderlineThickness = 0.073;
constexpr double kStrikeoutOffset = -0.259;
constexpr double kStrikeoutThickness = 0.050;

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
template <typename T>
using Owned = std::unique_ptr<T, CairoDeleter>;

// The PDF goes into a new file that takes the final name only when whole.
struct Sink {
  NewFile* file = nullptr;
  Status error;  // the first failed write
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  Sink* sink = static_cast<Sink*>(closure);
  if (!sink->error.ok()) return CAIRO_STATUS_WRITE_ERROR;
  sink->error = sink->file->write(std::string_view(reinterpret_cast<const char*>(data), length));
  return sink->error.ok() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void draw_line(cairo_t* cr, double x, double y, double length, double thickness) {
  cairo_rectangle(cr, x, y - thickness / 2, length, thickness);
  cairo_fill(cr);
}

void draw_item(cairo_t* cr, FontFaces* faces, const TextItem& item) {
  const std::string text = clean_utf8(item.text);
  if (text.empty() || item.font.size <= 0) return;  // nothing to see
  const Font& font = item.font;
  const double em = font.size * 1000.0 / 72.0;
  cairo_save(cr);
  if (item.clip) {
    cairo_rectangle(cr, item.x, item.y, item.w, item.h);
    cairo_clip(cr);
  }
  cairo_set_font_face(cr, faces->get(font));
  cairo_set_font_size(cr, em);
  cairo_set_source_rgb(cr, (font.color & 0xFF) / 255.0, ((font.color >> 8) & 0xFF) / 255.0,
                       ((font.color >> 16) & 0xFF) / 255.0);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  double x = item.x;
  if (item.align == Align::kRight) x = item.x + item.w - te.x_advance;
  if (item.align == Align::kCenter) x = item.x + (item.w - te.x_advance) / 2;
  const double baseline = item.y + fe.ascent;
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text.c_str());
  if (font.underline) {
    draw_line(cr, x, baseline + kUnderlineOffset * em, te.x_advance, kUnderlineThickness * em);
  }
  if (font.strikeout) {
    draw_line(cr, x, baseline + kStrikeoutOffset * em, te.x_advance, kStrikeoutThickness * em);
  }
  cairo_restore(cr);
}

Status fail(const std::string& path, const std::string& why) {
  return Status::io("cannot write the PDF file " + path + ": " + why);
}

// The system's reason in a failure of the new file, without the name.
std::string reason(const Status& st, const std::string& path) {
  const std::string prefix = "cannot write " + path + ": ";
  return st.text().rfind(prefix, 0) == 0 ? st.text().substr(prefix.size()) : st.text();
}

}  // namespace

Status write_pdf(const std::vector<const Page*>& pages, int copies, const std::string& path) {
  if (pages.empty())
    return Status::invalid("cannot write the PDF file " + path + ": there are no pages");
  NewFile file;
  if (Status st = file.create(path); !st.ok()) return fail(path, reason(st, path));
  Sink sink{&file, Status()};
  Owned<cairo_surface_t> surface(cairo_pdf_surface_create_for_stream(
      write_to_sink, &sink, pages[0]->width * kPointsPerUnit, pages[0]->height * kPointsPerUnit));
  Owned<cairo_t> cr(cairo_create(surface.get()));
  Owned<cairo_font_options_t> options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr.get(), options.get());
  FontFaces faces;
  for (int copy = 0; copy < std::max(copies, 1); ++copy) {
    for (const Page* page : pages) {
      cairo_pdf_surface_set_size(surface.get(), page->width * kPointsPerUnit,
                                 page->height * kPointsPerUnit);
      cairo_identity_matrix(cr.get());
      cairo_scale(cr.get(), kPointsPerUnit, kPointsPerUnit);
      for (const TextItem& item : page->items) draw_item(cr.get(), &faces, item);
      cairo_show_page(cr.get());
    }
  }
  const cairo_status_t drawn = cairo_status(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t finished = cairo_surface_status(surface.get());
  surface.reset();
  // Whatever failed, `file` removes what it had written.
  if (!sink.error.ok()) return fail(path, reason(sink.error, path));
  if (drawn != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(drawn));
  if (finished != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(finished));
  if (Status st = file.commit(); !st.ok()) return fail(path, reason(st, path));
  return Status();
}

}  // namespace platform
