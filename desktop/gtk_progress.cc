// The progress window through gtkmm 3: the form's layout in dialog units of
// its font, converted to pixels with the base units of fontconfig's match for
// that font, every control placed where the form puts it, the window centred.
#include <gtkmm.h>

#include "desktop/desktop.h"
#include "platform/cancel.h"
#include "platform/face/dialog_units.h"

namespace platform::desktop {
namespace {

struct ProgressWidgets {
  Gtk::Window window;
  Gtk::Fixed fixed;
  Gtk::ProgressBar bar;
  Gtk::Label user_string;
  Gtk::Label pct_text;
  Gtk::Button cancel;
  Glib::RefPtr<Gtk::CssProvider> css = Gtk::CssProvider::create();
};

// The dialog font on every control, and controls as small as the form draws
// them (the theme's paddings would make them taller than their places).
void style(Gtk::Widget& widget, const Glib::RefPtr<Gtk::CssProvider>& css) {
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void place(Gtk::Fixed& fixed, Gtk::Widget& widget, const DialogRect& r, const DialogBaseUnits& u) {
  widget.set_size_request(u.px_x(r.w), u.px_y(r.h));
  fixed.put(widget, u.px_x(r.x), u.px_y(r.y));
}

class GtkProgressView : public ProgressView {
 public:
  explicit GtkProgressView(const ProgressLayout& layout);
  ~GtkProgressView() override { widgets_.window.hide(); }
  void update(const std::string& title, const std::string& user_string, const std::string& pct_text,
              int thermometer) override;

 private:
  ProgressWidgets widgets_;
};

GtkProgressView::GtkProgressView(const ProgressLayout& layout) {
  ProgressWidgets& w = widgets_;
  const double dpi = Gdk::Screen::get_default()->get_resolution();
  const DialogBaseUnits units =
      dialog_base_units(layout.font_face, layout.font_size, dpi > 0 ? dpi : 96.0);
  std::string font_css;
  if (!units.family.empty()) font_css = "font-family: \"" + units.family + "\"; ";
  font_css += "font-size: " + std::to_string(layout.font_size) + "pt;";
  w.css->load_from_data("* { " + font_css +
                        " }\n"
                        "button { padding: 0; min-height: 0; min-width: 0; }\n"
                        "progressbar trough, progressbar progress { min-height: " +
                        std::to_string(units.px_y(layout.thermometer.h)) +
                        "px; }\n"
                        "progressbar { padding: 0; min-height: 0; }\n");
  for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{
           &w.window, &w.fixed, &w.bar, &w.user_string, &w.pct_text, &w.cancel}) {
    style(*widget, w.css);
  }
  w.window.set_title(layout.title);
  w.window.set_resizable(false);
  w.window.set_position(Gtk::WIN_POS_CENTER);
  w.window.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  w.window.set_deletable(false);  // Cancelar is the way out
  if (layout.width > 0 && layout.height > 0) {
    w.fixed.set_size_request(units.px_x(layout.width), units.px_y(layout.height));
  }
  w.cancel.set_label(layout.cancel_text);
  w.cancel.signal_clicked().connect([] { request_cancel(); });
  // Escape does what Cancelar does.
  w.window.signal_key_press_event().connect(
      [](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        request_cancel();
        return true;
      },
      false);
  w.user_string.set_justify(Gtk::JUSTIFY_CENTER);
  w.pct_text.set_justify(Gtk::JUSTIFY_CENTER);
  // A long text is cut with an ellipsis at the width of its place.
  for (Gtk::Label* label : {&w.user_string, &w.pct_text}) {
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_max_width_chars(1);
  }
  place(w.fixed, w.bar, layout.thermometer, units);
  place(w.fixed, w.user_string, layout.user_string, units);
  place(w.fixed, w.pct_text, layout.pct_text, units);
  place(w.fixed, w.cancel, layout.cancel, units);
  w.window.add(w.fixed);
  w.window.show_all();
  pump();
}

void GtkProgressView::update(const std::string& title, const std::string& user_string,
                             const std::string& pct_text, int thermometer) {
  ProgressWidgets& w = widgets_;
  int value = thermometer < 0 ? 0 : (thermometer > 100 ? 100 : thermometer);
  if (w.window.get_title() != title) w.window.set_title(title);
  w.user_string.set_text(user_string);
  w.pct_text.set_text(pct_text);
  w.bar.set_fraction(value / 100.0);
  pump();  // the window repaints with the new values
}

}  // namespace

std::unique_ptr<ProgressView> open_progress(const ProgressLayout& layout) {
  return std::make_unique<GtkProgressView>(layout);
}

}  // namespace platform::desktop
