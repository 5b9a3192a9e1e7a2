// The export as a workbook (--workbook with "Archivo"): read back with
// openpyxl and compared cell by cell with the export, which stays as it is
// without the workbook; failures to write it are reported, and leave nothing
// under its name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pages/workbook_writer.h"
#include "tests/support/fixture_db.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testing_support::CommandResult;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;

constexpr char kCheck[] = FMDEO_SOURCE_DIR "/tests/workbook_check.py";
// The system's Python, where the Debian package of openpyxl is.
constexpr char kPython[] = "/usr/bin/python3";

// Runs `fmdeo run` to "Archivo" with the locale given, base name `out`.
CommandResult run_archivo(const FixtureDb& db, const std::string& out, const std::string& locale,
                          const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"run",    "--db",    db.path(), "--kind", "Global",
                                   "--dest", "Archivo", "--out",   out,      "--no-print"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::string command = "env LANG=" + locale + " LC_ALL=" + locale + " " + shell_quote(FMDEO_BIN);
  for (const std::string& a : args) command += " " + shell_quote(a);
  return run_command(command);
}

// `locale -a` writes "es_CO.utf8" for "es_CO.UTF-8".
bool locale_available(std::string name) {
  std::erase(name, '-');
  return run_command("locale -a | tr -d - | grep -qix " + shell_quote(name)).status == 0;
}

// The files of a folder whose names begin with the workbook's (or with a
// dot and the workbook's) and go on: temporary files left behind.
std::vector<std::string> leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    const bool beside = name.rfind("LQ.xlsx", 0) == 0 || name.rfind(".LQ.xlsx", 0) == 0;
    if (beside && name != "LQ.xlsx") names.push_back(name);
  }
  return names;
}

// Settlement 2 gets a name with a comma, a quote and accents, no date of
// entry, a negative amount and negative days.
constexpr char kAwkward[] = R"sql(
UPDATE EMP SET NOMBRE1 = 'GÓMEZ, ANA', NOMBRE2 = '"LA ÑATA"' WHERE CODIGO = 'E2';
UPDATE LQE SET F_INGRESO = 0 WHERE CNS = 2;
INSERT INTO LQD (CNS_LQE, EMPLEADO, F_RETIRO, CONCEPTO, VALOR, HORAS, SAL_PRO, DIAS_PORC,
                 CDG_OBR, IDF_CTR, MARCA, SUCURSALOZE) VALUES
  (2, 'E2', 20240229, '001', -25000.4, -2.5, 1450000, -1.5, 'OB1', '900100', '', '002');
)sql";

TEST(WorkbookTest, EveryCellEqualsTheExportsWithItsTypeAndFormat) {
  struct Case {
    std::string name;
    bool payroll;     // the small payroll, or no settlement at all
    std::string sql;  // run on the database after it is filled
    std::string locale;
    int rows;  // header, data and totals rows
  };
  const std::vector<Case> cases = {
      {"small payroll", true, "", "C.UTF-8", 11},
      {"small payroll in es-CO", true, "", "es_CO.UTF-8", 11},
      {"comma, quote, accents, negative amount, no date", true, kAwkward, "es_CO.UTF-8", 12},
      {"no settlement", false, "", "es_CO.UTF-8", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!locale_available(c.locale)) {
      ADD_FAILURE() << "locale " << c.locale << " is missing: scripts/install-deps.sh makes it";
      continue;
    }
    FixtureDb db;
    if (c.payroll) db.load_small_payroll();
    if (!c.sql.empty()) db.exec(c.sql);
    const std::string base = db.dir().file("LQ");
    const std::string events = db.dir().file("events.jsonl");
    CommandResult with = run_archivo(db, base, c.locale, {"--workbook", "--events", events});
    ASSERT_EQ(with.status, 0) << with.err;
    std::filesystem::create_directory(db.dir().file("plain"));
    const std::string plain = db.dir().file("plain/LQ");
    CommandResult without = run_archivo(db, plain, c.locale, {});
    ASSERT_EQ(without.status, 0) << without.err;

    EXPECT_EQ(read_file(base + ".qxt"), read_file(plain + ".qxt"));
    EXPECT_FALSE(testing_support::file_exists(plain + ".xlsx"));
    EXPECT_THAT(leftovers(db.dir().path()), testing::IsEmpty());
    EXPECT_THAT(read_file(events), testing::Not(HasSubstr("No se pudo")));
    CommandResult check =
        run_command("env LC_ALL=" + c.locale + " " + kPython + " " + shell_quote(kCheck) + " " +
                    shell_quote(base + ".qxt") + " " + shell_quote(base + ".xlsx"));
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "rows " + std::to_string(c.rows) + "\n") << check.err;
  }
}

