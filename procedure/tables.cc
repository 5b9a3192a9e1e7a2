// The four tables a run opens itself when the host has them closed or open
// for reading only, and closes again at the end.
#include "platform/db/table.h"
#include "procedure/run.h"

namespace fmdeo {
namespace {

void open_if_needed(platform::Table& table, int32_t& flag) {
  flag = 0;
  if (table.access_mode() % 16 == 0) {
    (void)table.open();
    flag = 1;
  }
}

void close_if_opened(platform::Table& table, int32_t flag) {
  if (flag == 1) (void)table.close();
}

}  // namespace

void Run::abre_tablas() {
  open_if_needed(db.Files.CTT, LOC.ABRIO_CTT);
  open_if_needed(db.Files.OBR, LOC.ABRIO_OBR);
  open_if_needed(db.Files.SBCT, LOC.ABRIO_SBCT);
  open_if_needed(db.Files.SMR, LOC.ABRIO_SMR);
}

void Run::cierra_tablas() {
  close_if_opened(db.Files.CTT, LOC.ABRIO_CTT);
  close_if_opened(db.Files.OBR, LOC.ABRIO_OBR);
  close_if_opened(db.Files.SBCT, LOC.ABRIO_SBCT);
  close_if_opened(db.Files.SMR, LOC.ABRIO_SMR);
}

}  // namespace fmdeo
