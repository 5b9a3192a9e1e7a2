// The progress window: a title, a bar from 0 to 100, two text lines and a
// "Cancelar" button. A face with windows shows it as one (face.h); else, when
// standard error is a terminal, it is drawn as one line there, and Ctrl-C
// stands for the button; elsewhere it only keeps its state.
#ifndef PLATFORM_FACE_PROGRESS_H_
#define PLATFORM_FACE_PROGRESS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/face/face.h"

namespace platform {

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
  std::unique_ptr<ProgressView> view_;  // the face's window, when it has one
};

}  // namespace platform

#endif  // PLATFORM_FACE_PROGRESS_H_
