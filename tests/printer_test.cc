// Printing through a private CUPS scheduler (scripts/cupsd-test.sh): its one
// queue, "fmdeo-test", puts each PDF job's document into a file.
#include "platform/pages/printer.h"

#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/pages/page_writers.h"
#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"

namespace {

using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::TempDir;

// Prints real PDFs through a scheduler that the suite starts for itself, then checks both what the
// queue received and what the caller is told. The first tests call the printing functions
// directly, and the last two run the whole program against the same queue. A successful print is
// followed by its job id: the id is looked up, the job is polled to its end, and only then is the
// output file read. The scheduler, its folder and its default printer are shared by the whole
// suite, so what one test leaves there is visible to the next.
constexpr char kQueue[] = "fmdeo-test";
const std::string kScript = FMDEO_SOURCE_DIR "/scripts/cupsd-test.sh";

class PrinterTest : public testing::Test {
 protected:
  // Runs once before the suite's first test. A failed start leaves running_ false and keeps the
  // script's output as the reason, so machines without CUPS skip these tests instead of failing
  // them.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    const auto r = run_command(shell_quote(kScript) + " start " + shell_quote(dir_->path()));
    const std::string prefix = "CUPS_SERVER=";
    const size_t at = r.out.find(prefix);
    if (r.status != 0 || at == std::string::npos) {
      skip_reason_ = "no private CUPS scheduler could be started here: " + r.err + r.out;
      return;
    }
    // The value runs from after the prefix to the end of that line: "CUPS_SERVER=/a/sock\nmore"
    // gives "/a/sock". With no newline, find returns npos and the rest of the output is taken.
    std::string server = r.out.substr(at + prefix.size());
    server = server.substr(0, server.find('\n'));
    // Before any other call of libcups, which keeps the server it first finds.
    setenv("CUPS_SERVER", server.c_str(), 1);
    // libcups prefers LPDEST and PRINTER to the scheduler's own default, so a developer's setting
    // would change what the default printer test sees.
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    // The environment variable serves child processes such as lpadmin; this call sets the server
    // for libcups inside the test process.
    cupsSetServer(server.c_str());
    running_ = true;
  }

  static void TearDownTestSuite() {
    // The script is given the folder to stop the scheduler, so this comes before dir_.reset().
    // Nothing is stopped when the start failed.
    if (running_) run_command(shell_quote(kScript) + " stop " + shell_quote(dir_->path()));
    running_ = false;
    dir_.reset();
  }

  void SetUp() override {
    // Skipping in SetUp keeps the test body from running at all.
    if (!running_) GTEST_SKIP() << skip_reason_;
  }

  // The path is the same for every job, so a test must wait for its own job to complete before
  // reading it.
  static std::string printed_path() { return dir_->file("out/printed.pdf"); }

  // A two-page PDF of the platform's own.
  static std::string sample_pdf(const TempDir& dir) {
    platform::Page one, two;
    one.items = {{1000, 1000, 3000, 135, platform::Align::kLeft, false, {}, "Pagina 1"}};
    two.items = {{1000, 1000, 3000, 135, platform::Align::kLeft, false, {}, "Pagina 2"}};
    const std::string path = dir.file("sample.pdf");
    std::string error;
    EXPECT_OK(platform::write_pdf({&one, &two}, 1, path));
    return path;
  }

  static std::unique_ptr<TempDir> dir_;
  static bool running_;
  static std::string skip_reason_;
};

std::unique_ptr<TempDir> PrinterTest::dir_;
bool PrinterTest::running_ = false;
std::string PrinterTest::skip_reason_;

