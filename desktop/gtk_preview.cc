// The print preview window through gtkmm 3. It holds one page at a time: the
// page shown is read from its page model file when it is shown and drawn with
// the same code as the PDF (PageDrawer), so a run of any length opens at
// once and what is seen is what prints.
#include <gtkmm.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "desktop/desktop.h"
#include "desktop/gtk_preview_find.h"
#include "platform/cancel.h"
#include "platform/own_texts.h"
#include "platform/pages/page.h"
#include "platform/pages/page_cairo.h"
#include "platform/pages/page_writers.h"

namespace platform::desktop {
namespace {

constexpr int kMargin = 12;         // pixels of background around the page
constexpr int kScrollbarRoom = 20;  // kept free for a vertical scrollbar

class PreviewWindow : public Gtk::Window {
 public:
  PreviewWindow(size_t count, const std::function<Status(size_t, Page*)>& load,
                const PrintJob& job);
  // Shows the window until the user prints or closes it, or a signal
  // closes it (nothing printed).
  PreviewAnswer run();

 private:
  enum class Zoom { kWholePage, kWidth, kActual };

  void go(size_t index);
  void set_zoom(Zoom zoom);
  void fit_area();
  double scale() const;  // pixels per thousandth of an inch
  const Page* page();    // the page shown, read on demand
  bool on_key(GdkEventKey* event);
  bool on_draw_page(const Cairo::RefPtr<Cairo::Context>& cr);
  void on_page_entry();
  void save_pdf();
  void print();
  void finish(PreviewAnswer answer);

  size_t count_;
  std::function<Status(size_t, Page*)> load_;
  size_t index_ = 0;
  Zoom zoom_ = Zoom::kWholePage;
  PrintJob job_;
  std::optional<PreviewAnswer> answer_;
  std::optional<size_t> loaded_;
  Page page_;
  std::string load_error_;
  PageDrawer drawer_;

  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button first_{tr("First")}, previous_{tr("Previous")}, next_{tr("Next")}, last_{tr("Last")};
  Gtk::Entry page_entry_;
  Gtk::Label of_label_;
  Gtk::Button width_{tr("Page width")}, whole_{tr("Whole page")}, actual_{"100%"};
  Gtk::Button print_{tr("Print")}, save_{tr("Save PDF")}, close_{tr("Close")};
  Gtk::ScrolledWindow scroller_;
  Gtk::DrawingArea area_;
  // The search and the outline's list (gtk_preview_find.h).
  PreviewFind find_{job_.document.outline, [this](size_t index) { go(index); }};
  Gtk::Box pages_box_{Gtk::ORIENTATION_HORIZONTAL};
};

std::string title_for(size_t count) {
  return fill(trn("Print preview - {} page", "Print preview - {} pages", count),
              {std::to_string(count)});
}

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

  page_entry_.set_width_chars(7);
  page_entry_.set_alignment(1.0);
  of_label_.set_text(fill(tr("of {}"), {std::to_string(count)}));
  for (Gtk::Widget* w :
       std::initializer_list<Gtk::Widget*>{&first_, &previous_, &page_entry_, &of_label_, &next_,
                                           &last_, &width_, &whole_, &actual_}) {
    bar_.pack_start(*w, Gtk::PACK_SHRINK);
  }
  bar_.pack_end(close_, Gtk::PACK_SHRINK);
  bar_.pack_end(save_, Gtk::PACK_SHRINK);
  bar_.pack_end(print_, Gtk::PACK_SHRINK);
  bar_.set_border_width(4);
  first_.signal_clicked().connect([this] { go(0); });
  previous_.signal_clicked().connect([this] { go(index_ > 0 ? index_ - 1 : 0); });
  next_.signal_clicked().connect([this] { go(index_ + 1); });
  last_.signal_clicked().connect([this] { go(count_ > 0 ? count_ - 1 : 0); });
  width_.signal_clicked().connect([this] { set_zoom(Zoom::kWidth); });
  whole_.signal_clicked().connect([this] { set_zoom(Zoom::kWholePage); });
  actual_.signal_clicked().connect([this] { set_zoom(Zoom::kActual); });
  print_.signal_clicked().connect([this] { print(); });
  close_.signal_clicked().connect([this] { finish(PreviewAnswer{}); });
  save_.signal_clicked().connect([this] { save_pdf(); });
  page_entry_.signal_activate().connect([this] { on_page_entry(); });
  if (count_ == 0) {
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&first_, &previous_, &next_, &last_,
                                                              &page_entry_, &print_, &save_}) {
      w->set_sensitive(false);
    }
  }

  area_.set_can_focus(true);
  area_.signal_draw().connect(sigc::mem_fun(*this, &PreviewWindow::on_draw_page));
  scroller_.add(area_);
  scroller_.signal_size_allocate().connect([this](Gtk::Allocation&) { fit_area(); });
  box_.pack_start(bar_, Gtk::PACK_SHRINK);
  box_.pack_start(find_.bar(), Gtk::PACK_SHRINK);
  pages_box_.pack_start(find_.list(), Gtk::PACK_SHRINK);
  pages_box_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  box_.pack_start(pages_box_, Gtk::PACK_EXPAND_WIDGET);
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
  std::optional<PreviewAnswer> printed = print_with_dialog(*this, count_, load_, job_);
  if (printed) {
    finish(std::move(*printed));
  } else {
    area_.grab_focus();
  }
}

