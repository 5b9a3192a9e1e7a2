// Test support shared by the suites: temporary folders, whole-file reads,
// running the host program, and a fixture database.
#ifndef TESTS_SUPPORT_FIXTURE_H_
#define TESTS_SUPPORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/driver.h"
#include "platform/status.h"

// A status that must be ok, its text shown when it is not.
#define EXPECT_OK(expr)                                              \
  do {                                                               \
    const ::platform::Status status_under_test = (expr);             \
    EXPECT_TRUE(status_under_test.ok()) << status_under_test.text(); \
  } while (0)
#define ASSERT_OK(expr)                                              \
  do {                                                               \
    const ::platform::Status status_under_test = (expr);             \
    ASSERT_TRUE(status_under_test.ok()) << status_under_test.text(); \
  } while (0)

namespace testing_support {

// A cell as tests compare it: NULL, a number, a quoted text or "day N".
std::string cell_text(const platform::Cell& c);

// Opens a database for a test: the connection, or nullptr with *error set.
std::unique_ptr<platform::Connection> open_db(std::string_view uri, std::string* error,
                                              bool create = false);

// A fresh folder under $TMPDIR, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::vector<std::string> split_lines(const std::string& text, const std::string& eol = "\r\n");

struct CommandResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};
// Runs a shell command; stdin is /dev/null.
CommandResult run_command(const std::string& command);
// Runs the host program with the arguments (each quoted for the shell).
CommandResult run_fmdeo(const std::vector<std::string>& args);
std::string shell_quote(const std::string& s);

// The statement that turns a payroll's trace rows on ("Fmdeo:debug" = 1), for
// a connection of the test's own.
extern const char kTracingOn[];
// The same, through the sqlite3 program, on a SQLite file.
CommandResult turn_tracing_on(const std::string& sqlite_file);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_FIXTURE_H_
