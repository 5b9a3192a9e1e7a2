// The print preview's window (gtk_preview.cc) and its toolbar
// (gtk_preview_toolbar.cc). Only the desktop module includes it.
#ifndef DESKTOP_PREVIEW_WINDOW_H_
#define DESKTOP_PREVIEW_WINDOW_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/desktop.h"
#include "desktop/gtk_preview_find.h"
#include "platform/pages/page.h"
#include "platform/pages/page_cairo.h"

namespace platform::desktop {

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
  // The search and the outline's list (gtk_preview_find.h).
  PreviewFind find_{job_.document.outline, [this](size_t index) { go(index); }};
};

}  // namespace platform::desktop

#endif  // DESKTOP_PREVIEW_WINDOW_H_
