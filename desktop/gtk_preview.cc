// The print preview window through gtkmm 3. It holds one page at a time: the
// page shown is read from its page model file when it is shown and drawn with
// the same code as the PDF (PageDrawer), so a run of any length opens at
// once and what is seen is what prints.
//
// Its toolbar is made of groups (pages, zoom, actions), each a row of
// buttons built by add_tool(): icon buttons whose name (with its access
// letter) is their tooltip, and the actions with their names written. The
// body holds the page's scroller alone; a side list goes before it.
#include <gtkmm.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/desktop.h"
#include "platform/cancel.h"
#include "platform/own_texts.h"
#include "platform/pages/page.h"
#include "platform/pages/page_cairo.h"

namespace platform::desktop {
namespace {

constexpr int kMargin = 12;         // pixels of background around the page
constexpr int kScrollbarRoom = 20;  // kept free for a vertical scrollbar
constexpr double kZoomStep = 1.25;  // Ctrl+plus enlarges by it, Ctrl+minus shrinks
constexpr double kMinZoom = 0.1;    // of the page's real size
constexpr double kMaxZoom = 8.0;
constexpr int kArrowStep = 40;  // pixels an arrow key scrolls

class PreviewWindow : public Gtk::Window {
 public:
  PreviewWindow(size_t count, const std::function<Status(size_t, Page*)>& load,
                const PrintJob& job);
  ~PreviewWindow() override;
  // Shows the window until the user prints or closes it, or a signal
  // closes it (nothing printed).
  PreviewAnswer run();

 private:
  enum class Zoom { kWholePage, kWidth, kFactor };
  enum class Show { kAsText, kAsIcon };

  void build_toolbar();
  void add_access_key(const std::string& label, Gtk::Widget& target);
  // A button of the toolbar: `label` names it, with "_" before its access
  // letter; shown as its icon with the name as tooltip, or with the name.
  void add_tool(Gtk::Box& group, Gtk::Button& button, const char* icon, const char* label,
                Show show, std::function<void()> action, const char* shortcut = nullptr);
  void go(size_t index, bool at_bottom = false);
  void set_zoom(Zoom zoom, double factor = 1.0);
  void zoom_by(double ratio);
  void scroll_by(Glib::RefPtr<Gtk::Adjustment> adjustment, double pixels);
  void page_down();
  void page_up();
  void fit_area();
  double scale() const;         // pixels per thousandth of an inch
  double actual_scale() const;  // the same at the page's real size
  const Page* page();           // the page shown, read on demand
  bool on_key(GdkEventKey* event);
  bool on_draw_page(const Cairo::RefPtr<Cairo::Context>& cr);
  void on_page_entry();
  void print();
  void finish(PreviewAnswer answer);

  size_t count_;
  std::function<Status(size_t, Page*)> load_;
  size_t index_ = 0;
  Zoom zoom_ = Zoom::kWholePage;
  double factor_ = 1.0;  // of the real size, for Zoom::kFactor
  PrintJob job_;
  std::optional<PreviewAnswer> answer_;
  std::optional<size_t> loaded_;
  Page page_;
  std::string load_error_;
  PageDrawer drawer_;

  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box pages_group_{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Box zoom_group_{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Box actions_group_{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Button first_, previous_, next_, last_;
  Gtk::Entry page_entry_;
  Gtk::Label of_label_;
  Gtk::Button whole_, width_, actual_, zoom_in_, zoom_out_;
  Gtk::Button print_, save_, close_;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow scroller_;
  Gtk::DrawingArea area_;
  Gtk::Label empty_;
  std::vector<std::pair<guint, Gtk::Widget*>> access_keys_;  // the window's, to remove
};

std::string title_for(size_t count) {
  return fill(trn("Print preview - {} page", "Print preview - {} pages", count),
              {std::to_string(count)});
}

// "_Página entera" as "Página entera (Alt+E)", for a tooltip; a shortcut
// follows the access letter.
std::string tooltip_for(const std::string& label, const char* shortcut) {
  std::string plain;
  std::string key;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '_' && i + 1 < label.size()) {
      ++i;
      if (key.empty()) key = Glib::ustring(label.substr(i, 1)).uppercase();
    }
    plain += label[i];
  }
  std::string keys = key.empty() ? std::string() : "Alt+" + key;
  if (shortcut != nullptr) keys += (keys.empty() ? "" : ", ") + std::string(shortcut);
  return keys.empty() ? plain : plain + " (" + keys + ")";
}

// The key of the letter after "_" in `label` (lower case); 0 when none.
guint access_keyval(const std::string& label) {
  const size_t at = label.find('_');
  if (at == std::string::npos || at + 1 >= label.size()) return 0;
  const Glib::ustring rest(label.substr(at + 1));
  return gdk_unicode_to_keyval(rest.substr(0, 1).lowercase()[0]);
}

PreviewWindow::PreviewWindow(size_t count, const std::function<Status(size_t, Page*)>& load,
                             const PrintJob& job)
    : count_(count), load_(load), job_(job) {
  set_title(title_for(count));
  Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default();
  set_default_size(std::min(900, screen->get_width() * 9 / 10),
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
  box_.pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  add(box_);
  signal_key_press_event().connect(sigc::mem_fun(*this, &PreviewWindow::on_key), false);
  signal_delete_event().connect([this](GdkEventAny*) {
    finish(PreviewAnswer{});
    return true;
  });
  go(0);
}

void PreviewWindow::build_toolbar() {
  add_tool(pages_group_, first_, "go-first-symbolic", tr("_First page"), Show::kAsIcon,
           [this] { go(0); });
  add_tool(pages_group_, previous_, "go-previous-symbolic", tr("P_revious page"), Show::kAsIcon,
           [this] { go(index_ > 0 ? index_ - 1 : 0); });
  page_entry_.set_tooltip_text(tooltip_for(tr("P_age"), nullptr));
  add_access_key(tr("P_age"), page_entry_);
  page_entry_.set_width_chars(6);
  page_entry_.set_alignment(1.0);
  page_entry_.signal_activate().connect([this] { on_page_entry(); });
  of_label_.set_text(fill(tr("of {}"), {std::to_string(count_)}));
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&page_entry_, &of_label_}) {
    pages_group_.pack_start(*w, Gtk::PACK_SHRINK, 2);
  }
  add_tool(pages_group_, next_, "go-next-symbolic", tr("_Next page"), Show::kAsIcon,
           [this] { go(index_ + 1); });
  add_tool(pages_group_, last_, "go-last-symbolic", tr("_Last page"), Show::kAsIcon,
           [this] { go(count_ > 0 ? count_ - 1 : 0); });

