// `fmdeo run` end to end on a SQLite payroll: how the run parameters are
// packed from the options, the preview kept as a PDF, landscape, tables the
// host opened itself, Ctrl-C, and output files that cannot be written (a
// folder in the way, a file-size limit standing for a full disk).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"
#include "tests/support/page_dump.h"

extern char** environ;

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing_support::CommandResult;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::shell_quote;
using testing_support::split_lines;

class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.load_small_payroll(); }

  // The common options, then `args`; the outputs go to `base` in the
  // database's folder. The preview is closed unless `args` say --print.
  CommandResult run(std::vector<std::string> args, const std::string& base = "LQ") {
    std::vector<std::string> all = {"run",
                                    "--db",
                                    db_.path(),
                                    "--out",
                                    file(base),
                                    "--on-stop",
                                    "continue",
                                    "--clock",
                                    "2024-04-10T16:05:09",
                                    "--events",
                                    file("events.jsonl")};
    if (std::find(args.begin(), args.end(), "--print") == args.end()) all.push_back("--no-print");
    all.insert(all.end(), args.begin(), args.end());
    return run_fmdeo(all);
  }
  std::string file(const std::string& name) const { return db_.dir().file(name); }
  std::vector<std::string> events() { return split_lines(read_file(file("events.jsonl")), "\n"); }

  FixtureDb db_;
};

// The trace rows show what the run made of its parameters: its statement on
// LQE first, then one row for each settlement whose body it printed.
TEST_F(ProgramRunTest, RunParametersArePackedFromTheOptions) {
  db_.exec(testing_support::kTracingOn);
  const std::string kStatuses = " AND  LQE.ESTADO IN(' ','1','X')";
  const std::string kAll = "SELECT * FROM LQE  WHERE  LQE.INDRELIQ <= ''";
  auto particular = [](const char* cns, const char* employee, const char* joint) {
    return std::string("SELECT * FROM LQE  WHERE  LQE.CNS       = ") + cns +
           " AND  LQE.EMPLEADO  >= '" + employee + "'" + joint + " LQE.EMPLEADO <= '" + employee +
           "'";
  };
  struct Case {
    std::vector<std::string> args;
    std::string statement;
    std::vector<std::string> employees;
  };
  const std::vector<Case> cases = {
      {{"--kind", "Particular", "--current", "1"},
       particular("1", "E1", " AND ") + kStatuses,
       {"E1"}},
      // A date: character 13 is "1", then the day number in 8 digits.
      {{"--kind", "Particular", "--current", "2:E2", "--retirement", "2024-02-29"},
       particular("2", "E2", " and "),
       {"E2"}},
      {{"--kind", "Particular", "--current", "2", "--retirement", "2024-02-28"},
       particular("2", "E2", " and "),
       {}},
      // The flag replaces the "1": dated, but no day is read.
      {{"--kind", "Particular", "--current", "2", "--retirement", "2024-02-29", "--date-flag", "2"},
       particular("2", "E2", " and "),
       {}},
      // The whole string verbatim, over --kind: 738945 is 2024-02-29.
      {{"--kind", "Global", "--current", "2", "--params", "Particular  100738945"},
       particular("2", "E2", " and "),
       {"E2"}},
      {{"--params", "Global"}, kAll + kStatuses, {"E1", "E2", "E3"}},
      // The blanks that pad the kind to its 12 characters may be given.
      {{"--kind", "Global    "}, kAll + kStatuses, {"E1", "E2", "E3"}},
      {{"--kind", "Global", "--retirement", "2024-01-31"}, kAll, {"E1", "E2", "E3"}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    db_.exec("DELETE FROM RRU;");
    const CommandResult r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> trace = db_.rows("SELECT TEXTO FROM RRU ORDER BY ID");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0], c.statement);
    std::vector<std::string> employees;
    for (const std::string& row : trace) {
      const size_t end = row.find(" LOC:CTT ");
      if (row.rfind(" LQE:EMPLEADO ", 0) == 0 && end != std::string::npos) {
        employees.push_back(row.substr(14, end - 14));
      }
    }
    EXPECT_THAT(employees, ElementsAreArray(c.employees));
  }
}

