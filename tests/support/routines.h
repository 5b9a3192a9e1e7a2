// The run's routines one at a time, for the tests that call them alone: a
// routine of the reading reads as the walk reads it and what it met is then
// shown as the run shows a settlement it takes; the form's routines work on
// the run's variables and report.
#ifndef TESTS_SUPPORT_ROUTINES_H_
#define TESTS_SUPPORT_ROUTINES_H_

#include "procedure/reading.h"
#include "procedure/run.h"
#include "procedure/settlement.h"
#include "selection/reader.h"

namespace testing_support {

// The host's globals as they stand now, read into the run's request as the
// run reads them before its walk.
inline void read_request(fmdeo::Run& run) { run.reading.request = fmdeo::RunRequest::read(); }

template <class Routine>
auto read_and_show(fmdeo::Run& run, Routine routine) {
  read_request(run);
  fmdeo::SettlementReader reader(run.reading);
  fmdeo::Settlement settlement;
  auto result = reader.read_alone(settlement, routine);
  run.replay(settlement);
  return result;
}

// The walk, from the selection.
inline void PROCESA_LQE(fmdeo::Run& run) {
  read_request(run);
  run.PROCESA_LQE();
}
inline void SELECCIONA_LQE(fmdeo::Run& run) {
  read_and_show(run, [](fmdeo::SettlementReader& r) { return r.SELECCIONA_LQE(), true; });
}
inline void VERIFICA_SUC_OZE(fmdeo::Run& run) {
  read_and_show(run, [](fmdeo::SettlementReader& r) { return r.VERIFICA_SUC_OZE(), true; });
}
inline void PROCESA_LQD(fmdeo::Run& run) {
  read_and_show(run, [](fmdeo::SettlementReader& r) { return r.PROCESA_LQD(), true; });
}
inline void LEE_EMPLEADO(fmdeo::Run& run) {
  read_and_show(run, [](fmdeo::SettlementReader& r) { return r.LEE_EMPLEADO(), true; });
}
inline void RESUELVE_OBRA(fmdeo::Run& run) {
  read_and_show(run, [](fmdeo::SettlementReader& r) { return r.RESUELVE_OBRA(), true; });
}
inline bool LEE_SUBCONTRATO(fmdeo::Run& run) {
  return read_and_show(run, [](fmdeo::SettlementReader& r) { return r.LEE_SUBCONTRATO(); });
}
inline void LEE_HISTORIA_OBRA(fmdeo::Run& run) {
  read_and_show(run, [](fmdeo::SettlementReader& r) { return r.LEE_HISTORIA_OBRA(), true; });
}
inline void LEE_FONDO(fmdeo::Run& run) {
  read_and_show(run, [](fmdeo::SettlementReader& r) { return r.LEE_FONDO(), true; });
}
inline void IMPRIME_TOTALES(fmdeo::Run& run) {
  fmdeo::IMPRIME_TOTALES(run.LOC, run.SAV, run.db, run.report.get());
}
inline void AVANCE(fmdeo::Run& run) { fmdeo::AVANCE(run.Progress, run.progress.get()); }

}  // namespace testing_support

#endif  // TESTS_SUPPORT_ROUTINES_H_
