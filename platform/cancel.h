// The run's cancel: Ctrl-C, the progress window's Cancelar, SIGTERM and
// SIGHUP all ask for it, and every room of the platform reads it (a
// statement in progress stops, a page writer gives up, the walk ends). It is
// process-wide state kept here at the bottom so that the database drivers
// and the faces read the same cancel without knowing each other.
#ifndef PLATFORM_CANCEL_H_
#define PLATFORM_CANCEL_H_

namespace platform {

// The signal that asked for the cancel, noticed or not: SIGINT for Ctrl-C
// and request_cancel(), SIGTERM or SIGHUP; 0 when none has. Safe from any
// thread.
int cancel_signal_number();
// Asks for the cancel as Ctrl-C does (the progress window's Cancelar).
void request_cancel();
// Whether a real signal (SIGINT, SIGTERM, SIGHUP) came through the handler,
// as opposed to request_cancel(): a window or question that waits for a
// person is closed then, and none is shown any more (the program was asked
// to stop, maybe with nobody at the screen). Safe from any thread.
bool signal_received();
// An event pass notices a cancel asked for since the last one; from then on
// cancel_requested() is true (which any thread may read). Called on the
// run's thread.
void notice_cancel();
bool cancel_requested();
// Forgets the cancel, at a run's start, and signal_received() with it; a
// termination signal (SIGTERM, SIGHUP) that no run has noticed yet is kept,
// so that it ends that run.
void reset_cancel();

// Installs the handlers of SIGINT (Ctrl-C), SIGTERM and SIGHUP, which ask
// for the cancel instead of killing, and starts the thread that runs the
// interrupt hooks when one of them comes, so that a statement in progress
// stops too. Once per process; later calls do nothing.
void install_cancel_handler();
// Whether the signals' interrupts of statements in progress are watched for
// (install_cancel_handler() has run).
bool interrupts_watched();
// Runs on the watcher thread at each cancel request; must be safe to call
// while the run's thread is inside a statement (see Connection::interrupt).
void add_interrupt_hook(void (*hook)());

}  // namespace platform

#endif  // PLATFORM_CANCEL_H_
