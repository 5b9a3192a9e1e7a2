// NOMDEV, the host's output-device library: the output dialog. The host
// program decides its answers from the command line (set_dialog_answers) before
// the procedure is called; on the desktop it may show the dialog instead,
// filled with those answers first. The destinations the dialog offers, and
// the reading of the one it leaves in QXF:DESTINO, are in host/destinations.h.
#ifndef HOST_NOMDEV_H_
#define HOST_NOMDEV_H_

#include <cstdint>
#include <string>

#include "host/destinations.h"

namespace nomdev {

struct DialogAnswers {
  bool show_dialog = false;  // a person answers in the desktop's dialog
  bool cancel = false;
  std::string destino = "Impresora";
  std::string tmpfile;
  std::string genprint;
  int16_t copies = 1;
  bool slcfont = false;
  std::string typeface;
  int32_t fontsize = 0;
  int32_t fontcolor = 0;
  int32_t fontstyle = 0;
  bool landscape = false;
};

void set_dialog_answers(const DialogAnswers& answers);

// The base name T of the output files as the host program completes it: an
// empty name is "./LQ", and a name that ends in "/" or names an existing
// folder is that folder plus "LQ" ("out/" and "out" give "out/LQ"). Any
// other name is kept as it is.
std::string complete_base_name(const std::string& name);

// Shows the output-device dialog: fills the QXF: output settings, or blanks
// QXF:PROCESO when the user cancels.
void O_GETDEV();

// Number of times O_GETDEV has been called in this process (for tests).
int dialog_calls();

}  // namespace nomdev

#endif  // HOST_NOMDEV_H_
