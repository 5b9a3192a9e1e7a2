// The event log: one JSON object a line for every message, stop, clipboard
// change and preview of a run, in the order they happen, for the host
// program's --events. Safe from any thread.
#ifndef PLATFORM_FACE_EVENT_LOG_H_
#define PLATFORM_FACE_EVENT_LOG_H_

#include <string>
#include <string_view>

namespace platform {

// The file the events are appended to; empty for none.
void set_event_log(const std::string& path);
// Writes one event object (already formed JSON). The first write that fails
// is reported once on standard error; the run goes on.
void log_event(std::string_view json_line);

}  // namespace platform

#endif  // PLATFORM_FACE_EVENT_LOG_H_
