// The report engine: a report built from a form definition (bands of
// controls on a page), printed band by band, with one group on a variable,
// page header and footer, and a preview mode in which each finished page
// becomes a page picture (a Windows Metafile in a private folder) listed in
// the page queue. Printing on close sends the previewed pages to the printer
// settings of printer.h.
//
// Printing rules:
//  1. Bands print top to bottom in the body area in the order printed; a band
//     that does not fit in the rest of the page moves whole to the next page;
//     one taller than the whole body area prints at the top of a fresh page,
//     cut at the page bottom.
//  2. The page header prints at the top of every page; the page number counts
//     from 1 for the first page and is never reset. The page footer prints at
//     the bottom of every page.
//  3. Printing a band that belongs to the group (`in_group`) when the group
//     value differs from its value at the previous such print (or at the
//     first): the previous group's footer prints (if any), a new page begins
//     unless nothing is in the body of the current page yet, the group header
//     prints, then the band.
//  4. Each print of a group band adds its group-total sources to the group
//     totals; after the group footer prints the totals restart at zero.
//  5. Other bands never change the group; the last group's footer prints when
//     the last page is ended.
//  6. A control of a declared width whose text is wider than its box is put
//     on the page at a smaller size, or over the box's lines (text_fit.h),
//     never cut mid-letter; every page writer draws what the page holds.
#ifndef PLATFORM_REPORT_REPORT_H_
#define PLATFORM_REPORT_REPORT_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pages/outline.h"
#include "platform/pages/page.h"
#include "platform/report/page_queue.h"

namespace platform {

inline constexpr int kDefaultSize = -1;

enum class ControlKind { kLabel, kField, kGroupTotal, kPageNumber };

// A field reads its variable when its band prints: either a text or a number
// (number also for dates, times and page numbers, which pictures format).
struct Binding {
  std::function<std::string()> text;  // set for text variables
  std::function<double()> number;     // set for numeric, date and time ones
};

struct Control {
  std::string name;  // "?LOC:EMPRESA", "" for unnamed labels
  ControlKind kind = ControlKind::kLabel;
  std::string text;     // label text
  std::string picture;  // fields, totals, page number
  Binding value;        // fields; for group totals, the number summed
  int x = 0, y = 0;
  int w = kDefaultSize, h = kDefaultSize;
  Align align = Align::kLeft;
  bool has_font = false;  // else the report's default font
  Font font;
};

struct Band {
  std::string name;  // "?LOC:DETAIL2", "" when not printed by name
  int x = kDefaultSize, y = kDefaultSize;
  int w = kDefaultSize, h = kDefaultSize;
  bool in_group = false;  // printing it tests the group (rule 3)
  std::vector<Control> controls;
};

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

struct FormDefinition {
  Font default_font;  // "Arial" 8 points
  int page_width = 11000, page_height = 11000;
  Area body;
  Band page_header;  // x, y relative to the page
  Band page_footer;
  Band group_header;  // x, y relative to the body area
  Band group_footer;
  // The group's value, as a text: the group changes when it differs.
  std::function<std::string()> group_value;
  // The outline entry's title of a group, read when its header prints: the
  // entry points at the page the header is on. None: no outline.
  std::function<std::string()> group_title;
  std::vector<Band> details;  // printed by name (or first: the group band)
};

class Report {
 public:
  explicit Report(FormDefinition form);
  ~Report();  // removes the private folder of its page pictures
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void open();
  // Controls numbered 1..control_count() in declaration order across bands
  // (page header, group header, details, group footer, page footer).
  int control_count() const;
  void set_font(int control_number, const Font& font);
  void set_landscape();
  // From now on each finished page becomes a page picture listed in *queue.
  void set_preview(PageQueue* queue);
  // Each finished page's picture is written beside the outputs whose base
  // name is `base` (T), under a temporary name that the queue lists, for
  // the copy step to rename into place; what is not renamed goes with the
  // report. Without this, no picture is written.
  void keep_pictures_beside(const std::string& base);
  // Nobody reads this report's pages (no preview shows them, nothing prints
  // them, no picture is kept): from now on the pages are broken, counted,
  // numbered and listed in the queue as ever, by the same rules, but nothing
  // is drawn on them and nothing of them is kept, so loading one fails; nor
  // is their outline.
  // REQUIRES: before the first print.
  void count_pages_only();
  // Only the pictures beside the outputs read this report's pages (no
  // preview shows them, nothing prints them): from now on no page model is
  // kept, so loading one fails, nor the outline; the pictures are written as
  // ever.
  // REQUIRES: before the first print.
  void keep_pictures_only();
  // Whether each page's picture is written beside the outputs.
  bool keeps_pictures() const;
  // Every picture written beside the outputs has been given a name of the
  // outputs: none is left to remove with the report.
  void pictures_taken();
  // Prints the named detail band (rules above).
  void print(const std::string& band_name);
  // Ends the current page: the last group's footer, then the page is done.
  void end_page();
  // Marks the report so that close() sends the previewed pages to the printer.
  void set_print_on_close(bool on) { print_on_close_ = on; }
  // Closes the report; prints the pages when marked. Fails when a page
  // could not be kept or printing failed.
  Status close();
  // After close(): the pages went to the printer (or its file) whole.
  bool sent_to_printer() const { return sent_to_printer_; }

  // The document's metadata, which every PDF of the pages carries.
  void set_document_info(DocumentInfo info);
  // The metadata and the outline of the pages finished so far (an entry
  // per group begun, in order).
  const PdfDocument& document() const;

  int pages() const;
  // Page models of the finished pages, in order (loaded from the folder).
  Status load_pages(std::vector<Page>* pages) const;
  // The model of finished page n (from 1).
  Status load_page_model(int n, Page* page) const;
  // The first page (from 1) whose picture could not be written beside the
  // outputs, 0 when none, and the system's reason.
  Status picture_status(int* page) const;

 private:
  struct State;
  // Shared with the queue's model reader, which may outlive the report.
  std::shared_ptr<State> state_;
  bool print_on_close_ = false;
  bool sent_to_printer_ = false;
};

}  // namespace platform

#endif  // PLATFORM_REPORT_REPORT_H_
