/*
 * Sends what a run says through up to three outlets: the event log as a JSON object, standard
 * error with control characters escaped, and the face in use. The log gets the text without that
 * escaping, since JSON escapes control characters itself. The order matters: a message is logged
 * before the face may wait for a person, a stop only afterwards, because its record holds the
 * answer.
 */
#include "platform/face/ui.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/cancel.h"
#include "platform/exit_hooks.h"
#include "platform/face/event_log.h"
#include "platform/face/terminal_text.h"

namespace platform {
namespace {

std::string dump(const nlohmann::ordered_json& j) {
  // With the default handler a text that is not valid UTF-8 would throw here; "replace" writes
  // U+FFFD for the bad bytes. Indent -1 keeps the record on one line.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const char* icon_name(Icon icon) {
  switch (icon) {
    case Icon::kNone:
      return "none";
    case Icon::kQuestion:
      return "question";
    case Icon::kInformation:
      return "information";
    case Icon::kExclamation:
      return "exclamation";
    case Icon::kHand:
      return "hand";
    case Icon::kAsterisk:
      return "asterisk";
  }
  return "none";
}

}  // namespace

void message(std::string_view text, std::string_view caption, Icon icon) {
  log_event(dump({{"event", "message"},
                  {"caption", std::string(caption)},
                  {"icon", icon_name(icon)},
                  {"text", std::string(text)}}));
  std::cerr << escape_controls(caption) << ": " << escape_controls(text) << '\n';
  face().message(text, caption, icon);
}

void stop(std::string_view text) {
  std::cerr << "Stop: " << escape_controls(text) << '\n';
  const StopAnswer answer = face().stop(text);
  log_event(dump({{"event", "stop"},
                  {"text", std::string(text)},
                  {"answer", answer == StopAnswer::kExit ? "exit" : "continue"}}));
  // Comes after log_event(), so that a stop that ends the run is still on record.
  if (answer == StopAnswer::kExit) exit_application(3);
}

void notice(std::string_view text) {
  log_event(dump({{"event", "notice"}, {"text", std::string(text)}}));
  std::cerr << escape_controls(text) << '\n';
}

void set_clipboard(std::string_view text) {
  face().set_clipboard(text);
  log_event(dump({{"event", "clipboard"}, {"text", std::string(text)}}));
}

void event_pass() {
  // Pumped first, so that a click handled in this pass is noticed in the same pass.
  face().pump();  // a click on Cancelar asks for the cancel
  notice_cancel();
}

}  // namespace platform