// The job's state once it has ended or stopped, or its last state when it
// has not after a bounded wait (20 s).
ipp_jstate_t wait_for_job(int id, std::string* title) {
  ipp_jstate_t state = IPP_JSTATE_PENDING;
  // The IPP states are ordered numbers: pending, held and processing come below stopped, while
  // canceled, aborted and completed come above it. One comparison therefore covers every way of
  // ending.
  for (int tries = 0; tries < 200 && state < IPP_JSTATE_STOPPED; ++tries) {
    cups_job_t* jobs = nullptr;
    // Asking for all jobs, not just active ones, keeps a job in the list after it has finished.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i) {
      if (jobs[i].id != id) continue;
      state = jobs[i].state;
      *title = jobs[i].title;
    }
    cupsFreeJobs(n, jobs);
    if (state < IPP_JSTATE_STOPPED) usleep(100 * 1000);
  }
  return state;
}

// The "copies" attribute of a job as the scheduler holds it; 0 when absent.
int job_copies(int id) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  // cupsDoRequest frees the request, so only the response is deleted below. A null response is
  // harmless to both ipp calls and yields 0.
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  int copies = 0;
  if (ipp_attribute_t* a = ippFindAttribute(response, "copies", IPP_TAG_INTEGER); a != nullptr) {
    copies = ippGetInteger(a, 0);
  }
  ippDelete(response);
  return copies;
}

// The highest id among this user's jobs on the queue, or 0 when there are none or the query fails.
// Ids grow with each job, so right after a print this is the job just sent.
int last_job_id() {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 1, CUPS_WHICHJOBS_ALL);
  int id = 0;
  for (int i = 0; i < n; ++i) id = std::max(id, jobs[i].id);
  cupsFreeJobs(n, jobs);
  return id;
}

TEST_F(PrinterTest, PrintsAPdfWithItsCopiesAndTitle) {
  TempDir dir;
  const std::string pdf = sample_pdf(dir);
  std::string error;
  ASSERT_OK(platform::print_pdf_file(kQueue, pdf, 2, "FMDEO"));
  const int id = last_job_id();
  ASSERT_GT(id, 0);
  std::string title;
  ASSERT_EQ(wait_for_job(id, &title), IPP_JSTATE_COMPLETED)
      << read_file(dir_->file("log/error_log"));
  EXPECT_EQ(title, "FMDEO");
  EXPECT_EQ(job_copies(id), 2);
  // The queue hands the document on as it came.
  const std::string printed = read_file(printed_path());
  EXPECT_EQ(printed.substr(0, 5), "%PDF-");
  // Byte for byte equality shows that no filter rewrote the document on its way.
  EXPECT_EQ(printed, read_file(pdf));
  const auto info = run_command("pdfinfo " + shell_quote(printed_path()));
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out << info.err;
}

TEST_F(PrinterTest, AQueueThatDoesNotExistIsAnError) {
  TempDir dir;
  const std::string pdf = sample_pdf(dir);
  EXPECT_EQ(platform::print_pdf_file("no-such-queue", pdf, 1, "FMDEO").text(),
            "No se pudo imprimir en \"no-such-queue\": el sistema de impresion no la conoce (The "
            "printer or class does not exist.)");
}

TEST_F(PrinterTest, AFileThatCannotBeReadOrNoPrinterIsAnError) {
  std::string error;
  EXPECT_EQ(platform::print_pdf_file(kQueue, "/nonexistent/x.pdf", 1, "FMDEO").text(),
            "No se pudo imprimir en \"fmdeo-test\": no se pudieron leer las paginas (No such file "
            "or directory)");
  // The file is unreadable here too, yet the message is about the missing printer: that check is
  // reported first.
  EXPECT_EQ(platform::print_pdf_file("", "/nonexistent/x.pdf", 1, "FMDEO").text(),
            "No se pudo imprimir: no hay ninguna impresora elegida");
}

TEST_F(PrinterTest, DefaultPrinterIsTheSchedulersDefault) {
  EXPECT_EQ(platform::default_printer_name(), "");
  // This changes the scheduler itself and is not undone, so the check for an empty default has to
  // come before it.
  const auto r = run_command("lpadmin -d " + std::string(kQueue));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(platform::default_printer_name(), kQueue);
}

