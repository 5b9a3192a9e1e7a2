// Checks of `fmdeo run`'s options before the call: values that would not
// fit the host's global they fill (never cut: two --out names that differ
// after the 60th character must not write the same files), and the files
// the run writes besides its outputs (--events, --preview-pdf), which must
// be writable from the start, as the folder of the outputs must when no
// output dialog will choose another.
#ifndef HOST_PROG_CHECKS_H_
#define HOST_PROG_CHECKS_H_

#include <string>

#include "host/prog_options.h"
#include "platform/status.h"

namespace hostprog {

// Fails naming the option and its limit, in characters.
platform::Status check_widths(const RunOptions& options);

// Fails naming the option, the file and the reason. Leaves no file behind.
platform::Status check_side_files(const RunOptions& options);

// For a --dest that writes files (Disco, Archivo, MetaFile), the folder of
// the base name --out (already completed: never empty, never a folder) must
// exist and take new files; fails naming the folder and the reason. Any
// other destination writes no file and passes.
platform::Status check_output_folder(const RunOptions& options);

}  // namespace hostprog

#endif  // HOST_PROG_CHECKS_H_
