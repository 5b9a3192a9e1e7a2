// The desktop face through gtkmm 3: opening the display, the event pass,
// message boxes, stops and the clipboard.
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "desktop/desktop.h"
#include "platform/cancel.h"
#include "platform/own_texts.h"

namespace platform::desktop {
namespace {

bool opened = false;

Gtk::MessageType message_type(Icon icon) {
  switch (icon) {
    case Icon::kQuestion:
      return Gtk::MESSAGE_QUESTION;
    case Icon::kInformation:
    case Icon::kAsterisk:
      return Gtk::MESSAGE_INFO;
    case Icon::kExclamation:
      return Gtk::MESSAGE_WARNING;
    case Icon::kHand:
      return Gtk::MESSAGE_ERROR;
    case Icon::kNone:
      break;
  }
  return Gtk::MESSAGE_OTHER;
}

// The theme's icon for the message type; GTK 3 no longer draws one itself.
void add_icon(Gtk::MessageDialog& dialog, Gtk::MessageType type) {
  const char* name = nullptr;
  switch (type) {
    case Gtk::MESSAGE_QUESTION:
      name = "dialog-question";
      break;
    case Gtk::MESSAGE_INFO:
      name = "dialog-information";
      break;
    case Gtk::MESSAGE_WARNING:
      name = "dialog-warning";
      break;
    case Gtk::MESSAGE_ERROR:
      name = "dialog-error";
      break;
    default:
      return;
  }
  Gtk::Image* image = Gtk::manage(new Gtk::Image());
  image->set_from_icon_name(name, Gtk::ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  dialog.set_image(*image);
  G_GNUC_END_IGNORE_DEPRECATIONS
  image->show();
}

bool session_bus_present() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

// Once a signal came, every dialog on the screen answers as closed: a
// modal dialog's run() returns, nested ones first, and the code that asked
// takes the answer of a closed window (a stop goes on, a chooser and the
// output dialog are cancelled, the print dialog prints nothing).
gboolean close_dialogs_on_signal(gpointer) {
  if (!signal_received()) return G_SOURCE_CONTINUE;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) g_object_ref(w->data);
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* window = GTK_WIDGET(w->data);
    if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(window)) {
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
    }
  }
  g_list_free_full(windows, g_object_unref);
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool start(std::string* error) {
  if (opened) return true;
  // The run formats numbers and compares texts in the C locale: GTK must not
  // switch the process to the user's. Only the language of the texts
  // follows the user, GTK's own dialogs' as the program's.
  gtk_disable_setlocale();
  UserLanguage language;
  // Without a session bus the desktop's settings service (dconf) cannot be
  // reached, and GIO would warn on the terminal at every setting the file
  // chooser keeps: they are kept in memory then, for the run.
  if (!session_bus_present()) setenv("GSETTINGS_BACKEND", "memory", 0);
  if (!gtk_init_check(nullptr, nullptr)) {
    *error = "cannot open the display";
    return false;
  }
  Gtk::Main::init_gtkmm_internals();
  // Also wakes a wait in the main loop, so that a loop that looks for the
  // signal itself sees it.
  g_timeout_add(kSignalLookMs, close_dialogs_on_signal, nullptr);
  opened = true;
  return true;
}

bool started() { return opened; }

void fit_screen(Gtk::Window& dialog, int w, int h) {
  Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default();
  const int width = std::min(w, screen->get_width() * 9 / 10);
  const int height = std::min(h, screen->get_height() * 9 / 10);
  dialog.set_default_size(width, height);
  dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  // A file chooser sets the size it kept when it is shown: this one wins.
  dialog.signal_show().connect(
      [&dialog, screen, width, height] {
        dialog.resize(width, height);
        dialog.move((screen->get_width() - width) / 2, (screen->get_height() - height) / 2);
      },
      true);
}

void pump() {
  if (!opened) return;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void message(std::string_view text, std::string_view caption, Icon icon) {
  if (!opened || signal_received()) return;
  Gtk::MessageDialog dialog(std::string(text), false, message_type(icon), Gtk::BUTTONS_NONE, true);
  dialog.set_title(std::string(caption));
  add_icon(dialog, message_type(icon));
  dialog.add_button(tr("OK"), Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  dialog.set_position(Gtk::WIN_POS_CENTER);
  dialog.run();
  dialog.hide();
  pump();
}

StopAnswer stop(std::string_view text) {
  if (!opened) return StopAnswer::kExit;
  // The run notices the cancel at its next read.
  if (signal_received()) return StopAnswer::kContinue;
  Gtk::MessageDialog dialog(std::string(text), false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_NONE, true);
  dialog.set_title(tr("Stop"));
  add_icon(dialog, Gtk::MESSAGE_ERROR);
  dialog.set_secondary_text(tr("End the application or go on?"));
  dialog.add_button(tr("_End the application"), Gtk::RESPONSE_CLOSE);
  dialog.add_button(tr("_Go on"), Gtk::RESPONSE_ACCEPT);
  dialog.set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog.set_position(Gtk::WIN_POS_CENTER);
  // Closing the dialog without an answer goes on, as any key but "s" does on
  // a terminal; so does a signal.
  const int response = dialog.run();
  dialog.hide();
  pump();
  return response == Gtk::RESPONSE_CLOSE ? StopAnswer::kExit : StopAnswer::kContinue;
}

void set_clipboard(std::string_view text) {
  if (!opened) return;
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text(std::string(text));
  pump();
}

}  // namespace platform::desktop
