#include "host/nomdev.h"

#include <atomic>

#include "host/nomdat.h"

namespace nomdev {
namespace {

DialogAnswers answers;
std::atomic<int> calls{0};

}  // namespace

void set_dialog_answers(const DialogAnswers& a) { answers = a; }

void O_GETDEV() {
  ++calls;
  using nomdat::QXF;
  if (answers.cancel) {
    QXF.PROCESO = "";
    return;
  }
  QXF.DESTINO = answers.destino;
  QXF.TMPFILE = answers.tmpfile;
  QXF.GENPRINT = answers.genprint;
  QXF.NCOPIAS = answers.copies;
  QXF.SLCFONT = answers.slcfont ? 1 : 0;
  QXF.TYPEFACE = answers.typeface;
  QXF.FONTSIZE = answers.fontsize;
  QXF.FONTCOLOR = answers.fontcolor;
  QXF.FONTSTYLE = answers.fontstyle;
  QXF.LANDSCAPE = answers.landscape ? 1 : 0;
}

int dialog_calls() { return calls; }

}  // namespace nomdev