std::string pdf_info(const std::string& pdf) {
  return run_command("pdfinfo " + shell_quote(pdf) + " | grep -E '^(Pages|Page size|Page rot):'")
      .out;
}

TEST_F(ProgramRunTest, PreviewKeptAsAPdf) {
  const CommandResult r = run({"--kind", "Global", "--preview-pdf", file("preview.pdf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pdf_info(file("preview.pdf")),
            "Pages:           3\nPage size:       792 x 792 pts\nPage rot:        0\n");
  const CommandResult text =
      run_command("pdftotext -layout " + shell_quote(file("preview.pdf")) + " -");
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* expected : {"JOSÉ MARÍA PEÑA NÚÑEZ", "ANA GÓMEZ", "LUIS ZAPATA",
                               "Liquidacion Definitiva de Prestaciones Sociales"}) {
    EXPECT_THAT(text.out, HasSubstr(expected));
  }
  // The printer writes no file of the run's own.
  EXPECT_THAT(events(), ElementsAre("{\"event\":\"preview\",\"pages\":3,\"answer\":\"close\"}",
                                    "{\"event\":\"summary\",\"settlements\":3,\"selected\":3,"
                                    "\"printed\":3,\"pages\":3,\"files\":[],\"sent\":null}"));
}

// The form's page is a square of 11 inches: turned, it is the same page.
TEST_F(ProgramRunTest, LandscapeTurnsTheSquarePageIntoItself) {
  ASSERT_EQ(
      run({"--kind", "Global", "--dest", "MetaFile", "--preview-pdf", file("p.pdf")}, "P").status,
      0);
  const CommandResult r =
      run({"--kind", "Global", "--dest", "MetaFile", "--landscape", "--preview-pdf", file("l.pdf")},
          "L");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* n : {"001", "002", "003"}) {
    SCOPED_TRACE(n);
    const std::string page =
        testing_support::dump_wmf(read_file(file(std::string("L") + n + ".wmf")));
    EXPECT_EQ(page, testing_support::dump_wmf(read_file(file(std::string("P") + n + ".wmf"))));
    EXPECT_EQ(page.substr(0, page.find('\n')), "page 11000 x 11000 at 1000 units per inch");
  }
  EXPECT_EQ(pdf_info(file("l.pdf")), pdf_info(file("p.pdf")));
}

// Tables the host has open already stay as the host left them; the run
// reads them all the same.
TEST_F(ProgramRunTest, TablesOpenedByTheHostReadOnly) {
  ASSERT_EQ(run({"--kind", "Global", "--dest", "Archivo"}, "A").status, 0);
  const CommandResult r = run({"--kind", "Global", "--dest", "Archivo", "--open", "CTT:ro",
                               "--open", "OBR:ro", "--open", "SBCT:ro", "--open", "smr:ro"},
                              "B");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string open_ro = read_file(file("B.qxt"));
  EXPECT_EQ(split_lines(open_ro).size(), 1u + 7u + 3u);  // header, lines, totals
  EXPECT_EQ(open_ro, read_file(file("A.qxt")));
  EXPECT_THAT(open_ro, HasSubstr("CONSTRUCTORA ANDINA S.A.,900100,JOSÉ MARÍA PEÑA NÚÑEZ,E1,"));
  EXPECT_EQ(run({"--kind", "Global", "--open", "CTT:rw"}).status, 2);
}

