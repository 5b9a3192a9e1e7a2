/*
 * Shows progress through the face's view if it supplies one, else as one line rewritten in place
 * on a terminal. Setters only store values, which appear at the next display(). The destructor
 * closes the window, and closing twice is harmless.
 */
#include "platform/face/progress.h"

#include <unistd.h>

#include <cstdio>

#include "platform/face/face.h"

namespace platform {
namespace {

bool terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace

ProgressWindow::ProgressWindow(ProgressLayout layout) : layout_(std::move(layout)) {}

ProgressWindow::~ProgressWindow() { close(); }

void ProgressWindow::open() {
  if (open_) return;
  open_ = true;
  if (title_.empty()) title_ = layout_.title;
  view_ = face().open_progress(layout_);
  display();
}

void ProgressWindow::close() {
  if (!open_) return;
  open_ = false;
  if (view_) {
    view_.reset();
    face().pump();  // the window goes from the screen now
  }
  if (drawn_) {
    std::fputs("\n", stderr);
    drawn_ = false;
  }
}

void ProgressWindow::display() {
  ++redisplays_;
  if (view_) {
    // ?PROGRESS:PCTTEXT: the form gives it no text.
    view_->update(title_, user_string_, "", thermometer_);
    return;
  }
  if (!open_ || !terminal()) return;
  constexpr int kBar = 30;
  int value = thermometer_ < 0 ? 0 : (thermometer_ > 100 ? 100 : thermometer_);
  // Division rounds down: 50 fills 15 of 30 places and 99 fills 29, so only 100 completes the bar.
  int filled = value * kBar / 100;
  std::string bar(filled, '#');
  bar.append(kBar - filled, '.');
  // The carriage return restarts the line, and the final escape erases what a longer earlier text
  // left behind.
  std::fprintf(stderr, "\r%s [%s] %3d%% %s  (Ctrl-C: %s)\x1b[K", title_.c_str(), bar.c_str(), value,
               user_string_.c_str(), layout_.cancel_text.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace platform
