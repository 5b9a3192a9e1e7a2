// The print preview, shown by the face in use (face.h): on the desktop a
// window that draws the pages as they are shown; on a terminal the page count
// and a PDF of the pages for the person to open, with the question whether
// to print; otherwise the host program's answer (--print / --no-print,
// default no) decides. Every showing is logged as a "preview" event.
#ifndef PLATFORM_FACE_PREVIEW_H_
#define PLATFORM_FACE_PREVIEW_H_

#include <string>

#include "platform/face/face.h"
#include "platform/report/report.h"

namespace platform {

// Every showing also writes the previewed pages as a PDF to `pdf_path`
// (--preview-pdf); empty for none.
void keep_previewed_pages(const std::string& pdf_path);

// Whether the preview of a run that starts now would read its pages: the
// face shows them or may print them, or they are kept as a PDF. Both are
// fixed before a run and stay so during it.
bool preview_reads_pages();

class PrintPreviewClass {
 public:
  // The page queue of the report's preview mode; its pictures' page models
  // lie beside them (same name, ".page").
  void init(PageQueue& queue);
  void set_ini_manager(bool on) { remember_ = on; }
  void set_default_pages(bool on) { default_pages_ = on; }
  // Shows the pages at zoom `zoom`, from `first_page`, `across` x `down`
  // pages at a time. True when the user chooses to print and the report is
  // to send the pages on close; false when they close it, and when the
  // face printed the pages itself (printed_by_face(), print_failure()).
  bool display(int zoom, int first_page, int across, int down);
  void kill();

  // After display(): the face's print dialog printed the pages.
  bool printed_by_face() const { return answer_.kind == PreviewAnswer::Kind::kPrinted; }
  // After display(): the face's printing failed; its printer and cause.
  bool print_failed() const { return answer_.kind == PreviewAnswer::Kind::kPrintFailed; }
  const PreviewAnswer& answer() const { return answer_; }

 private:
  PreviewAnswer answer_;
  PageQueue* queue_ = nullptr;
  bool remember_ = false;
  bool default_pages_ = false;
};

}  // namespace platform

#endif  // PLATFORM_FACE_PREVIEW_H_
