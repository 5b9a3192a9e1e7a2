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

#include "platform/pages/workbook_verify.h"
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

// The export and its workbook are a pair: a workbook that cannot take its
// name keeps the new export from taking its own, and T's names hold what
// they held.
TEST(WorkbookTest, AWorkbookThatCannotBeWrittenKeepsTheEarlierPair) {
  FixtureDb db;
  db.load_small_payroll();
  const std::string base = db.dir().file("LQ");
  const std::string events = db.dir().file("events.jsonl");
  testing_support::write_file(base + ".qxt", "an earlier export\r\n");
  // A folder holds the workbook's name: it cannot be replaced.
  ASSERT_EQ(mkdir((base + ".xlsx").c_str(), 0755), 0);
  CommandResult r = run_archivo(db, base, "C.UTF-8", {"--workbook", "--events", events});
  EXPECT_EQ(r.status, 4) << r.err;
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
  EXPECT_EQ(lines[1], message + "No se pudo escribir " + base + ".xlsx: Is a directory\"}");
  EXPECT_THAT(lines[2], testing::Eq("{\"event\":\"summary\",\"settlements\":3,"
                                    "\"selected\":3,\"printed\":3,\"pages\":3,"
                                    "\"files\":[],\"sent\":null}"));
  EXPECT_EQ(lines[3], message + "El reporte quedo incompleto: hubo fallas durante la ejecucion\"}");
  EXPECT_EQ(read_file(base + ".qxt"), "an earlier export\r\n");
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

// A sheet holds 1,048,576 rows: the last of them is written, one more is
// refused with its reason, and nothing is left under the name.
TEST(WorkbookTest, MoreRowsThanASheetHoldsAreRefused) {
  using platform::WorkbookWriter;
  for (int64_t rows : {WorkbookWriter::kMaxRows, WorkbookWriter::kMaxRows + 1}) {
    SCOPED_TRACE(rows);
    testing_support::TempDir dir;
    const std::string path = dir.file("LQ.xlsx");
    WorkbookWriter writer;
    ASSERT_TRUE(writer.open(path, {"Liquidaciones", true})) << writer.error();
    // A cell in the first row and in the last: the rows between are empty.
    for (int64_t r = 0; r < rows; ++r) {
      writer.begin_row();
      if (r == 0 || r == rows - 1) writer.number(static_cast<double>(r), {}, 7);
    }
    const bool fits = rows <= WorkbookWriter::kMaxRows;
    EXPECT_EQ(writer.close(), fits) << writer.error();
    EXPECT_EQ(writer.error(),
              fits ? "" : "cannot write " + path + ": more rows than a sheet holds (1,048,576)");
    EXPECT_EQ(std::filesystem::is_regular_file(path), fits);
    EXPECT_THAT(leftovers(dir.path()), testing::IsEmpty());
    if (!fits) continue;
    CommandResult r =
        run_command(std::string(kPython) +
                    " -c 'import openpyxl, sys; s = openpyxl.load_workbook(sys.argv[1])"
                    ".active; print(s.max_row, s.cell(s.max_row, 1).value)' " +
                    shell_quote(path));
    EXPECT_EQ(r.out, "1048576 1048575\n") << r.err;
  }
}

// The check of a finished workbook, on a whole one and on copies of it
// damaged the ways a full disk or a lost write damages a file. Each
// copy is made with Python's zipfile from the whole one.
TEST(WorkbookTest, AFinishedWorkbookIsVerifiedWhole) {
  testing_support::TempDir dir;
  const std::string good = dir.file("good.xlsx");
  constexpr int kRows = 300;
  {
    platform::WorkbookWriter writer;
    ASSERT_TRUE(writer.open(good, {"Liquidaciones", true})) << writer.error();
    for (int r = 0; r < kRows; ++r) {
      writer.begin_row();
      writer.text("E" + std::to_string(r), {false, "@"});
      writer.number(r * 1000.5, {false, "#,##0"}, 9);
    }
    ASSERT_TRUE(writer.close()) << writer.error();
  }
  // Makes `damaged` from the whole workbook: `how` is Python that changes
  // `parts` (name to bytes) or `raw` (the file's bytes).
  auto damage = [&](const std::string& name, const std::string& how) {
    const std::string script =
        "import re, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "parts = {n: z.read(n) for n in z.namelist()}\n"
        "sheet = 'xl/worksheets/sheet1.xml'\n"
        "raw = None\n" +
        how +
        "\n"
        "if raw is None:\n"
        "    with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as out:\n"
        "        for n, b in parts.items(): out.writestr(n, b)\n"
        "else:\n"
        "    open(sys.argv[2], 'wb').write(raw)\n";
    const std::string path = dir.file(name);
    CommandResult r = run_command(std::string(kPython) + " -c " + shell_quote(script) + " " +
                                  shell_quote(good) + " " + shell_quote(path));
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
  };
  CommandResult measured = run_command(
      std::string(kPython) +
      " -c 'import re, sys, zipfile; s = zipfile.ZipFile(sys.argv[1]).read("
      "\"xl/worksheets/sheet1.xml\"); print(len(re.search(b\"<sheetData>(.*)</sheetData>\", s, "
      "re.S).group(1)))' " +
      shell_quote(good));
  ASSERT_EQ(measured.status, 0) << measured.err;
  const int64_t row_bytes = std::stoll(measured.out);
  struct Case {
    std::string name;
    std::string file;
    std::string error;  // after "the finished file is not whole: "; empty when whole
  };
  const std::string lost_rows =
      "s = parts[sheet]\n"
      "a = s.index(b'<row r=\"100\"'); b = s.index(b'<row r=\"120\"')\n"
      "parts[sheet] = s[:a] + s[b:]";
  const Case cases[] = {
      {"whole", good, ""},
      {"cut short", damage("cut.xlsx", "raw = open(sys.argv[1], 'rb').read()[:3000]"),
       "it has no end of zip directory"},
      {"the sheet cut inside a row",
       damage("sheet-cut.xlsx",
              "parts[sheet] = parts[sheet][:parts[sheet].index(b'<row r=\"200\"') + 40]"),
       "the sheet ends before its closing tag"},
      {"rows lost inside, the end kept", damage("lost.xlsx", lost_rows),
       "the sheet holds 280 rows, not 300"},
      {"a part missing", damage("no-styles.xlsx", "del parts['xl/styles.xml']"),
       "the part xl/styles.xml is missing"},
      {"a byte of the packed sheet changed",
       damage("flipped.xlsx",
              "raw = bytearray(open(sys.argv[1], 'rb').read())\n"
              "i = zipfile.ZipFile(sys.argv[1]).getinfo(sheet)\n"
              "raw[i.header_offset + 30 + len(sheet) + i.compress_size // 2] ^= 0x55\n"
              "raw = bytes(raw)"),
       "the part xl/worksheets/sheet1.xml "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ExpectedSheet expected;
    expected.rows = kRows;
    expected.row_bytes = c.name == "whole" ? row_bytes : -1;
    platform::Status st = platform::verify_workbook_file(c.file, expected);
    if (c.error.empty()) {
      EXPECT_TRUE(st.ok()) << st.text();
    } else {
      EXPECT_THAT(st.text(), StartsWith("the finished file is not whole: " + c.error));
    }
  }
  // The rows as written are counted in bytes too: one byte more or less is
  // not the sheet that was written.
  platform::ExpectedSheet off_by_one;
  off_by_one.rows = kRows;
  off_by_one.row_bytes = row_bytes + 1;
  EXPECT_EQ(platform::verify_workbook_file(good, off_by_one).text(),
            "the finished file is not whole: the sheet's rows are " + std::to_string(row_bytes) +
                " bytes, not the " + std::to_string(row_bytes + 1) + " written");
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
