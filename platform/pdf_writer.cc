// Page models to one PDF through cairo: a PDF page per model, sized to it,
// drawn in thousandths of an inch by the page drawer the preview shares
// (page_cairo.h).
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/new_file.h"
#include "platform/page_cairo.h"
#include "platform/page_writers.h"

namespace platform {
namespace {

constexpr double kPointsPerUnit = 72.0 / 1000.0;

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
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
  // Whatever failed, `file` removes what it had written.
  if (!sink.error.ok()) return fail(path, reason(sink.error, path));
  if (drawn != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(drawn));
  if (finished != CAIRO_STATUS_SUCCESS) return fail(path, cairo_status_to_string(finished));
  if (Status st = file.commit(); !st.ok()) return fail(path, reason(st, path));
  return Status();
}

}  // namespace platform
