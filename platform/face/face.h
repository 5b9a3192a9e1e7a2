// The face of the windows: how a run's messages, stops, clipboard, progress
// window, print preview and output dialog meet a person. The platform has two
// faces built in, the terminal (a person answers on standard input) and none
// (the host program's answers decide); the desktop's windows are a face of
// their own in a module loaded only when chosen (desktop_module.h), so that
// nothing of a toolkit is loaded into a run that shows no window.
//
// What every face shares stays out of it: ui.h writes each message and stop
// to standard error and the event log, preview.h writes the pages' PDF. A
// face does only the asking. Everything runs on the run's thread.
//
// Once a real signal came (signal_received(), cancel.h) a face asks nobody:
// whatever waits for a person is closed within a second, and what is asked
// after it is not shown. A message then returns at once, a stop answers
// kContinue, the preview kClose, the output dialog is cancelled.
#ifndef PLATFORM_FACE_FACE_H_
#define PLATFORM_FACE_FACE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pages/outline.h"
#include "platform/pages/page.h"
#include "platform/status.h"

namespace platform {

enum class Icon { kNone, kQuestion, kInformation, kExclamation, kHand, kAsterisk };

enum class StopAnswer { kContinue, kExit };

// A control's place and size in dialog units of the window's font.
struct DialogRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The progress window as the form lays it out.
struct ProgressLayout {
  std::string title = "Progreso...";
  std::string cancel_text = "Cancelar";
  std::string font_face;  // the window's font; empty: the desktop's
  int font_size = 8;      // points
  int width = 0;          // dialog units; 0: as the controls need
  int height = 0;
  DialogRect thermometer, user_string, pct_text, cancel;
};

// A face's progress window, shown while it lives. Its cancel button asks for
// the cancel (cancel.h).
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // Shows the values and lets the window repaint.
  virtual void update(const std::string& title, const std::string& user_string,
                      const std::string& pct_text, int thermometer) = 0;
};

// Reads the model of page i (from 0) of a preview.
using PageLoader = std::function<Status(size_t, Page*)>;

// What printing from the preview means, from the printer settings
// (platform/pages/printer.h).
struct PrintJob {
  // The pages go into a file ("Disco"): the run prints them when the report
  // closes, and a face that asks for a printer does not ask.
  bool to_file = false;
  std::string printer;  // the current printer, offered first; empty: the system's default
  int copies = 1;
  std::string title = "FMDEO";
  // The pages' outline and metadata: what a PDF saved from the preview
  // carries, and what the preview's outline list shows and its search finds.
  PdfDocument document;
};

// The person's answer to the preview.
struct PreviewAnswer {
  enum class Kind {
    kClose,        // nothing is printed
    kPrint,        // the run prints the pages when the report closes
    kPrinted,      // the face printed them itself (its print dialog confirmed)
    kPrintFailed,  // the face's printing failed: `printer`, `cause`
  };
  Kind kind = Kind::kClose;
  std::string printer;  // kPrinted, kPrintFailed: the printer the person chose
  std::string cause;    // kPrintFailed: why, without any file of the run
  int copies = 1;       // kPrinted: the copies the person chose
};

// The output settings that the host's output dialog shows and fills.
struct OutputChoice {
  // The destination words offered, in order, the printer's first; destino
  // is one of them.
  std::vector<std::string> destinations;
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

class Face {
 public:
  virtual ~Face() = default;
  // "gtk", "terminal" or "none", as --ui names them.
  virtual std::string_view name() const = 0;
  // A message box with one OK button: returns when the person has seen it.
  virtual void message(std::string_view text, std::string_view caption, Icon icon) = 0;
  // A stop: the person ends the application or goes on.
  virtual StopAnswer stop(std::string_view text) = 0;
  virtual void set_clipboard(std::string_view text) = 0;
  // One pass over the window events that are waiting.
  virtual void pump() = 0;
  // The face's own progress window; null when it has none (the terminal's
  // bar on standard error is drawn by progress.h then).
  virtual std::unique_ptr<ProgressView> open_progress(const ProgressLayout& layout) = 0;
  // Whether a preview needs the pages as a PDF to show them (the terminal
  // points the person at one).
  virtual bool previews_as_pdf() const = 0;
  // The print preview over `count` pages, `pdf` the pages written as a PDF
  // (empty when none). A face with a print dialog of its own prints the
  // pages there (kPrinted or kPrintFailed), unless job.to_file; the others
  // answer kPrint and leave the printing to the run.
  virtual PreviewAnswer preview(size_t count, const PageLoader& load, const std::string& pdf,
                                const PrintJob& job) = 0;
  // Whether its preview may read the pages: to show them, or to print them
  // when answered with print. False only for a face that knows before the
  // run that it will do neither, so that a run with no other reader of its
  // pages may leave them undrawn (preview.h).
  virtual bool preview_reads_pages() const { return true; }
  // Whether the face can show the host's output dialog.
  virtual bool has_output_dialog() const = 0;
  // Shows it filled with *choice; false when it is cancelled, else *choice
  // holds what the person chose.
  virtual bool output_dialog(OutputChoice* choice) = 0;
};

// The answers of the face that asks nobody.
struct SilentAnswers {
  StopAnswer on_stop = StopAnswer::kExit;
  bool print = false;  // the preview's answer
};

std::unique_ptr<Face> make_terminal_face();
std::unique_ptr<Face> make_silent_face(SilentAnswers answers);

// The face in use, for the whole process; until one is set, the silent face
// with its default answers. A face is set before a run, not during one.
void set_face(std::unique_ptr<Face> face);
Face& face();

}  // namespace platform

#endif  // PLATFORM_FACE_FACE_H_
