// Page models to one PDF through cairo: a PDF page per model, sized to it,
// drawn in thousandths of an inch, with the faces of font_faces.h; a text's
// top is at the item's y, so the baseline lies the font's ascent below it.
// The texts are drawn as the preview's page drawer (page_cairo.h) draws them,
// one cairo_show_text a text, but with fewer calls: the PDF is the same.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/new_file.h"
#include "platform/pages/glyph_runs.h"
#include "platform/pages/page_writers.h"

namespace platform {
namespace {

constexpr double kPointsPerUnit = 72.0 / 1000.0;
// Where Arial draws its lines, in ems below (+) or above (-) the baseline,
// and how thick.
constexpr double kUnderlineOffset = 0.106;
constexpr double kUnderlineThickness = 0.073;
constexpr double kStrikeoutOffset = -0.259;
constexpr double kStrikeoutThickness = 0.050;
// cairo keeps points of a path (the current point too) in 24.8 fixed point.
constexpr double kFixedOne = 256;

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
template <typename T>
using Owned = std::unique_ptr<T, CairoDeleter>;

// The PDF goes into a new file that takes the final name only when whole,
// or (a series' PDF) into memory.
struct Sink {
  NewFile* file = nullptr;
  std::string* bytes = nullptr;
  Status error;  // the first failed write
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  Sink* sink = static_cast<Sink*>(closure);
  if (!sink->error.ok()) return CAIRO_STATUS_WRITE_ERROR;
  const std::string_view bytes(reinterpret_cast<const char*>(data), length);
  if (sink->bytes != nullptr) {
    sink->bytes->append(bytes);
    return CAIRO_STATUS_SUCCESS;
  }
  sink->error = sink->file->write(bytes);
  return sink->error.ok() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

struct Rect {
  double x, y, w, h;
};

// A line under or through a text, `length` long, centred `offset` ems below
// the baseline.
Rect line_of(double x, double baseline, double length, double em, double offset, double thickness) {
  return Rect{x, baseline + offset * em - thickness * em / 2, length, thickness * em};
}

// Draws the texts of a page from their glyph runs, making the PDF that
// cairo_show_text for each text makes, with fewer calls: each call is an
// operation that the PDF surface records, analyses and writes out at
// cairo_show_page, and that, more than the glyphs, is what a page costs.
// Consecutive texts of one font and colour, unclipped and without lines, go
// out as one cairo_show_text_glyphs (cairo writes such texts as one text
// object either way). A clipped text is drawn alone in its clip, and a
// text's lines right after it: both end the text object, so that the next
// text starts afresh at its own place, as it would have. (Inside one text
// object a text is placed after the widths of the glyphs before it, which
// the PDF holds only to a thousandth of an em.)
class PdfPageDrawer {
 public:
  // REQUIRES: `runs` lays out with cr's transformation and font options on
  // a PDF surface.
  PdfPageDrawer(cairo_t* cr, GlyphRuns& runs) : cr_(cr), runs_(runs) {}

  void draw(const TextItem& item) {
    const Font& font = item.font;
    if (font.size <= 0) return;  // nothing to see
    GlyphRuns::SizedFont& sized = runs_.font(font);
    const GlyphRuns::Run* run = runs_.run(sized, item.text);
    if (run == nullptr) return;
    const double em = sized.em;
    double x = item.x;
    if (item.align == Align::kRight) x = item.x + item.w - run->advance;
    if (item.align == Align::kCenter) x = item.x + (item.w - run->advance) / 2;
    const double baseline = item.y + sized.ascent;
    std::vector<Rect> lines;
    if (font.underline) {
      lines.push_back(
          line_of(x, baseline, run->advance, em, kUnderlineOffset, kUnderlineThickness));
    }
    if (font.strikeout) {
      lines.push_back(
          line_of(x, baseline, run->advance, em, kStrikeoutOffset, kStrikeoutThickness));
    }
    const uint32_t color = font.color & 0xFFFFFF;
    const bool clip = item.clip;
    if (clip || run->flags != 0 || sized.scaled != batch_font_ || color != batch_color_) flush();
    batch_font_ = sized.scaled;
    batch_color_ = color;
    // The text starts where cairo_move_to would put it: on the device's grid
    // of fixed-point numbers, as cairo_show_text draws from there.
    double origin_x = x, origin_y = baseline;
    cairo_user_to_device(cr_, &origin_x, &origin_y);
    origin_x = std::nearbyint(origin_x * kFixedOne) / kFixedOne;
    origin_y = std::nearbyint(origin_y * kFixedOne) / kFixedOne;
    cairo_device_to_user(cr_, &origin_x, &origin_y);
    // Unclipped glyphs without ink (blanks) are an operation that cairo
    // leaves out when alone; in the batch they would be written.
    if (clip || run->ink.width > 0 || run->ink.height > 0) {
      double pen_x = origin_x, pen_y = origin_y;
      for (const GlyphRuns::Glyph& g : run->glyphs) {
        glyphs_.push_back(cairo_glyph_t{g.index, pen_x, pen_y});
        pen_x += g.x_advance;
        pen_y += g.y_advance;
      }
      utf8_ += run->utf8;
      if (run->clusters.empty()) {
        clusters_.insert(clusters_.end(), run->glyphs.size(), cairo_text_cluster_t{1, 1});
      } else {
        clusters_.insert(clusters_.end(), run->clusters.begin(), run->clusters.end());
      }
    }
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    flags_ = run->flags;
    // Lines are drawn right after their text, as a text drawn after them
    // starts a new text object in the PDF.
    if (!clip && lines.empty()) return;
    if (!clip) {
      flush();
      return;
    }
    use(batch_font_, batch_color_);  // outside the save, so that it stays set
    cairo_save(cr_);
    cairo_rectangle(cr_, item.x, item.y, item.w, item.h);
    cairo_clip(cr_);
    flush();
    cairo_restore(cr_);
  }

