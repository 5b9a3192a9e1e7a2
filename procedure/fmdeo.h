// The procedure's one export: FMDEO, no arguments, no result. The host
// fills the GLO: and QXF: globals and the current LQE record, then calls it
// on one of its threads; it returns when the run is over. The declaration is
// the one installed for hosts (<fmdeo.h>, made from procedure/fmdeo.h.in),
// so that the definition is checked against what hosts compile with.
#ifndef PROCEDURE_FMDEO_H_
#define PROCEDURE_FMDEO_H_

#include <fmdeo.h>

#endif  // PROCEDURE_FMDEO_H_
