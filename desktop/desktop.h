// The pieces of the desktop face (module.cc): message boxes, stops, the
// clipboard, the progress window, the print preview and the output dialog as
// real windows (GTK). Everything runs on the thread that opened the display;
// nothing of it runs on its own: the windows handle their events only inside
// pump(), a modal dialog or the preview. Only this module includes it.
#ifndef DESKTOP_DESKTOP_H_
#define DESKTOP_DESKTOP_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/face/face.h"

namespace Gtk {
class Window;
}  // namespace Gtk

namespace platform::desktop {

// Opens the display once; false with *error when it cannot be opened. From
// then on a real signal (signal_received()) closes every dialog on the
// screen within a moment, as if closed by its window's close button; the
// preview and the print dialog's wait for its job look for it themselves.
bool start(std::string* error);

// How often, in milliseconds, the windows look for a signal while they wait.
inline constexpr int kSignalLookMs = 150;
bool started();

// Gives a dialog (a file chooser) a size that fits the screen, at most
// w x h, centred on its parent.
void fit_screen(Gtk::Window& dialog, int w, int h);

// One pass of the main loop over the events that are waiting.
void pump();

// A modal message box with its caption, text, icon and one "Aceptar".
void message(std::string_view text, std::string_view caption, Icon icon);
// A modal stop: "Terminar la aplicacion" or "Seguir".
StopAnswer stop(std::string_view text);
// Replaces the desktop clipboard's text; it stays there while the program
// runs (a clipboard manager may keep it afterwards).
void set_clipboard(std::string_view text);

// The progress window: built from the form's layout in dialog units of its
// font, centred on the screen, shown while it lives. Its "Cancelar" button
// asks for the cancel (request_cancel()).
std::unique_ptr<ProgressView> open_progress(const ProgressLayout& layout);

// The print preview window over `count` pages; load(i, &page) reads the
// model of page i (from 0), only when that page is shown. Printing (its
// Imprimir, Ctrl+P) opens the print dialog, unless job.to_file: then the
// answer is kPrint and the run prints into its file.
PreviewAnswer preview(size_t count, const PageLoader& load, const PrintJob& job);

// GTK's print dialog over `parent`, offering job's printer and copies, then
// the printing of the `count` pages; `current` (from 0) is the page that
// "Current page" prints. nullopt when the dialog is cancelled; else
// kPrinted, or kPrintFailed with the printer and the cause.
std::optional<PreviewAnswer> print_with_dialog(Gtk::Window& parent, size_t count, size_t current,
                                               const PageLoader& load, const PrintJob& job);

// The preview's "Save PDF": asks for a file, then writes the `count` pages
// into it one at a time, with a window that shows how far it is and whose
// "Cancel" (or Escape) stops it, leaving no file. Tells the outcome.
void save_pdf(Gtk::Window& parent, size_t count, const PageLoader& load,
              const PdfDocument& document);

// Shows the output dialog filled with *choice; false when it is cancelled,
// else *choice holds what the user chose. The printers offered are the CUPS
// queues.
bool output_dialog(OutputChoice* choice);

}  // namespace platform::desktop

#endif  // DESKTOP_DESKTOP_H_
