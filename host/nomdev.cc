#include "host/nomdev.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "host/destinations.h"
#include "host/nomdat.h"
#include "platform/face/face.h"
#include "platform/pages/printer.h"

namespace nomdev {
namespace {

DialogAnswers answers;
std::atomic<int> calls{0};

// The face's dialog, filled with the answers given; false when cancelled.
bool ask_dialog(DialogAnswers* a) {
  platform::OutputChoice choice;
  // The words of the one table; the word given is shown as the table's
  // word of its kind, so that the dialog and the run read it alike.
  choice.destinations = destination_words();
  choice.destino = a->destino;
  const DestinationKind kind = destination_kind(a->destino);
  for (const DestinationWord& row : destination_table()) {
    if (row.kind == kind && kind != DestinationKind::kPrinter) choice.destino = row.word;
  }
  choice.tmpfile = a->tmpfile;
  choice.genprint = a->genprint.empty() ? platform::printer().device : a->genprint;
  choice.copies = a->copies;
  choice.slcfont = a->slcfont;
  choice.typeface = a->typeface;
  if (a->slcfont) {
    choice.fontsize = a->fontsize;
    choice.fontcolor = a->fontcolor;
    choice.fontstyle = a->fontstyle;
  }
  choice.landscape = a->landscape;
  if (!platform::face().output_dialog(&choice)) return false;
  a->destino = choice.destino;
  // A folder chosen in the dialog names the files in it, as on the command line.
  a->tmpfile = complete_base_name(choice.tmpfile);
  a->genprint = choice.genprint;
  a->copies = static_cast<int16_t>(choice.copies);
  a->slcfont = choice.slcfont;
  a->typeface = choice.slcfont ? choice.typeface : "";
  a->fontsize = choice.slcfont ? choice.fontsize : 0;
  a->fontcolor = choice.slcfont ? choice.fontcolor : 0;
  a->fontstyle = choice.slcfont ? choice.fontstyle : 0;
  a->landscape = choice.landscape;
  // The printer chosen for a printed destination is the one that prints.
  if (destination_kind(choice.destino) == DestinationKind::kPrinter && !choice.genprint.empty()) {
    platform::printer().device = choice.genprint;
  }
  return true;
}

}  // namespace

void set_dialog_answers(const DialogAnswers& a) { answers = a; }

std::string complete_base_name(const std::string& name) {
  constexpr char kBase[] = "LQ";
  if (name.empty()) return std::string("./") + kBase;
  if (name.back() == '/') return name + kBase;
  std::error_code error;
  if (std::filesystem::is_directory(name, error)) return name + "/" + kBase;
  return name;
}

void O_GETDEV() {
  ++calls;
  using nomdat::QXF;
  DialogAnswers chosen = answers;
  if (chosen.show_dialog && !ask_dialog(&chosen)) chosen.cancel = true;
  if (chosen.cancel) {
    QXF.PROCESO = "";
    return;
  }
  QXF.DESTINO = chosen.destino;
  QXF.TMPFILE = chosen.tmpfile;
  QXF.GENPRINT = chosen.genprint;
  QXF.NCOPIAS = chosen.copies;
  QXF.SLCFONT = chosen.slcfont ? 1 : 0;
  QXF.TYPEFACE = chosen.typeface;
  QXF.FONTSIZE = chosen.fontsize;
  QXF.FONTCOLOR = chosen.fontcolor;
  QXF.FONTSTYLE = chosen.fontstyle;
  QXF.LANDSCAPE = chosen.landscape ? 1 : 0;
}

int dialog_calls() { return calls; }

}  // namespace nomdev
