// Destinations: the page files and their index ("MetaFile"), the export
// file ("Archivo"), the printer output into a file ("Disco"), and the
// destination words.
#include "host/destinations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/nomdat.h"
#include "platform/pages/printer.h"
#include "procedure/destination.h"
#include "procedure/run.h"
#include "tests/support/fixture_db.h"

namespace {

using nomdat::QXF;
using testing::HasSubstr;
using testing_support::file_exists;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::reset_host;
using testing_support::run_command;
using testing_support::run_fmdeo;
using testing_support::write_file;

// The index tests compare the whole file byte for byte: this header, then one page path per line,
// each ended by CR LF. A change to the header or to the line ends fails them all.
constexpr char kIndexLine1[] =
    "#REPORT,AT(365,1781,9958,8615),PAPER(256,11000,11000)#DETAIL,AT(,,,219)\r\n";

// What a destination tells the run, kept.
struct KeptSink : fmdeo::OutputSink {
  // Keeps the paths in the order they are reported; failures go to a list of their own as "file:
  // status text".
  void wrote(const std::string& path) override { written.push_back(path); }
  void write_failed(const std::string& file, const platform::Status& st) override {
    failed.push_back(file + ": " + st.text());
  }
  // A constant no, so no test built on this sink ever asks its destination to stop early.
  bool cancel_came() override { return false; }
  std::vector<std::string> written;
  std::vector<std::string> failed;
};

// Works on destinations directly, without running a job. Tests build a queue of picture files,
// hand it over with PutPagesInPlace(), and then look at what lies on disk under the base name.
class PageFilesTest : public ::testing::Test {
 protected:
  // The destination of `kind` for base name `base`.
  std::unique_ptr<fmdeo::Destination> Make(nomdev::DestinationKind kind, const std::string& base) {
    fmdeo::OutputRequest request;
    request.kind = kind;
    request.base = base;
    return fmdeo::make_destination(request, sink_, export_file_);
  }
  // "MetaFile" after a walk that left `queue`.
  void PutPagesInPlace(const std::string& base, const platform::PageQueue& queue) {
    // The destination is a temporary that is gone at the end of this statement, so callers judge
    // the result by the files alone. Neither start() nor finish() is called here.
    Make(nomdev::DestinationKind::kMetaFile, base)
        ->after_walk(fmdeo::WalkPages{queue, 0, {}, false});
  }
  KeptSink sink_;
  platform::TextFile export_file_;
  // db_ is declared further down but is a member, so its folder already exists when SetUp() asks
  // it for the events path. The host is reset before the database is bound.
  void SetUp() override {
    reset_host(db_.dir().file("events.jsonl"));
    db_.bind();
  }
  // Page pictures in a folder of their own, as the preview mode leaves them.
  std::string Picture(const std::string& name, const std::string& bytes) {
    // Empty `bytes` is how a test makes a picture that exists but holds nothing.
    std::string path = db_.dir().file(name);
    write_file(path, bytes);
    return path;
  }
  FixtureDb db_;
};

TEST_F(PageFilesTest, NumbersGoodPicturesWithoutGapsAndWritesTheIndex) {
  std::string base = db_.dir().file("LQ");
  platform::PageQueue queue;
  // Four queue entries, two of them usable: p2.wmf is empty and gone.wmf is never created. Numbers
  // go to the good ones only, so p1 becomes 001 and p3 becomes 002, not 004.
  for (std::string name : {Picture("p1.wmf", "one"), Picture("p2.wmf", ""),
                           db_.dir().file("gone.wmf"), Picture("p3.wmf", "three")}) {
    queue.push_back({name});
  }
  // An earlier, longer run left pages 3 to 5.
  for (const char* n : {"003", "004", "005"}) write_file(base + n + ".wmf", "old");
  PutPagesInPlace(base, queue);
  EXPECT_EQ(read_file(base + "001.wmf"), "one");
  EXPECT_EQ(read_file(base + "002.wmf"), "three");
  // Page files beyond the new count are neither overwritten nor deleted. With two pages written,
  // 003 to 005 keep their old bytes, and only the index tells a reader where the current run ends.
  EXPECT_EQ(read_file(base + "003.wmf"), "old");
  EXPECT_EQ(read_file(base + "005.wmf"), "old");
  EXPECT_EQ(read_file(base + ".wqx"),
            std::string(kIndexLine1) + base + "001.wmf\r\n" + base + "002.wmf\r\n");
}

TEST_F(PageFilesTest, NoPageKeepsAnEarlierIndex) {
  std::string base = db_.dir().file("LQ");
  write_file(base + ".wqx", "earlier");
  platform::PageQueue queue;
  // The single queued picture is empty, so the page count is zero. The index must then stay as it
  // was instead of being replaced by a header with no pages.
  queue.push_back({Picture("p1.wmf", "")});
  PutPagesInPlace(base, queue);
  EXPECT_EQ(read_file(base + ".wqx"), "earlier");
  EXPECT_FALSE(file_exists(base + "001.wmf"));
}

TEST_F(PageFilesTest, BlankBaseNameWritesIntoTheCurrentFolder) {
  platform::PageQueue queue;
  queue.push_back({Picture("p1.wmf", "one")});
  // The working folder belongs to the whole process, so it is saved here and put back at the end.
  // The checks in between are EXPECT, which carry on after a failure, so a wrong file does not
  // skip the return.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(db_.dir().path().c_str()), 0);
  PutPagesInPlace("", queue);
  std::unique_ptr<fmdeo::Destination> archivo = Make(nomdev::DestinationKind::kArchivo, "");
  // No page is passed between start() and finish(); the export file has to exist all the same.
  // With a blank base its name is the bare extension.
  archivo->start();
  archivo->finish();
  EXPECT_EQ(read_file("001.wmf"), "one");
  EXPECT_EQ(read_file(".wqx"), std::string(kIndexLine1) + "001.wmf\r\n");
  EXPECT_TRUE(file_exists(".qxt"));
  ASSERT_EQ(chdir(cwd), 0);
}

// QXF:DESTINO as the dialog may leave it, read into the kind of destination:
// "Disco" only as written, "Archivo" and "MetaFile" in any case, trailing
// blanks ignored; every other word, leading blanks included, is the printer.
TEST(DestinationWordsTest, EachWordReadsAsItsKind) {
  using Kind = nomdev::DestinationKind;
  // `name` serves only the failure message, which would otherwise not say which kind was expected.
  struct Case {
    std::string word;
    Kind kind;
    const char* name;
  };
  // "Archivos" shows that the whole word is compared: a known word with one more letter falls back
  // to the printer.
  const Case cases[] = {
      {"Disco", Kind::kDisco, "Disco"},          {"Disco    ", Kind::kDisco, "Disco"},
      {"disco", Kind::kPrinter, "printer"},      {"DISCO", Kind::kPrinter, "printer"},
      {" Disco", Kind::kPrinter, "printer"},     {"Archivo", Kind::kArchivo, "Archivo"},
      {"ARCHIVO", Kind::kArchivo, "Archivo"},    {"archivo  ", Kind::kArchivo, "Archivo"},
      {" Archivo", Kind::kPrinter, "printer"},   {"MetaFile", Kind::kMetaFile, "MetaFile"},
      {"METAFILE", Kind::kMetaFile, "MetaFile"}, {"metafile", Kind::kMetaFile, "MetaFile"},
      {"Impresora", Kind::kPrinter, "printer"},  {"", Kind::kPrinter, "printer"},
      {"Otra", Kind::kPrinter, "printer"},       {"Archivos", Kind::kPrinter, "printer"},
  };
  for (const Case& c : cases) {
    // read_destino() takes no argument and reads this global, so the word must be stored before
    // each call.
    QXF.DESTINO = c.word;
    EXPECT_TRUE(nomdev::read_destino() == c.kind) << "\"" << c.word << "\" should be " << c.name;
  }
}

// The dialog offers the destinations in this order.
TEST(DestinationWordsTest, TheDialogOffersEveryDestination) {
  EXPECT_THAT(nomdev::destination_words(),
              testing::ElementsAre("Impresora", "Disco", "Archivo", "MetaFile"));
}

TEST_F(PageFilesTest, DiscoRedirectsThePrinterIntoTheFile) {
  fmdeo::Run run;
  // This device must be set before start(), since the test expects it back in SAVPRINTER once
  // "pdf-virtual" has taken its place.
  platform::printer().device = "oficina";
  QXF.DESTINO = "Disco";
  QXF.GENPRINT = "pdf-virtual";
  // The trailing blanks are deliberate: the printer must receive the file name without them.
  QXF.TMPFILE = "/tmp/LQ   ";
  run.choose_destination();
  run.destination().start();
  EXPECT_EQ(QXF.SAVPRINTER.str(), "oficina");
  EXPECT_EQ(platform::printer().device, "pdf-virtual");
  EXPECT_TRUE(platform::printer().print_to_file);
  EXPECT_EQ(platform::printer().file_name, "/tmp/LQ");
}

// The whole job through the host program on the small payroll.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.load_small_payroll(); }
  // Callers append further options to this list. `dest` is passed on exactly as written because
  // its letter case can change the result, and the fixed clock keeps the output independent of the
  // day of the run.
  std::vector<std::string> job_args(const std::string& dest) {
    return {"run",
            "--db",
            db_.path(),
            "--kind",
            "Global",
            "--dest",
            dest,
            "--out",
            base(),
            "--clock",
            "2024-04-10T08:05:09",
            "--user",
            "PRUEBAS",
            "--events",
            events()};
  }
  // For "Disco" this path is the output file itself, with no extension; for "MetaFile" it is the
  // stem to which page numbers and ".wqx" are added.
  std::string base() { return db_.dir().file("LQ"); }
  std::string events() { return db_.dir().file("events.jsonl"); }
  FixtureDb db_;
};

