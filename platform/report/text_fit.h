// Fitting a text to its box: a control whose text is wider than its box at
// its font is drawn at a smaller size instead of being cut mid-letter. The
// report applies it where it builds the page model, so the page pictures,
// the PDF and the preview all draw the fitted text.
#ifndef PLATFORM_REPORT_TEXT_FIT_H_
#define PLATFORM_REPORT_TEXT_FIT_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/pages/page.h"

namespace platform {

// The smallest size a text is made to fit at, in points.
inline constexpr int kMinFitSize = 5;

// Width of text in the font as it is drawn: the wider of the Arial metrics
// that metafile readers lay the text out with and the face that the PDF
// draws, thousandths of an inch.
int fit_width(std::string_view text, const Font& font);

// A text laid out in its box: the font it is drawn with and its lines, top
// to bottom, one line high each.
struct FittedText {
  Font font;
  std::vector<std::string> lines;
};

// The text in a box `width` x `height`: one line at its own font when it
// fits; else one line at the largest whole size, not below kMinFitSize, at
// which it fits (a font already smaller is kept). A text that does not fit
// even so is broken between words into as many lines as the box holds at
// that size (the last line takes the rest, and a box of one line keeps it
// whole on that line).
FittedText fit_text(std::string_view text, const Font& font, int width, int height);

}  // namespace platform

#endif  // PLATFORM_REPORT_TEXT_FIT_H_
