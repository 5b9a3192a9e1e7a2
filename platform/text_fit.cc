/*
 * Takes the wider of two measurements, the fractional one rounded up so that no overhang is lost,
 * and steps a font down until that width fits.
 */
#include "platform/text_fit.h"

#include <algorithm>
#include <cmath>

#include "platform/font_faces.h"

namespace platform {

int fit_width(std::string_view text, const Font& font) {
  const double drawn = std::ceil(drawn_text_width(text, font));
  return std::max(text_width(text, font), static_cast<int>(drawn));
}

Font fitted_font(std::string_view text, const Font& font, int width) {
  Font fitted = font;
  while (fitted.size > kMinFitSize && fit_width(text, fitted) > width) --fitted.size;
  return fitted;
}

}  // namespace platform
