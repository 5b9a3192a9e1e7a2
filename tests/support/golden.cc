/*
 * Compares a test's output with its stored file or, when the environment asks for recording,
 * writes the output over that file. A mismatch is explained by running the external diff on the
 * stored file and a temporary copy of the output, so that the failure message carries the changed
 * lines.
 */
#include "tests/support/golden.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/fixture.h"

namespace testing_support {

bool recording_golden() {
  const char* v = std::getenv("FMDEO_GOLDEN_RECORD");
  return v && *v && std::string(v) != "0";
}

::testing::AssertionResult matches_golden(const std::string& name, const std::string& actual) {
  const std::string stored = std::string(FMDEO_SOURCE_DIR) + "/tests/golden/" + name;
  if (recording_golden()) {
    std::error_code ec;
    // ec is not looked at; the read-back below tells whether the output was stored.
    std::filesystem::create_directories(std::filesystem::path(stored).parent_path(), ec);
    write_file(stored, actual);
    if (read_file(stored) != actual) {
      return ::testing::AssertionFailure() << "could not record " << stored;
    }
    return ::testing::AssertionSuccess() << "recorded " << stored;
  }
  if (!file_exists(stored)) {
    return ::testing::AssertionFailure()
           << "no golden file " << stored
           << "; record it with scripts/golden-record.sh (or FMDEO_GOLDEN_RECORD=1)";
  }
  const std::string expected = read_file(stored);
  if (expected == actual) return ::testing::AssertionSuccess();
  TempDir dir;
  // Only the last part of the name is kept: "pages/a.txt" becomes "a.txt", which needs no
  // subfolder in the temporary folder.
  const std::string got = dir.file(std::filesystem::path(name).filename().string());
  write_file(got, actual);
  // --strip-trailing-cr is not used: a line end that changed must show.
  const CommandResult diff = run_command("diff -u --label " + shell_quote("stored " + name) +
                                         " --label " + shell_quote("actual " + name) + " " +
                                         shell_quote(stored) + " " + shell_quote(got));
  return ::testing::AssertionFailure()
         << "output differs from the golden file tests/golden/" << name << " (" << expected.size()
         << " bytes stored, " << actual.size() << " now):\n"
         << diff.out << diff.err
         << "If the change is meant, record it again: scripts/golden-record.sh";
}

}  // namespace testing_support
