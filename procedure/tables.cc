// The four tables a run opens itself when the host has them closed or open
// for reading only, and closes again at the end.
#include "platform/table.h"
#include "procedure/run.h"

namespace fmdeo {
namespace {

void OpenIfNeeded(platform::Table& table, int32_t& flag) {
  flag = 0;
  if (table.AccessMode() % 16 == 0) {
    table.Open();
    flag = 1;
  }
}

void CloseIfOpened(platform::Table& table, int32_t flag) {
  if (flag == 1) table.Close();
}

}  // namespace

void Run::AbreTablas() {
  OpenIfNeeded(db.Files.CTT, LOC.ABRIO_CTT);
  OpenIfNeeded(db.Files.OBR, LOC.ABRIO_OBR);
  OpenIfNeeded(db.Files.SBCT, LOC.ABRIO_SBCT);
  OpenIfNeeded(db.Files.SMR, LOC.ABRIO_SMR);
}

void Run::CierraTablas() {
  CloseIfOpened(db.Files.CTT, LOC.ABRIO_CTT);
  CloseIfOpened(db.Files.OBR, LOC.ABRIO_OBR);
  CloseIfOpened(db.Files.SBCT, LOC.ABRIO_SBCT);
  CloseIfOpened(db.Files.SMR, LOC.ABRIO_SMR);
}

}  // namespace fmdeo
