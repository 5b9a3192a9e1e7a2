// The report engine: places bands on the page model, applies the group rules
// and hands every finished page to report_pages.cc, which keeps it on disk.
//
// Page breaking: a page begins when the first band is printed on it (so a
// report that prints nothing has no page). A band that does not fit in the
// rest of the body area moves whole to the next page. A band taller than the
// whole body area prints at the top of a fresh page; the controls that would
// reach below the bottom of the page are left out, and the page counts as
// full.
#include "platform/report.h"

#include <algorithm>

#include "platform/picture.h"
#include "platform/report_state.h"

namespace platform {
namespace {

bool IsDefault(int v) { return v == kDefaultSize; }

const Font& FontOf(const Control& c, const FormDefinition& form) {
  return c.has_font ? c.font : form.default_font;
}

// Full width of a field's picture: as many digits as the picture shows, or
// as many average letters for a text picture.
int PictureBoxWidth(const Control& c, const Font& font) {
  const size_t n = PictureWidth(c.picture);
  const char sample = IsTextPicture(c.picture) ? 'n' : '0';
  return TextWidth(std::string(n, sample), font);
}

int ControlWidth(const Control& c, const Font& font, const std::string& text) {
  if (!IsDefault(c.w)) return c.w;
  if (c.kind == ControlKind::kLabel) return TextWidth(text, font);
  return PictureBoxWidth(c, font);
}

int ControlHeight(const Control& c, const Font& font) {
  return IsDefault(c.h) ? LineHeight(font) : c.h;
}

}  // namespace

Report::Report(FormDefinition form) : state_(std::make_unique<State>()) {
  state_->form = std::move(form);
  state_->totals.assign(state_->form.group_footer.controls.size(), 0.0);
}

Report::~Report() { state_->RemoveFolder(); }

void Report::Open() {
  state_->open = true;
  state_->closed = false;
}

int Report::ControlCount() const { return static_cast<int>(state_->AllControls().size()); }

void Report::SetFont(int control_number, const Font& font) {
  std::vector<Control*> all = state_->AllControls();
  if (control_number < 1 || control_number > static_cast<int>(all.size())) return;
  Control& c = *all[control_number - 1];
  c.has_font = true;
  c.font = font;
}

void Report::SetLandscape() { state_->landscape = true; }

void Report::SetPreview(PageQueue* queue) { state_->queue = queue; }

void Report::Print(const std::string& band_name) {
  State& s = *state_;
  if (!s.open) return;
  auto it = std::find_if(s.form.details.begin(), s.form.details.end(),
                         [&](const Band& b) { return b.name == band_name; });
  if (it == s.form.details.end()) return;
  const Band& band = *it;
  if (band.in_group && s.form.group_value) {
    const double value = s.form.group_value();
    if (!s.group_open || value != s.group_value) {
      if (s.group_open) s.PrintGroupFooter();
      if (s.page_started && s.body_printed) s.FinishPage();
      s.PlaceBodyBand(s.form.group_header);
      s.group_open = true;
      s.group_value = value;
    }
    s.AddToTotals();
  }
  s.PlaceBodyBand(band);
}

void Report::EndPage() {
  State& s = *state_;
  if (!s.open) return;
  if (s.group_open) s.PrintGroupFooter();
  if (s.page_started) s.FinishPage();
}

int Report::pages() const { return state_->pages; }

// ---- State: placing bands -----------------------------------------------

std::vector<Control*> Report::State::AllControls() {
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

int Report::State::BandHeight(const Band& band) const {
  if (!IsDefault(band.h)) return band.h;
  int bottom = 0;
  for (const Control& c : band.controls) {
    const int y = IsDefault(c.y) ? 0 : c.y;
    bottom = std::max(bottom, y + ControlHeight(c, FontOf(c, form)));
  }
  return bottom;
}

std::string Report::State::ControlText(const Control& c, size_t index_in_footer,
                                       bool in_footer) const {
  switch (c.kind) {
    case ControlKind::kLabel:
      return c.text;
    case ControlKind::kPageNumber:
      return FormatPicture(c.picture, static_cast<double>(page_number));
    case ControlKind::kGroupTotal:
      return FormatPicture(c.picture, in_footer ? totals[index_in_footer] : 0.0);
    case ControlKind::kField:
      if (c.value.text) return FormatPicture(c.picture, std::string_view(c.value.text()));
      if (c.value.number) return FormatPicture(c.picture, c.value.number());
      return "";
  }
  return "";
}

void Report::State::DrawBand(const Band& band, int left, int top, bool is_footer) {
  for (size_t i = 0; i < band.controls.size(); ++i) {
    const Control& c = band.controls[i];
    const Font& font = FontOf(c, form);
    TextItem item;
    item.text = ControlText(c, i, is_footer);
    item.x = left + (IsDefault(c.x) ? 0 : c.x);
    item.y = top + (IsDefault(c.y) ? 0 : c.y);
    item.w = ControlWidth(c, font, item.text);
    item.h = ControlHeight(c, font);
    item.align = c.align;
    item.clip = !IsDefault(c.w);
    item.font = font;
    if (item.y + item.h > page.height) continue;  // cut at the page bottom
    page.items.push_back(std::move(item));
  }
}

void Report::State::StartPage() {
  page = Page{};
  if (form.page_width > 0) page.width = form.page_width;
  if (form.page_height > 0) page.height = form.page_height;
  if (landscape) {
    std::swap(page.width, page.height);
    page.landscape = true;
  }
  page_started = true;
  page_number = pages + 1;
  body_used = 0;
  body_printed = false;
  const Band& ph = form.page_header;
  DrawBand(ph, IsDefault(ph.x) ? 0 : ph.x, IsDefault(ph.y) ? 0 : ph.y, false);
}

void Report::State::FinishPage() {
  const Band& pf = form.page_footer;
  DrawBand(pf, IsDefault(pf.x) ? 0 : pf.x, IsDefault(pf.y) ? 0 : pf.y, false);
  ++pages;
  KeepPage(page, pages);
  page = Page{};  // the finished page is on disk only
  page_started = false;
  body_used = 0;
  body_printed = false;
}

void Report::State::PlaceBodyBand(const Band& band) {
  const int dx = IsDefault(band.x) ? 0 : band.x;
  const int dy = IsDefault(band.y) ? 0 : band.y;
  const int need = dy + BandHeight(band);
  if (page_started && body_printed && body_used + need > form.body.h) FinishPage();
  if (!page_started) StartPage();
  DrawBand(band, form.body.x + dx, form.body.y + body_used + dy, &band == &form.group_footer);
  // A band taller than the body leaves the page full.
  body_used = std::min(form.body.h, body_used + need);
  body_printed = true;
}

void Report::State::AddToTotals() {
  const auto& controls = form.group_footer.controls;
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    if (c.kind == ControlKind::kGroupTotal && c.value.number) totals[i] += c.value.number();
  }
}

void Report::State::PrintGroupFooter() {
  PlaceBodyBand(form.group_footer);
  std::fill(totals.begin(), totals.end(), 0.0);
  group_open = false;
}

}  // namespace platform
