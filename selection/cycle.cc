#include "selection/cycle.h"

namespace fmdeo {
namespace {

thread_local uint64_t event_passes = 0;

}  // namespace

bool CountFetchedRow(Run& run) {
  if (++run.LOC.CICLO >= kRowsPerEventPass) {
    run.EventPass();
    ++event_passes;
    run.LOC.CICLO = 0;
  }
  return !run.cancelled();
}

uint64_t WalkEventPasses() { return event_passes; }

}  // namespace fmdeo