// Ctrl-C in the middle of a long walk: the walk stops, the export is closed
// with whole lines, a message says so, and the program ends with 130. The
// events file is a pipe, so the test knows when the run is under way: it
// opens the pipe as the run writes its first message.
TEST(ProgramInterruptTest, CtrlCEndsTheRunWith130) {
  FixtureDb db;
  ASSERT_EQ(run_fmdeo({"sample", db.path(), "--settlements", "3000", "--seed", "5"}).status, 0);
  db.exec("DELETE FROM VQX;");  // the run warns at its start: "VQX no existe"
  const std::string fifo = db.dir().file("events");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = db.dir().file("LQ");
  std::vector<std::string> args = {FMDEO_BIN,  "run",    "--db",      db.path(), "--kind",
                                   "Global",   "--dest", "Archivo",   "--out",   out,
                                   "--events", fifo,     "--no-print"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, FMDEO_BIN, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Waits for the run's first event; then the run is under way. The pipe
  // stays open for reading, so that none of the run's writes wait.
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string first, rest;
  char buffer[4096];
  int status = 0;
  bool ended = false;
  while (first.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 100);
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) first.append(buffer, n);
    if (n <= 0 && waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    ASSERT_EQ(kill(pid, SIGINT), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) rest.append(buffer, n);
  close(fd);

  ASSERT_FALSE(ended) << "the run ended with " << status << " before its first event";
  EXPECT_EQ(first,
            "{\"event\":\"message\",\"caption\":\"Revise\",\"icon\":\"information\",\"text\":"
            "\"VQX no existe\"}\n");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_THAT(rest, HasSubstr("\"text\":\"Reporte cancelado por el usuario\""));
  // A cancelled run puts no export in place, and its temporary is gone.
  const std::string folder = out.substr(0, out.rfind('/'));
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(e.path().filename().string().find(".qxt"), std::string::npos) << e.path();
  }
}

// ---- Output files that cannot be written -----------------------------------

// The last event of a run that showed a failure.
const std::string kIncomplete =
    "{\"event\":\"message\",\"caption\":\"Atencion\",\"icon\":\"exclamation\",\"text\":\"El "
    "reporte quedo incompleto: hubo fallas durante la ejecucion\"}";
const char kWriteFailed[] =
    "{\"event\":\"message\",\"caption\":\"Atencion\",\"icon\":\"exclamation\","
    "\"text\":\"No se pudo escribir ";

TEST_F(ProgramRunTest, AFolderInTheWayOfTheIndexIsReported) {
  std::filesystem::create_directory(file("LQ.wqx"));
  const CommandResult r = run({"--kind", "Global", "--dest", "MetaFile"});
  EXPECT_THAT(events(), ElementsAre(kWriteFailed + file("LQ.wqx") + ": Is a directory\"}",
                                    "{\"event\":\"preview\",\"pages\":3,\"answer\":\"close\"}",
                                    "{\"event\":\"summary\",\"settlements\":3,\"selected\":3,"
                                    "\"printed\":3,\"pages\":3,\"files\":[],\"sent\":null}",
                                    kIncomplete));
  EXPECT_THAT(r.err, HasSubstr("No se pudo escribir " + file("LQ.wqx")));
}

TEST_F(ProgramRunTest, AFolderInTheWayOfAPageFileIsReported) {
  std::filesystem::create_directory(file("LQ002.wmf"));
  const CommandResult r = run({"--kind", "Global", "--dest", "MetaFile"});
  const std::vector<std::string> logged = events();
  ASSERT_FALSE(logged.empty());
  EXPECT_THAT(logged[0], HasSubstr(kWriteFailed + file("LQ002.wmf")));
  EXPECT_EQ(logged.back(), kIncomplete);
  // The set is replaced whole or not at all: no page takes its name, no
  // index lists a set with a page missing, and no picture is left.
  EXPECT_FALSE(testing_support::file_exists(file("LQ001.wmf")));
  EXPECT_FALSE(testing_support::file_exists(file("LQ003.wmf")));
  EXPECT_TRUE(std::filesystem::is_directory(file("LQ002.wmf")));
  for (const auto& e : std::filesystem::directory_iterator(file(""))) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
  EXPECT_FALSE(testing_support::file_exists(file("LQ.wqx")));
}

