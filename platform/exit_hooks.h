// An orderly end of the application from inside a run (a stop answered with
// ending it): what must not be lost is done first. The table layer commits
// the run's trace rows here, the report removes its private page folder, the
// workbook writer its pending file.
#ifndef PLATFORM_EXIT_HOOKS_H_
#define PLATFORM_EXIT_HOOKS_H_

namespace platform {

// Hooks run in the reverse order of their adding.
void add_exit_hook(void (*hook)());
// Runs the exit hooks, flushes the standard streams and ends the process.
[[noreturn]] void exit_application(int status);

}  // namespace platform

#endif  // PLATFORM_EXIT_HOOKS_H_
