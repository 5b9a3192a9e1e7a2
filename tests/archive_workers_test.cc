// The archive's PDF writers in processes of their own (pdf_workers.h): the
// PDFs they leave are the bytes that one process writes, and a page that
// cannot be read, a writer that dies or a cancel while they work leave no
// file and no process behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/new_file.h"
#include "platform/pages/page.h"
#include "platform/pages/pdf_workers.h"
#include "tests/support/child.h"
#include "tests/support/fixture.h"

namespace {

using platform::Align;
using platform::Page;
using platform::PdfJob;
using platform::Status;
using testing_support::file_exists;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::TempDir;

constexpr int kJobs = 12;

// Job j has j % 3 + 1 pages, each of a text of its own.
struct Fixture {
  std::vector<Page> pages;
  std::vector<PdfJob> jobs;
  platform::DocumentInfo info{"Liquidacion Definitiva de Prestaciones Sociales",
                              "Liquidacion Global del 04.01.2027", "fmdeo", "2027-01-04T10:11:12"};

  explicit Fixture(const TempDir& dir) {
    for (int j = 0; j < kJobs; ++j) {
      PdfJob job;
      job.target = dir.file(std::to_string(j) + ".pdf");
      job.first = static_cast<int>(pages.size());
      job.pages = j % 3 + 1;
      job.title = "E" + std::to_string(j) +
                  " - \xC3\x91"
                  "a";
      const platform::Font font;
      for (int p = 0; p < job.pages; ++p) {
        const std::string text =
            "Liquidacion " + std::to_string(j) + " pagina " + std::to_string(p + 1);
        Page page;
        page.items = {
            {1000, 1000, 3000, 200, Align::kLeft, false, font, text},
            {1000, 1500, 3000, 200, Align::kRight, false, font,
             "\xC3\x91"
             "and\xC3\xBA"},
            {1000, 2500, 400, 135, Align::kLeft, true, font, "Clipped field text"},
        };
        pages.push_back(page);
      }
      jobs.push_back(job);
    }
  }

