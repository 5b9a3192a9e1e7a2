// The face that asks nobody: the host program's answers (--on-stop, --print)
// decide, and nothing waits for a person.
#include "platform/face/face.h"

namespace platform {
namespace {

class SilentFace : public Face {
 public:
  explicit SilentFace(SilentAnswers answers) : answers_(answers) {}

  std::string_view name() const override { return "none"; }
  void message(std::string_view, std::string_view, Icon) override {}
  StopAnswer stop(std::string_view) override { return answers_.on_stop; }
  void set_clipboard(std::string_view) override {}
  void pump() override {}
  std::unique_ptr<ProgressView> open_progress(const ProgressLayout&) override { return nullptr; }
  bool previews_as_pdf() const override { return false; }
  PreviewAnswer preview(size_t, const PageLoader&, const std::string&, const PrintJob&) override {
    PreviewAnswer answer;
    if (answers_.print) answer.kind = PreviewAnswer::Kind::kPrint;
    return answer;
  }
  // It shows nothing; it prints only when told to answer with print.
  bool preview_reads_pages() const override { return answers_.print; }
  bool has_output_dialog() const override { return false; }
  bool output_dialog(OutputChoice*) override { return false; }

 private:
  SilentAnswers answers_;
};

}  // namespace

std::unique_ptr<Face> make_silent_face(SilentAnswers answers) {
  return std::make_unique<SilentFace>(answers);
}

}  // namespace platform
