// Fitting a text to its box: a control whose text is wider than its box at
// its font is drawn at a smaller size instead of being cut mid-letter. The
// report applies it where it builds the page model, so the page pictures,
// the PDF and the preview all draw the fitted size.
#ifndef PLATFORM_TEXT_FIT_H_
#define PLATFORM_TEXT_FIT_H_

#include <string_view>

#include "platform/page.h"

namespace platform {

// The smallest size a text is made to fit at, in points.
inline constexpr int kMinFitSize = 5;

// Width of text in the font as it is drawn: the wider of the Arial metrics
// that metafile readers lay the text out with and the face that the PDF
// draws, thousandths of an inch.
int fit_width(std::string_view text, const Font& font);

// The font to draw text with in a box `width` wide: the font itself when the
// text fits; else the same font at the largest whole size at which it fits,
// but not below kMinFitSize (a font already smaller is kept).
Font fitted_font(std::string_view text, const Font& font, int width);

}  // namespace platform

#endif  // PLATFORM_TEXT_FIT_H_
