// The host program as a test meets it from outside: started in the
// background, signalled, waited for; and the folders it leaves.
#ifndef TESTS_SUPPORT_CHILD_H_
#define TESTS_SUPPORT_CHILD_H_

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"

namespace testing_support {

// The host program started in the background with TMPDIR set, its output
// into the file "err" of `out`, so that the test can signal it while it runs.
// Its standard input is `input` when given, else /dev/null.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& tmpdir, const TempDir& out,
        int niceness = 0, int input = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  // Waits until `ready` holds or the child has ended; false when it ended.
  template <typename Ready>
  bool wait_until(Ready ready) {
    for (int i = 0; i < 6000; ++i) {
      if (ready()) return true;
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        status_ = status;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The raw wait status; a child that does not end within `seconds` is
  // killed (and its status says so), so a statement or a question that
  // cannot be stopped fails the test instead of hanging it.
  int wait(int seconds = 60);
  std::string err() const { return read_file(err_); }
  // Whether the program catches the signal yet (its handlers are in place).
  bool catches(int signal_number) const;

 private:
  std::string err_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder);
// Whether `folder` holds the private page folder of process `pid`.
bool has_page_folder(const std::string& folder, pid_t pid);
// The folder's names and bytes, but for the file "err" of a Child.
std::map<std::string, std::string> folder_contents(const std::string& folder);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_CHILD_H_
