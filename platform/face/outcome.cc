#include "platform/face/outcome.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/face/event_log.h"
#include "platform/face/terminal_text.h"

namespace platform {
namespace {

thread_local bool incomplete_run = false;
thread_local std::optional<RunSummary> summary_of_run;

const char* plural(int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

}  // namespace

void mark_run_incomplete() { incomplete_run = true; }
bool run_incomplete() { return incomplete_run; }
void reset_run_outcome() {
  incomplete_run = false;
  summary_of_run.reset();
}

std::string describe(const RunSummary& s) {
  std::string text = std::to_string(s.selected) + " of " + std::to_string(s.settlements) + " " +
                     plural(s.settlements, "settlement", "settlements") + " selected, " +
                     std::to_string(s.printed) + " printed on " + std::to_string(s.pages) + " " +
                     plural(s.pages, "page", "pages");
  for (const std::string& file : s.files) text += "\nWritten: " + file;
  return text;
}

void report_run_summary(const RunSummary& s) {
  summary_of_run = s;
  log_event(nlohmann::ordered_json({{"event", "summary"},
                                    {"settlements", s.settlements},
                                    {"selected", s.selected},
                                    {"printed", s.printed},
                                    {"pages", s.pages},
                                    {"files", s.files}})
                .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  std::cerr << escape_controls(describe(s)) << '\n';
}

const std::optional<RunSummary>& last_run_summary() { return summary_of_run; }

}  // namespace platform