TEST(WorkbookTest, AWorkbookThatCannotBeWrittenIsReportedAndTheExportGoesOn) {
  FixtureDb db;
  db.load_small_payroll();
  const std::string base = db.dir().file("LQ");
  const std::string events = db.dir().file("events.jsonl");
  // A folder holds the workbook's name: it cannot be replaced.
  ASSERT_EQ(mkdir((base + ".xlsx").c_str(), 0755), 0);
  CommandResult r = run_archivo(db, base, "C.UTF-8", {"--workbook", "--events", events});
  EXPECT_EQ(r.status, 4) << r.err;
  // The name is replaced only when the workbook is whole, after the preview.
  const std::string text = "to " + base + ".xlsx: Is a directory";
  const std::string message =
      "{\"event\":\"message\",\"caption\":\"Atencion\",\"icon\":\"exclamation\",\"text\":\"";
  std::vector<std::string> lines;
  for (std::string all = read_file(events); !all.empty();) {
    const size_t end = all.find('\n');
    lines.push_back(all.substr(0, end));
    all.erase(0, end == std::string::npos ? all.size() : end + 1);
  }
  ASSERT_EQ(lines.size(), 4u) << read_file(events);
  EXPECT_EQ(lines[0], "{\"event\":\"preview\",\"pages\":3,\"answer\":\"close\"}");
  EXPECT_THAT(lines[1],
              testing::StartsWith(message + "No se pudo escribir " + base +
                                  ".xlsx: cannot rename " + db.dir().path() + "/.LQ.xlsx.tmp-"));
  EXPECT_THAT(lines[1], testing::EndsWith(text + "\"}"));
  EXPECT_EQ(lines[2],
            "{\"event\":\"summary\",\"settlements\":3,\"selected\":3,\"printed\":3,"
            "\"pages\":3,\"files\":[\"" +
                base + ".qxt\"],\"sent\":null}");
  EXPECT_EQ(lines[3], message + "El reporte quedo incompleto: hubo fallas durante la ejecucion\"}");
  EXPECT_THAT(r.err, HasSubstr(text));
  EXPECT_EQ(testing_support::split_lines(read_file(base + ".qxt")).size(), 11u);
  EXPECT_TRUE(std::filesystem::is_directory(base + ".xlsx"));
  EXPECT_THAT(leftovers(db.dir().path()), testing::IsEmpty());
}

