// The terminal face: a person answers messages, stops and the preview on
// standard input, with the questions on standard error. The end of input
// answers as a bare Enter does: go on, do not print; so does a signal
// (SIGINT, SIGTERM, SIGHUP), which ends the wait within a moment, and after
// which nothing more is asked.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "platform/cancel.h"
#include "platform/face/face.h"
#include "platform/face/terminal_text.h"
#include "platform/own_texts.h"

namespace platform {
namespace {

// How long a wait for input sleeps before it looks for a signal again.
constexpr int kSignalLookMs = 150;

// What was read from standard input beyond the last answer line: answers
// given ahead (a pipe, typing ahead) wait here for their questions.
std::string& pending_input() {
  static std::string input;
  return input;
}

// Reads one line from standard input itself (not through std::cin, whose
// read would block past a signal); false at the end of input or once a
// signal came.
bool read_line(std::string* line) {
  std::string& input = pending_input();
  static bool at_end = false;
  for (;;) {
    if (size_t end = input.find('\n'); end != std::string::npos) {
      *line = input.substr(0, end);
      input.erase(0, end + 1);
      return true;
    }
    if (signal_received()) return false;
    if (at_end) {
      // The last line without its newline is an answer too.
      if (input.empty()) return false;
      *line = std::move(input);
      input.clear();
      return true;
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, kSignalLookMs);
    if (ready < 0 && errno != EINTR) {
      at_end = true;
    } else if (ready > 0) {
      char buffer[4096];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        input.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        at_end = true;
      }
    }
  }
}

// Asks and reads one answer line; empty on end of input. A signal that came
// before asks nothing; one that comes while the question waits ends the
// prompt's line and answers empty.
std::string ask_line(const std::string& prompt) {
  if (signal_received()) return {};
  std::cerr << prompt << std::flush;
  std::string line;
  if (!read_line(&line)) {
    if (signal_received()) std::cerr << '\n' << std::flush;
    return {};
  }
  return line;
}

// The answer "yes": the first letter of the language's word for it ("y" in
// English, "s" in Spanish), in either case.
bool yes(const std::string& line) {
  const char letter = tr("y")[0];
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return !line.empty() && lower(line[0]) == lower(letter);
}

class TerminalFace : public Face {
 public:
  std::string_view name() const override { return "terminal"; }
  void message(std::string_view, std::string_view, Icon) override { ask_line(tr("[OK: Enter] ")); }
  StopAnswer stop(std::string_view) override {
    return yes(ask_line(tr("End the application? (y = end, any other key = go on) ")))
               ? StopAnswer::kExit
               : StopAnswer::kContinue;
  }
  void set_clipboard(std::string_view) override {}
  void pump() override {}
  std::unique_ptr<ProgressView> open_progress(const ProgressLayout&) override { return nullptr; }
  bool previews_as_pdf() const override { return true; }
  PreviewAnswer preview(size_t count, const PageLoader&, const std::string& pdf,
                        const PrintJob&) override {
    PreviewAnswer answer;
    if (signal_received()) return answer;  // nobody is asked: nothing is printed
    const std::string pages = std::to_string(count);
    std::cerr << '\n'
              << fill(trn("Print preview: {} page", "Print preview: {} pages", count), {pages});
    if (!pdf.empty()) std::cerr << fill(tr(" in {}"), {escape_controls(pdf)});
    std::cerr << '\n';
    if (yes(ask_line(tr("Print? (y/N) ")))) answer.kind = PreviewAnswer::Kind::kPrint;
    return answer;
  }
  bool has_output_dialog() const override { return false; }
  bool output_dialog(OutputChoice*) override { return false; }
};

}  // namespace

std::unique_ptr<Face> make_terminal_face() { return std::make_unique<TerminalFace>(); }

}  // namespace platform
