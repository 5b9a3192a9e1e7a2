#include "selection/cycle.h"

namespace fmdeo {
namespace {

thread_local uint64_t event_passes = 0;

}  // namespace

bool count_fetched_row(Run& run) {
  if (++run.LOC.CICLO >= kRowsPerEventPass) {
    run.event_pass();
    ++event_passes;
    run.LOC.CICLO = 0;
  }
  return !run.cancelled();
}

uint64_t walk_event_passes() { return event_passes; }

}  // namespace fmdeo
