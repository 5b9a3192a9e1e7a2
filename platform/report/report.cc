// The report engine: places bands on the page model, applies the group rules
// and hands every finished page to report_pages.cc, which keeps it on disk.
//
// Page breaking: a page begins when the first band is printed on it (so a
// report that prints nothing has no page). A band that does not fit in the
// rest of the body area moves whole to the next page. A band taller than the
// whole body area prints at the top of a fresh page; the controls that would
// reach below the bottom of the page are left out, and the page counts as
// full.
#include "platform/report/report.h"

#include <algorithm>
#include <utility>

#include "platform/picture.h"
#include "platform/report/report_state.h"
#include "platform/report/text_fit.h"

namespace platform {
namespace {

bool is_default(int v) { return v == kDefaultSize; }

const Font& font_of(const Control& c, const FormDefinition& form) {
  return c.has_font ? c.font : form.default_font;
}

int control_height(const Control& c, const Font& font) {
  return is_default(c.h) ? line_height(font) : c.h;
}

}  // namespace

Report::Report(FormDefinition form) : state_(std::make_shared<State>()) {
  state_->form = std::move(form);
  state_->totals.assign(state_->form.group_footer.controls.size(), 0.0);
}

Report::~Report() { state_->remove_folder(); }

void Report::open() {
  state_->open = true;
  state_->closed = false;
}

int Report::control_count() const { return static_cast<int>(state_->all_controls().size()); }

void Report::set_font(int control_number, const Font& font) {
  std::vector<Control*> all = state_->all_controls();
  if (control_number < 1 || control_number > static_cast<int>(all.size())) return;
  Control& c = *all[control_number - 1];
  c.has_font = true;
  c.font = font;
}

void Report::set_landscape() { state_->landscape = true; }

void Report::set_preview(PageQueue* queue) {
  state_->queue = queue;
  queue->document = state_->document;
  std::weak_ptr<State> pages = state_;
  queue->load_model = [pages](size_t i, Page* page) {
    std::shared_ptr<State> s = pages.lock();
    if (!s) return Status::io("the report of these pages is closed");
    return s->load_model(static_cast<int>(i) + 1, page);
  };
}

void Report::count_pages_only() {
  state_->draw = false;
  state_->keep_outline = false;
}
void Report::keep_pictures_only() {
  state_->keep_models = false;
  state_->keep_outline = false;
}
bool Report::keeps_pictures() const { return !state_->picture_prefix.empty(); }

void Report::print(const std::string& band_name) {
  State& s = *state_;
  if (!s.open) return;
  auto it = std::find_if(s.form.details.begin(), s.form.details.end(),
                         [&](const Band& b) { return b.name == band_name; });
  if (it == s.form.details.end()) return;
  const Band& band = *it;
  if (band.in_group && s.form.group_value) {
    std::string value = s.form.group_value();
    if (!s.group_open || value != s.group_value) {
      if (s.group_open) s.print_group_footer();
      if (s.page_started && s.body_printed) s.finish_page();
      s.place_body_band(s.form.group_header);
      if (s.form.group_title && s.keep_outline) {
        // One copy: the queue's, where there is a queue.
        s.outline_document().outline.push_back({s.page_number, s.form.group_title()});
      }
      s.group_open = true;
      s.group_value = std::move(value);
    }
    s.add_to_totals();
  }
  s.place_body_band(band);
}

void Report::end_page() {
  State& s = *state_;
  if (!s.open) return;
  if (s.group_open) s.print_group_footer();
  if (s.page_started) s.finish_page();
  // Every page finished is drawn and listed.
  s.drawer.settle();
}

int Report::pages() const { return state_->pages; }

void Report::set_document_info(DocumentInfo info) {
  if (state_->queue) state_->queue->document.info = info;
  state_->document.info = std::move(info);
}

const PdfDocument& Report::document() const { return state_->outline_document(); }

// ---- State: placing bands -----------------------------------------------

std::vector<Control*> Report::State::all_controls() {
  std::vector<Control*> all;
  auto add = [&](Band& b) {
    for (Control& c : b.controls) all.push_back(&c);
  };
  add(form.page_header);
  add(form.group_header);
  for (Band& b : form.details) add(b);
  add(form.group_footer);
  add(form.page_footer);
  return all;
}

// Full width of a field's picture: as many digits as the picture shows, or
// as many average letters for a text picture.
int Report::State::picture_box_width(const Control& c, const Font& font) {
  BoxWidth& kept = box_widths[&c];
  if (kept.width == 0 || !(kept.font == font) || kept.picture != c.picture) {
    const size_t n = picture_width(c.picture);
    const char sample = is_text_picture(c.picture) ? 'n' : '0';
    kept.font = font;
    kept.picture = c.picture;
    kept.width = text_width(std::string(n, sample), font);
  }
  return kept.width;
}

int Report::State::band_height(const Band& band) const {
  if (!is_default(band.h)) return band.h;
  int bottom = 0;
  for (const Control& c : band.controls) {
    const int y = is_default(c.y) ? 0 : c.y;
    bottom = std::max(bottom, y + control_height(c, font_of(c, form)));
  }
  return bottom;
}

DrawnValue Report::State::control_value(const Control& c, size_t index_in_footer,
                                        bool in_footer) const {
  switch (c.kind) {
    case ControlKind::kLabel:
      return {};
    case ControlKind::kPageNumber:
      return static_cast<double>(page_number);
    case ControlKind::kGroupTotal:
      return in_footer ? totals[index_in_footer] : 0.0;
    case ControlKind::kField:
      if (c.value.text) return c.value.text();
      if (c.value.number) return c.value.number();
      return {};
  }
  return {};
}

std::string Report::State::control_text(const Control& c, const DrawnValue& value) const {
  if (c.kind == ControlKind::kLabel) return c.text;
  if (const auto* text = std::get_if<std::string>(&value)) {
    return format_picture(c.picture, std::string_view(*text));
  }
  if (const auto* number = std::get_if<double>(&value)) return format_picture(c.picture, *number);
  return "";
}

void Report::State::draw_band(const Band& band, int left, int top, bool is_footer) {
  // Where the band goes and what it takes of the page is the caller's; its
  // texts are composed only for a page that someone reads, on the drawing
  // thread, from the values the band has now.
  if (!draw) return;
  Drawing& drawing = drawer.add();
  drawing.kind = Drawing::kBand;
  drawing.band = &band;
  drawing.left = left;
  drawing.top = top;
  drawing.is_footer = is_footer;
  drawing.values.resize(band.controls.size());
  for (size_t i = 0; i < band.controls.size(); ++i) {
    drawing.values[i] = control_value(band.controls[i], i, is_footer);
  }
}

void Report::State::carry_out(const Drawing& drawing) {
  switch (drawing.kind) {
    case Drawing::kStartPage:
      page = Page{};
      if (form.page_width > 0) page.width = form.page_width;
      if (form.page_height > 0) page.height = form.page_height;
      if (landscape) {
        std::swap(page.width, page.height);
        page.landscape = true;
      }
      break;
    case Drawing::kBand:
      draw_band_now(drawing);
      break;
    case Drawing::kFinishPage:
      if (drawing.keep) keeper.hand_over(std::move(page), drawing.number);
      page = Page{};  // the finished page is the keeper's
      break;
  }
}

void Report::State::draw_band_now(const Drawing& drawing) {
  const Band& band = *drawing.band;
  const int left = drawing.left;
  const int top = drawing.top;
  std::vector<Measured>& kept = measured[&band];
  kept.resize(band.controls.size());
  for (size_t i = 0; i < band.controls.size(); ++i) {
    const Control& c = band.controls[i];
    const Font& font = font_of(c, form);
    TextItem item;
    item.text = control_text(c, drawing.values[i]);
    item.x = left + (is_default(c.x) ? 0 : c.x);
    item.y = top + (is_default(c.y) ? 0 : c.y);
    if (!is_default(c.w)) {
      item.w = c.w;
    } else if (c.kind == ControlKind::kLabel) {
      item.w = text_width_of(kept[i], item.text, font);
    } else {
      item.w = picture_box_width(c, font);
    }
    item.h = control_height(c, font);
    item.align = c.align;
    item.clip = !is_default(c.w);
    item.font = font;
    if (item.y + item.h > page.height) continue;  // cut at the page bottom
    if (!item.clip || fit_width_of(kept[i], item.text, font) <= item.w) {
      page.items.push_back(std::move(item));
      continue;
    }
    // A text wider than its declared box is drawn smaller, not cut; one line
    // of the box each. (One that fits stands as it is, above.)
    FittedText fitted = fit_text(item.text, font, item.w, item.h);
    item.font = fitted.font;
    const int line = fitted.lines.size() > 1 ? line_height(fitted.font) : item.h;
    for (size_t k = 0; k < fitted.lines.size(); ++k) {
      TextItem piece = item;
      piece.text = std::move(fitted.lines[k]);
      piece.y = item.y + static_cast<int>(k) * line;
      piece.h = k + 1 == fitted.lines.size() ? item.y + item.h - piece.y : line;
      page.items.push_back(std::move(piece));
    }
  }
}

Report::State::Measured& Report::State::measuring(Measured& kept, const std::string& text,
                                                  const Font& font) {
  if (kept.text != text || !(kept.font == font)) {
    kept.font = font;
    kept.text = text;
    kept.width = kept.fit = -1;
  }
  return kept;
}

int Report::State::text_width_of(Measured& kept, const std::string& text, const Font& font) {
  Measured& m = measuring(kept, text, font);
  if (m.width < 0) m.width = text_width(text, font);
  return m.width;
}

int Report::State::fit_width_of(Measured& kept, const std::string& text, const Font& font) {
  Measured& m = measuring(kept, text, font);
  if (m.fit < 0) m.fit = fit_width(text, font);
  return m.fit;
}

void Report::State::start_page() {
  if (draw) drawer.add().kind = Drawing::kStartPage;
  page_started = true;
  page_number = pages + 1;
  body_used = 0;
  body_printed = false;
  const Band& ph = form.page_header;
  draw_band(ph, is_default(ph.x) ? 0 : ph.x, is_default(ph.y) ? 0 : ph.y, false);
}

void Report::State::finish_page() {
  const Band& pf = form.page_footer;
  draw_band(pf, is_default(pf.x) ? 0 : pf.x, is_default(pf.y) ? 0 : pf.y, false);
  ++pages;
  // Listed as it finishes; a page nobody reads is counted and listed, and
  // no more.
  const bool listed = list_page(pages);
  if (draw) {
    Drawing& finish = drawer.add();
    finish.kind = Drawing::kFinishPage;
    finish.number = pages;
    finish.keep = listed;
  }
  page_started = false;
  body_used = 0;
  body_printed = false;
}

void Report::State::place_body_band(const Band& band) {
  const int dx = is_default(band.x) ? 0 : band.x;
  const int dy = is_default(band.y) ? 0 : band.y;
  const int need = dy + band_height(band);
  if (page_started && body_printed && body_used + need > form.body.h) finish_page();
  if (!page_started) start_page();
  draw_band(band, form.body.x + dx, form.body.y + body_used + dy, &band == &form.group_footer);
  // A band taller than the body leaves the page full.
  body_used = std::min(form.body.h, body_used + need);
  body_printed = true;
}

void Report::State::add_to_totals() {
  const auto& controls = form.group_footer.controls;
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    if (c.kind == ControlKind::kGroupTotal && c.value.number) totals[i] += c.value.number();
  }
}

void Report::State::print_group_footer() {
  place_body_band(form.group_footer);
  std::fill(totals.begin(), totals.end(), 0.0);
  group_open = false;
}

}  // namespace platform
