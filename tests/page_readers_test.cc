// Runs whose pages nobody reads (no face shows them, nothing prints them, no
// PDF or page file is kept) only count their pages: whatever the run writes
// or says is the same as when the pages are drawn and read, and the count
// is the count of pages drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"

namespace {

using testing_support::CommandResult;
using testing_support::file_exists;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::split_lines;
using testing_support::TempDir;

// What a run leaves that anyone can read.
struct Outputs {
  int status = -1;
  std::string err;
  std::string export_bytes;    // T.qxt
  std::string workbook_bytes;  // T.xlsx's sheet, strings and styles
  std::string events;
  std::vector<std::string> trace;
  int preview_pages = -1;  // as the preview event counts them
};

class PageReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Enough settlements for many pages, a page taken by more than one of
    // them and every batch of pages the keeper hands on.
    CommandResult r =
        testing_support::run_fmdeo({"sample", db_.path(), "--settlements", "40", "--seed", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(testing_support::turn_tracing_on(db_.path()).status, 0);
  }

  // One run into a folder of its own; the outputs share one base name there
  // so that the summary names the same files. Standard input is empty: the
  // terminal's preview is answered as a bare Enter answers it, no print.
  Outputs run(const std::string& dest, const std::vector<std::string>& args, const TempDir& out) {
    const std::string sqlite = "sqlite3 " + shell_quote(db_.path()) + " ";
    EXPECT_EQ(run_command(sqlite + "'DELETE FROM RRU'").status, 0);
    std::string command = shell_quote(FMDEO_BIN) + " run --db " + shell_quote(db_.path()) +
                          " --kind Global --no-print --on-stop continue" +
                          " --clock 2024-04-10T16:05:09 --dest " + dest + " --out " +
                          shell_quote(base_) + " --events " + shell_quote(out.file("events")) +
                          " --workbook";
    for (const std::string& a : args) command += " " + shell_quote(a);
    Outputs o;
    const CommandResult r = run_command(command + " </dev/null");
    o.status = r.status;
    o.err = r.err;
    if (file_exists(base_ + ".qxt")) o.export_bytes = read_file(base_ + ".qxt");
    // The workbook's cells and styles; its properties hold the moment it
    // was written.
    if (file_exists(base_ + ".xlsx")) {
      o.workbook_bytes = run_command("unzip -p " + shell_quote(base_ + ".xlsx") + " 'xl/*'").out;
    }
    std::remove((base_ + ".qxt").c_str());
    std::remove((base_ + ".xlsx").c_str());
    o.events = read_file(out.file("events"));
    for (const std::string& line : split_lines(o.events, "\n")) {
      nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
      if (event.is_object() && event.value("event", "") == "preview") {
        o.preview_pages = event.value("pages", -1);
      }
    }
    o.trace = split_lines(run_command(sqlite + "'SELECT TEXTO FROM RRU ORDER BY ID'").out, "\n");
    return o;
  }

  static int pdf_pages(const std::string& pdf) {
    CommandResult r = run_command("pdfinfo " + shell_quote(pdf) + " | sed -n 's/^Pages: *//p'");
    return r.status == 0 && !r.out.empty() ? std::stoi(r.out) : -1;
  }

  FixtureDb db_;
  TempDir outputs_;
  const std::string base_ = outputs_.file("LQ");
};

TEST_F(PageReadersTest, ARunWhosePagesNobodyReadsWritesAndSaysWhatADrawnOneDoes) {
  struct Case {
    const char* name;
    std::string dest;
    std::vector<std::string> args;
    bool keeps_pdf = false;  // the pages as a PDF in the run's folder
  };
  // The first run of each destination reads no page; the others, through
  // the kept PDF or the terminal's preview, read them all.
  const std::vector<Case> cases = {
      {"Archivo, nobody reads", "Archivo", {"--ui", "none"}},
      {"Archivo, PDF kept", "Archivo", {"--ui", "none", "--preview-pdf", "PDF"}, true},
      {"Archivo, terminal preview", "Archivo", {"--ui", "terminal"}},
      {"printer, nobody reads", "Impresora", {"--ui", "none"}},
      {"printer, PDF kept", "Impresora", {"--ui", "none", "--preview-pdf", "PDF"}, true},
      {"printer, terminal preview", "Impresora", {"--ui", "terminal"}},
  };
  std::map<std::string, Outputs> unread;  // by destination
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out;
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a == "PDF") a = out.file("pages.pdf");
    }
    const Outputs o = run(c.dest, args, out);
    ASSERT_EQ(o.status, 0) << o.err;
    // A preview that could not read its pages says so here.
    EXPECT_THAT(o.err, testing::Not(testing::HasSubstr("no se pudo"))) << o.err;
    ASSERT_GT(o.preview_pages, 20);
    ASSERT_FALSE(o.trace.empty());
    if (c.dest == "Archivo") {
      ASSERT_FALSE(o.export_bytes.empty());
      ASSERT_FALSE(o.workbook_bytes.empty());
    }
    if (c.keeps_pdf) {
      EXPECT_EQ(pdf_pages(out.file("pages.pdf")), o.preview_pages);
    }
    auto [first, inserted] = unread.emplace(c.dest, o);
    if (inserted) continue;
    const Outputs& u = first->second;
    EXPECT_EQ(o.preview_pages, u.preview_pages);
    EXPECT_TRUE(o.export_bytes == u.export_bytes) << "the exports differ";
    EXPECT_TRUE(o.workbook_bytes == u.workbook_bytes) << "the workbooks differ";
    EXPECT_EQ(o.events, u.events);
    EXPECT_EQ(o.trace, u.trace);
  }
}

}  // namespace
