// The host's output dialog through gtkmm 3: destination, file name, printer
// (the CUPS queues), copies, a font chooser with its colour, landscape.
#include <cups/cups.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "platform/cancel.h"
#include "platform/own_texts.h"
#include "platform/text.h"

namespace platform::desktop {
namespace {

// The lengths of the output settings that the fields fill.
constexpr size_t kFileLength = 60;
constexpr size_t kPrinterLength = 30;
constexpr size_t kFaceLength = 20;

// The style is one number: the weight below 4096, then these flags on top. Bold italic is 700 +
// 4096 = 4796, and 4796 % 4096 gives the 700 back.
constexpr int kItalic = 4096;
constexpr int kStyleAttributes = 8192 | 16384;  // underline, strikeout

// Names of the print queues known to CUPS. An instance is a second set of options saved under a
// queue's name, so listing it would repeat that name. The names are copied into the vector before
// the CUPS array is freed. With no queue the list is empty and the printer's name can still be
// typed.
std::vector<std::string> cups_queues() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return names;
}

class OutputDialog : public Gtk::Dialog {
 public:
  explicit OutputDialog(const OutputChoice& choice);
  // Runs until the user accepts valid settings (true) or cancels (false).
  bool ask(OutputChoice* choice);

 private:
  std::string problem() const;  // what is wrong with the fields, empty if nothing
  void fill(OutputChoice* choice) const;
  void on_browse();

