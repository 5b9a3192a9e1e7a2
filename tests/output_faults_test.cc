// Output files under real faults: a full file system (a small tmpfs), a
// file-size limit (ulimit -f) and a symlink already at an output's name.
// Each output is written whole or not at all: a failure gives its message,
// marks nothing complete, and leaves no file, not even a temporary one,
// under the output's names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/child.h"
#include "tests/support/fixture_db.h"

namespace {

using testing_support::names_in;

using testing::HasSubstr;
using testing_support::CommandResult;
using testing_support::file_exists;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::shell_quote;
using testing_support::TempDir;
using testing_support::write_file;

constexpr char kCheck[] = FMDEO_SOURCE_DIR "/tests/workbook_check.py";
// The system's Python, where the Debian package of openpyxl is.
constexpr char kPython[] = "/usr/bin/python3";

// A tmpfs of `size` (16 KiB unless told), unmounted with the fixture;
// empty path when it cannot be mounted (not root, no tmpfs).
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size = "16k") {
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
      path_ = dir_.path();
    }
  }
  ~SmallDisk() {
    if (!path_.empty()) ::umount(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

class OutputFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = run_fmdeo({"sample", db_, "--settlements", "30"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  TempDir dir_;
  std::string db_ = dir_.file("s30.db");
};

TEST_F(OutputFaultsTest, AFullDiskLeavesNoOutputUnderItsName) {
  SmallDisk disk;
  if (disk.path().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Case {
    std::vector<std::string> options;
    std::string failed_file;  // named by the message; "*" for the page file that did not fit
  };
  const std::string base = disk.path() + "/LQ";
  const Case cases[] = {
      {{"--dest", "Archivo", "--no-print"}, "LQ.qxt"},
      {{"--dest", "MetaFile", "--no-print"}, "*"},
      {{"--dest", "Disco", "--print"}, "LQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    for (const std::string& n : names_in(disk.path())) {
      std::filesystem::remove(disk.path() + "/" + n);
    }
    write_file(base + ".wqx", "an earlier run's index\r\n");
    std::vector<std::string> args = {"run", "--db", db_, "--kind", "Global", "--out", base};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = run_fmdeo(args);
    EXPECT_EQ(r.status, 4) << r.err;
    std::vector<std::string> left = names_in(disk.path());
    // The failure, then the message that the run is incomplete.
    const std::string incomplete =
        "Atencion: El reporte quedo incompleto: hubo fallas durante la ejecucion\n";
    ASSERT_GT(r.err.size(), incomplete.size()) << r.err;
    ASSERT_EQ(r.err.substr(r.err.size() - incomplete.size()), incomplete) << r.err;
    r.err.resize(r.err.size() - incomplete.size());
    // Before it, the run's summary, which names no file: none was written.
    const size_t summary = r.err.rfind('\n', r.err.rfind(" of 30 settlements selected, "));
    ASSERT_NE(summary, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Written: ", summary), std::string::npos) << r.err;
    r.err.resize(summary + 1);
    if (c.failed_file != "*") {
      EXPECT_EQ(r.err, "Atencion: No se pudo escribir " + base.substr(0, base.size() - 2) +
                           c.failed_file + ": No space left on device\n");
      EXPECT_EQ(left, std::vector<std::string>{"LQ.wqx"});  // not this run's output
      continue;
    }
    // Page n did not fit: no page took a final name, no new picture is left,
    // and the earlier index is as it was.
    const std::string prefix = "Atencion: No se pudo escribir " + base;
    const std::string suffix = ".wmf: No space left on device\n";
    ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    ASSERT_GT(r.err.size(), prefix.size() + suffix.size());
    ASSERT_EQ(r.err.substr(r.err.size() - suffix.size()), suffix) << r.err;
    EXPECT_GT(std::stoi(r.err.substr(prefix.size())), 1);
    EXPECT_EQ(left, std::vector<std::string>{"LQ.wqx"});
    EXPECT_EQ(read_file(base + ".wqx"), "an earlier run's index\r\n");
  }
}

// Each failure is told once, by the run's own message: a missing folder is
// refused before the walk in one line, and the workbook library's
// diagnostics on a full disk are part of the workbook's message, never
// printed raw.
TEST_F(OutputFaultsTest, EachFailureIsOneMessage) {
  SmallDisk disk;
  if (disk.path().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string incomplete =
      "Atencion: El reporte quedo incompleto: hubo fallas durante la ejecucion\n";
  const std::string missing = dir_.file("missing") + "/LQ";
  auto r = run_fmdeo({"run", "--db", db_, "--kind", "Global", "--dest", "Archivo", "--no-print",
                      "--out", missing});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "fmdeo run: --out: the files of " + missing +
                       " cannot be written in the folder " + dir_.file("missing") +
                       ": No such file or directory\n");

  r = run_fmdeo({"run", "--db", db_, "--kind", "Global", "--dest", "Archivo", "--no-print",
                 "--workbook", "--out", disk.path() + "/LQ"});
  EXPECT_EQ(r.status, 4);
  const std::vector<std::string> lines = testing_support::split_lines(r.err, "\n");
  // The export, the workbook, the summary's two lines, incomplete.
  ASSERT_EQ(lines.size(), 5u) << r.err;
  EXPECT_EQ(lines[0],
            "Atencion: No se pudo escribir " + disk.path() + "/LQ.qxt: No space left on device");
  EXPECT_THAT(lines[1],
              testing::StartsWith("Atencion: No se pudo escribir " + disk.path() + "/LQ.xlsx: "));
  EXPECT_THAT(lines[1], testing::Not(HasSubstr("[ERROR]")));
  const std::string summary =
      "23 of 30 settlements selected, 23 on the form on 23 pages\nNot printed\n";
  EXPECT_EQ(lines[2] + "\n" + lines[3] + "\n", summary);
  EXPECT_EQ(lines[4] + "\n", incomplete);
  EXPECT_THAT(names_in(disk.path()), testing::IsEmpty());
}

// A disk that fills while the workbook is assembled, after the export and
// the workbook's rows were written whole: the workbook never replaces the
// earlier one, and neither does the export without it. The run ends 4 with
// the workbook's one message, and T.qxt and T.xlsx are the earlier pair,
// byte for byte, that still reads back whole, with nothing beside them.
TEST_F(OutputFaultsTest, AWorkbookThatDoesNotFitKeepsTheEarlierPair) {
  const std::string db = dir_.file("s300.db");
  ASSERT_EQ(run_fmdeo({"sample", db, "--settlements", "300"}).status, 0);
  auto archivo = [](const std::string& from, const std::string& base) {
    return run_fmdeo({"run", "--db", from, "--kind", "Global", "--dest", "Archivo", "--workbook",
                      "--no-print", "--out", base});
  };
  auto check_pair = [](const std::string& base) {
    return run_command(std::string(kPython) + " " + shell_quote(kCheck) + " " +
                       shell_quote(base + ".qxt") + " " + shell_quote(base + ".xlsx"));
  };
  // What each pair takes, measured where there is room.
  const std::string earlier = dir_.file("earlier");
  const std::string later = dir_.file("later");
  ASSERT_EQ(archivo(db_, earlier).status, 0);
  ASSERT_EQ(archivo(db, later).status, 0);
  auto sheet = run_command(std::string(kPython) +
                           " -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo("
                           "\"xl/worksheets/sheet1.xml\").file_size)' " +
                           shell_quote(later + ".xlsx"));
  ASSERT_EQ(sheet.status, 0) << sheet.err;
  const uintmax_t sheet_bytes = std::stoull(sheet.out);
  const uintmax_t pair_bytes =
      std::filesystem::file_size(earlier + ".qxt") + std::filesystem::file_size(earlier + ".xlsx");
  // Room for the earlier pair, the new export, the workbook's rows and half
  // the sheet the library copies them into.
  const uintmax_t room =
      pair_bytes + std::filesystem::file_size(later + ".qxt") + sheet_bytes * 3 / 2;
  SmallDisk disk(std::to_string(room / 1024 + 64) + "k");
  if (disk.path().empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string base = disk.path() + "/LQ";
  ASSERT_EQ(archivo(db_, base).status, 0);
  const std::string earlier_export = read_file(base + ".qxt");
  const std::string earlier_workbook = read_file(base + ".xlsx");

  auto r = archivo(db, base);
  EXPECT_EQ(r.status, 4) << r.err;
  const std::vector<std::string> lines = testing_support::split_lines(r.err, "\n");
  // The workbook, the summary naming no file, incomplete.
  ASSERT_EQ(lines.size(), 4u) << r.err;
  EXPECT_THAT(lines[0],
              testing::StartsWith("Atencion: No se pudo escribir " + base + ".xlsx: cannot write " +
                                  base + ".xlsx: No space left on device"));
  EXPECT_THAT(lines[1], HasSubstr(" of 300 settlements selected, "));
  EXPECT_EQ(lines[2], "Not printed");
  EXPECT_EQ(lines[3], "Atencion: El reporte quedo incompleto: hubo fallas durante la ejecucion");
  EXPECT_EQ(read_file(base + ".qxt"), earlier_export);
  EXPECT_EQ(read_file(base + ".xlsx"), earlier_workbook);
  EXPECT_EQ(names_in(disk.path()), (std::vector<std::string>{"LQ.qxt", "LQ.xlsx"}));
  for (const std::string& pair : {base, later}) {
    CommandResult check = check_pair(pair);
    EXPECT_EQ(check.status, 0) << pair << ": " << check.out << check.err;
  }
}

TEST_F(OutputFaultsTest, AFileSizeLimitIsAFailureLikeAFullDisk) {
  // 96 KiB: the database, its write-ahead log and index (32 KiB) and the
  // page pictures fit, the export of 300 settlements does not.
  const std::string db = dir_.file("s300.db");
  ASSERT_EQ(run_fmdeo({"sample", db, "--settlements", "300"}).status, 0);
  const std::string base = dir_.file("LQ");
  auto r =
      run_command("ulimit -f 96; exec " + shell_quote(FMDEO_BIN) + " run --db " + shell_quote(db) +
                  " --kind Global --dest Archivo --out " + shell_quote(base));
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.status, -1) << "killed by a signal: " << r.err;
  EXPECT_THAT(r.err, HasSubstr("Atencion: No se pudo escribir " + base + ".qxt: File too large\n"));
  EXPECT_FALSE(file_exists(base + ".qxt"));
  for (const std::string& n : names_in(dir_.path())) EXPECT_EQ(n.find(".tmp-"), std::string::npos);
}

TEST_F(OutputFaultsTest, ASymlinkAtAnOutputNameIsReplacedNotWrittenThrough) {
  const std::string base = dir_.file("LQ");
  const std::string target = dir_.file("precious");
  struct Case {
    std::string dest;
    std::string link;  // output name that is a symlink before the run
  };
  for (const Case& c : {Case{"Archivo", ".qxt"}, Case{"MetaFile", ".wqx"},
                        Case{"MetaFile", "001.wmf"}, Case{"Disco", ""}}) {
    SCOPED_TRACE(c.dest + c.link);
    write_file(target, "keep");
    std::filesystem::remove(base + c.link);
    std::filesystem::create_symlink(target, base + c.link);
    // Printed into the file for "Disco"; the others are not printed.
    auto r = run_fmdeo({"run", "--db", db_, "--kind", "Global", "--dest", c.dest, "--out", base,
                        c.dest == "Disco" ? "--print" : "--no-print"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(target), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(base + c.link));
    EXPECT_GT(std::filesystem::file_size(base + c.link), 4u);
  }
}

}  // namespace