// The files of the outputs, every name in the folder, hidden ones included.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// `fmdeo run` makes the base name name files: none given is LQ in the
// current folder, a folder given (with or without its "/") is LQ in it. The
// run's last lines say what it selected and printed and every file it wrote
// by its full path, and so does its last event.
TEST_F(ProgramRunTest, OutputNamesAreFilesAndTheRunSaysWhatItWrote) {
  const std::string work = file("work");
  std::filesystem::create_directory(work);
  std::filesystem::create_directory(work + "/out");
  struct Case {
    std::vector<std::string> out;  // the --out option, if any
    std::string folder;            // where the files go
  };
  const Case cases[] = {
      {{}, work},
      {{"--out", "out/"}, work + "/out"},
      {{"--out", "out"}, work + "/out"},
      {{"--out", work + "/out"}, work + "/out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out.empty() ? "no --out" : c.out[1]);
    std::filesystem::remove(work + "/LQ.qxt");
    std::filesystem::remove(work + "/out/LQ.qxt");
    std::filesystem::remove(file("events.jsonl"));
    std::string command = "cd " + shell_quote(work) + " && " + shell_quote(FMDEO_BIN) +
                          " run --db " + shell_quote(db_.path()) +
                          " --kind Global --dest Archivo --no-print --events " +
                          shell_quote(file("events.jsonl"));
    for (const std::string& a : c.out) command += " " + shell_quote(a);
    const CommandResult r = run_command(command);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string written = c.folder + "/LQ.qxt";
    EXPECT_TRUE(testing_support::file_exists(written));
    // Nothing hidden, nothing beside the folder.
    EXPECT_THAT(names_in(work), testing::Each(testing::Not(testing::StartsWith("."))));
    EXPECT_THAT(names_in(c.folder), testing::Each(testing::Not(testing::StartsWith("."))));
    EXPECT_THAT(names_in(db_.dir().path()), testing::Not(testing::Contains("work.qxt")));
    EXPECT_THAT(names_in(work), testing::Not(testing::Contains("out.qxt")));
    EXPECT_THAT(split_lines(r.err, "\n"),
                testing::IsSupersetOf(std::vector<std::string>{
                    "3 of 3 settlements selected, 3 on the form on 3 pages", "Not printed",
                    "Written: " + written}));
    EXPECT_EQ(events().back(),
              "{\"event\":\"summary\",\"settlements\":3,\"selected\":3,\"printed\":3,"
              "\"pages\":3,\"files\":[\"" +
                  written + "\"],\"sent\":null}");
  }
}

// Every file a destination writes is named in the summary: the export and
// the workbook; the index, the first and the last page file; the printer's
// file, which is also where the pages were sent, said once. Its second line
// says where the pages went: nowhere when the preview was closed.
TEST_F(ProgramRunTest, TheSummaryNamesEveryFileWritten) {
  struct Case {
    std::vector<std::string> args;
    int selected;
    std::vector<std::string> files;
    nlohmann::json sent;
  };
  const Case cases[] = {
      {{"--kind", "Global", "--dest", "Archivo", "--workbook"},
       3,
       {file("LQ.qxt"), file("LQ.xlsx")},
       nullptr},
      {{"--kind", "Global", "--dest", "MetaFile"},
       3,
       {file("LQ.wqx"), file("LQ001.wmf"), file("LQ003.wmf")},
       nullptr},
      // One of the three, selected by the run kind: one page file.
      {{"--kind", "Particular", "--current", "2", "--dest", "MetaFile"},
       1,
       {file("LQ.wqx"), file("LQ001.wmf")},
       nullptr},
      {{"--kind", "Global", "--dest", "Disco", "--print"}, 3, {file("LQ")}, file("LQ")},
      // Closed without printing, "Disco" writes nothing.
      {{"--kind", "Global", "--dest", "Disco"}, 3, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    std::filesystem::remove(file("events.jsonl"));
    const CommandResult r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json summary = nlohmann::json::parse(events().back());
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["files"], nlohmann::json(c.files));
    EXPECT_EQ(summary["settlements"], 3);
    EXPECT_EQ(summary["selected"], c.selected);
    EXPECT_EQ(summary["printed"], c.selected);
    EXPECT_EQ(summary["pages"], c.selected);
    EXPECT_EQ(summary["sent"], c.sent);
    const std::string pages = std::to_string(c.selected);
    std::string said = pages + " of 3 settlements selected, " + pages + " on the form on " + pages +
                       (c.selected == 1 ? " page\n" : " pages\n");
    if (c.sent.is_null()) said += "Not printed\n";
    for (const std::string& f : c.files) {
      EXPECT_TRUE(testing_support::file_exists(f)) << f;
      said += "Written: " + f + "\n";
    }
    EXPECT_THAT(r.err, testing::EndsWith(said));
  }
}

// A write that failed makes the run incomplete: the program ends with 4.
TEST_F(ProgramRunTest, AFailedPageOrIndexWriteEndsWithFour) {
  std::filesystem::create_directory(file("LQ.wqx"));
  EXPECT_EQ(run({"--kind", "Global", "--dest", "MetaFile"}).status, 4);
  std::filesystem::create_directory(file("P002.wmf"));
  EXPECT_EQ(run({"--kind", "Global", "--dest", "MetaFile"}, "P").status, 4);
}

// A full disk, as a file-size limit of 96 KiB (above the database, its
// write-ahead log and a page picture, below the export) with SIGXFSZ
// ignored: writes past it fail with EFBIG, as they would with ENOSPC.
CommandResult run_with_file_limit(const std::vector<std::string>& args) {
  std::string command = "trap '' XFSZ; ulimit -f 96; exec " + shell_quote(FMDEO_BIN);
  for (const std::string& a : args) command += " " + shell_quote(a);
  return run_command("bash -c " + shell_quote(command));
}

class FullDiskTest : public ProgramRunTest {
 protected:
  CommandResult run_full(const std::string& dest) {
    // Enough settlements that the export passes 96 KiB.
    for (int i = 10; i < 60; ++i) {
      std::string sql =
          "INSERT INTO LQE (CNS, EMPLEADO, F_RETIRO, SAL_BAS_MES, MOT_RETIRO) VALUES (" +
          std::to_string(i) + ", 'E1', 20240131, 1300000, '01');";
      for (int line = 0; line < 8; ++line) {
        sql +=
            "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, CDG_OBR, IDF_CTR) "
            "VALUES (" +
            std::to_string(i) + ", 'E1', 20240131, '001', 1000, 'OB1', '900100');";
      }
      db_.exec(sql);
    }
    return run_with_file_limit({"run", "--db", db_.path(), "--kind", "Global", "--dest", dest,
                                "--out", file("LQ"), "--no-print", "--events",
                                file("events.jsonl")});
  }
};

TEST_F(FullDiskTest, AFailedExportWriteIsReported) {
  const CommandResult r = run_full("Archivo");
  const std::vector<std::string> logged = events();
  ASSERT_FALSE(logged.empty()) << r.err;
  EXPECT_EQ(logged[0], kWriteFailed + file("LQ.qxt") + ": File too large\"}");
  EXPECT_EQ(logged.back(), kIncomplete);
  EXPECT_EQ(r.status, 4) << r.err;
}

// A failed export write makes the run incomplete and leaves no partial
// export under its name.
TEST_F(FullDiskTest, AFailedExportEndsWithFourAndLeavesNoPartialFile) {
  const CommandResult r = run_full("Archivo");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_FALSE(testing_support::file_exists(file("LQ.qxt")));
}

}  // namespace
