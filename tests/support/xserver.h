// A real X server for the desktop tests: Xvfb on a display of its own,
// programs started on it in the background, windows found and driven with
// xdotool, the screen read back with xwd.
#ifndef TESTS_SUPPORT_XSERVER_H_
#define TESTS_SUPPORT_XSERVER_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace testing_support {

// An RGB picture, 8 bits a channel, rows top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
  Image crop(int x, int y, int w, int h) const;
};
// Reads a binary PPM (P6) file; an empty image when it is not one.
Image read_ppm(const std::string& path);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// How far two pictures of the same size are apart: the share of 3 x 3
// blocks whose mean grey levels differ by more than 64 (the same text drawn
// by two rasterizers differs by less).
double differing_share(const Image& a, const Image& b);

class XServer {
 public:
  // Starts Xvfb with a screen of a clerk's desk (1024 x 768); ok() tells
  // whether it runs.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }
  int width() const { return 1024; }
  int height() const { return 768; }

  // A shell command run with this display.
  CommandResult run(const std::string& command) const;
  // The first visible window whose name matches the regular expression,
  // waited for up to a minute; empty when none came.
  std::string wait_window(const std::string& name_regex) const;
  // Waits until no visible window matches (up to a minute); true when so.
  bool wait_gone(const std::string& name_regex) const;
  std::string window_name(const std::string& id) const;
  Rect geometry(const std::string& id) const;
  // Gives the window the keyboard focus and types the keys (xdotool names).
  void keys(const std::string& id, const std::string& keys) const;
  // Answers a dialog with keys: types them again while the window stays on
  // the screen (a window just mapped may not take its first keys), up to a
  // minute; true once it is gone.
  bool answer(const std::string& id, const std::string& keys) const;
  bool visible(const std::string& id) const;
  void click(int x, int y) const;
  // Makes the window this size, or as small as it can be.
  void resize(const std::string& id, int w, int h) const;
  Image screenshot() const;
  // The window `id`'s own pixels, as it has painted them.
  Image window_image(const std::string& id) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
  TempDir dir_;
};

// A program running in the background on the X server.
class Background {
 public:
  Background(const XServer& x, const std::vector<std::string>& args);
  ~Background();  // kills it if it still runs
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // Waits for the end (up to `seconds`, five minutes unless told); the exit
  // status, or -1 when it has not ended or was killed.
  int wait(int seconds = 300);
  // Sends it a signal.
  void signal(int signal_number) const;
  std::string err() const { return read_file(dir_.file("err")); }

 private:
  pid_t pid_ = -1;
  TempDir dir_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_XSERVER_H_
