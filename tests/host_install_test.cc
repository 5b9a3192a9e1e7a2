// The example host in C (host/examples/global_export.c), as a payroll
// developer builds it: against a tree installed with `cmake --install` into
// a fresh prefix, with the installed headers and the pkg-config file found
// through PKG_CONFIG_PATH. Run in a folder that holds the README's sample
// database, it writes the LQ.qxt that `fmdeo run` writes for the same run;
// and the README shows the example as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fixture.h"

namespace {

using testing_support::CommandResult;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::TempDir;

const std::string kExample = std::string(FMDEO_SOURCE_DIR) + "/host/examples/global_export.c";

// Nothing of the caller's environment points the programs elsewhere, and no
// window or terminal asks.
const char kQuiet[] = "env -u FMDEO_LIBRARY -u DISPLAY -u WAYLAND_DISPLAY ";

CommandResult run_in(const std::string& folder, const std::string& command) {
  return run_command("cd " + shell_quote(folder) + " && " + command);
}

TEST(HostInstallTest, TheExampleBuiltAgainstAnInstalledTreeWritesWhatFmdeoRunWrites) {
  TempDir dir;
  const std::string prefix = dir.file("prefix");
  CommandResult installed = run_command("cmake --install " + shell_quote(FMDEO_BUILD_DIR) +
                                        " --prefix " + shell_quote(prefix));
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

  std::string pcdir;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix)) {
    if (entry.path().filename() == "fmdeo.pc") pcdir = entry.path().parent_path();
  }
  ASSERT_FALSE(pcdir.empty()) << "no fmdeo.pc under " << prefix;
  const std::string pkg = "PKG_CONFIG_PATH=" + shell_quote(pcdir) + " pkg-config ";
  CommandResult libdir = run_command(pkg + "--variable=libdir fmdeo");
  ASSERT_EQ(libdir.status, 0) << libdir.err;
  libdir.out.erase(libdir.out.find_last_not_of('\n') + 1);
  EXPECT_TRUE(std::filesystem::exists(prefix + "/include/fmdeo_host.h"));
  EXPECT_TRUE(std::filesystem::exists(libdir.out + "/libfmdeo_host.so"));

  // As the README says; the library folder of the prefix is the program's
  // run path, where dlopen finds libfmdeo.so too.
  const std::string program = dir.file("global_export");
  CommandResult built = run_command(
      "cc -std=c11 -Wall -Wextra -pedantic -Werror " FMDEO_HOST_CFLAGS " $(" + pkg +
      "--cflags fmdeo) " + shell_quote(kExample) + " $(" + pkg + "--libs fmdeo) -Wl,-rpath," +
      shell_quote(libdir.out) + " -o " + shell_quote(program));
  ASSERT_EQ(built.status, 0) << built.out << built.err;

  const std::string fmdeo = shell_quote(prefix + "/bin/fmdeo");
  const std::string by_example = dir.file("example");
  const std::string by_program = dir.file("program");
  std::filesystem::create_directory(by_example);
  std::filesystem::create_directory(by_program);
  CommandResult sample = run_in(by_example, kQuiet + fmdeo + " sample nomina.db");
  ASSERT_EQ(sample.status, 0) << sample.err;
  std::filesystem::copy_file(by_example + "/nomina.db", by_program + "/nomina.db");

  CommandResult example = run_in(by_example, kQuiet + shell_quote(program));
  ASSERT_EQ(example.status, 0) << example.out << example.err;
  EXPECT_NE(example.out.find("written: " + by_example + "/LQ.qxt\n"), std::string::npos)
      << example.out;
  CommandResult run = run_in(by_program, kQuiet + fmdeo +
                                             " run --kind Global --dest Archivo --out LQ "
                                             "--no-print --user nomina");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string exported = read_file(by_example + "/LQ.qxt");
  EXPECT_GT(exported.size(), 1000u);
  EXPECT_EQ(exported, read_file(by_program + "/LQ.qxt"));

  // Without the database, it says which step failed and ends with 2.
  std::filesystem::remove(by_example + "/nomina.db");
  CommandResult missing = run_in(by_example, kQuiet + shell_quote(program));
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("global_export: nomina.db: ", 0), 0u) << missing.err;
}

TEST(HostInstallTest, TheReadmeShowsTheExampleAsItIs) {
  const std::string readme = read_file(std::string(FMDEO_SOURCE_DIR) + "/README.md");
  EXPECT_NE(readme.find("```c\n" + read_file(kExample) + "```\n"), std::string::npos);
}

}  // namespace
