// The host program's run: what `fmdeo run` does around one call of FMDEO,
// with its options already parsed.
#ifndef HOST_PROG_RUN_H_
#define HOST_PROG_RUN_H_

#include <string>

#include "host/prog_options.h"

namespace hostprog {

// Runs the job; returns the exit status (0, 2 usage or database, 3 stop
// answered with exit is taken inside, 128 + the signal when Ctrl-C, SIGTERM
// or SIGHUP cancelled the run). Messages for usage errors go to standard
// error.
int run_job(const RunOptions& options, const std::string& program_path);

}  // namespace hostprog

#endif  // HOST_PROG_RUN_H_
