#include "platform/face/preview.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "desktop/desktop.h"
#include "platform/face/terminal_text.h"
#include "platform/face/ui.h"
#include "platform/pages/page_writers.h"

namespace platform {

void PrintPreviewClass::init(PageQueue& queue) { queue_ = &queue; }

bool PrintPreviewClass::display(int /*zoom*/, int /*first_page*/, int /*across*/, int /*down*/) {
  const UiSettings ui = current_ui();
  size_t pages = queue_ ? queue_->size() : 0;

  // The pages as one PDF, for a person to look at or for --preview-pdf.
  std::string pdf = ui.preview_pdf;
  if (pdf.empty() && ui.interactive && pages > 0) {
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
        1, pdf);
    if (!st.ok()) {
      std::cerr << "Vista previa: no se pudo escribir " << escape_controls(pdf) << ": "
                << escape_controls(st.text()) << '\n';
      pdf.clear();
    }
  }

  bool print = ui.print_answer.value_or(false);
  if (ui.desktop) {
    print = desktop::preview(pages, queue_->load_model);
  } else if (ui.interactive) {
    std::cerr << "\nVista previa: " << pages << (pages == 1 ? " pagina" : " paginas");
    if (!pdf.empty()) std::cerr << " en " << escape_controls(pdf);
    std::cerr << "\nImprimir? (s/N) " << std::flush;
    std::string line;
    print = std::getline(std::cin, line) && !line.empty() && (line[0] == 's' || line[0] == 'S');
  }
  log_event(nlohmann::ordered_json(
                {{"event", "preview"}, {"pages", pages}, {"answer", print ? "print" : "close"}})
                .dump());
  return print;
}

void PrintPreviewClass::kill() { queue_ = nullptr; }

}  // namespace platform
