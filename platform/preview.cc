/*
 * Offers a report's finished pages for a look and returns whether to print them. init() stores a
 * pointer to the caller's queue, display() reads it and kill() drops it, so the queue must stay
 * alive in between. display() may write the pages as one PDF, then takes the answer from the
 * desktop, the terminal or the settings, and logs it.
 */
#include "platform/preview.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/desktop.h"
#include "platform/page_writers.h"
#include "platform/ui.h"

namespace platform {

// Swaps the extension: "a/p1.wmf" gives "a/p1.page". A dot before the last slash belongs to a
// folder, so "a.b/p1" gives "a.b/p1.page".
std::string page_model_path(const std::string& picture_path) {
  size_t dot = picture_path.rfind('.');
  size_t slash = picture_path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return picture_path + ".page";
  }
  return picture_path.substr(0, dot) + ".page";
}

void PrintPreviewClass::init(PageQueue& queue) { queue_ = &queue; }

bool PrintPreviewClass::display(int /*zoom*/, int /*first_page*/, int /*across*/, int /*down*/) {
  const UiSettings& ui = current_ui();
  size_t pages = queue_ ? queue_->size() : 0;

  // The pages as one PDF, for a person to look at or for --preview-pdf.
  std::string pdf = ui.preview_pdf;
  if (pdf.empty() && ui.interactive && pages > 0) {
    char name[] = "/tmp/fmdeo-preview-XXXXXX.pdf";
    // The 4 is the length of ".pdf", which mkstemps keeps after the random part; the file is made
    // here only to claim the name.
    int fd = mkstemps(name, 4);
    if (fd >= 0) {
      close(fd);
      pdf = name;
    }
  }
  if (!pdf.empty()) {
    // Sized once, so that the pointers put in list stay valid.
    std::vector<Page> models(pages);
    std::vector<const Page*> list;
    std::string error;
    bool ok = true;
    for (size_t i = 0; i < pages && ok; ++i) {
      ok = load_page(page_model_path((*queue_)[i].FILENAME), &models[i], &error);
      list.push_back(&models[i]);
    }
    if (ok) ok = write_pdf(list, 1, pdf, &error);
    if (!ok) {
      std::cerr << "Vista previa: no se pudo escribir " << pdf << ": " << error << '\n';
      pdf.clear();
    }
  }

  bool print = ui.print_answer.value_or(false);
  if (ui.desktop) {
    print = desktop::preview(pages,
                             [this](size_t i) { return page_model_path((*queue_)[i].FILENAME); });
  } else if (ui.interactive) {
    std::cerr << "\nVista previa: " << pages << (pages == 1 ? " pagina" : " paginas");
    if (!pdf.empty()) std::cerr << " en " << pdf;
    std::cerr << "\nImprimir? (s/N) " << std::flush;
    std::string line;
    // End of input or an empty line counts as no.
    print = std::getline(std::cin, line) && !line.empty() && (line[0] == 's' || line[0] == 'S');
  }
  log_event(nlohmann::ordered_json(
                {{"event", "preview"}, {"pages", pages}, {"answer", print ? "print" : "close"}})
                .dump());
  return print;
}

void PrintPreviewClass::kill() { queue_ = nullptr; }

}  // namespace platform
