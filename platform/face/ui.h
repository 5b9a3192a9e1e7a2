// What a run says to the user and asks of them: the message box, the stop,
// the clipboard and the event pass. Each goes to the face in use (face.h);
// every message and stop is also written to standard error, and every
// message, stop and clipboard change to the event log (event_log.h).
#ifndef PLATFORM_FACE_UI_H_
#define PLATFORM_FACE_UI_H_

#include <string_view>

#include "platform/face/face.h"

namespace platform {

// A message box with one OK button.
void message(std::string_view text, std::string_view caption, Icon icon);

// A stop: the user ends the application (exit status 3, after the exit hooks
// have run) or goes on, and the call returns.
void stop(std::string_view text);

// What a run says without asking: one line on standard error and a
// "notice" event; never a window or a question, so that a run nobody
// watches never waits on it.
void notice(std::string_view text);

// Puts the text on the system clipboard.
void set_clipboard(std::string_view text);

// One pass of the face's event loop; notices the cancel request (Ctrl-C on a
// terminal, the progress window's Cancelar, a termination signal).
void event_pass();

}  // namespace platform

#endif  // PLATFORM_FACE_UI_H_
