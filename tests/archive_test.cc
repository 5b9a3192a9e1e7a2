// The outline and metadata of the PDFs, and the personnel archive
// (--archive DIR): the outline model and the archive's names and index
// alone, then real runs read back with poppler (pdfinfo, pdftohtml -xml,
// pdftotext), a cancelled run and runs killed at each rename of the
// archive's commit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pages/outline.h"
#include "platform/pages/pdf_archive.h"
#include "tests/support/child.h"
#include "tests/support/fixture.h"

namespace {

using testing::HasSubstr;
using testing_support::Child;
using testing_support::CommandResult;
using testing_support::folder_contents;
using testing_support::has_page_folder;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::shell_quote;
using testing_support::TempDir;

constexpr char kClock[] = "2027-01-04T10:11:12";
// A filter that makes every settlement's selection slow, so that a signal
// comes while the walk goes on.
constexpr char kSlowFilter[] =
    "LQE.CNS > (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
    "WHERE n < 100000 + LQE.CNS * 0) SELECT count(*) - 100000 FROM r)";

TEST(OutlineTest, ASearchFindsACodeFirstThenAPartOfATitle) {
  const platform::Outline outline = {
      {1, "E12 - ANA PÉREZ OCAMPO - 31.01.2024"},
      {3, "E1 - LUIS GÓMEZ - 29.02.2024"},
      {4, "E1 - LUIS GÓMEZ - 31.03.2024"},
      {6, "X9 - MARÍA E1 ROJAS - 31.03.2024"},
  };
  struct Case {
    const char* query;
    int after;
    int found;
  };
  for (const Case& c :
       {Case{"E1", -1, 1}, Case{"e1", 1, 2}, Case{"E1", 2, 1}, Case{"  E12 ", -1, 0},
        Case{"perez oc", -1, 0}, Case{"gómez", 0, 1}, Case{"GOMEZ", 1, 2}, Case{"rojas", -1, 3},
        Case{"nadie", -1, -1}, Case{"   ", -1, -1}, Case{"", -1, -1}}) {
    SCOPED_TRACE(std::string("\"") + c.query + "\" after " + std::to_string(c.after));
    EXPECT_EQ(platform::find_in_outline(outline, c.query, c.after), c.found);
  }
  EXPECT_EQ(platform::outline_of_pages(outline, 3, 3),
            (platform::Outline{{1, outline[1].title}, {2, outline[2].title}}));
}

TEST(ArchiveNamesTest, NamesAreSafeAndTheIndexIsRfc4180) {
  struct Case {
    int32_t cns;
    const char* employee;
    const char* file;
  };
  for (const Case& c : {Case{5, "E1        ", "5-E1.pdf"}, Case{12, "a.b-c_d", "12-a.b-c_d.pdf"},
                        Case{7, "A B/\xC3\x91", "7-A_20B_2F_C3_91.pdf"},
                        Case{3, "../x", "3-.._2Fx.pdf"}, Case{-4, "", "-4-.pdf"}}) {
    SCOPED_TRACE(c.employee);
    EXPECT_EQ(platform::archive_file_name(c.cns, c.employee), c.file);
  }
  const std::vector<std::string> row = {"1-E1.pdf", "1", "E1", "PÉREZ, \"EL\" ANA", "", "x\r\ny"};
  const std::string line = platform::archive_index_row(row);
  EXPECT_EQ(line, "1-E1.pdf,1,E1,\"PÉREZ, \"\"EL\"\" ANA\",,\"x\r\ny\"");
  const auto rows =
      platform::parse_archive_index(platform::archive_index_header() + "\r\n" + line + "\r\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], row);
}

// The cells of an RFC 4180 text, header line included.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  return platform::parse_archive_index("header\r\n" + text);
}

int pdf_pages(const std::string& pdf) {
  const std::string info = run_command("pdfinfo " + shell_quote(pdf)).out;
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// The outline of a PDF as poppler reads it: each entry's page and title.
platform::Outline pdf_outline(const std::string& pdf) {
  const std::string xml = run_command("pdftohtml -xml -i -q -stdout " + shell_quote(pdf)).out;
  platform::Outline outline;
  const std::regex item("<item page=\"([0-9]+)\">([^<]*)</item>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator();
       ++it) {
    outline.push_back({std::atoi((*it)[1].str().c_str()), (*it)[2].str()});
  }
  return outline;
}

std::string page_text(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  return run_command("pdftotext -layout -f " + n + " -l " + n + " " + shell_quote(pdf) + " -").out;
}

class ArchiveTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new TempDir;
    ASSERT_EQ(run_fmdeo({"sample", db(), "--settlements", "12", "--seed", "11"}).status, 0);
    // A second settlement of one employee, and an employee whose code has
    // a blank, a slash and a letter beyond ASCII.
    const std::string sql =
        "INSERT INTO LQE SELECT 900, EMPLEADO, F_RETIRO, F_LIQ, F_INGRESO, TIEMP_SERV, "
        "TIEMP_DSCTO, SAL_BAS_MES, VLR_CES_PAR, MOT_RETIRO, INDRELIQ, ESTADO FROM LQE "
        "WHERE CNS = (SELECT min(CNS) FROM LQE);"
        "INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, HORAS, SAL_PRO, "
        "DIAS_PORC, CDG_OBR, IDF_CTR, MARCA, SUCURSALOZE) SELECT 900, EMPLEADO, F_RETIRO, "
        "CONCEPTO, VALOR, HORAS, SAL_PRO, DIAS_PORC, CDG_OBR, IDF_CTR, MARCA, SUCURSALOZE "
        "FROM LQD WHERE CNS_LQE = (SELECT min(CNS) FROM LQE);"
        "CREATE TEMP TABLE odd AS SELECT * FROM EMP WHERE CODIGO = (SELECT EMPLEADO FROM LQE "
        "WHERE CNS = (SELECT max(CNS) FROM LQE WHERE CNS < 900));"
        "UPDATE odd SET CODIGO = 'A B/Ñ';"
        "INSERT INTO EMP SELECT * FROM odd;"
        "UPDATE LQE SET EMPLEADO = 'A B/Ñ' WHERE CNS = (SELECT max(CNS) FROM LQE WHERE CNS < "
        "900);"
        "UPDATE LQD SET EMPLEADO = 'A B/Ñ' WHERE CNS_LQE = (SELECT max(CNS) FROM LQE WHERE CNS < "
        "900);";
    CommandResult r = run_command("sqlite3 " + shell_quote(db()) + " " + shell_quote(sql));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  static std::string db() { return data_->file("payroll.db"); }

  static std::vector<std::string> run_args(std::vector<std::string> more) {
    std::vector<std::string> args = {"run",     "--db", db(),   "--kind", "Global",
                                     "--clock", kClock, "--ui", "none"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // The summary event of the events file.
  static std::string summary(const std::string& events) {
    for (const std::string& line : testing_support::split_lines(read_file(events), "\n")) {
      if (line.find("\"event\":\"summary\"") != std::string::npos) return line;
    }
    return "";
  }
  static int number_in(const std::string& event, const std::string& key) {
    const size_t at = event.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atoi(event.c_str() + at + key.size() + 3);
  }

  static TempDir* data_;
  TempDir dir_;
};

TempDir* ArchiveTest::data_ = nullptr;

TEST_F(ArchiveTest, EveryPdfHasAnEntryPerSettlementAtItsFirstPageAndTheTitle) {
  const std::string disco = dir_.file("disco.pdf");
  const std::string preview = dir_.file("preview.pdf");
  const std::string events = dir_.file("events.jsonl");
  CommandResult r = run_fmdeo(run_args({"--dest", "Disco", "--out", disco, "--print", "--copies",
                                        "2", "--preview-pdf", preview, "--events", events}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string event = summary(events);
  const int printed = number_in(event, "printed");
  const int pages = number_in(event, "pages");
  ASSERT_GT(printed, 3);
  for (const std::string& pdf : {disco, preview}) {
    SCOPED_TRACE(pdf);
    const platform::Outline outline = pdf_outline(pdf);
    ASSERT_EQ(static_cast<int>(outline.size()), printed);
    int previous = 0;
    for (const platform::OutlineEntry& entry : outline) {
      SCOPED_TRACE(entry.title);
      // In the first copy, in order, each on a page of its own settlement:
      // the page shows the code, and the page before it does not.
      EXPECT_GT(entry.page, previous);
      EXPECT_LE(entry.page, pages);
      previous = entry.page;
      const std::string code = entry.title.substr(0, entry.title.find(" - "));
      EXPECT_THAT(page_text(pdf, entry.page), HasSubstr(code));
      if (entry.page > 1) {
        EXPECT_THAT(page_text(pdf, entry.page - 1), testing::Not(HasSubstr(" " + code + " ")));
      }
      EXPECT_THAT(entry.title, testing::MatchesRegex(".+ - .+ - [0-9]{2}\\.[0-9]{2}\\.[0-9]{4}"));
    }
    const std::string info = run_command("pdfinfo -isodates " + shell_quote(pdf)).out;
    EXPECT_THAT(info,
                HasSubstr("Title:           Liquidacion Definitiva de Prestaciones Sociales"));
    EXPECT_THAT(info, HasSubstr("Subject:         Liquidacion Global del 04.01.2027"));
    EXPECT_THAT(info, HasSubstr("Creator:         fmdeo "));
    EXPECT_THAT(info, HasSubstr("CreationDate:    2027-01-04T10:11:12"));
  }
  EXPECT_EQ(pdf_pages(disco), 2 * pages);
  EXPECT_EQ(pdf_pages(preview), pages);
}

TEST_F(ArchiveTest, OnePdfPerSettlementAndAnIndexThatMatchesTheExport) {
  const std::string archive = dir_.file("archive");
  ASSERT_EQ(mkdir(archive.c_str(), 0700), 0);
  const std::string events = dir_.file("events.jsonl");
  CommandResult r = run_fmdeo(run_args({"--dest", "Archivo", "--out", dir_.file("LQ"), "--no-print",
                                        "--archive", archive, "--events", events}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string event = summary(events);
  const int printed = number_in(event, "printed");
  EXPECT_THAT(event,
              HasSubstr("\"archive\":\"" + archive + "\",\"archived\":" + std::to_string(printed)));
  EXPECT_THAT(r.err, HasSubstr("Archived: " + std::to_string(printed) +
                               " PDF files and index.csv in " + archive));

  // The PDFs: one a settlement, owner-only, their pages the run's.
  std::set<std::string> pdfs;
  int pages = 0;
  for (const auto& [name, bytes] : folder_contents(archive)) {
    struct stat st {};
    ASSERT_EQ(stat((archive + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    if (name == "index.csv") continue;
    EXPECT_THAT(name, testing::MatchesRegex("-?[0-9]+-[A-Za-z0-9._-]*\\.pdf")) << name;
    pdfs.insert(name);
    const int n = pdf_pages(archive + "/" + name);
    EXPECT_GE(n, 1) << name;
    pages += n;
    const platform::Outline outline = pdf_outline(archive + "/" + name);
    ASSERT_EQ(outline.size(), 1u) << name;
    EXPECT_EQ(outline[0].page, 1);
  }
  EXPECT_EQ(static_cast<int>(pdfs.size()), printed);
  EXPECT_EQ(pages, number_in(event, "pages"));
  EXPECT_EQ(pdfs.count("7-A_20B_2F_C3_91.pdf") + pdfs.count("900-A_20B_2F_C3_91.pdf"), 0u);
  // Two settlements of one employee: two files.
  int of_first_employee = 0;
  std::string first_employee;
  for (const std::string& name : pdfs) {
    if (name.starts_with("900-")) first_employee = name.substr(4);
  }
  ASSERT_FALSE(first_employee.empty());
  for (const std::string& name : pdfs) {
    if (name.ends_with("-" + first_employee)) ++of_first_employee;
  }
  EXPECT_EQ(of_first_employee, 2);
  EXPECT_EQ(std::count_if(
                pdfs.begin(), pdfs.end(),
                [](const std::string& n) { return n.find("A_20B_2F_C3_91") != std::string::npos; }),
            1);

  // The index: a row a PDF, its net paid the export's total to pay.
  const std::string index = read_file(archive + "/index.csv");
  EXPECT_TRUE(index.starts_with(platform::archive_index_header() + "\r\n"));
  const auto rows = platform::parse_archive_index(index);
  ASSERT_EQ(static_cast<int>(rows.size()), printed);
  std::multiset<long long> index_paid, export_paid;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(pdfs.count(row[0]), 1u) << row[0];
    EXPECT_EQ(platform::archive_file_name(std::atoi(row[1].c_str()), row[2]), row[0]);
    EXPECT_EQ(std::atoi(row[6].c_str()), pdf_pages(archive + "/" + row[0])) << row[0];
    index_paid.insert(std::atoll(row[5].c_str()));
  }
  for (const auto& cells : csv_rows(read_file(dir_.file("LQ.qxt")))) {
    // A totals line: cells 20 to 26 empty, the net in 27.
    if (cells.size() < 29 || !cells[19].empty() || cells[26].empty()) continue;
    export_paid.insert(std::atoll(cells[28].c_str()));
  }
  EXPECT_EQ(index_paid, export_paid);
}

TEST_F(ArchiveTest, FilesAccumulateAndAreReplacedOnlyByTheSameSettlements) {
  const std::string archive = dir_.file("archive");
  ASSERT_EQ(mkdir(archive.c_str(), 0700), 0);
  auto run = [&](const std::string& filter) {
    CommandResult r = run_fmdeo(
        run_args({"--dest", "Impresora", "--no-print", "--archive", archive, "--filter", filter}));
    EXPECT_EQ(r.status, 0) << r.err;
  };
  run("LQE.CNS <= 5");
  const auto first = folder_contents(archive);
  run("LQE.CNS > 5");
  const auto both = folder_contents(archive);
  for (const auto& [name, bytes] : first) {
    if (name != "index.csv") {
      EXPECT_EQ(both.at(name), bytes) << name;
    }
  }
  EXPECT_GT(both.size(), first.size());
  const auto rows = platform::parse_archive_index(both.at("index.csv"));
  EXPECT_EQ(rows.size(), both.size() - 1);
  // The same settlements again: the same names, one row each.
  run("LQE.CNS <= 5");
  const auto again = folder_contents(archive);
  EXPECT_EQ(again.size(), both.size());
  EXPECT_EQ(platform::parse_archive_index(again.at("index.csv")).size(), rows.size());
}

TEST_F(ArchiveTest, AMissingFolderIsRefusedAtOnce) {
  const std::string missing = dir_.file("missing");
  CommandResult r = run_fmdeo(run_args(
      {"--dest", "Archivo", "--out", dir_.file("LQ"), "--no-print", "--archive", missing}));
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("--archive: cannot write into the folder " + missing +
                               ": No such file or directory"));
  EXPECT_FALSE(testing_support::file_exists(dir_.file("LQ.qxt")));
}

// One writer of a folder at a time: a run that finds another writing DIR
// waits up to --lock-wait, then ends with status 2 and writes nothing.
TEST_F(ArchiveTest, ASecondRunOfOneFolderWaitsThenWritesNothing) {
  const std::string archive = dir_.file("archive");
  ASSERT_EQ(mkdir(archive.c_str(), 0700), 0);
  TempDir tmp, err;
  Child first(run_args({"--dest", "Impresora", "--no-print", "--archive", archive, "--filter",
                        kSlowFilter}),
              tmp.path(), err);
  ASSERT_TRUE(first.wait_until([&] { return has_page_folder(tmp.path(), first.pid()); }))
      << first.err();
  const std::string out = dir_.file("LQ");
  CommandResult second = run_fmdeo(run_args(
      {"--dest", "Archivo", "--out", out, "--no-print", "--archive", archive, "--lock-wait", "0"}));
  EXPECT_EQ(second.status, 2) << second.err;
  EXPECT_THAT(second.err,
              HasSubstr(archive + " is still being written by process " +
                        std::to_string(first.pid()) + " after 0 seconds: this run wrote nothing"));
  EXPECT_FALSE(testing_support::file_exists(out + ".qxt"));
  const int status = first.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << first.err();
  EXPECT_TRUE(testing_support::file_exists(archive + "/index.csv"));
}

// The processes that process `pid` has started and not yet waited for.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::istringstream in(read_file(task.path().string() + "/children"));
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

// The archive E is in place, and a run of a payroll big enough for its
// PDFs to take a while loses one of the processes that write them: the run
// says so and ends with failures, and the folder is E, without a
// temporary. (A kill that comes after the writers have finished, which
// the run then survives, is tried again.)
TEST_F(ArchiveTest, AWriterKilledFailsTheArchiveAndLeavesTheFolderAsItWas) {
  TempDir big;
  const std::string payroll = big.file("payroll.db");
  ASSERT_EQ(run_fmdeo({"sample", payroll, "--settlements", "3000", "--seed", "7"}).status, 0);
  const std::string archive = dir_.file("archive");
  ASSERT_EQ(mkdir(archive.c_str(), 0700), 0);
  const std::vector<std::string> args = {"run",       "--db",       payroll,     "--kind", "Global",
                                         "--clock",   kClock,       "--ui",      "none",   "--dest",
                                         "Impresora", "--no-print", "--archive", archive};
  std::vector<std::string> first = args;
  first.insert(first.end(), {"--filter", "LQE.CNS <= 6"});
  ASSERT_EQ(run_fmdeo(first).status, 0);
  const auto earlier = folder_contents(archive);
  bool killed = false;
  for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
    TempDir tmp, err;
    Child run(args, tmp.path(), err);
    std::vector<pid_t> writers;
    run.wait_until([&] {
      writers = children_of(run.pid());
      return !writers.empty();
    });
    if (!writers.empty()) kill(writers.front(), SIGKILL);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) continue;
    killed = true;
    EXPECT_EQ(WEXITSTATUS(status), 4) << run.err();
    EXPECT_THAT(run.err(), HasSubstr(": its writer process ended by signal 9 (SIGKILL)"));
    EXPECT_TRUE(folder_contents(archive) == earlier);
    // No writer outlives the run.
    for (pid_t writer : writers) {
      EXPECT_TRUE(kill(writer, 0) != 0 && errno == ESRCH) << writer;
    }
  }
  EXPECT_TRUE(killed);
}

// The archive E is in place; a run is cancelled in its walk, or killed at
// a rename of its commit and followed by a cancelled run: the folder is E,
// or (killed after its commit) what the killed run wrote.
TEST_F(ArchiveTest, ACancelledOrKilledRunLeavesTheFolderAsItWas) {
  const std::string archive = dir_.file("archive");
  ASSERT_EQ(mkdir(archive.c_str(), 0700), 0);
  const std::string base = dir_.file("LQ");
  ASSERT_EQ(run_fmdeo(run_args({"--dest", "Impresora", "--no-print", "--archive", archive,
                                "--filter", "LQE.CNS <= 6"}))
                .status,
            0);
  const auto earlier = folder_contents(archive);
  TempDir whole_dir;
  ASSERT_EQ(mkdir(whole_dir.file("a").c_str(), 0700), 0);
  ASSERT_EQ(
      run_fmdeo(run_args({"--dest", "Impresora", "--no-print", "--archive", whole_dir.file("a")}))
          .status,
      0);
  std::string command = shell_quote(FMDEO_BIN);
  for (const std::string& a :
       run_args({"--dest", "Impresora", "--no-print", "--archive", archive})) {
    command += " " + shell_quote(a);
  }
  auto cancel_one = [&] {
    TempDir tmp, err;
    std::vector<std::string> args = run_args(
        {"--dest", "Impresora", "--no-print", "--archive", archive, "--filter", kSlowFilter});
    Child run(args, tmp.path(), err);
    ASSERT_TRUE(run.wait_until([&] { return has_page_folder(tmp.path(), run.pid()); }))
        << run.err();
    kill(run.pid(), SIGTERM);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143) << run.err();
  };
  cancel_one();
  EXPECT_TRUE(folder_contents(archive) == earlier);
  // Every rename of the commit: the PDFs' and the index's, the journal's.
  const int printed_now = static_cast<int>(folder_contents(whole_dir.file("a")).size());
  int kills = 0;
  for (int n = 1; n < 100; ++n) {
    SCOPED_TRACE("killed at rename " + std::to_string(n));
    CommandResult killed = run_command(
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o /dev/null -e trace=rename "
        "-e inject=rename:signal=KILL:when=" +
        std::to_string(n) + " " + command);
    if (killed.status == 0) break;  // fewer renames than n: every one was tried
    ++kills;
    cancel_one();
    const auto now = folder_contents(archive);
    const bool as_before = now == earlier;
    const bool as_killed_wrote =
        now.size() == static_cast<size_t>(printed_now) &&
        platform::parse_archive_index(now.at("index.csv")).size() == now.size() - 1;
    EXPECT_TRUE(as_before || as_killed_wrote);
    if (!as_before) {
      // Back to E for the next kill.
      for (const auto& [name, bytes] : now) std::remove((archive + "/" + name).c_str());
      for (const auto& [name, bytes] : earlier) {
        testing_support::write_file(archive + "/" + name, bytes);
      }
    }
    for (const auto& [name, bytes] : folder_contents(archive)) {
      EXPECT_FALSE(name.starts_with(".")) << name;
    }
  }
  // The journal, the PDFs and those they replace, the index: many renames.
  EXPECT_GT(kills, printed_now);
}

}  // namespace