void PreviewWindow::go(size_t index) {
  if (count_ > 0 && index >= count_) index = count_ - 1;
  index_ = index;
  page_entry_.set_text(count_ > 0 ? std::to_string(index_ + 1) : "0");
  fit_area();
  area_.queue_draw();
  scroller_.get_vadjustment()->set_value(0);
  find_.page_shown(index_);
}

void PreviewWindow::on_page_entry() {
  const std::string text = page_entry_.get_text();
  size_t number = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || p != text.data() + text.size() || number == 0) {
    go(index_);  // shows the current number again
    return;
  }
  go(number - 1);
  area_.grab_focus();
}

void PreviewWindow::set_zoom(Zoom zoom) {
  zoom_ = zoom;
  fit_area();
  area_.queue_draw();
}

const Page* PreviewWindow::page() {
  if (count_ == 0) return nullptr;
  if (loaded_ != index_) {
    page_ = Page{};
    load_error_.clear();
    if (Status st = load_(index_, &page_); !st.ok()) {
      load_error_ = st.text();
      page_ = Page{};
    }
    loaded_ = index_;
  }
  return &page_;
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
    case Zoom::kActual:
      break;
  }
  const double dpi = get_screen()->get_resolution();
  return (dpi > 0 ? dpi : 96.0) / 1000.0;
}

void PreviewWindow::fit_area() {
  page();
  const double s = scale();
  const int w = static_cast<int>(std::lround(page_.width * s)) + 2 * kMargin;
  const int h = static_cast<int>(std::lround(page_.height * s)) + 2 * kMargin;
  int old_w = 0, old_h = 0;
  area_.get_size_request(old_w, old_h);
  if (old_w != w || old_h != h) area_.set_size_request(w, h);
}

bool PreviewWindow::on_draw_page(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->set_source_rgb(0.5, 0.5, 0.5);
  cr->paint();
  const Page* shown = page();
  if (shown == nullptr) return true;
  const double s = scale();
  const int w = static_cast<int>(std::lround(shown->width * s));
  const int h = static_cast<int>(std::lround(shown->height * s));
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
  cr->scale(static_cast<double>(w) / shown->width, static_cast<double>(h) / shown->height);
  cr->set_source_rgb(0, 0, 0);
  drawer_.draw(cr->cobj(), *shown);
  cr->restore();
  return true;
}

bool PreviewWindow::on_key(GdkEventKey* event) {
  if (find_.on_key(event)) return true;
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  const bool in_entry = page_entry_.has_focus() || find_.has_focus();
  switch (event->keyval) {
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      go(index_ + 1);
      return true;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      go(index_ > 0 ? index_ - 1 : 0);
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
    case GDK_KEY_p:
    case GDK_KEY_P:
      if (!control || count_ == 0) return false;
      print();
      return true;
    default:
      return false;
  }
}

void PreviewWindow::save_pdf() {
  Gtk::FileChooserDialog chooser(*this, tr("Save PDF"), Gtk::FILE_CHOOSER_ACTION_SAVE);
  chooser.add_button(tr("_Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(tr("_Save"), Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  chooser.set_do_overwrite_confirmation(true);
  chooser.set_current_name(tr("settlements.pdf"));
  if (chooser.run() != Gtk::RESPONSE_ACCEPT) return;
  const std::string path = chooser.get_filename();
  chooser.hide();
  std::vector<Page> pages(count_);
  std::vector<const Page*> list;
  Status st;
  for (size_t i = 0; i < count_ && st.ok(); ++i) {
    st = load_(i, &pages[i]);
    list.push_back(&pages[i]);
  }
  if (st.ok()) st = write_pdf(list, 1, path, job_.document);
  if (signal_received()) return;
  const bool ok = st.ok();
  Gtk::MessageDialog done(*this, ok ? fill(tr("Pages saved in {}"), {path}) : st.text(), false,
                          ok ? Gtk::MESSAGE_INFO : Gtk::MESSAGE_ERROR, Gtk::BUTTONS_NONE, true);
  done.set_title(tr("Save PDF"));
  done.add_button(tr("OK"), Gtk::RESPONSE_OK);
  done.run();
}

}  // namespace

PreviewAnswer preview(size_t count, const PageLoader& load, const PrintJob& job) {
  if (!started() || signal_received()) return PreviewAnswer{};
  PreviewWindow window(count, load, job);
  return window.run();
}

}  // namespace platform::desktop
