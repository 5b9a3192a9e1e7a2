// The print preview window through gtkmm 3. It holds one page at a time: the
// page shown is read from its page model file when it is shown and drawn with
// the same code as the PDF (PageDrawer), so a run of any length opens at
// once and what is seen is what prints.
//
// The window is its toolbar (gtk_preview_toolbar.cc) over its body, which
// holds the page's scroller alone; a side list goes before it in body_.
#include <gtkmm.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/desktop.h"
#include "desktop/gtk_preview_find.h"
#include "desktop/preview_window.h"
#include "platform/cancel.h"
#include "platform/own_texts.h"
#include "platform/pages/page.h"
#include "platform/pages/page_cairo.h"

namespace platform::desktop {
namespace {

std::string title_for(size_t count) {
  return fill(trn("Print preview - {} page", "Print preview - {} pages", count),
              {std::to_string(count)});
}

}  // namespace

PreviewWindow::PreviewWindow(size_t count, const std::function<Status(size_t, Page*)>& load,
                             const PrintJob& job)
    : count_(count), load_(load), job_(job) {
  set_title(title_for(count));
  Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default();
  // Wide enough for the side list too where it starts shown.
  set_default_size(std::min(900 + (PreviewFind::list_starts_shown() ? kListWidth : 0),
                            screen->get_width() * 9 / 10),
                   std::max(300, screen->get_height() * 9 / 10));
  set_position(Gtk::WIN_POS_CENTER);
  build_toolbar();

  area_.set_can_focus(true);
  area_.signal_draw().connect(sigc::mem_fun(*this, &PreviewWindow::on_draw_page));
  scroller_.add(area_);
  scroller_.signal_size_allocate().connect([this](Gtk::Allocation&) { fit_area(); });
  scroller_.get_vadjustment()->set_step_increment(kArrowStep);
  scroller_.get_hadjustment()->set_step_increment(kArrowStep);
  empty_.set_text(tr("There are no pages to show."));
  body_.pack_start(count_ == 0 ? static_cast<Gtk::Widget&>(empty_) : scroller_,
                   Gtk::PACK_EXPAND_WIDGET);
  box_.pack_start(bar_, Gtk::PACK_SHRINK);
  box_.pack_start(find_.bar(), Gtk::PACK_SHRINK);
  body_.pack_start(find_.list(), Gtk::PACK_SHRINK);
  body_.reorder_child(find_.list(), 0);
  box_.pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  add(box_);
  signal_key_press_event().connect(sigc::mem_fun(*this, &PreviewWindow::on_key), false);
  signal_delete_event().connect([this](GdkEventAny*) {
    finish(PreviewAnswer{});
    return true;
  });
  go(0);
}

PreviewAnswer PreviewWindow::run() {
  show_all();
  find_.shown();
  area_.grab_focus();
  // The desktop's look for a signal wakes this loop too (start()).
  while (!answer_) {
    if (signal_received()) {
      finish(PreviewAnswer{});
    } else {
      gtk_main_iteration();
    }
  }
  hide();
  pump();
  return *answer_;
}

void PreviewWindow::finish(PreviewAnswer answer) {
  // The first answer stands; a later close cannot replace it.
  if (!answer_) answer_ = std::move(answer);
}

// Printing into the run's file asks nothing: the run prints there. Else the
// print dialog; cancelling it returns to the preview.
void PreviewWindow::print() {
  if (count_ == 0 || answer_) return;
  if (job_.to_file) {
    finish(PreviewAnswer{PreviewAnswer::Kind::kPrint, {}, {}});
    return;
  }
  std::optional<PreviewAnswer> printed = print_with_dialog(*this, count_, index_, load_, job_);
  if (printed) {
    finish(std::move(*printed));
  } else {
    area_.grab_focus();
  }
}

// Shows page `index` from its top, or from its bottom.
void PreviewWindow::go(size_t index, bool at_bottom) {
  if (count_ > 0 && index >= count_) index = count_ - 1;
  index_ = index;
  page_entry_.set_text(count_ > 0 ? std::to_string(index_ + 1) : "0");
  fit_area();
  area_.queue_draw();
  find_.page_shown(index_);
  Glib::RefPtr<Gtk::Adjustment> v = scroller_.get_vadjustment();
  if (!at_bottom) {
    v->set_value(0);
    return;
  }
  // The new size reaches the adjustment once the area is allocated again.
  int w = 0, h = 0;
  area_.get_size_request(w, h);
  v->set_upper(std::max<double>(h, v->get_page_size()));
  v->set_value(v->get_upper() - v->get_page_size());
}

void PreviewWindow::on_page_entry() {
  const std::string text = page_entry_.get_text();
  size_t number = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be a number from 1 up: an empty field, "0", "3x" or a number too large for
  // size_t is refused. "3" goes to index 2, and a number past the end to the last page.
  if (ec != std::errc() || p != text.data() + text.size() || number == 0) {
    go(index_);  // shows the current number again
    return;
  }
  go(number - 1);
  area_.grab_focus();
}

void PreviewWindow::set_zoom(Zoom zoom, double factor) {
  // The same part of the page stays at the view's top.
  Glib::RefPtr<Gtk::Adjustment> v = scroller_.get_vadjustment();
  const double upper = v->get_upper();
  const double share = upper > 0 ? v->get_value() / upper : 0;
  zoom_ = zoom;
  factor_ = std::clamp(factor, kMinZoom, kMaxZoom);
  fit_area();
  area_.queue_draw();
  int w = 0, h = 0;
  area_.get_size_request(w, h);
  v->set_upper(std::max<double>(h, v->get_page_size()));
  v->set_value(std::clamp(share * h, 0.0, std::max(0.0, h - v->get_page_size())));
}

void PreviewWindow::zoom_by(double ratio) {
  if (count_ == 0) return;
  set_zoom(Zoom::kFactor, scale() / actual_scale() * ratio);
}

void PreviewWindow::scroll_by(Glib::RefPtr<Gtk::Adjustment> adjustment, double pixels) {
  const double top = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
  adjustment->set_value(std::clamp(adjustment->get_value() + pixels, 0.0, top));
}

// Page Down shows the rest of the page before the next page; Page Up the
// part above before the page before (from its bottom).
void PreviewWindow::page_down() {
  Glib::RefPtr<Gtk::Adjustment> v = scroller_.get_vadjustment();
  if (v->get_value() + v->get_page_size() < v->get_upper() - 0.5) {
    scroll_by(v, v->get_page_size() - kArrowStep);
  } else if (index_ + 1 < count_) {
    go(index_ + 1);
  }
}

void PreviewWindow::page_up() {
  Glib::RefPtr<Gtk::Adjustment> v = scroller_.get_vadjustment();
  if (v->get_value() > 0.5) {
    scroll_by(v, -(v->get_page_size() - kArrowStep));
  } else if (index_ > 0) {
    go(index_ - 1, true);
  }
}

// Null only when there are no pages. A page that cannot be read comes back blank, with the cause
// in load_error_.
const Page* PreviewWindow::page() {
  if (count_ == 0) return nullptr;
  if (loaded_ != index_) {
    page_ = Page{};
    load_error_.clear();
    if (Status st = load_(index_, &page_); !st.ok()) {
      load_error_ = st.text();
      // Drops whatever the loader had filled in before it failed.
      page_ = Page{};
    }
    loaded_ = index_;
  }
  return &page_;
}

double PreviewWindow::actual_scale() const {
  const double dpi = get_screen()->get_resolution();
  return (dpi > 0 ? dpi : 96.0) / 1000.0;
}

double PreviewWindow::scale() const {
  const double width = loaded_ ? page_.width : 11000;
  const double height = loaded_ ? page_.height : 11000;
  const int view_w = std::max(1, scroller_.get_allocated_width() - 2 * kMargin - kScrollbarRoom);
  const int view_h = std::max(1, scroller_.get_allocated_height() - 2 * kMargin);
  switch (zoom_) {
    case Zoom::kWholePage:
      return std::min(view_w / width, view_h / height);
    case Zoom::kWidth:
      return view_w / width;
    case Zoom::kFactor:
      break;
  }
  return actual_scale() * factor_;
}

void PreviewWindow::fit_area() {
  // Loads the page first, because scale() and the sizes below read page_ directly.
  page();
  const double s = scale();
  const int w = static_cast<int>(std::lround(page_.width * s)) + 2 * kMargin;
  const int h = static_cast<int>(std::lround(page_.height * s)) + 2 * kMargin;
  int old_w = 0, old_h = 0;
  area_.get_size_request(old_w, old_h);
  // Asking only for a changed size matters: a request causes a new layout, which can call this
  // method again.
  if (old_w != w || old_h != h) area_.set_size_request(w, h);
}

// Paints in layers: grey background, white sheet, then the error text or the page's content.
bool PreviewWindow::on_draw_page(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->set_source_rgb(0.5, 0.5, 0.5);
  cr->paint();
  const Page* shown = page();
  if (shown == nullptr) return true;
  const double s = scale();
  const int w = static_cast<int>(std::lround(shown->width * s));
  const int h = static_cast<int>(std::lround(shown->height * s));
  // Centres the sheet in a larger area, never closer to the edge than the margin: 1000 pixels for
  // a sheet of 816 give 92.
  const int x = std::max(kMargin, (area_.get_allocated_width() - w) / 2);
  const int y = std::max(kMargin, (area_.get_allocated_height() - h) / 2);
  cr->rectangle(x, y, w, h);
  cr->set_source_rgb(1, 1, 1);
  cr->fill();
  if (!load_error_.empty()) {
    cr->set_source_rgb(0.6, 0, 0);
    cr->move_to(x + kMargin, y + 2 * kMargin);
    cr->show_text(load_error_);
    return true;
  }
  cr->save();
  cr->rectangle(x, y, w, h);
  cr->clip();
  cr->translate(x, y);
  // Uses the rounded w and h instead of s, so the content ends exactly at the sheet's edges. From
  // here on the drawer works in thousandths of an inch.
  cr->scale(static_cast<double>(w) / shown->width, static_cast<double>(h) / shown->height);
  cr->set_source_rgb(0, 0, 0);
  drawer_.draw(cr->cobj(), *shown);
  cr->restore();
  return true;
}

bool PreviewWindow::on_key(GdkEventKey* event) {
  if (find_.on_key(event)) return true;
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  const bool alt = (event->state & GDK_MOD1_MASK) != 0;
  // Keys the page number's field uses itself.
  const bool in_entry = page_entry_.has_focus() || find_.has_focus();
  if (alt) return false;  // the access letters
  if (control) {
    switch (event->keyval) {
      case GDK_KEY_plus:
      case GDK_KEY_equal:
      case GDK_KEY_KP_Add:
        zoom_by(kZoomStep);
        return true;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract:
        zoom_by(1 / kZoomStep);
        return true;
      case GDK_KEY_0:
      case GDK_KEY_KP_0:
        if (count_ > 0) set_zoom(Zoom::kFactor, 1.0);
        return true;
      case GDK_KEY_p:
      case GDK_KEY_P:
        if (count_ > 0) print();
        return true;
      default:
        break;
    }
  }
  switch (event->keyval) {
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      page_down();
      return true;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      page_up();
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      scroll_by(scroller_.get_vadjustment(), kArrowStep);
      return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      scroll_by(scroller_.get_vadjustment(), -kArrowStep);
      return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      if (in_entry) return false;
      scroll_by(scroller_.get_hadjustment(), -kArrowStep);
      return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      if (in_entry) return false;
      scroll_by(scroller_.get_hadjustment(), kArrowStep);
      return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      if (in_entry) return false;
      go(0);
      return true;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      if (in_entry) return false;
      go(count_ > 0 ? count_ - 1 : 0);
      return true;
    case GDK_KEY_Escape:
      if (find_.has_focus()) {  // leaves the search for the page
        area_.grab_focus();
        return true;
      }
      finish(PreviewAnswer{});
      return true;
    default:
      return false;
  }
}

PreviewAnswer preview(size_t count, const PageLoader& load, const PrintJob& job) {
  if (!started() || signal_received()) return PreviewAnswer{};
  PreviewWindow window(count, load, job);
  return window.run();
}

}  // namespace platform::desktop
