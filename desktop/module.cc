// The desktop face as a loadable module: the one symbol it exports makes the
// face (platform/face/desktop_module.h loads it with dlopen). Everything of
// GTK that the program uses lives behind it, so that a run without windows
// never maps the toolkit. The windows speak the user's language (the
// program's texts and the toolkit's own) while the face is at work.
#include <memory>
#include <string>

#include "desktop/desktop.h"
#include "platform/face/desktop_module.h"
#include "platform/own_texts.h"

namespace platform::desktop {
namespace {

class GtkFace : public Face {
 public:
  std::string_view name() const override { return "gtk"; }
  void message(std::string_view text, std::string_view caption, Icon icon) override {
    UserLanguage language;
    desktop::message(text, caption, icon);
  }
  StopAnswer stop(std::string_view text) override {
    UserLanguage language;
    return desktop::stop(text);
  }
  void set_clipboard(std::string_view text) override {
    UserLanguage language;
    desktop::set_clipboard(text);
  }
  void pump() override {
    UserLanguage language;
    desktop::pump();
  }
  std::unique_ptr<ProgressView> open_progress(const ProgressLayout& layout) override {
    UserLanguage language;
    return desktop::open_progress(layout);
  }
  bool previews_as_pdf() const override { return false; }
  PreviewAnswer preview(size_t count, const PageLoader& load, const std::string& /*pdf*/,
                        const PrintJob& job) override {
    UserLanguage language;
    return desktop::preview(count, load, job);
  }
  bool has_output_dialog() const override { return true; }
  bool output_dialog(OutputChoice* choice) override {
    UserLanguage language;
    return desktop::output_dialog(choice);
  }
};

}  // namespace
}  // namespace platform::desktop

extern "C" __attribute__((visibility("default"))) platform::Face* fmdeo_desktop_face(
    int version, std::string* why) {
  if (version != platform::kFaceVersion) {
    *why = "the module was built for another version of the face (" +
           std::to_string(platform::kFaceVersion) + ", asked for " + std::to_string(version) + ")";
    return nullptr;
  }
  if (!platform::desktop::start(why)) return nullptr;
  // The caller owns the face (a C symbol carries no unique_ptr).
  return new platform::desktop::GtkFace();
}
