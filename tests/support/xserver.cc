#include "tests/support/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {
namespace {

constexpr auto kWindowWait = std::chrono::seconds(60);
constexpr auto kProgramWait = std::chrono::minutes(5);
constexpr int kBlock = 3;
constexpr int kBlockTolerance = 64;

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

Image Image::crop(int x, int y, int w, int h) const {
  Image out;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return out;
  out.width = w;
  out.height = h;
  out.rgb.reserve(size_t(w) * h * 3);
  for (int row = y; row < y + h; ++row) {
    const uint8_t* start = at(x, row);
    out.rgb.insert(out.rgb.end(), start, start + size_t(w) * 3);
  }
  return out;
}

// The next header word of a PPM file; comments (# to the end of the line)
// are skipped.
static std::string ppm_word(std::istream& in) {
  std::string word;
  while (in >> word && word[0] == '#') {
    std::string rest;
    std::getline(in, rest);
  }
  return word;
}

Image read_ppm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string magic = ppm_word(in);
  const int w = std::atoi(ppm_word(in).c_str());
  const int h = std::atoi(ppm_word(in).c_str());
  const int max = std::atoi(ppm_word(in).c_str());
  Image image;
  if (!in || magic != "P6" || max != 255 || w <= 0 || h <= 0) return image;
  in.get();  // the one blank after the header
  image.rgb.resize(size_t(w) * h * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
  if (!in) return Image{};
  image.width = w;
  image.height = h;
  return image;
}

double differing_share(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.width < kBlock || a.height < kBlock) {
    return 1.0;
  }
  // Grey means of blocks of kBlock x kBlock pixels: the rasterizers place a
  // glyph's edge differently by a fraction of a pixel, never a whole text.
  auto block = [](const Image& image, int bx, int by) {
    int sum = 0;
    for (int y = by * kBlock; y < (by + 1) * kBlock; ++y) {
      for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
        const uint8_t* p = image.at(x, y);
        sum += p[0] + p[1] + p[2];
      }
    }
    return sum / (3 * kBlock * kBlock);
  };
  const int columns = a.width / kBlock, rows = a.height / kBlock;
  size_t differing = 0;
  for (int by = 0; by < rows; ++by) {
    for (int bx = 0; bx < columns; ++bx) {
      if (std::abs(block(a, bx, by) - block(b, bx, by)) > kBlockTolerance) ++differing;
    }
  }
  return double(differing) / (double(columns) * rows);
}

XServer::XServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Xvfb picks a free display and writes its number to fd 3.
    dup2(fds[1], 3);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           "-br", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

CommandResult XServer::run(const std::string& command) const {
  return run_command("export DISPLAY=" + display_ + "; " + command);
}

std::string XServer::wait_window(const std::string& name_regex) const {
  const int seconds = int(std::chrono::seconds(kWindowWait).count());
  const std::string id =
      first_line(run("timeout " + std::to_string(seconds) +
                     " xdotool search --sync --onlyvisible --name " + shell_quote(name_regex))
                     .out);
  if (id.empty()) return id;
  // Mapped is not yet drawn: the ground is black (-br) until the window has
  // painted itself.
  const auto end = std::chrono::steady_clock::now() + kWindowWait;
  while (std::chrono::steady_clock::now() < end) {
    // The window's own pixels: a window of a visual with alpha (GTK's
    // dialogs with their shadows) shows black on the root of a server
    // without a compositor, however it has painted itself.
    const Image window = window_image(id);
    size_t lit = 0;
    for (size_t i = 0; i < window.rgb.size(); ++i) lit += window.rgb[i] != 0;
    if (window.width > 0 && lit > window.rgb.size() / 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return id;
}

bool XServer::wait_gone(const std::string& name_regex) const {
  const auto end = std::chrono::steady_clock::now() + kWindowWait;
  while (std::chrono::steady_clock::now() < end) {
    if (run("xdotool search --onlyvisible --name " + shell_quote(name_regex)).out.empty()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string XServer::window_name(const std::string& id) const {
  return first_line(run("xdotool getwindowname " + id).out);
}

Rect XServer::geometry(const std::string& id) const {
  // --shell prints X=, Y=, WIDTH=, HEIGHT= lines.
  std::istringstream lines(run("xdotool getwindowgeometry --shell " + id).out);
  Rect r;
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") r.x = value;
    if (key == "Y") r.y = value;
    if (key == "WIDTH") r.w = value;
    if (key == "HEIGHT") r.h = value;
  }
  return r;
}

void XServer::keys(const std::string& id, const std::string& keys) const {
  run("xdotool windowfocus --sync " + id + " && xdotool key --clearmodifiers " + keys);
}

bool XServer::visible(const std::string& id) const {
  const std::string ids = "\n" + run("xdotool search --onlyvisible --name .").out;
  return ids.find("\n" + id + "\n") != std::string::npos;
}

bool XServer::answer(const std::string& id, const std::string& keys_to_type) const {
  const auto end = std::chrono::steady_clock::now() + kWindowWait;
  // The pointer out of the way, so that no button is under it. A move with
  // --sync to where the pointer already is waits for a motion that never
  // comes (about 15 s), so only a pointer elsewhere is moved.
  if (run("xdotool getmouselocation").out.rfind("x:0 y:0 ", 0) != 0) {
    run("xdotool mousemove --sync 0 0");
  }
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys(id, keys_to_type);
    for (int i = 0; i < 20; ++i) {
      if (!visible(id)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return false;
}

void XServer::click(int x, int y) const {
  run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void XServer::resize(const std::string& id, int w, int h) const {
  const Rect before = geometry(id);
  run("xdotool windowsize " + id + " " + std::to_string(w) + " " + std::to_string(h));
  // The window takes its new size when the program has handled the request.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const Rect now = geometry(id);
    if (now.w != before.w || now.h != before.h) return;
    usleep(100 * 1000);
  }
}

Image XServer::window_image(const std::string& id) const {
  TempDir dir;
  const std::string path = dir.file("window.ppm");
  run("xwd -id " + shell_quote(id) + " -silent | convert xwd:- -depth 8 ppm:" + shell_quote(path));
  return read_ppm(path);
}

Image XServer::screenshot() const {
  TempDir dir;
  const std::string path = dir.file("screen.ppm");
  run("xwd -root -silent | convert xwd:- -depth 8 ppm:" + shell_quote(path));
  return read_ppm(path);
}

Background::Background(const XServer& x, const std::vector<std::string>& args) {
  const std::string display = x.display();
  const std::string out = dir_.file("out"), err = dir_.file("err");
  pid_ = fork();
  if (pid_ == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus here
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

Background::~Background() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Background::signal(int signal_number) const {
  if (pid_ > 0) kill(pid_, signal_number);
}

int Background::wait(int seconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::min<std::chrono::seconds>(kProgramWait, std::chrono::seconds(seconds));
  while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

}  // namespace testing_support
