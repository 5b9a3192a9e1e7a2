// The desktop face of the platform's windows: message boxes, stops, the
// clipboard, the progress window, the print preview and the output dialog as
// real windows (GTK), used when the host program chooses it. Everything runs
// on the thread that opened the display; nothing of it runs on its own: the
// windows handle their events only inside pump(), a modal dialog or the
// preview.
#ifndef DESKTOP_DESKTOP_H_
#define DESKTOP_DESKTOP_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/face/progress.h"
#include "platform/face/ui.h"
#include "platform/pages/page.h"

namespace platform::desktop {

// True when a display is there to open (DISPLAY or WAYLAND_DISPLAY set).
bool display_present();
// Opens the display once; false with *error when it cannot be opened.
bool start(std::string* error);
bool started();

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
// requests the cancel (request_cancel()).
class ProgressView {
 public:
  explicit ProgressView(const ProgressLayout& layout);
  ~ProgressView();
  ProgressView(const ProgressView&) = delete;
  ProgressView& operator=(const ProgressView&) = delete;
  // Shows the values and lets the window repaint.
  void update(const std::string& title, const std::string& user_string, const std::string& pct_text,
              int thermometer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The print preview window over `count` pages; load(i, &page) reads the
// model of page i (from 0), only when that page is shown. Returns true when
// the user chooses to print.
bool preview(size_t count, const std::function<Status(size_t, Page*)>& load);

// The output settings that the host's output dialog shows and fills.
struct OutputChoice {
  std::string destino = "Impresora";
  std::string tmpfile;
  std::string genprint;
  int copies = 1;
  bool slcfont = false;
  std::string typeface;
  int32_t fontsize = 8;
  int32_t fontcolor = 0;    // 0xBBGGRR
  int32_t fontstyle = 400;  // weight + 4096 italic, 8192 underline, 16384 strikeout
  bool landscape = false;
};
// Shows the output dialog filled with *choice; false when it is cancelled,
// else *choice holds what the user chose. The printers offered are the CUPS
// queues.
bool output_dialog(OutputChoice* choice);

}  // namespace platform::desktop

#endif  // DESKTOP_DESKTOP_H_
