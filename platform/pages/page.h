// The page model: what one finished page of a report holds, in thousandths
// of an inch from the page's top-left corner. Every page writer (Windows
// Metafile, PDF) draws from it, and pages are saved to and loaded from a
// compact file so that a run never holds its pages in memory.
#ifndef PLATFORM_PAGES_PAGE_H_
#define PLATFORM_PAGES_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

struct Font {
  std::string face = "Arial";
  int size = 8;        // points
  uint32_t color = 0;  // 0xBBGGRR
  int weight = 400;    // 100 to 900
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool operator==(const Font&) const = default;
};

enum class Align { kLeft, kRight, kCenter };

// One text on the page. The box (x, y, w, h) is the control's; the text sits
// at the top of the box, aligned in it horizontally. When clip is set, nothing
// is drawn outside the box (fields of a declared width).
struct TextItem {
  int x = 0, y = 0, w = 0, h = 0;
  Align align = Align::kLeft;
  bool clip = false;
  Font font;
  std::string text;  // UTF-8
};

struct Page {
  int width = 11000;  // the form's page: 11 x 11 inches
  int height = 11000;
  bool landscape = false;  // width and height already swapped when set
  std::vector<TextItem> items;
};

// Save and load the model (used between preview and printing).
Status save_page(const Page& page, const std::string& path);
Status load_page(const std::string& path, Page* page);

// The bytes of a page file (checksum included), and the page read back from
// them; `name` names the bytes in a failure.
std::string page_file_bytes(const Page& page);
Status parse_page_file(std::string_view bytes, const std::string& name, Page* page);

// Page model file that belongs to a page picture: "x/page0001.wmf" gives
// "x/page0001.page".
std::string page_model_path(const std::string& picture_path);

// Advance width of text in the font, thousandths of an inch (Arial-compatible
// metrics, used for default control widths and alignment).
int text_width(std::string_view text, const Font& font);
// Height of one line in the font, thousandths of an inch.
int line_height(const Font& font);

}  // namespace platform

#endif  // PLATFORM_PAGES_PAGE_H_
