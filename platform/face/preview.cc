#include "platform/face/preview.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/face/event_log.h"
#include "platform/face/face.h"
#include "platform/face/terminal_text.h"
#include "platform/pages/page_writers.h"
#include "platform/pages/printer.h"

namespace platform {

void PrintPreviewClass::init(PageQueue& queue) { queue_ = &queue; }

namespace {

std::mutex kept_pdf_mutex;
std::string kept_pdf;

}  // namespace

void keep_previewed_pages(const std::string& pdf_path) {
  std::lock_guard lock(kept_pdf_mutex);
  kept_pdf = pdf_path;
}

bool preview_reads_pages() {
  {
    std::lock_guard lock(kept_pdf_mutex);
    if (!kept_pdf.empty()) return true;
  }
  return face().preview_reads_pages();
}

bool PrintPreviewClass::display(int /*zoom*/, int /*first_page*/, int /*across*/, int /*down*/) {
  Face& shown_on = face();
  size_t pages = queue_ ? queue_->size() : 0;

  // The pages as one PDF, for a person to look at or for --preview-pdf.
  std::string pdf;
  {
    std::lock_guard lock(kept_pdf_mutex);
    pdf = kept_pdf;
  }
  if (pdf.empty() && shown_on.previews_as_pdf() && pages > 0) {
    // In the report's private folder, so that it is removed with the pages
    // at whatever end the run comes to.
    if (!queue_->private_folder.empty()) pdf = queue_->private_folder + "/preview.pdf";
  }
  if (!pdf.empty()) {
    // One page in memory at a time, loaded as the PDF is written.
    Status st = write_pdf(
        static_cast<int>(pages),
        [this](int index, Page* page) {
          return queue_->load_model ? queue_->load_model(static_cast<size_t>(index), page)
                                    : Status::io("the pages are no longer kept");
        },
        1, pdf, queue_->document);
    if (!st.ok()) {
      std::cerr << "Vista previa: no se pudo escribir " << escape_controls(pdf) << ": "
                << escape_controls(st.text()) << '\n';
      pdf.clear();
    }
  }

  static const PageLoader kNoPages = [](size_t, Page*) {
    return Status::io("the pages are no longer kept");
  };
  const PrinterSettings& settings = printer();
  PrintJob job;
  job.to_file = settings.print_to_file;
  job.printer = settings.device;
  job.copies = settings.copies < 1 ? 1 : settings.copies;
  if (queue_) job.document = queue_->document;
  answer_ = shown_on.preview(pages, queue_ ? queue_->load_model : kNoPages, pdf, job);
  const bool asked_to_print = answer_.kind != PreviewAnswer::Kind::kClose;
  log_event(
      nlohmann::ordered_json(
          {{"event", "preview"}, {"pages", pages}, {"answer", asked_to_print ? "print" : "close"}})
          .dump());
  return answer_.kind == PreviewAnswer::Kind::kPrint;
}

void PrintPreviewClass::kill() { queue_ = nullptr; }

}  // namespace platform
