// Inside of the report engine, shared by report.cc (placing bands, group
// rules) and report_pages.cc (the private folder of finished pages, loading
// them back and printing on close). Not for use outside the engine.
#ifndef PLATFORM_REPORT_REPORT_STATE_H_
#define PLATFORM_REPORT_REPORT_STATE_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/report/band_drawer.h"
#include "platform/report/page_keeper.h"
#include "platform/report/page_models.h"
#include "platform/report/report.h"

namespace platform {

struct Report::State {
  FormDefinition form;
  bool open = false;
  bool closed = false;
  bool landscape = false;
  PageQueue* queue = nullptr;
  // Whether the pages are drawn and kept; when not, they are only counted
  // (Report::count_pages_only).
  bool draw = true;
  // Whether each finished page's model is kept (Report::keep_pictures_only).
  bool keep_models = true;

  // Finished pages: their models are kept in files in `folder`
  // (page_models.h). A picture is written for each only when
  // picture_prefix is set: beside the outputs, for the copy step.
  int pages = 0;
  std::string folder;  // created with the first finished page
  PageModels models;
  std::string picture_prefix;
  bool pictures_left = true;  // pictures beside the outputs not renamed yet
  int picture_failed = 0;     // the first page whose picture could not be written
  Status picture_error;       // and why
  std::string write_error;    // the first failure to keep a page, if any
  // The outline and metadata of the pages (the queue has a copy).
  PdfDocument document;
  // Whether the outline is kept: not when nobody reads the pages but the
  // pictures beside the outputs, or nobody at all.
  bool keep_outline = true;
  // The document the outline goes into: the queue's, where there is one,
  // so that it is kept once.
  PdfDocument& outline_document() { return queue ? queue->document : document; }
  const PdfDocument& outline_document() const { return queue ? queue->document : document; }

  // The page being filled, as the report's thread breaks the pages.
  bool page_started = false;
  int page_number = 0;
  int body_used = 0;  // height of the body area taken on this page
  bool body_printed = false;
  // The page being drawn: the drawing thread's own (drawer below).
  Page page;

  // The group.
  bool group_open = false;
  std::string group_value;
  std::vector<double> totals;  // one per control of the group footer

  // Keeps the finished pages on threads of its own: their models, pictures
  // and the failures to write them (models, picture_failed,
  // picture_error, write_error) are its own until wait() returns. After
  // what it writes, so that it stops before any of it goes.
  mutable PageKeeper keeper{
      [this](const Page& page, PageBytes* bytes) { page_bytes(page, bytes); },
      [this](const PageBytes& bytes, int number) { keep_page(bytes, number); }};
  // Draws the bands printed (page, the measures above) and hands the
  // finished pages to the keeper, on a thread of its own: those are its own
  // until settle() returns. After the keeper, so that it stops before it.
  mutable BandDrawer drawer{[this](const Drawing& drawing) { carry_out(drawing); }};
  // Every band printed drawn and every finished page kept.
  void settle() const {
    drawer.settle();
    keeper.wait();
  }

  std::vector<Control*> all_controls();
  int band_height(const Band& band) const;
  // On the report's thread: the band's values handed to the drawer.
  void draw_band(const Band& band, int left, int top, bool is_footer);
  DrawnValue control_value(const Control& c, size_t index_in_footer, bool in_footer) const;
  // On the drawing thread.
  void carry_out(const Drawing& drawing);
  void draw_band_now(const Drawing& drawing);
  std::string control_text(const Control& c, const DrawnValue& value) const;
  // The width of a field without a declared width: its picture's full width
  // in the control's font, measured once per control and font, not for
  // every cell drawn.
  int picture_box_width(const Control& c, const Font& font);
  struct BoxWidth {
    Font font;
    std::string picture;
    int width = 0;
  };
  std::unordered_map<const Control*, BoxWidth> box_widths;
  // A control's last text in its font, with what it measured: a label's
  // text is the same on every page, and many fields repeat theirs, so each
  // is measured once until its text or font changes. By band, one entry a
  // control in its order.
  struct Measured {
    Font font;
    std::string text;
    int width = -1;  // text_width, -1 until measured
    int fit = -1;    // fit_width, -1 until measured
  };
  std::unordered_map<const Band*, std::vector<Measured>> measured;
  // `kept` for `text` in `font`: measured anew when either changed.
  static Measured& measuring(Measured& kept, const std::string& text, const Font& font);
  static int text_width_of(Measured& kept, const std::string& text, const Font& font);
  static int fit_width_of(Measured& kept, const std::string& text, const Font& font);
  void start_page();
  void finish_page();
  void place_body_band(const Band& band);
  void add_to_totals();
  void print_group_footer();

  // report_pages.cc
  Status load_model(int number, Page* page) const;
  bool ensure_folder();
  // On the report's thread, as page `number` is finished: the private
  // folder made, the page listed in the queue; false when the folder could
  // not be made (recorded), and then the page is not kept.
  bool list_page(int number);
  void page_bytes(const Page& finished, PageBytes* bytes) const;
  void keep_page(const PageBytes& bytes, int number);
  void remove_folder();
  void record_error(const std::string& text);
  Status load_pages(std::vector<Page>* out) const;
  Status print_pages();
};

}  // namespace platform

#endif  // PLATFORM_REPORT_REPORT_STATE_H_
