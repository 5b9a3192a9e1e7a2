/*
 * Keeps three flags and the last summary per thread, and turns a summary into both a JSON event
 * and lines of text. The flags only go from false to true; reset_run_outcome() alone lowers them,
 * so without it between two runs on one thread the second starts with the first one's marks.
 * Reporting a summary leaves the flags as they are.
 */
#include "platform/face/outcome.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/face/event_log.h"
#include "platform/face/terminal_text.h"
#include "platform/own_texts.h"

namespace platform {
namespace {

thread_local bool incomplete_run = false;
thread_local bool committed_run = false;
thread_local bool busy_output = false;
thread_local std::optional<RunSummary> summary_of_run;

// The event's "sent": the printer's name, the file's path, or null.
nlohmann::ordered_json sent_to(const SentPages& sent) {
  // The file is tested before the printer, in the same order as in describe(), so the event and
  // the text agree when both are set.
  if (!sent.file.empty()) return sent.file;
  if (!sent.printer.empty()) return sent.printer;
  return nullptr;
}

}  // namespace

void mark_run_incomplete() { incomplete_run = true; }
bool run_incomplete() { return incomplete_run; }
void mark_run_committed() { committed_run = true; }
bool run_committed() { return committed_run; }
void mark_output_busy() { busy_output = true; }
bool output_busy() { return busy_output; }
void reset_run_outcome() {
  incomplete_run = false;
  committed_run = false;
  busy_output = false;
  summary_of_run.reset();
}

std::string describe(const RunSummary& s) {
  const std::string selected = std::to_string(s.selected);
  const std::string settlements = std::to_string(s.settlements);
  const std::string printed = std::to_string(s.printed);
  const std::string pages = std::to_string(s.pages);
  // The plural follows the total, not the selected count: 1 of 40 takes the plural form, 1 of 1
  // the singular.
  std::string text =
      fill(trn("{} of {} settlement selected", "{} of {} settlements selected",
               static_cast<unsigned long>(s.settlements)),
           {selected, settlements}) +
      ", " +
      fill(trn("{} on the form", "{} on the form", static_cast<unsigned long>(s.printed)),
           {printed}) +
      " " + fill(trn("on {} page", "on {} pages", static_cast<unsigned long>(s.pages)), {pages});
  const SentPages& sent = s.sent;
  if (!sent.file.empty()) {
    text += "\n" + fill(tr("Written: {}"), {sent.file});
  } else if (!sent.printer.empty()) {
    text += "\n" +
            fill(trn("Sent to the printer \"{}\", {} copy", "Sent to the printer \"{}\", {} copies",
                     static_cast<unsigned long>(sent.copies)),
                 {sent.printer, std::to_string(sent.copies)});
  } else {
    text += "\n" + std::string(tr("Not printed"));
  }
  // Starts true when there is no sent file, so nothing is skipped. Otherwise only the first match
  // is dropped: with T sent and files A, T, T the lines name T, A, T.
  bool file_said = sent.file.empty();
  for (const std::string& file : s.files) {
    if (!file_said && file == sent.file) {
      file_said = true;
      continue;
    }
    text += "\n" + fill(tr("Written: {}"), {file});
  }
  if (!s.archive.empty()) {
    text += "\n" + fill(trn("Archived: {} PDF file and index.csv in {}",
                            "Archived: {} PDF files and index.csv in {}",
                            static_cast<unsigned long>(s.archived)),
                        {std::to_string(s.archived), s.archive});
  }
  return text;
}

void report_run_summary(const RunSummary& s) {
  summary_of_run = s;
  nlohmann::ordered_json event({{"event", "summary"},
                                {"settlements", s.settlements},
                                {"selected", s.selected},
                                {"printed", s.printed},
                                {"pages", s.pages},
                                {"files", s.files},
                                {"sent", sent_to(s.sent)}});
  if (!s.archive.empty()) {
    event["archive"] = s.archive;
    event["archived"] = s.archived;
  }
  // Indent -1 keeps the object on one line, as the log needs. The replace handler puts U+FFFD for
  // bytes that are not UTF-8, such as in a file path, where the default would throw.
  log_event(event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  std::cerr << escape_controls(describe(s)) << '\n';
}

// The reference is to this thread's own slot, so the next report or reset changes what it shows;
// copy it to keep it longer.
const std::optional<RunSummary>& last_run_summary() { return summary_of_run; }

}  // namespace platform