  add_tool(zoom_group_, whole_, "view-paged-symbolic", tr("W_hole page"), Show::kAsIcon,
           [this] { set_zoom(Zoom::kWholePage); });
  add_tool(zoom_group_, width_, "view-continuous-symbolic", tr("Page _width"), Show::kAsIcon,
           [this] { set_zoom(Zoom::kWidth); });
  add_tool(
      zoom_group_, actual_, "zoom-original-symbolic", tr("_100%"), Show::kAsIcon,
      [this] { set_zoom(Zoom::kFactor, 1.0); }, "Ctrl+0");
  add_tool(
      zoom_group_, zoom_out_, "zoom-out-symbolic", tr("Zoom o_ut"), Show::kAsIcon,
      [this] { zoom_by(1 / kZoomStep); }, "Ctrl+-");
  add_tool(
      zoom_group_, zoom_in_, "zoom-in-symbolic", tr("Zoom _in"), Show::kAsIcon,
      [this] { zoom_by(kZoomStep); }, "Ctrl++");

  add_tool(
      actions_group_, print_, "document-print-symbolic", tr("_Print"), Show::kAsText,
      [this] { print(); }, "Ctrl+P");
  add_tool(actions_group_, save_, "document-save-symbolic", tr("_Save PDF"), Show::kAsIcon, [this] {
    save_pdf(*this, count_, load_);
    area_.grab_focus();
  });
  add_tool(actions_group_, close_, "window-close-symbolic", tr("_Close"), Show::kAsIcon,
           [this] { finish(PreviewAnswer{}); });

  bar_.set_border_width(4);
  bar_.pack_start(pages_group_, Gtk::PACK_SHRINK);
  bar_.pack_start(zoom_group_, Gtk::PACK_SHRINK);
  bar_.pack_end(actions_group_, Gtk::PACK_SHRINK);
  if (count_ == 0) {
    for (Gtk::Widget* w :
         std::initializer_list<Gtk::Widget*>{&pages_group_, &zoom_group_, &print_, &save_}) {
      w->set_sensitive(false);
    }
  }
}

void PreviewWindow::add_tool(Gtk::Box& group, Gtk::Button& button, const char* icon,
                             const char* label, Show show, std::function<void()> action,
                             const char* shortcut) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_tooltip_text(tooltip_for(label, shortcut));
  if (show == Show::kAsText) {
    button.set_label(label);
    button.set_use_underline(true);
    button.set_always_show_image(true);
  } else {
    // No label carries the access letter: the window does.
    add_access_key(label, button);
  }
  button.set_focus_on_click(false);
  button.signal_clicked().connect(std::move(action));
  group.pack_start(button, Gtk::PACK_SHRINK);
}

void PreviewWindow::add_access_key(const std::string& label, Gtk::Widget& target) {
  const guint key = access_keyval(label);
  if (key == 0) return;
  add_mnemonic(key, target);
  access_keys_.emplace_back(key, &target);
}

PreviewWindow::~PreviewWindow() {
  for (auto [key, target] : access_keys_) remove_mnemonic(key, *target);
}

PreviewAnswer PreviewWindow::run() {
  show_all();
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
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  const bool alt = (event->state & GDK_MOD1_MASK) != 0;
  // Keys the page number's field uses itself.
  const bool in_entry = page_entry_.has_focus();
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
      finish(PreviewAnswer{});
      return true;
    default:
      return false;
  }
}

}  // namespace

PreviewAnswer preview(size_t count, const PageLoader& load, const PrintJob& job) {
  if (!started() || signal_received()) return PreviewAnswer{};
  PreviewWindow window(count, load, job);
  return window.run();
}

}  // namespace platform::desktop
