// The preview's "Save PDF" through gtkmm 3: the file chooser, then the pages
// written one at a time (write_pdf holds one page at a time) while a small
// window shows the page reached; its Cancel, Escape or a signal stops the
// writing, and the file is left as it was.
#include <gtkmm.h>

#include <string>

#include "desktop/desktop.h"
#include "platform/cancel.h"
#include "platform/own_texts.h"
#include "platform/pages/page_writers.h"

namespace platform::desktop {
namespace {

// How often, in microseconds, the window is brought up to date while the
// pages are written.
constexpr gint64 kRefreshUs = 100 * 1000;

class SaveProgress : public Gtk::Dialog {
 public:
  SaveProgress(Gtk::Window& parent, size_t count)
      : Gtk::Dialog(tr("Saving PDF"), parent, true), count_(count) {
    set_resizable(false);
    set_default_size(360, -1);
    text_.set_xalign(0);
    Gtk::Box* area = get_content_area();
    area->set_spacing(8);
    area->set_border_width(12);
    area->pack_start(text_, Gtk::PACK_SHRINK);
    area->pack_start(bar_, Gtk::PACK_SHRINK);
    add_button(tr("_Cancel"), Gtk::RESPONSE_CANCEL);
    // Any answer (Cancel, Escape, the close button, a signal) stops it.
    signal_response().connect([this](int) { stopped_ = true; });
    show_all();
  }
  // Shows page `index` (from 0) as the one being written, now and then.
  void at(size_t index) {
    const gint64 now = g_get_monotonic_time();
    if (index > 0 && now - shown_ < kRefreshUs) return;
    shown_ = now;
    text_.set_text(
        fill(tr("Writing page {} of {}..."), {std::to_string(index + 1), std::to_string(count_)}));
    bar_.set_fraction(count_ > 0 ? static_cast<double>(index) / count_ : 0);
    pump();
  }
  bool stopped() const { return stopped_ || signal_received(); }

 private:
  size_t count_;
  gint64 shown_ = 0;
  bool stopped_ = false;
  Gtk::Label text_;
  Gtk::ProgressBar bar_;
};

}  // namespace

void save_pdf(Gtk::Window& parent, size_t count, const PageLoader& load,
              const PdfDocument& document) {
  if (count == 0) return;
  Gtk::FileChooserDialog chooser(parent, tr("Save PDF"), Gtk::FILE_CHOOSER_ACTION_SAVE);
  chooser.add_button(tr("_Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(tr("_Save"), Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  fit_screen(chooser, 800, 600);
  chooser.set_do_overwrite_confirmation(true);
  chooser.set_current_name(tr("settlements.pdf"));
  if (chooser.run() != Gtk::RESPONSE_ACCEPT) return;
  const std::string path = chooser.get_filename();
  chooser.hide();

  Status st;
  {
    SaveProgress progress(parent, count);
    progress.at(0);
    st = write_pdf(
        static_cast<int>(count),
        [&](int index, Page* page) {
          progress.at(static_cast<size_t>(index));
          if (progress.stopped()) return Status::interrupted(tr("Saving cancelled."));
          return load(static_cast<size_t>(index), page);
        },
        1, path, document);
    progress.hide();
  }
  pump();
  // A cancel needs no word: the file is as it was.
  if (signal_received() || st.code() == Status::Code::kInterrupted) return;
  const bool ok = st.ok();
  Gtk::MessageDialog done(parent, ok ? fill(tr("Pages saved in {}"), {path}) : st.text(), false,
                          ok ? Gtk::MESSAGE_INFO : Gtk::MESSAGE_ERROR, Gtk::BUTTONS_NONE, true);
  done.set_title(tr("Save PDF"));
  done.add_button(tr("OK"), Gtk::RESPONSE_OK);
  done.run();
}

}  // namespace platform::desktop
