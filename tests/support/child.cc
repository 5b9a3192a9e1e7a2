/*
 * Forks and execs the program under test, then tracks its end through waited_, which wait(),
 * wait_until() and the destructor share so that a reaped pid is neither waited for nor killed
 * again. catches() reads the live process from /proc, so it has to be asked before the child is
 * reaped. The folder helpers build on names_in().
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace testing_support {

Child::Child(const std::vector<std::string>& args, const std::string& tmpdir, const TempDir& out,
             int niceness, int input)
    : err_(out.file("err")) {
  pid_ = fork();
  if (pid_ == 0) {
    if (niceness != 0 && nice(niceness) == -1) _exit(126);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(err, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string bin = FMDEO_BIN;
    argv.push_back(bin.data());
    // execv wants writable char pointers, so the arguments are copied, and the copies must outlive
    // the pointers taken into them.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stream buffers inherited
    // from the test process.
    _exit(127);
  }
}

Child::~Child() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    wait();
  }
}

int Child::wait(int seconds) {
  if (waited_) return status_;
  // Polls every 10 ms, so 60 seconds are 6000 tries. Once a poll reaps the child, the waitpid
  // below no longer returns 0 and status_ stays as it was set here.
  for (int i = 0; i < seconds * 100 && waitpid(pid_, &status_, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(pid_, &status_, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  waited_ = true;
  return status_;
}

bool Child::catches(int signal_number) const {
  std::string status = read_file("/proc/" + std::to_string(pid_) + "/status");
  size_t at = status.find("SigCgt:\t");
  if (at == std::string::npos) return false;
  // The mask is hexadecimal and starts 8 characters on, after the label and its tab. Signal n is
  // bit n-1: with mask 4002, SIGTERM (15) shifts by 14 and gives 1.
  unsigned long long mask = std::strtoull(status.c_str() + at + 8, nullptr, 16);
  return (mask >> (signal_number - 1)) & 1;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool has_page_folder(const std::string& folder, pid_t pid) {
  for (const std::string& n : names_in(folder)) {
    // The dash after the pid keeps process 12 from matching a folder of process 123.
    if (n.rfind("fmdeo-pages-" + std::to_string(pid) + "-", 0) == 0) return true;
  }
  return false;
}

std::map<std::string, std::string> folder_contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& n : names_in(folder)) {
    if (n != "err") contents[n] = read_file(folder + "/" + n);
  }
  return contents;
}

}  // namespace testing_support
