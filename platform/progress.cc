/*
 * Draws a one-line progress bar on standard error, rewritten in place by each display() while the
 * window is open. When standard error is not a terminal nothing is drawn, but redisplays_ still
 * counts.
 */
#include "platform/progress.h"

#include <unistd.h>

#include <cstdio>

#include "platform/ui.h"

namespace platform {
namespace {

bool terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace

ProgressWindow::~ProgressWindow() { close(); }

void ProgressWindow::open() {
  if (open_) return;
  open_ = true;
  if (title_.empty()) title_ = layout_.title;
  display();
}

void ProgressWindow::close() {
  if (!open_) return;
  open_ = false;
  if (drawn_) {
    std::fputs("\n", stderr);
    drawn_ = false;
  }
}

void ProgressWindow::display() {
  ++redisplays_;
  if (!open_ || !terminal()) return;
  constexpr int kBar = 30;
  int value = thermometer_ < 0 ? 0 : (thermometer_ > 100 ? 100 : thermometer_);
  // Rounds down: 45 fills 45 * 30 / 100 = 13 places.
  int filled = value * kBar / 100;
  std::string bar(filled, '#');
  bar.append(kBar - filled, '.');
  // The carriage return rewrites the same line, and ESC[K wipes what a longer earlier text left.
  std::fprintf(stderr, "\r%s [%s] %3d%% %s  (Ctrl-C: %s)\x1b[K", title_.c_str(), bar.c_str(), value,
               user_string_.c_str(), layout_.cancel_text.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace platform
