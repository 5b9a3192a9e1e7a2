// The preview's toolbar: groups of buttons (pages, zoom, actions), each
// button built by add_tool() from its name with its access letter. A new
// group goes into bar_ beside the others.
#include <gtkmm.h>

#include <iterator>
#include <string>

#include "desktop/preview_window.h"
#include "platform/own_texts.h"

namespace platform::desktop {
namespace {

// "_Página entera" as "Página entera (Alt+E)", for a tooltip; a shortcut
// follows the access letter.
std::string tooltip_for(const std::string& label, const char* shortcut) {
  // Glib::ustring steps by character, not by byte, so an accented letter after "_" is taken whole.
  const Glib::ustring text(label);
  Glib::ustring plain;
  Glib::ustring key;
  for (auto c = text.begin(); c != text.end(); ++c) {
    // A "_" at the very end marks no letter and stays in the text as it is.
    if (*c == '_' && std::next(c) != text.end()) {
      ++c;
      // The first marked letter becomes the access key; a later "_" is dropped from the text
      // without changing it.
      if (key.empty()) key = Glib::ustring(1, *c).uppercase();
    }
    plain += *c;
  }
  std::string keys = key.empty() ? std::string() : "Alt+" + key.raw();
  // The comma goes in only when both keys exist: "_100%" with "Ctrl+0" gives "100% (Alt+1,
  // Ctrl+0)", while "P_age" with no shortcut gives "Page (Alt+A)".
  if (shortcut != nullptr) keys += (keys.empty() ? "" : ", ") + std::string(shortcut);
  return keys.empty() ? plain.raw() : plain.raw() + " (" + keys + ")";
}

// The key of the letter after "_" in `label` (lower case); 0 when none.
guint access_keyval(const std::string& label) {
  const size_t at = label.find('_');
  if (at == std::string::npos || at + 1 >= label.size()) return 0;
  // This cut is by bytes and still falls on a character's start, because "_" is one byte in UTF-8;
  // the ustring below then cuts by characters.
  const Glib::ustring rest(label.substr(at + 1));
  return gdk_unicode_to_keyval(rest.substr(0, 1).lowercase()[0]);
}

}  // namespace

void PreviewWindow::build_toolbar() {
  add_tool(pages_group_, first_, "go-first-symbolic", tr("_First page"), Show::kAsIcon,
           [this] { go(0); });
  // The index is unsigned, so going back from page 0 must stay at 0 instead of wrapping to a huge
  // number.
  add_tool(pages_group_, previous_, "go-previous-symbolic", tr("P_revious page"), Show::kAsIcon,
           [this] { go(index_ > 0 ? index_ - 1 : 0); });
  // The entry is no button, so add_tool() can't serve it: its tooltip and its access key are set
  // by hand from the same text.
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
  // With no pages, count_ - 1 would wrap round, hence the 0.
  add_tool(pages_group_, last_, "go-last-symbolic", tr("_Last page"), Show::kAsIcon,
           [this] { go(count_ > 0 ? count_ - 1 : 0); });

  add_tool(zoom_group_, whole_, "view-paged-symbolic", tr("W_hole page"), Show::kAsIcon,
           [this] { set_zoom(Zoom::kWholePage); });
  add_tool(zoom_group_, width_, "view-continuous-symbolic", tr("Page _width"), Show::kAsIcon,
           [this] { set_zoom(Zoom::kWidth); });
  add_tool(
      zoom_group_, actual_, "zoom-original-symbolic", tr("_100%"), Show::kAsIcon,
      [this] { set_zoom(Zoom::kFactor, 1.0); }, "Ctrl+0");
  // The ratio is the inverse of the one for zooming in (1 / 1.25 = 0.8), so one step out undoes
  // one step in.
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
    // save_pdf() returns once its dialogs are closed; the focus then goes back to the page.
    save_pdf(*this, count_, load_, job_.document);
    area_.grab_focus();
  });
  add_tool(actions_group_, close_, "window-close-symbolic", tr("_Close"), Show::kAsIcon,
           [this] { finish(PreviewAnswer{}); });

  bar_.set_border_width(4);
  bar_.pack_start(pages_group_, Gtk::PACK_SHRINK);
  bar_.pack_start(zoom_group_, Gtk::PACK_SHRINK);
  bar_.pack_end(actions_group_, Gtk::PACK_SHRINK);
  // Without pages just Close stays usable. It shares its group with Print and Save, so those two
  // are switched off one by one, the other groups whole.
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
    // GTK finds the access letter in the label itself, so a text button needs no add_access_key().
    button.set_use_underline(true);
    button.set_always_show_image(true);
  } else {
    // No label carries the access letter: the window does.
    add_access_key(label, button);
  }
  // A click leaves the keyboard focus where it was.
  button.set_focus_on_click(false);
  button.signal_clicked().connect(std::move(action));
  group.pack_start(button, Gtk::PACK_SHRINK);
}

void PreviewWindow::add_access_key(const std::string& label, Gtk::Widget& target) {
  const guint key = access_keyval(label);
  if (key == 0) return;
  add_mnemonic(key, target);
  // The pair is kept because GTK removes a mnemonic by the same key and widget. The pointer is not
  // owned: the targets are members of the window.
  access_keys_.emplace_back(key, &target);
}

PreviewWindow::~PreviewWindow() {
  // The destructor's body runs before the members are destroyed, so the target widgets still exist
  // here.
  for (auto [key, target] : access_keys_) remove_mnemonic(key, *target);
}

}  // namespace platform::desktop