  platform::PageSource source() const {
    return [this](int index, Page* page) {
      *page = pages.at(index);
      return Status();
    };
  }
};

// Every writer process has been waited for: this process has no child.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(PdfWorkersTest, EachPdfIsTheBytesThatOneProcessWrites) {
  TempDir dir, alone;
  const Fixture fixture(dir);
  std::vector<std::string> temporaries;
  size_t failed_job = 0;
  ASSERT_OK(platform::write_pdfs_apart(fixture.jobs, fixture.info, fixture.source(), 3, nullptr,
                                       &temporaries, &failed_job));
  EXPECT_TRUE(no_child_left());
  ASSERT_EQ(temporaries.size(), fixture.jobs.size());
  // Only the temporaries: nothing has taken a target's name.
  EXPECT_EQ(names_in(dir.path()).size(), fixture.jobs.size());
  for (size_t j = 0; j < fixture.jobs.size(); ++j) {
    const PdfJob& job = fixture.jobs[j];
    SCOPED_TRACE(job.target);
    const std::string& temporary = temporaries[j];
    EXPECT_EQ(temporary.rfind(platform::temporary_prefix(job.target), 0), 0u) << temporary;
    EXPECT_FALSE(file_exists(job.target));
    struct stat st {};
    ASSERT_EQ(::stat(temporary.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string one = alone.file(std::to_string(j) + ".pdf");
    ASSERT_OK(platform::write_pdf(
        job.pages, [&](int index, Page* page) { return fixture.source()(job.first + index, page); },
        1, one, platform::PdfDocument{fixture.info, {{1, job.title}}}));
    EXPECT_EQ(read_file(temporary), read_file(one));
  }
  // And a PDF that poppler reads: its title, its pages, its text.
  const PdfJob& last = fixture.jobs.back();
  const std::string info = run_command("pdfinfo " + shell_quote(temporaries.back())).out;
  EXPECT_NE(info.find("Pages:           " + std::to_string(last.pages)), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           " + fixture.info.title), std::string::npos) << info;
  const std::string text = run_command("pdftotext " + shell_quote(temporaries.back()) + " -").out;
  EXPECT_NE(text.find("Liquidacion 11 pagina 3"), std::string::npos) << text;
}

// A fault in one job's pages, as the workers meet it.
struct FaultCase {
  const char* name;
  size_t job;
  // Run in the worker instead of reading the job's first page; the status
  // it gives is the source's.
  std::function<Status()> fault;
  Status::Code code;
  std::string text;  // with {target} for the job's file
};

TEST(PdfWorkersTest, AFailedPageOrADeadWriterLeavesNoFileAndNoProcess) {
  const std::vector<FaultCase> cases = {
      {"a page that cannot be read", 5, [] { return Status::io("no page 9 in /run/pages"); },
       Status::Code::kIo, "no page 9 in /run/pages"},
      {"a writer that dies", 4,
       [] {
         ::raise(SIGKILL);
         return Status();
       },
       Status::Code::kIo,
       "cannot write the PDF file {target}: its writer process ended by signal 9 (SIGKILL)"},
      {"a writer that hangs", 2,
       [] {
         for (;;) ::pause();
         return Status();
       },
       Status::Code::kIo,
       "cannot write the PDF file {target}: its writer process gave no sign of life for 1 s and "
       "was ended"},
  };
  platform::set_pdf_worker_silence_limit(std::chrono::seconds(1));
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Fixture fixture(dir);
    const int faulty = fixture.jobs[c.job].first;
    const platform::PageSource source = [&](int index, Page* page) {
      if (index == faulty) return c.fault();
      return fixture.source()(index, page);
    };
    std::vector<std::string> temporaries;
    size_t failed_job = 0;
    const Status st = platform::write_pdfs_apart(fixture.jobs, fixture.info, source, 3, nullptr,
                                                 &temporaries, &failed_job);
    EXPECT_EQ(st.code(), c.code);
    std::string text = c.text;
    if (size_t at = text.find("{target}"); at != std::string::npos) {
      text.replace(at, 8, fixture.jobs[c.job].target);
    }
    EXPECT_EQ(st.text(), text);
    EXPECT_EQ(failed_job, c.job);
    EXPECT_TRUE(names_in(dir.path()).empty());
    EXPECT_TRUE(no_child_left());
  }
  platform::set_pdf_worker_silence_limit(std::chrono::seconds(60));
}

// A full disk, as a file-size limit below a PDF's size with SIGXFSZ
// ignored: the writer's write fails with EFBIG, as it would with ENOSPC.
TEST(PdfWorkersTest, AWriteThatFailsIsTheFailureOfItsPdf) {
  TempDir dir;
  const Fixture fixture(dir);
  struct rlimit earlier {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &earlier), 0);
  const auto earlier_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = earlier;
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::vector<std::string> temporaries;
  size_t failed_job = 0;
  // One writer, so that the first PDF is the first to fail.
  const Status st = platform::write_pdfs_apart(fixture.jobs, fixture.info, fixture.source(), 1,
                                               nullptr, &temporaries, &failed_job);
  ::setrlimit(RLIMIT_FSIZE, &earlier);
  std::signal(SIGXFSZ, earlier_handler);
  EXPECT_EQ(st.code(), Status::Code::kIo);
  EXPECT_EQ(st.text(), "cannot write the PDF file " + fixture.jobs[0].target + ": File too large");
  EXPECT_EQ(failed_job, 0u);
  EXPECT_TRUE(names_in(dir.path()).empty());
  EXPECT_TRUE(no_child_left());
}

// The tick says stop while the writers are at work: each waits, in a page
// of its second PDF, until the tick has been asked.
TEST(PdfWorkersTest, ACancelStopsTheWritersAndRemovesTheirPdfs) {
  TempDir dir, flags;
  const Fixture fixture(dir);
  const std::string asked = flags.file("asked");
  const platform::PageSource source = [&](int index, Page* page) {
    if (index >= fixture.jobs[1].first) {
      while (!file_exists(asked)) ::usleep(1000);
    }
    return fixture.source()(index, page);
  };
  int ticks = 0;
  const std::function<bool()> tick = [&] {
    ++ticks;
    testing_support::write_file(asked, "");
    return false;
  };
  std::vector<std::string> temporaries;
  size_t failed_job = 0;
  const Status st = platform::write_pdfs_apart(fixture.jobs, fixture.info, source, 3, tick,
                                               &temporaries, &failed_job);
  EXPECT_EQ(st.code(), Status::Code::kInterrupted);
  EXPECT_EQ(st.text(), "the archive's PDFs were not written: cancelled");
  EXPECT_EQ(failed_job, fixture.jobs.size());
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(names_in(dir.path()).empty());
  EXPECT_TRUE(no_child_left());
}

}  // namespace
