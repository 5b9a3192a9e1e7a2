// Page models to one PDF through cairo: a PDF page per model, sized to it,
// drawn in thousandths of an inch. Faces are found by fontconfig ("Arial"
// resolves to a metric-compatible face such as Liberation Sans); a text's
// top is at the item's y, so the baseline lies the font's ascent below it.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/page_cairo.h"
#include "platform/page_writers.h"

namespace platform {
namespace {

constexpr double kPointsPerUnit = 72.0 / 1000.0;

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(std::FILE* f) const { std::fclose(f); }
};
template <typename T>
using Owned = std::unique_ptr<T, CairoDeleter>;

struct Sink {
  std::FILE* file = nullptr;
  int error = 0;  // errno of the first failed write
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  Sink* sink = static_cast<Sink*>(closure);
  if (sink->error != 0) return CAIRO_STATUS_WRITE_ERROR;
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->error = errno != 0 ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

bool fail(const std::string& path, const std::string& why, std::string* error) {
  *error = "cannot write the PDF file " + path + ": " + why;
  std::remove(path.c_str());
  return false;
}

}  // namespace

bool write_pdf(const std::vector<const Page*>& pages, int copies, const std::string& path,
               std::string* error) {
  if (pages.empty()) {
    *error = "cannot write the PDF file " + path + ": there are no pages";
    return false;
  }
  Owned<std::FILE> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) {
    *error = "cannot write the PDF file " + path + ": " + std::strerror(errno);
    return false;
  }
  Sink sink{file.get()};
  Owned<cairo_surface_t> surface(cairo_pdf_surface_create_for_stream(
      write_to_sink, &sink, pages[0]->width * kPointsPerUnit, pages[0]->height * kPointsPerUnit));
  Owned<cairo_t> cr(cairo_create(surface.get()));
  PageDrawer drawer;
  for (int copy = 0; copy < std::max(copies, 1); ++copy) {
    for (const Page* page : pages) {
      cairo_pdf_surface_set_size(surface.get(), page->width * kPointsPerUnit,
                                 page->height * kPointsPerUnit);
      cairo_identity_matrix(cr.get());
      cairo_scale(cr.get(), kPointsPerUnit, kPointsPerUnit);
      drawer.draw(cr.get(), *page);
      cairo_show_page(cr.get());
    }
  }
  const cairo_status_t drawn = cairo_status(cr.get());
  cr.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t finished = cairo_surface_status(surface.get());
  surface.reset();
  if (sink.error != 0) return fail(path, std::strerror(sink.error), error);
  if (drawn != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(drawn), error);
  if (finished != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(finished), error);
  if (std::fclose(file.release()) != 0) return fail(path, std::strerror(errno), error);
  return true;
}

}  // namespace platform
