// Printing from the preview through GTK's print dialog: the person chooses a
// printer that CUPS knows (or printing to a file), the copies and the pages,
// and the pages are drawn with the same code as the PDF and the preview
// (PageDrawer), one page model loaded at a time. The dialog's choices are
// kept for the next printing of the process.
//
// The dialog's own preview button prints nothing and writes nothing: it
// returns to the preview window, which shows the pages as they print. A
// signal cancels the dialog, the drawing of the pages and the wait for the
// job (nothing is known printed then).
#include <gtkmm.h>

#include <algorithm>

#include "desktop/desktop.h"
#include "platform/cancel.h"
#include "platform/own_texts.h"
#include "platform/pages/page.h"
#include "platform/pages/page_cairo.h"

namespace platform::desktop {
namespace {

Glib::RefPtr<Gtk::PrintSettings>& kept_settings() {
  static Glib::RefPtr<Gtk::PrintSettings> settings;
  return settings;
}

// The paper of the form's page, without margins: the page is drawn from
// the sheet's corner as the PDF is.
Glib::RefPtr<Gtk::PageSetup> page_setup_for(const Page& first) {
  const double w = first.width > 0 ? first.width / 1000.0 : 11.0;
  const double h = first.height > 0 ? first.height / 1000.0 : 11.0;
  Gtk::PaperSize paper("fmdeo", "FMDEO", w, h, Gtk::UNIT_INCH);
  Glib::RefPtr<Gtk::PageSetup> setup = Gtk::PageSetup::create();
  setup->set_paper_size(paper);
  setup->set_orientation(Gtk::PAGE_ORIENTATION_PORTRAIT);
  for (auto set : {&Gtk::PageSetup::set_top_margin, &Gtk::PageSetup::set_bottom_margin,
                   &Gtk::PageSetup::set_left_margin, &Gtk::PageSetup::set_right_margin}) {
    (setup.operator->()->*set)(0, Gtk::UNIT_INCH);
  }
  return setup;
}

// Takes over the print dialog's preview: GTK's own would write the pages to
// a temporary PDF for an outside viewer and end the printing as done. Ours
// ends the preview at once, before any page is drawn, and tells *asked.
void take_over_preview(Gtk::PrintOperation& op, bool* asked) {
  op.signal_preview().connect(
      [asked](const Glib::RefPtr<Gtk::PrintOperationPreview>& preview,
              const Glib::RefPtr<Gtk::PrintContext>& context, Gtk::Window*) {
        *asked = true;
        // GTK requires a drawing surface even for a preview that draws nothing.
        Cairo::RefPtr<Cairo::ImageSurface> surface =
            Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1, 1);
        context->set_cairo_context(Cairo::Context::create(surface), 72, 72);
        Gtk::PrintOperationPreview* ending = preview.operator->();
        preview->signal_ready().connect(
            [ending](const Glib::RefPtr<Gtk::PrintContext>&) { ending->end_preview(); });
        return true;
      },
      false);
}

}  // namespace

std::optional<PreviewAnswer> print_with_dialog(Gtk::Window& parent, size_t count, size_t current,
                                               const PageLoader& load, const PrintJob& job) {
  if (signal_received()) return std::nullopt;
  Page first;
  if (Status st = load(0, &first); !st.ok()) {
    PreviewAnswer failed{PreviewAnswer::Kind::kPrintFailed, job.printer,
                         "no se pudieron leer las paginas"};
    return failed;
  }
  Glib::RefPtr<Gtk::PrintOperation> op = Gtk::PrintOperation::create();
  Glib::RefPtr<Gtk::PrintSettings>& settings = kept_settings();
  if (!settings) {
    settings = Gtk::PrintSettings::create();
    if (!job.printer.empty()) settings->set_printer(job.printer);
    settings->set_n_copies(job.copies);
  }
  op->set_print_settings(settings);
  op->set_default_page_setup(page_setup_for(first));
  op->set_use_full_page(true);
  op->set_n_pages(static_cast<int>(count));
  op->set_current_page(static_cast<int>(std::min(current, count - 1)));
  op->set_job_name(job.title);
  op->set_allow_async(false);
  bool preview_asked = false;
  take_over_preview(*op.operator->(), &preview_asked);

  PageDrawer drawer;
  Page page;
  std::string load_error;
  op->signal_draw_page().connect([&](const Glib::RefPtr<Gtk::PrintContext>& context, int number) {
    if (signal_received()) {
      op->cancel();
      return;
    }
    page = Page{};
    if (Status st = load(static_cast<size_t>(number), &page); !st.ok()) {
      if (load_error.empty()) load_error = "no se pudieron leer las paginas";
      op->cancel();
      return;
    }
    Cairo::RefPtr<Cairo::Context> cr = context->get_cairo_context();
    const double scale = context->get_width() / (page.width > 0 ? page.width : 11000);
    cr->save();
    cr->scale(scale, scale);
    cr->set_source_rgb(0, 0, 0);
    drawer.draw(cr->cobj(), page);
    cr->restore();
  });

  PreviewAnswer answer;
  try {
    const Gtk::PrintOperationResult result =
        op->run(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG, parent);
    if (signal_received()) {
      op->cancel();
      return std::nullopt;
    }
    if (result == Gtk::PRINT_OPERATION_RESULT_CANCEL && load_error.empty()) return std::nullopt;
    settings = op->get_print_settings();
    // The preview asked for in the dialog printed nothing; the choices made
    // there are offered again at the next printing.
    if (preview_asked) return std::nullopt;
    answer.printer = settings ? std::string(settings->get_printer()) : job.printer;
    answer.copies = settings ? std::max(1, settings->get_n_copies()) : job.copies;
    // The job goes on to the printer after the dialog: the run ends only
    // when it has arrived or failed, or a signal came (the desktop's look
    // for it wakes this loop).
    while (!op->is_finished() && !signal_received()) gtk_main_iteration();
    if (!op->is_finished()) {
      op->cancel();
      return std::nullopt;
    }
    if (!load_error.empty()) {
      answer.kind = PreviewAnswer::Kind::kPrintFailed;
      answer.cause = load_error;
    } else if (result == Gtk::PRINT_OPERATION_RESULT_ERROR ||
               op->get_status() == Gtk::PRINT_STATUS_FINISHED_ABORTED) {
      answer.kind = PreviewAnswer::Kind::kPrintFailed;
      answer.cause = op->get_status_string();
    } else {
      answer.kind = PreviewAnswer::Kind::kPrinted;
    }
  } catch (const Glib::Error& e) {
    answer.kind = PreviewAnswer::Kind::kPrintFailed;
    if (answer.printer.empty() && op->get_print_settings()) {
      answer.printer = op->get_print_settings()->get_printer();
    }
    answer.cause = e.what();
  }
  if (answer.kind == PreviewAnswer::Kind::kPrintFailed && answer.printer.empty()) {
    answer.printer = job.printer;
  }
  return answer;
}

}  // namespace platform::desktop
