// A run that reads from a hot standby first lets the standby catch up with
// its primary, so that a settlement committed before the run is in it.
#include <chrono>
#include <string>
#include <thread>

#include "procedure/run.h"

namespace fmdeo {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

void Run::wait_for_standby() {
  if (!db.reads_on_standby()) return;
  std::string lsn;
  platform::Status st = db.primary_position(&lsn);
  if (!st.ok()) {
    // Without the primary's position nothing says how old the standby's
    // data is: the form may lack what was committed last.
    mark_incomplete();
    platform::message(
        "No se pudo leer la posicion del servidor principal, el reporte se lee de "
        "la replica sin esperarla: " +
            st.text(),
        "Atencion", platform::Icon::kExclamation);
    return;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(nomdat::RUN.standby_wait_seconds);
  bool done = false;
  bool late = false;
  for (bool shown = false;; shown = true) {
    st = db.standby_replayed(lsn, &done);
    if (!st.ok() || done) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      late = true;
      break;
    }
    if (!shown) {
      // The progress window shows the wait; it is closed when the wait ends
      // and opened again for the walk.
      progress->set_title("Generando   Reporte");
      progress->set_user_string("Esperando la replica del servidor principal");
      progress->open();
      progress->display();
    }
    event_pass();
    if (cancelled_) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  // The window goes before any message, which then stands on a line of its
  // own on the terminal.
  if (progress->is_open()) progress->close();
  if (!st.ok()) {
    report_database_failure("No se pudo consultar la replica", st);
  } else if (late) {
    platform::message("La replica no alcanzo al servidor principal en " +
                          std::to_string(nomdat::RUN.standby_wait_seconds) +
                          " segundos: el reporte se lee del servidor principal",
                      "Atencion", platform::Icon::kInformation);
    report_database_failure("No se pudo conectar al servidor principal", db.read_from_primary());
  }
}

}  // namespace fmdeo
