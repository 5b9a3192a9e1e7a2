// The password of a database string given on the command line, wiped from
// the program's visible arguments (ps, /proc/PID/cmdline) once the options
// have been read into strings of their own.
#ifndef HOST_PROG_SECRET_H_
#define HOST_PROG_SECRET_H_

#include <initializer_list>
#include <string_view>

namespace hostprog {

// Overwrites, in place, the password of every argument that is one of
// `databases` (or --option=database) with asterisks. REQUIRES: argv as main got
// it; the strings in `databases` are copies, not views of argv.
void hide_passwords(int argc, char** argv, std::initializer_list<std::string_view> databases);

}  // namespace hostprog

#endif  // HOST_PROG_SECRET_H_