  // Draws what is batched.
  void flush() {
    if (glyphs_.empty() && lines_.empty()) return;
    use(batch_font_, batch_color_);
    if (!glyphs_.empty()) {
      cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                             static_cast<int>(glyphs_.size()), clusters_.data(),
                             static_cast<int>(clusters_.size()), flags_);
    }
    // Each line a fill of its own, as a rectangle path is written as the
    // PDF's rectangle only when it is alone.
    for (const Rect& r : lines_) {
      cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
      cairo_fill(cr_);
    }
    utf8_.clear();
    glyphs_.clear();
    clusters_.clear();
    lines_.clear();
    flags_ = cairo_text_cluster_flags_t(0);
  }

 private:
  void use(cairo_scaled_font_t* font, uint32_t color) {
    if (font != font_) {
      cairo_set_scaled_font(cr_, font);
      font_ = font;
    }
    if (color != color_) {
      cairo_set_source_rgb(cr_, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                           ((color >> 16) & 0xFF) / 255.0);
      color_ = color;
    }
  }

  cairo_t* cr_;
  GlyphRuns& runs_;
  // What cr_ draws with now (set outside every save, so that no restore
  // changes them).
  cairo_scaled_font_t* font_ = nullptr;
  int64_t color_ = -1;
  // The batch.
  cairo_scaled_font_t* batch_font_ = nullptr;
  uint32_t batch_color_ = 0;
  std::string utf8_;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  cairo_text_cluster_flags_t flags_ = cairo_text_cluster_flags_t(0);
  std::vector<Rect> lines_;
};

Status fail(const std::string& path, const std::string& why) {
  return Status::io("cannot write the PDF file " + path + ": " + why);
}

// The system's reason in a failure of the new file, without the name.
std::string reason(const Status& st, const std::string& path) {
  const std::string prefix = "cannot write " + path + ": ";
  return st.text().rfind(prefix, 0) == 0 ? st.text().substr(prefix.size()) : st.text();
}

// The document's metadata and outline, told to the surface before its
// first page (cairo writes them when it finishes).
void describe(cairo_surface_t* surface, const PdfDocument& document, int count) {
  const DocumentInfo& info = document.info;
  const std::pair<cairo_pdf_metadata_t, const std::string*> fields[] = {
      {CAIRO_PDF_METADATA_TITLE, &info.title},
      {CAIRO_PDF_METADATA_SUBJECT, &info.subject},
      {CAIRO_PDF_METADATA_CREATOR, &info.creator},
      {CAIRO_PDF_METADATA_CREATE_DATE, &info.created},
  };
  for (const auto& [field, value] : fields) {
    if (!value->empty()) cairo_pdf_surface_set_metadata(surface, field, value->c_str());
  }
  for (const OutlineEntry& entry : document.outline) {
    if (entry.page < 1 || entry.page > count) continue;
    const std::string link = "page=" + std::to_string(entry.page);
    cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT, entry.title.c_str(),
                                  link.c_str(), cairo_pdf_outline_flags_t(0));
  }
}

// What the drawing of every page of the writer's PDFs starts from: the
// font options and the scale to thousandths of an inch.
void set_up(cairo_t* cr) {
  Owned<cairo_font_options_t> options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options.get());
  cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
}