TEST_F(JobTest, MetaFileWritesOnePageFilePerSettlementThatLibwmfReads) {
  auto r = run_fmdeo(job_args("metafile"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string index = read_file(base() + ".wqx");
  EXPECT_EQ(index, std::string(kIndexLine1) + base() + "001.wmf\r\n" + base() + "002.wmf\r\n" +
                       base() + "003.wmf\r\n");
  // A separate program converts the first page, so the check covers whether another reader accepts
  // the file, not just whether it was written.
  auto svg =
      run_command("wmf2svg -o /dev/stdout " + testing_support::shell_quote(base() + "001.wmf"));
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_THAT(svg.out, HasSubstr("Liquidacion Definitiva de Prestaciones Sociales"));
  EXPECT_THAT(svg.out, HasSubstr("SUELDO BASICO"));
  EXPECT_THAT(read_file(events()),
              HasSubstr("{\"event\":\"preview\",\"pages\":3,\"answer\":\"close\"}"));
}

TEST_F(JobTest, DiscoInLowerCaseDoesNotRedirect) {
  std::vector<std::string> args = job_args("disco");
  args.push_back("--no-print");
  auto r = run_fmdeo(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // One check for each file destination: the bare name for "Disco", ".qxt" for "Archivo" and the
  // first page for "MetaFile". The lower-case word means the printer, and --no-print keeps that
  // quiet, so none may appear.
  EXPECT_FALSE(file_exists(base()));
  EXPECT_FALSE(file_exists(base() + ".qxt"));
  EXPECT_FALSE(file_exists(base() + "001.wmf"));
}

TEST_F(JobTest, DiscoPrintsAllCopiesIntoOnePdf) {
  std::vector<std::string> args = job_args("Disco");
  for (const char* a : {"--print", "--copies", "2", "--printer", "archivo-pdf"}) args.push_back(a);
  auto r = run_fmdeo(args);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(file_exists(base())) << r.err;
  auto info = run_command("pdfinfo " + testing_support::shell_quote(base()));
  // Three pages per copy times two copies gives 6, all in one file. The run of blanks matches the
  // column padding of pdfinfo.
  EXPECT_THAT(info.out, HasSubstr("Pages:           6"));
  auto text = run_command("pdftotext -layout " + testing_support::shell_quote(base()) + " -");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("Liquidacion Definitiva de Prestaciones Sociales"));
  EXPECT_THAT(text.out, HasSubstr("JOSÉ MARÍA PEÑA NÚÑEZ"));
  // The pattern accepts one or more blanks because -layout pads text to keep its position on the
  // page.
  EXPECT_THAT(text.out, testing::ContainsRegex("Pagina +1"));
}

TEST_F(JobTest, FontOverrideReachesEveryControl) {
  std::vector<std::string> args = job_args("MetaFile");
  for (const char* a : {"--font", "Courier New,9,0x800000,700"}) args.push_back(a);
  auto r = run_fmdeo(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string page = read_file(base() + "001.wmf");
  // A metafile stores font face names as plain bytes, so a text search finds them. The new name
  // alone would pass if just one control had changed; the absence of "Arial" shows that none on
  // this page kept that face.
  EXPECT_NE(page.find("Courier New"), std::string::npos);
  EXPECT_EQ(page.find("Arial"), std::string::npos);
}

}  // namespace
