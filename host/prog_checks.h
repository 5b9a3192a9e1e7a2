// Checks of `fmdeo run`'s options before the call: values that would not
// fit the host's global they fill (never cut: two --out names that differ
// after the 60th character must not write the same files), and the files
// the run writes besides its outputs (--events, --preview-pdf), which must
// be writable from the start.
#ifndef HOST_PROG_CHECKS_H_
#define HOST_PROG_CHECKS_H_

#include <string>

#include "host/prog_options.h"

namespace hostprog {

// False with *error naming the option and its limit, in characters.
bool check_widths(const RunOptions& options, std::string* error);

// False with *error naming the option, the file and the reason.
bool check_side_files(const RunOptions& options, std::string* error);

}  // namespace hostprog

#endif  // HOST_PROG_CHECKS_H_