// Draws the pages into the sink (a file created, left uncommitted), the
// PDF of `path`; `page` is page 0, loaded. The texts are laid out by
// `shared` when given (a series of PDFs), else anew for this PDF.
Status draw_pdf(int count, const PageSource& source, int copies, Page page, Sink& sink,
                const std::string& path, const PdfDocument& document, GlyphRuns* shared = nullptr) {
  Status st;
  Owned<cairo_surface_t> surface(cairo_pdf_surface_create_for_stream(
      write_to_sink, &sink, page.width * kPointsPerUnit, page.height * kPointsPerUnit));
  describe(surface.get(), document, count);
  Owned<cairo_t> cr(cairo_create(surface.get()));
  set_up(cr.get());
  {
    std::optional<GlyphRuns> own;
    if (shared == nullptr) own.emplace(cr.get());
    PdfPageDrawer drawer(cr.get(), shared != nullptr ? *shared : *own);
    bool loaded = true;  // page 0 is in hand
    for (int copy = 0; copy < std::max(copies, 1) && st.ok(); ++copy) {
      for (int n = 0; n < count && st.ok(); ++n) {
        if (!loaded) st = source(n, &page);
        loaded = false;
        if (!st.ok()) break;
        cairo_pdf_surface_set_size(surface.get(), page.width * kPointsPerUnit,
                                   page.height * kPointsPerUnit);
        cairo_identity_matrix(cr.get());
        cairo_scale(cr.get(), kPointsPerUnit, kPointsPerUnit);
        for (const TextItem& item : page.items) drawer.draw(item);
        drawer.flush();
        cairo_show_page(cr.get());
      }
    }
  }
  const cairo_status_t drawn = cairo_status(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t finished = cairo_surface_status(surface.get());
  surface.reset();
  // Whatever failed, the file removes what it had written.
  if (!st.ok()) return st;
  if (!sink.error.ok()) return fail(path, reason(sink.error, path));
  if (drawn != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(drawn));
  if (finished != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(finished));
  return Status();
}

}  // namespace

Status write_pdf(int count, const PageSource& source, int copies, const std::string& path,
                 const PdfDocument& document) {
  if (count <= 0)
    return Status::invalid("cannot write the PDF file " + path + ": there are no pages");
  Page page;
  Status st = source(0, &page);
  if (!st.ok()) return st;
  NewFile file;
  if (st = file.create(path); !st.ok()) return fail(path, reason(st, path));
  Sink sink{&file, nullptr, Status()};
  if (st = draw_pdf(count, source, copies, std::move(page), sink, path, document); !st.ok()) {
    return st;
  }
  if (st = file.commit(); !st.ok()) return fail(path, reason(st, path));
  return Status();
}

Status write_pdf_into(NewFile* file, int count, const PageSource& source,
                      const PdfDocument& document) {
  const std::string& path = file->target();
  if (count <= 0)
    return Status::invalid("cannot write the PDF file " + path + ": there are no pages");
  Page page;
  Status st = source(0, &page);
  Sink sink{file, nullptr, Status()};
  if (st.ok()) st = draw_pdf(count, source, 1, std::move(page), sink, path, document);
  if (!st.ok()) file->discard();
  return st;
}

// The texts of a series are laid out on a surface of their own that no
// page is drawn on, with the transformation and font options that each
// PDF's drawing has: cairo gives both the same scaled fonts.
struct PdfSeries::Fonts {
  Owned<cairo_surface_t> surface{cairo_pdf_surface_create_for_stream(
      [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr, 1,
      1)};
  Owned<cairo_t> cr{cairo_create(surface.get())};
  GlyphRuns runs{cr.get()};  // lays out only when asked, after set_up()
  Fonts() { set_up(cr.get()); }
};

PdfSeries::PdfSeries() : fonts_(std::make_unique<Fonts>()) {}
PdfSeries::~PdfSeries() = default;

Status PdfSeries::write(int count, const PageSource& source, const PdfDocument& document,
                        const std::string& path, std::string* bytes) {
  bytes->clear();
  if (count <= 0)
    return Status::invalid("cannot write the PDF file " + path + ": there are no pages");
  Page page;
  Status st = source(0, &page);
  Sink sink{nullptr, bytes, Status()};
  if (st.ok())
    st = draw_pdf(count, source, 1, std::move(page), sink, path, document, &fonts_->runs);
  if (!st.ok()) bytes->clear();
  return st;
}

Status write_pdf(const std::vector<const Page*>& pages, int copies, const std::string& path,
                 const PdfDocument& document) {
  return write_pdf(
      static_cast<int>(pages.size()),
      [&pages](int index, Page* page) {
        *page = *pages[index];
        return Status();
      },
      copies, path, document);
}

}  // namespace platform
