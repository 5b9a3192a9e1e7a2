// Drawing a page model with cairo: the one drawing code of the PDF writer
// and of the print preview, so that what the preview shows is what prints.
// The page is drawn in thousandths of an inch from its top-left corner: the
// caller scales the context to its device first. Faces are found by
// fontconfig ("Arial" resolves to a metric-compatible face such as
// Liberation Sans); a text's top is at the item's y, so the baseline lies the
// font's ascent below it.
#ifndef PLATFORM_PAGE_CAIRO_H_
#define PLATFORM_PAGE_CAIRO_H_

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/page.h"

namespace platform {

class PageDrawer {
 public:
  PageDrawer();
  ~PageDrawer();
  PageDrawer(const PageDrawer&) = delete;
  PageDrawer& operator=(const PageDrawer&) = delete;

  // Draws the page's texts on `cr` (the background is the caller's). Keeps
  // the faces it matched for the next pages.
  void draw(cairo_t* cr, const Page& page);

 private:
  struct FaceDeleter {
    void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
  };
  using FaceKey = std::tuple<std::string, int, bool>;
  cairo_font_face_t* face(const Font& font);
  void draw_item(cairo_t* cr, const TextItem& item);

  std::map<FaceKey, std::unique_ptr<cairo_font_face_t, FaceDeleter>> faces_;
};

}  // namespace platform

#endif  // PLATFORM_PAGE_CAIRO_H_
