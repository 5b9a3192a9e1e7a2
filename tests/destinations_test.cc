// Destinations: the page files and their index ("MetaFile"), the export
// file ("Archivo"), the printer output into a file ("Disco"), and the
// destination words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/nomdat.h"
#include "platform/printer.h"
#include "procedure/run.h"
#include "tests/support/fixture_db.h"

namespace {

using nomdat::QXF;
using testing::HasSubstr;
using testing_support::FileExists;
using testing_support::FixtureDb;
using testing_support::ReadFile;
using testing_support::ResetHost;
using testing_support::RunCommand;
using testing_support::RunFmdeo;
using testing_support::WriteFile;

constexpr char kIndexLine1[] =
    "#REPORT,AT(365,1781,9958,8615),PAPER(256,11000,11000)#DETAIL,AT(,,,219)\r\n";

class PageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost(db_.dir().File("events.jsonl"));
    db_.Bind();
  }
  // Page pictures in a folder of their own, as the preview mode leaves them.
  std::string Picture(const std::string& name, const std::string& bytes) {
    std::string path = db_.dir().File(name);
    WriteFile(path, bytes);
    return path;
  }
  FixtureDb db_;
};

TEST_F(PageFilesTest, NumbersGoodPicturesWithoutGapsAndWritesTheIndex) {
  fmdeo::Run run;
  std::string base = db_.dir().File("LQ");
  QXF.TMPFILE = base + "   ";
  run.queue = {{Picture("p1.wmf", "one")},
               {Picture("p2.wmf", "")},
               {db_.dir().File("gone.wmf")},
               {Picture("p3.wmf", "three")}};
  // An earlier, longer run left pages 3 to 5.
  for (const char* n : {"003", "004", "005"}) WriteFile(base + n + ".wmf", "old");
  run.CopiaPaginas();
  EXPECT_EQ(ReadFile(base + "001.wmf"), "one");
  EXPECT_EQ(ReadFile(base + "002.wmf"), "three");
  EXPECT_EQ(ReadFile(base + "003.wmf"), "old");
  EXPECT_EQ(ReadFile(base + "005.wmf"), "old");
  EXPECT_EQ(ReadFile(base + ".wqx"),
            std::string(kIndexLine1) + base + "001.wmf\r\n" + base + "002.wmf\r\n");
}

TEST_F(PageFilesTest, NoPageKeepsAnEarlierIndex) {
  fmdeo::Run run;
  std::string base = db_.dir().File("LQ");
  QXF.TMPFILE = base;
  WriteFile(base + ".wqx", "earlier");
  run.queue = {{Picture("p1.wmf", "")}};
  run.CopiaPaginas();
  EXPECT_EQ(ReadFile(base + ".wqx"), "earlier");
  EXPECT_FALSE(FileExists(base + "001.wmf"));
}

TEST_F(PageFilesTest, BlankBaseNameWritesIntoTheCurrentFolder) {
  fmdeo::Run run;
  QXF.TMPFILE = "";
  run.queue = {{Picture("p1.wmf", "one")}};
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(db_.dir().path().c_str()), 0);
  run.CopiaPaginas();
  run.PreparaExportacion();
  run.ASC4.Close();
  EXPECT_EQ(ReadFile("001.wmf"), "one");
  EXPECT_EQ(ReadFile(".wqx"), std::string(kIndexLine1) + "001.wmf\r\n");
  EXPECT_TRUE(FileExists(".qxt"));
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(PageFilesTest, DestinationWords) {
  struct Case {
    std::string word;
    bool disco, archivo, metafile;
  };
  const Case cases[] = {
      {"Disco", true, false, false},     {"Disco    ", true, false, false},
      {"disco", false, false, false},    {"DISCO", false, false, false},
      {"Archivo", false, true, false},   {"ARCHIVO", false, true, false},
      {"archivo  ", false, true, false}, {"MetaFile", false, false, true},
      {"metafile", false, false, true},  {"METAFILE", false, false, true},
      {" Archivo", false, false, false}, {"Impresora", false, false, false},
  };
  fmdeo::Run run;
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.word + "\"");
    QXF.DESTINO = c.word;
    EXPECT_EQ(run.IsDisco(), c.disco);
    EXPECT_EQ(run.IsArchivo(), c.archivo);
    EXPECT_EQ(run.IsMetaFile(), c.metafile);
  }
}

