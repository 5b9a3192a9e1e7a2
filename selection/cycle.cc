/*
 * Counts fetched rows and gives a long walk its regular chance to notice a cancel.
 */
#include "selection/cycle.h"

#include "platform/cancel.h"

namespace fmdeo {

bool count_fetched_row(Reading& reading) {
  ++reading.rows_fetched;
  if (++reading.LOC.CICLO >= kRowsPerEventPass) {
    if (reading.event_pass) {
      reading.event_pass();
    } else if (platform::cancel_signal_number() != 0 || platform::cancel_requested()) {
      reading.cancel();
    }
    reading.LOC.CICLO = 0;
  }
  return !reading.cancelled();
}

}  // namespace fmdeo
