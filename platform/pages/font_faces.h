// The faces that page fonts are drawn with: a Font's face name, weight and
// slant matched once through fontconfig ("Arial" resolves to a
// metric-compatible face such as Liberation Sans) and kept as a cairo face.
// The PDF writer draws with them and the report measures its texts with
// them, so that a text measured to fit its box is the text that is drawn.
#ifndef PLATFORM_PAGES_FONT_FACES_H_
#define PLATFORM_PAGES_FONT_FACES_H_

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/pages/page.h"

namespace platform {

class FontFaces {
 public:
  FontFaces();
  ~FontFaces();
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;

  // The face for the font, owned by this object.
  cairo_font_face_t* get(const Font& font);

 private:
  struct FaceDeleter {
    void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
  };
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<cairo_font_face_t, FaceDeleter>>
      faces_;
};

// Valid UTF-8 for cairo: bad sequences become U+FFFD, NULs are dropped.
std::string clean_utf8(std::string_view s);

// Advance width of text in the font as its face draws it (metrics not
// hinted, as the PDF writer sets them), thousandths of an inch. Faces are
// kept per thread.
double drawn_text_width(std::string_view text, const Font& font);

}  // namespace platform

#endif  // PLATFORM_PAGES_FONT_FACES_H_
