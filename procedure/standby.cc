// A run that reads from a hot standby first lets the standby catch up with
// its primary, so that a settlement committed before the run is in it; it
// says ahead when the standby may cancel a long run, and why a cancelled
// read failed.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/db/replica.h"
#include "procedure/run.h"

namespace fmdeo {

namespace {

// The wait polls the standby often at first, when the lag is usually a
// few records, then less and less often, up to kLongestPoll.
constexpr std::chrono::milliseconds kFirstPoll(1);
constexpr std::chrono::milliseconds kLongestPoll(20);
// A wait shorter than this shows no window.
constexpr auto kShowWaitAfter = std::chrono::milliseconds(250);

// Whether the standby may cancel a read that its replay waited for.
bool may_cancel_reads(const platform::StandbySettings& s) {
  return s.hot_standby_feedback == "off" && s.max_standby_streaming_delay != "-1";
}

}  // namespace

void Run::wait_for_standby() {
  // Only what a standby does to this run's reads is explained at its stops.
  recovery_conflicts_seen_ = platform::recovery_conflicts();
  standby_settings_ = platform::StandbySettings();
  if (!db.reads_on_standby()) return;
  platform::Status st = db.standby_settings(&standby_settings_);
  if (!st.ok()) {
    report_database_failure("No se pudo consultar la replica", st);
    return;
  }
  if (may_cancel_reads(standby_settings_)) {
    platform::notice(
        "La replica tiene hot_standby_feedback en off: la limpieza del servidor principal puede "
        "cancelar una ejecucion larga cuando la replica la espere mas de "
        "max_standby_streaming_delay (" +
        standby_settings_.max_standby_streaming_delay +
        "); active hot_standby_feedback en la replica para los reportes");
  }

  // The primary's position, read without writing anything there: a
  // standby that has replayed it already is not waited for.
  std::string lsn;
  bool flushed = false;
  bool done = false;
  std::unique_ptr<platform::Connection> primary;
  st = db.open_primary(&primary);
  if (st.ok()) st = platform::primary_position(*primary, &lsn, &flushed);
  if (st.ok()) {
    st = db.standby_replayed(lsn, &done);
    if (!st.ok()) {
      report_database_failure("No se pudo consultar la replica", st);
      return;
    }
    if (done) return;
    // What was committed with synchronous_commit off is sent on only once
    // the primary's log is flushed: the run flushes it rather than wait
    // for the log writer.
    if (!flushed) st = platform::flush_primary(*primary);
  }
  primary.reset();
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

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(nomdat::RUN.standby_wait_seconds);
  std::chrono::milliseconds pause = kFirstPoll;
  bool late = false;
  for (;;) {
    st = db.standby_replayed(lsn, &done);
    if (!st.ok() || done) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      late = true;
      break;
    }
    if (!progress->is_open() && now - start >= kShowWaitAfter) {
      // The progress window shows a wait that lasts; it is closed when
      // the wait ends and opened again for the walk.
      progress->set_title("Generando   Reporte");
      progress->set_user_string("Esperando la replica del servidor principal");
      progress->open();
      progress->display();
    }
    event_pass();
    if (cancelled_) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPoll);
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

std::string Run::with_standby_reason(std::string stop) {
  const int64_t conflicts = platform::recovery_conflicts();
  if (conflicts == recovery_conflicts_seen_) return stop;
  recovery_conflicts_seen_ = conflicts;
  const platform::StandbySettings& s = standby_settings_;
  const auto shown = [](const std::string& value) {
    return value.empty() ? std::string() : " (hoy " + value + ")";
  };
  return stop +
         ". La replica cancelo la lectura del reporte: el servidor principal limpio filas que el "
         "reporte aun leia, y la replica no espero mas para aplicarlo (conflicto con la "
         "recuperacion). Para que no ocurra, active hot_standby_feedback en la replica" +
         shown(s.hot_standby_feedback) + ", o suba max_standby_streaming_delay" +
         shown(s.max_standby_streaming_delay) + " por encima de lo que dura el reporte";
}

}  // namespace fmdeo
