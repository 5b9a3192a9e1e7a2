// The progress window: a title, a bar from 0 to 100, two text lines and a
// "Cancelar" button. On a terminal it is drawn as one line on standard error;
// on the desktop it is a window (platform/desktop.h); elsewhere it only keeps
// its state. On a terminal Ctrl-C stands for the button.
#ifndef PLATFORM_FACE_PROGRESS_H_
#define PLATFORM_FACE_PROGRESS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

namespace desktop {
class ProgressView;
}

// A control's place and size in dialog units of the window's font.
struct DialogRect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct ProgressLayout {
  std::string title = "Progreso...";
  std::string cancel_text = "Cancelar";
  std::string font_face;  // the window's font; empty: the desktop's
  int font_size = 8;      // points
  int width = 0;          // dialog units; 0: as the controls need
  int height = 0;
  DialogRect thermometer, user_string, pct_text, cancel;
};

class ProgressWindow {
 public:
  explicit ProgressWindow(ProgressLayout layout);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void open();
  void close();
  bool is_open() const { return open_; }
  void set_title(std::string_view title) { title_ = title; }
  void set_user_string(std::string_view text) { user_string_ = text; }
  // The bar's value (the window reads its variable when redisplayed).
  void set_thermometer(int value) { thermometer_ = value; }
  // Redraws the window with its current values.
  void display();

  const std::string& title() const { return title_; }
  const std::string& user_string() const { return user_string_; }
  int thermometer() const { return thermometer_; }
  int redisplays() const { return redisplays_; }

 private:
  ProgressLayout layout_;
  bool open_ = false;
  std::string title_;
  std::string user_string_;
  int thermometer_ = 0;
  int redisplays_ = 0;
  bool drawn_ = false;
  std::unique_ptr<desktop::ProgressView> view_;
};

}  // namespace platform

#endif  // PLATFORM_FACE_PROGRESS_H_
