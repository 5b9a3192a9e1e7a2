/*
 * Counts fetched rows and tests for a cancel on each one, not only after an event pass.
 */
#include "selection/cycle.h"

namespace fmdeo {

bool count_fetched_row(Run& run) {
  if (++run.LOC.CICLO >= kRowsPerEventPass) {
    run.event_pass();
    run.LOC.CICLO = 0;
  }
  return !run.cancelled();
}

}  // namespace fmdeo