TEST(PrinterSettingsTest, OneObjectForTheWholeProgram) {
  platform::printer().copies = 3;
  EXPECT_EQ(&platform::printer(), &platform::printer());
  EXPECT_EQ(platform::printer().copies, 3);
  // The object outlives the test, so the defaults are put back to keep 3 copies out of later
  // tests.
  platform::printer() = platform::PrinterSettings{};
}

}  // namespace

namespace {

// The whole job: the host program prints the previewed forms on the current
// printer, a queue of the private scheduler, with its copies; the summary
// says where they went.
TEST_F(PrinterTest, TheJobPrintsItsFormsOnTheCurrentPrinter) {
  testing_support::FixtureDb db;
  db.load_small_payroll();
  // Earlier tests may have left jobs on the queue; a larger id afterwards proves that this run
  // sent a new one.
  const int before = last_job_id();
  TempDir dir;
  const auto r = testing_support::run_fmdeo(
      {"run", "--db", db.path(), "--kind", "Global", "--print", "--current-printer", kQueue,
       "--copies", "2", "--events", dir.file("events.jsonl"), "--clock", "2024-04-10T08:05:09"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "3 of 3 settlements selected, 3 on the form on 3 pages\n"
            "Sent to the printer \"fmdeo-test\", 2 copies\n");
  EXPECT_THAT(read_file(dir.file("events.jsonl")),
              testing::EndsWith("\"files\":[],\"sent\":\"fmdeo-test\"}\n"));
  const int id = last_job_id();
  ASSERT_GT(id, before) << r.err;
  std::string title;
  ASSERT_EQ(wait_for_job(id, &title), IPP_JSTATE_COMPLETED)
      << read_file(dir_->file("log/error_log"));
  EXPECT_EQ(title, "FMDEO");
  EXPECT_EQ(job_copies(id), 2);
  const auto info = run_command("pdfinfo " + shell_quote(printed_path()));
  // Copies travel as a job attribute, not as repeated pages: 3 forms in 2 copies are still a
  // document of 3 pages, not 6.
  EXPECT_NE(info.out.find("Pages:           3"), std::string::npos) << info.out << info.err;
  const auto text = run_command("pdftotext " + shell_quote(printed_path()) + " -");
  EXPECT_NE(text.out.find("Liquidacion Definitiva de Prestaciones Sociales"), std::string::npos);
}

// A printing that fails is one message that names the printer and the
// cause, never the private folder's PDF, and the run is incomplete: its
// summary says that nothing was printed.
TEST_F(PrinterTest, AFailedPrintingIsOneMessageNamingThePrinter) {
  testing_support::FixtureDb db;
  db.load_small_payroll();
  struct Case {
    std::string printer;
    std::string message;
  };
  // The messages are searched for in raw JSON, so the quotes around the printer's name carry their
  // backslashes.
  for (const Case& c :
       {Case{"no-such-queue",
             "No se pudo imprimir en \\\"no-such-queue\\\": el sistema de impresion no la conoce "
             "(The printer or class does not exist.)"},
        Case{"", "No se pudo imprimir: no hay ninguna impresora elegida"}}) {
    SCOPED_TRACE(c.printer);
    TempDir dir;
    const auto r = testing_support::run_fmdeo(
        {"run", "--db", db.path(), "--kind", "Global", "--print", "--current-printer", c.printer,
         "--events", dir.file("events.jsonl"), "--clock", "2024-04-10T08:05:09"});
    EXPECT_EQ(r.status, 4) << r.err;
    const std::string events = read_file(dir.file("events.jsonl"));
    // The closing quote and brace in the pattern prove that the text ends with the cause.
    EXPECT_NE(events.find("\"text\":\"" + c.message + "\"}"), std::string::npos) << events;
    EXPECT_EQ(events.find("print.pdf"), std::string::npos) << events;
    EXPECT_EQ(r.err.find("print.pdf"), std::string::npos) << r.err;
    EXPECT_NE(events.find("\"files\":[],\"sent\":null}"), std::string::npos) << events;
    EXPECT_NE(r.err.find("3 of 3 settlements selected, 3 on the form on 3 pages\nNot printed\n"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