TEST(WorkbookTest, EndingTheApplicationFromAStopLeavesNoTemporaryFile) {
  FixtureDb db;
  db.load_small_payroll();
  db.exec("DROP TABLE LQD;");
  CommandResult r =
      run_archivo(db, db.dir().file("LQ"), "C.UTF-8", {"--workbook", "--on-stop", "exit"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(r.err, HasSubstr("no such table: LQD"));
  EXPECT_FALSE(testing_support::file_exists(db.dir().file("LQ.xlsx")));
  EXPECT_THAT(leftovers(db.dir().path()), testing::IsEmpty());
}

// A name read from the database with bytes that are not UTF-8: the export
// and the workbook hold U+FFFD for them, the export decodes strictly as
// UTF-8 (and so do the events), the workbook opens and equals the export
// cell for cell, and one message names the record.
TEST(WorkbookTest, TextThatIsNotUtf8BecomesTheReplacementCharacter) {
  FixtureDb db;
  db.load_small_payroll();
  // "G", a lone continuation byte, "MEZ", a cut two-byte sequence.
  db.exec("UPDATE EMP SET NOMBRE1 = CAST(X'47804D455AC3' AS TEXT) WHERE CODIGO = 'E2'");
  const std::string base = db.dir().file("LQ");
  const std::string events = db.dir().file("events.jsonl");
  CommandResult r = run_archivo(db, base, "C.UTF-8", {"--workbook", "--events", events});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "Atencion: Texto que no es UTF-8 valido en EMP CODIGO E2 (NOMBRE1): se escribio con "
            "caracteres de reemplazo\n3 of 3 settlements selected, 3 on the form on 3 pages\nNot "
            "printed\nWritten: " +
                base + ".qxt\nWritten: " + base + ".xlsx\n");
  EXPECT_THAT(read_file(base + ".qxt"), HasSubstr("G\xEF\xBF\xBDMEZ\xEF\xBF\xBD"));
  CommandResult strict =
      run_command(std::string(kPython) +
                  " -c 'import sys; [open(f, \"rb\").read().decode(\"utf-8\", \"strict\") for f in "
                  "sys.argv[1:]]' " +
                  shell_quote(base + ".qxt") + " " + shell_quote(events));
  EXPECT_EQ(strict.status, 0) << strict.err;
  CommandResult check = run_command(std::string(kPython) + " " + shell_quote(kCheck) + " " +
                                    shell_quote(base + ".qxt") + " " + shell_quote(base + ".xlsx"));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  // LibreOffice opens it too, and reads the name as the export has it.
  const std::string office = db.dir().file("office");
  CommandResult converted =
      run_command("soffice --headless --norestore -env:UserInstallation=file://" + office +
                  "/profile --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
                  shell_quote(office) + " " + shell_quote(base + ".xlsx"));
  ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
  EXPECT_THAT(read_file(office + "/LQ.csv"), HasSubstr("G\xEF\xBF\xBDMEZ\xEF\xBF\xBD"));
}

// Faults that show only when the workbook is complete or while its rows are
// written: each leaves no file under the name and no temporary file.
TEST(WorkbookTest, FailuresWhileWritingLeaveNothingBehind) {
  struct Case {
    std::string name;
    void (*fault)(platform::WorkbookWriter&, const std::string& path);
    std::string error_start;
    std::string error_end;
  };
  const std::vector<Case> cases = {
      {"a folder takes the name before the rename",
       [](platform::WorkbookWriter& w, const std::string& path) {
         w.text("E1", {});
         ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
       },
       "cannot rename ", ".xlsx: Is a directory"},
      {"a text longer than a cell holds",
       [](platform::WorkbookWriter& w, const std::string&) {
         w.text(std::string(40000, 'x'), {});
         w.text("E1", {});
       },
       "cannot write ", "32,767 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const std::string path = dir.file("LQ.xlsx");
    platform::WorkbookWriter writer;
    ASSERT_TRUE(writer.open(path, {"Liquidaciones", true})) << writer.error();
    writer.begin_row();
    c.fault(writer, path);
    EXPECT_TRUE(writer.is_open());
    EXPECT_FALSE(writer.close());
    EXPECT_FALSE(writer.is_open());
    EXPECT_THAT(writer.error(), StartsWith(c.error_start));
    EXPECT_THAT(writer.error(), testing::EndsWith(c.error_end));
    EXPECT_FALSE(std::filesystem::is_regular_file(path));
    EXPECT_THAT(leftovers(dir.path()), testing::IsEmpty());
  }
}

// A face that takes the desktop's locale (es-CO: a decimal comma) changes
// how the C library writes numbers; the workbook's numbers must not change.
TEST(WorkbookTest, NumbersKeepTheirPointUnderACommaLocale) {
  ASSERT_TRUE(locale_available("es_CO.UTF-8")) << "scripts/install-deps.sh makes it";
  testing_support::TempDir dir;
  const std::string path = dir.file("LQ.xlsx");
  ASSERT_NE(std::setlocale(LC_ALL, "es_CO.UTF-8"), nullptr);
  platform::WorkbookWriter writer;
  bool written = writer.open(path, {"Liquidaciones", true});
  writer.begin_row();
  writer.number(3.25, {false, "0.00"}, 4);
  writer.date({2024, 2, 29}, {false, "dd.mm.yyyy"}, 10);
  written = writer.close() && written;
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(written) << writer.error();
  CommandResult r = run_command(std::string(kPython) +
                                " -c 'import openpyxl, sys; s = openpyxl.load_workbook(sys.argv[1])"
                                ".active; print(s[\"A1\"].value, s[\"B1\"].value, "
                                "s.column_dimensions[\"A\"].width)' " +
                                shell_quote(path));
  EXPECT_EQ(r.out, "3.25 2024-02-29 00:00:00 6.7109375\n") << r.err;
}

}  // namespace
