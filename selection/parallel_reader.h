// Reading on several connections. The run's connection sends the selection
// and walks the selected headers; each header's settlement is read whole by
// one of N readers beside the run, round the readers in turn, each on a
// connection of its own to the very server the run reads from, in the
// snapshot of the run's transaction, so that every reader sees exactly what
// the run sees. The settlements come back in the walk's order: whatever N,
// the run takes the same settlements in the same order, with the same trace
// rows, stops and lines. Each reader is at most kAheadPerReader settlements
// ahead of the run (kAheadPerTellingReader where its reads are told ahead),
// so that memory stays bounded whatever the payroll.
//
// A reader's failure (its connection lost, a statement refused) is a stop
// in the settlement it was reading, as the run's own failed read is. The
// cancel stops the readers with the run.
#ifndef SELECTION_PARALLEL_READER_H_
#define SELECTION_PARALLEL_READER_H_

#include <cstddef>
#include <memory>
#include <string>

#include "procedure/reading.h"

namespace fmdeo {

// How many settlements each reader is at most ahead of the run: 8 where the
// reads are not told ahead (SQLite: more gives nothing and holds more
// memory), 32 where they are (PostgreSQL: a reader given fewer settlements
// has less to tell its server ahead; with 4 readers 32 is 15% faster to
// "Archivo" than 16, and 16 was 16% faster than 8, for about 2 MB more).
inline constexpr size_t kAheadPerReader = 8;
inline constexpr size_t kAheadPerTellingReader = 32;

// The readers beside the run, `readers` of them, for the walk on `reading`;
// null, with the reason in *why, when the database cannot share the run's
// snapshot or a reader's connection cannot be opened (nothing is left open
// then). REQUIRES: the run's read-only transaction is open on `reading`'s
// connection, and nothing of the walk has been sent yet.
std::unique_ptr<SettlementSource> make_parallel_reader(Reading& reading, int readers,
                                                       std::string* why);

}  // namespace fmdeo

#endif  // SELECTION_PARALLEL_READER_H_
