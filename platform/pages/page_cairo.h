// Drawing a page model with cairo: the one drawing code of the PDF writer
// and of the print preview, so that what the preview shows is what prints.
// The page is drawn in thousandths of an inch from its top-left corner: the
// caller scales the context to its device first. Faces are those of
// font_faces.h, the ones the report measures its texts with; a text's top is
// at the item's y, so the baseline lies the font's ascent below it.
#ifndef PLATFORM_PAGES_PAGE_CAIRO_H_
#define PLATFORM_PAGES_PAGE_CAIRO_H_

#include <cairo.h>

#include "platform/pages/font_faces.h"
#include "platform/pages/page.h"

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
  void draw_item(cairo_t* cr, const TextItem& item);

  FontFaces faces_;
};

}  // namespace platform

#endif  // PLATFORM_PAGES_PAGE_CAIRO_H_