TEST_F(PageFilesTest, DiscoRedirectsThePrinterIntoTheFile) {
  fmdeo::Run run;
  platform::Printer().device = "oficina";
  QXF.GENPRINT = "pdf-virtual";
  QXF.TMPFILE = "/tmp/LQ   ";
  run.RedirigeImpresora();
  EXPECT_EQ(QXF.SAVPRINTER.str(), "oficina");
  EXPECT_EQ(platform::Printer().device, "pdf-virtual");
  EXPECT_TRUE(platform::Printer().print_to_file);
  EXPECT_EQ(platform::Printer().file_name, "/tmp/LQ");
}

// The whole job through the host program on the small payroll.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.LoadSmallPayroll(); }
  std::vector<std::string> Args(const std::string& dest) {
    return {"run",
            "--db",
            db_.path(),
            "--kind",
            "Global",
            "--dest",
            dest,
            "--out",
            Base(),
            "--clock",
            "2024-04-10T08:05:09",
            "--user",
            "PRUEBAS",
            "--events",
            Events()};
  }
  std::string Base() { return db_.dir().File("LQ"); }
  std::string Events() { return db_.dir().File("events.jsonl"); }
  FixtureDb db_;
};

TEST_F(JobTest, MetaFileWritesOnePageFilePerSettlementThatLibwmfReads) {
  auto r = RunFmdeo(Args("metafile"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string index = ReadFile(Base() + ".wqx");
  EXPECT_EQ(index, std::string(kIndexLine1) + Base() + "001.wmf\r\n" + Base() + "002.wmf\r\n" +
                       Base() + "003.wmf\r\n");
  auto svg =
      RunCommand("wmf2svg -o /dev/stdout " + testing_support::ShellQuote(Base() + "001.wmf"));
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_THAT(svg.out, HasSubstr("Liquidacion Definitiva de Prestaciones Sociales"));
  EXPECT_THAT(svg.out, HasSubstr("SUELDO BASICO"));
  EXPECT_THAT(ReadFile(Events()),
              HasSubstr("{\"event\":\"preview\",\"pages\":3,\"answer\":\"close\"}"));
}

TEST_F(JobTest, DiscoInLowerCaseDoesNotRedirect) {
  std::vector<std::string> args = Args("disco");
  args.push_back("--no-print");
  auto r = RunFmdeo(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(FileExists(Base()));
  EXPECT_FALSE(FileExists(Base() + ".qxt"));
  EXPECT_FALSE(FileExists(Base() + "001.wmf"));
}

TEST_F(JobTest, DiscoPrintsAllCopiesIntoOnePdf) {
  std::vector<std::string> args = Args("Disco");
  for (const char* a : {"--print", "--copies", "2", "--printer", "archivo-pdf"}) args.push_back(a);
  auto r = RunFmdeo(args);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(FileExists(Base())) << r.err;
  auto info = RunCommand("pdfinfo " + testing_support::ShellQuote(Base()));
  EXPECT_THAT(info.out, HasSubstr("Pages:           6"));
  auto text = RunCommand("pdftotext -layout " + testing_support::ShellQuote(Base()) + " -");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("Liquidacion Definitiva de Prestaciones Sociales"));
  EXPECT_THAT(text.out, HasSubstr("JOSÉ MARÍA PEÑA NÚÑEZ"));
  EXPECT_THAT(text.out, testing::ContainsRegex("Pagina +1"));
}

TEST_F(JobTest, FontOverrideReachesEveryControl) {
  std::vector<std::string> args = Args("MetaFile");
  for (const char* a : {"--font", "Courier New,9,0x800000,700"}) args.push_back(a);
  auto r = RunFmdeo(args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string page = ReadFile(Base() + "001.wmf");
  EXPECT_NE(page.find("Courier New"), std::string::npos);
  EXPECT_EQ(page.find("Arial"), std::string::npos);
}

}  // namespace
