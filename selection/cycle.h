// LOC:CICLO, the rows fetched since the last event pass. Every walk over a
// result that the form reads row by row (the settlement headers and both
// passes over a settlement's detail lines) counts its rows here; each 100th
// row hands control to the progress window's event loop once.
#ifndef SELECTION_CYCLE_H_
#define SELECTION_CYCLE_H_

#include <cstdint>

#include "procedure/reading.h"

namespace fmdeo {

inline constexpr int32_t kRowsPerEventPass = 100;

// Counts one fetched row; at 100 makes the event pass and starts again from
// 0. Returns false when the pass has noticed the cancel request: the walk
// stops fetching.
bool count_fetched_row(Reading& reading);

}  // namespace fmdeo

#endif  // SELECTION_CYCLE_H_
