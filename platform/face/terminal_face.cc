// The terminal face: a person answers messages, stops and the preview on
// standard input, with the questions on standard error. The end of input
// answers as a bare Enter does: go on, do not print.
#include <iostream>
#include <string>

#include "platform/face/face.h"
#include "platform/face/terminal_text.h"
#include "platform/own_texts.h"

namespace platform {
namespace {

// Reads one answer line; empty on end of input.
std::string ask_line(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return {};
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
    const std::string pages = std::to_string(count);
    std::cerr << '\n'
              << fill(trn("Print preview: {} page", "Print preview: {} pages", count), {pages});
    if (!pdf.empty()) std::cerr << fill(tr(" in {}"), {escape_controls(pdf)});
    std::cerr << '\n';
    PreviewAnswer answer;
    if (yes(ask_line(tr("Print? (y/N) ")))) answer.kind = PreviewAnswer::Kind::kPrint;
    return answer;
  }
  bool has_output_dialog() const override { return false; }
  bool output_dialog(OutputChoice*) override { return false; }
};

}  // namespace

std::unique_ptr<Face> make_terminal_face() { return std::make_unique<TerminalFace>(); }

}  // namespace platform
