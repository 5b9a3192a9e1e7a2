/*
 * Shrinks a text point by point until fit_width says it fits, then breaks what is still too wide
 * between words, measuring with the same fit_width so both steps agree.
 */
#include "platform/report/text_fit.h"

#include <algorithm>
#include <cmath>

#include "platform/pages/font_faces.h"

namespace platform {

int fit_width(std::string_view text, const Font& font) {
  // Rounded up, so a text a fraction too wide does not pass: 100.2 counts as 101.
  const double drawn = std::ceil(drawn_text_width(text, font));
  return std::max(text_width(text, font), static_cast<int>(drawn));
}

FittedText fit_text(std::string_view text, const Font& font, int width, int height) {
  FittedText fitted{font, {std::string(text)}};
  Font& f = fitted.font;
  while (f.size > kMinFitSize && fit_width(text, f) > width) --f.size;
  const int line = line_height(f);
  // Whole lines only: height 250 with lines of 120 gives 2.
  const int room = line > 0 ? height / line : 1;
  if (room < 2 || fit_width(text, f) <= width) return fitted;

  // Words into lines, each as long as the width allows; the last line the
  // box holds takes every word left.
  fitted.lines.clear();
  std::string current;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find(' ', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(from, end - from);
    from = end + 1;
    // Runs of spaces collapse to one.
    if (word.empty()) continue;
    std::string longer = current.empty() ? std::string(word) : current + ' ' + std::string(word);
    const bool last_line = static_cast<int>(fitted.lines.size()) + 1 == room;
    // An empty line takes its word even when too wide, so no blank line is pushed.
    if (current.empty() || last_line || fit_width(longer, f) <= width) {
      current = std::move(longer);
    } else {
      fitted.lines.push_back(std::move(current));
      current = std::string(word);
    }
  }
  if (!current.empty()) fitted.lines.push_back(std::move(current));
  return fitted;
}

}  // namespace platform
