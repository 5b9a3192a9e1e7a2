// The procedure's one export: FMDEO, no arguments, no result. The host
// fills the GLO: and QXF: globals and the current LQE record, then calls it
// on one of its threads; it returns when the run is over.
#ifndef PROCEDURE_FMDEO_H_
#define PROCEDURE_FMDEO_H_

extern "C" __attribute__((visibility("default"))) void FMDEO();

#endif  // PROCEDURE_FMDEO_H_