  // The colour given at the start, red in the lowest byte. It sets up the colour button; fill()
  // reads the button, not this.
  int32_t color_ = 0;
  // Underline and strikeout have no field here. They are kept aside so that fill() can add them
  // back to the style unchanged.
  int32_t style_attributes_ = 0;
  Gtk::Grid grid_;
  std::vector<std::string> words_;  // the destinations offered, as the host names them
  // Runs parallel to words_: button i stands for word i. problem() also relies on this order when
  // it takes button 0 for the printer.
  std::vector<std::unique_ptr<Gtk::RadioButton>> destinations_;
  Gtk::Box destination_box_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry file_;
  Gtk::Button browse_{tr("_Browse..."), true};
  // Made with an entry, so a printer outside the list can be typed; get_entry() has nothing to
  // return without it.
  Gtk::ComboBoxText printer_{true};
  Gtk::SpinButton copies_;
  Gtk::CheckButton font_on_{tr("Change the report's _font"), true};
  Gtk::FontButton font_;
  Gtk::ColorButton color_button_;
  Gtk::CheckButton landscape_{tr("_Landscape"), true};
};

// The underlined letter in the text moves the focus to `target`. The label is managed: the
// container it is put into deletes it.
Gtk::Label* field_label(const char* text, Gtk::Widget& target) {
  Gtk::Label* label = Gtk::manage(new Gtk::Label(text, true));
  label->set_mnemonic_widget(target);
  label->set_xalign(0);
  return label;
}

OutputDialog::OutputDialog(const OutputChoice& choice)
    : Gtk::Dialog(tr("Output device"), true),
      color_(choice.fontcolor),
      style_attributes_(choice.fontstyle & kStyleAttributes) {
  set_position(Gtk::WIN_POS_CENTER);
  set_resizable(false);
  // The host gives the words and the one chosen in the table's own form;
  // the first is active when none is.
  words_ = choice.destinations;
  Gtk::RadioButton::Group group;
  for (const std::string& word : words_) {
    // Sharing one group makes the buttons exclude each other. The added underscore makes the
    // word's first letter its access letter.
    auto button = std::make_unique<Gtk::RadioButton>(group, "_" + word, true);
    destination_box_.pack_start(*button, Gtk::PACK_SHRINK);
    if (word == choice.destino) button->set_active(true);
    destinations_.push_back(std::move(button));
  }
  file_.set_text(choice.tmpfile);
  file_.set_width_chars(40);
  // Enter in this field answers with the default response, which is OK.
  file_.set_activates_default(true);
  for (const std::string& name : cups_queues()) printer_.append(name);
  printer_.get_entry()->set_text(choice.genprint);
  copies_.set_range(1, 999);
  copies_.set_increments(1, 10);
  // Values outside the field's range are pulled in: 0 becomes 1, 2000 becomes 999.
  copies_.set_value(std::clamp(choice.copies, 1, 999));
  font_on_.set_active(choice.slcfont);
  Pango::FontDescription description;
  description.set_family(choice.typeface.empty() ? "Sans" : choice.typeface);
  // Pango counts sizes in 1/PANGO_SCALE of a point; a size of 0 or less is shown as 1 point.
  description.set_size(std::max(choice.fontsize, 1) * PANGO_SCALE);
  // Drops italic, underline and strikeout, which are all multiples of 4096. A weight of 0 means
  // none was given and is shown as 400, the normal one.
  const int weight = choice.fontstyle % 4096;
  description.set_weight(static_cast<Pango::Weight>(weight == 0 ? 400 : weight));
  description.set_style((choice.fontstyle & kItalic) ? Pango::STYLE_ITALIC : Pango::STYLE_NORMAL);
  font_.set_font_name(description.to_string());
  Gdk::RGBA rgba;
  // Red is the low byte, then green, then blue: 0x0000FF is pure red and 0xFF0000 pure blue.
  // fill() packs them in the same order.
  rgba.set_rgba((color_ & 0xFF) / 255.0, ((color_ >> 8) & 0xFF) / 255.0,
                ((color_ >> 16) & 0xFF) / 255.0);
  color_button_.set_rgba(rgba);
  landscape_.set_active(choice.landscape != 0);
  browse_.signal_clicked().connect(sigc::mem_fun(*this, &OutputDialog::on_browse));
  // A font or a colour picked is meant to be used.
  font_.signal_font_set().connect([this] { font_on_.set_active(true); });
  color_button_.signal_color_set().connect([this] { font_on_.set_active(true); });

  grid_.set_row_spacing(6);
  grid_.set_column_spacing(8);
  grid_.set_border_width(10);
  Gtk::Label* destination_label = Gtk::manage(new Gtk::Label(tr("Destination:")));
  destination_label->set_xalign(0);
  grid_.attach(*destination_label, 0, 0);
  grid_.attach(destination_box_, 1, 0, 2, 1);
  grid_.attach(*field_label(tr("_File name:"), file_), 0, 1);
  grid_.attach(file_, 1, 1);
  grid_.attach(browse_, 2, 1);
  grid_.attach(*field_label(tr("_Printer:"), printer_), 0, 2);
  grid_.attach(printer_, 1, 2, 2, 1);
  grid_.attach(*field_label(tr("_Copies:"), copies_), 0, 3);
  grid_.attach(copies_, 1, 3);
  grid_.attach(font_on_, 0, 4);
  Gtk::Box* font_box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  font_box->pack_start(font_, Gtk::PACK_EXPAND_WIDGET);
  font_box->pack_start(color_button_, Gtk::PACK_SHRINK);
  grid_.attach(*font_box, 1, 4, 2, 1);
  grid_.attach(landscape_, 0, 5, 3, 1);
  get_content_area()->pack_start(grid_);
  add_button(tr("Cancel"), Gtk::RESPONSE_CANCEL);
  add_button(tr("OK"), Gtk::RESPONSE_OK);
  set_default_response(Gtk::RESPONSE_OK);
  // run() shows the dialog itself but not the widgets packed into it.
  show_all();
}

// The chooser opens on the current name (its folder, its base name); a name
// chosen in the current folder or below stays relative to it, as the short
// names the field takes are. A name longer than the field is refused in the
// chooser.
void OutputDialog::on_browse() {
  Gtk::FileChooserDialog chooser(*this, tr("File name"), Gtk::FILE_CHOOSER_ACTION_SAVE);
  chooser.add_button(tr("_Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(tr("OK"), Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  fit_screen(chooser, 800, 600);
  const std::string here = Glib::get_current_dir();
  const std::string current = file_.get_text();
  if (!is_blank(current)) {
    // A relative name counts from the current folder: with /work as that folder, out/a.txt opens
    // the chooser on /work/out with a.txt as the name.
    const std::string full =
        Glib::path_is_absolute(current) ? current : Glib::build_filename(here, current);
    const std::string folder = Glib::path_get_dirname(full);
    // A folder that does not exist is not passed on; the chooser then picks its own, and the base
    // name is still filled in.
    if (Glib::file_test(folder, Glib::FILE_TEST_IS_DIR)) chooser.set_current_folder(folder);
    chooser.set_current_name(Glib::path_get_basename(full));
  } else {
    chooser.set_current_folder(here);
  }
  for (;;) {
    // Leaving here keeps the field's old text, since it is set only once a name fits.
    if (chooser.run() != Gtk::RESPONSE_ACCEPT || signal_received()) return;
    std::string chosen = chooser.get_filename();
    // The slash at the end keeps a neighbour apart: from /work, /work/a.txt becomes a.txt, but
    // /work2/a.txt stays whole.
    const std::string prefix = here + "/";
    if (chosen.rfind(prefix, 0) == 0 && chosen.size() > prefix.size()) {
      chosen = chosen.substr(prefix.size());
    }
    if (char_count(chosen) <= kFileLength) {
      file_.set_text(chosen);
      return;
    }
    Gtk::MessageDialog note(chooser,
                            platform::fill(tr("The file name is longer than {} characters."),
                                           {std::to_string(kFileLength)}),
                            false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true);
    note.set_title(tr("File name too long"));
    note.add_button(tr("OK"), Gtk::RESPONSE_OK);
    note.run();
  }
}

// Reports the first fault found, so the user sees one at a time. The lengths of the file and
// printer names are checked whatever the destination, because fill() hands both over in any case.
std::string OutputDialog::problem() const {
  const std::string file = file_.get_text();
  const std::string printer = printer_.get_entry()->get_text();
  if (char_count(file) > kFileLength) {
    return platform::fill(tr("The file name is longer than {} characters."),
                          {std::to_string(kFileLength)});
  }
  if (char_count(printer) > kPrinterLength) {
    return platform::fill(tr("The printer's name is longer than {} characters."),
                          {std::to_string(kPrinterLength)});
  }
  // The font's name counts only while the box is ticked, as fill() leaves the font alone
  // otherwise.
  if (font_on_.get_active() &&
      char_count(Pango::FontDescription(font_.get_font_name()).get_family().raw()) > kFaceLength) {
    return platform::fill(tr("The font's name is longer than {} characters."),
                          {std::to_string(kFaceLength)});
  }
  // Every destination but the printer (the first) writes files named after T.
  const bool to_file = destinations_.empty() || !destinations_[0]->get_active();
  if (to_file && is_blank(file)) return tr("The file name is missing.");
  return {};
}

// Called by ask() once problem() has found nothing, so the names fit their lengths here.
void OutputDialog::fill(OutputChoice* choice) const {
  for (size_t i = 0; i < destinations_.size(); ++i) {
    // With no destinations offered, destino keeps the value it came with.
    if (destinations_[i]->get_active()) choice->destino = words_[i];
  }
  choice->tmpfile = file_.get_text();
  choice->genprint = printer_.get_entry()->get_text();
  choice->copies = copies_.get_value_as_int();
  choice->slcfont = font_on_.get_active();
  // Unticked, the typeface, size, style and colour in `choice` stay as they were.
  if (choice->slcfont) {
    Pango::FontDescription description(font_.get_font_name());
    choice->typeface = description.get_family();
    // Fractions of a point are cut off: 10.5 points are 10752 units, and 10752 / 1024 gives 10.
    choice->fontsize = std::max(1, description.get_size() / PANGO_SCALE);
    // Puts together what the constructor took apart: bold italic with underline is 700 + 4096 +
    // 8192 = 12988. An oblique font counts as italic too.
    choice->fontstyle = static_cast<int>(description.get_weight()) +
                        (description.get_style() == Pango::STYLE_NORMAL ? 0 : kItalic) +
                        style_attributes_;
    Gdk::RGBA rgba = color_button_.get_rgba();
    // Rounds rather than truncates, so that a byte divided by 255 in the constructor comes back
    // the same even if the product lands just below it.
    auto byte = [](double v) { return static_cast<int32_t>(std::lround(v * 255)) & 0xFF; };
    choice->fontcolor =
        byte(rgba.get_red()) | byte(rgba.get_green()) << 8 | byte(rgba.get_blue()) << 16;
  }
  choice->landscape = landscape_.get_active();
}

// `choice` is written only on the way to true; a cancel leaves it untouched. The same dialog runs
// again after a fault, so what the user typed is still there to correct.
bool OutputDialog::ask(OutputChoice* choice) {
  for (;;) {
    // A signal cancels the dialog, whatever it closed.
    if (run() != Gtk::RESPONSE_OK || signal_received()) return false;
    const std::string wrong = problem();
    if (wrong.empty()) break;
    Gtk::MessageDialog note(*this, wrong, false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true);
    note.set_title(tr("Output device"));
    note.add_button(tr("OK"), Gtk::RESPONSE_OK);
    note.run();
  }
  fill(choice);
  return true;
}

}  // namespace

bool output_dialog(OutputChoice* choice) {
  if (!started() || signal_received()) return false;
  OutputDialog dialog(*choice);
  const bool accepted = dialog.ask(choice);
  dialog.hide();
  // Handles the pending events so that the window is gone from the screen before the caller goes
  // on.
  pump();
  return accepted;
}

}  // namespace platform::desktop
