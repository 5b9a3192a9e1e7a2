// The host program as a user meets it: its commands, usage errors, exit
// statuses and the event log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fixture_db.h"

namespace {

using testing::HasSubstr;
using testing_support::FixtureDb;
using testing_support::read_file;
using testing_support::run_fmdeo;

// Each row is run as its own program and must end with status 2 and have its text somewhere on
// standard error. The rows that use the fixture database have one argument at odds with the rules,
// so the text found belongs to that argument. A new row should keep to one mistake, or the program
// may report the other one first.
TEST(HostProgramTest, UsageErrorsExitWithTwoAndSayWhy) {
  FixtureDb db;
  struct Case {
    // The arguments go to the program as separate strings, so "x,Sucursal OZE,1,2" arrives whole,
    // blank included.
    std::vector<std::string> args;
    std::string message;
  };
  // Some values have the right form and still fail: 2024-02-30 looks like a date but February has
  // no day 30, and 12:E1 is a well-formed pair that names no row in the fixture. The --open rows
  // differ by their parts: CTT:rw has a second part other than ro, while CTT:ro:x has a third part
  // and gets the general "takes" message.
  const std::vector<Case> cases = {
      {{"run", "--db", db.dir().file("missing.db"), "--kind", "Global"}, "cannot open database"},
      {{"run", "--db", db.path(), "--kind", "Global", "--retirement", "2024-02-30"},
       "--retirement must be a date"},
      {{"run", "--db", db.path(), "--kind", "Global", "--clock", "2024-01-01 10:00"},
       "--clock must be"},
      {{"run", "--db", db.path(), "--kind", "Global", "--criterion", "x,Sucursal OZE,1,2"},
       "--criterion takes"},
      {{"run", "--db", db.path(), "--kind", "Global", "--font", "Arial,0"}, "--font: the size"},
      {{"run", "--db", db.path(), "--kind", "Global", "--open", "LQX"}, "--open takes"},
      {{"run", "--db", db.path(), "--kind", "Global", "--open", "CTT:rw"},
       "--open: a table is opened read-only with :ro, not :rw"},
      {{"run", "--db", db.path(), "--kind", "Global", "--open", "CTT:ro:x"}, "--open takes"},
      {{"run", "--db", db.path(), "--kind", "Global", "--copies", "0"},
       "--copies: \"0\" is not allowed: a whole number from 1 to 999"},
      {{"run", "--db", db.path(), "--kind", "Global", "--current", "x"},
       "--current takes CNS[:EMPLEADO]"},
      {{"run", "--db", db.path(), "--kind", "Global", "--current", "1:E1:x"},
       "--current takes fewer values"},
      {{"run", "--db", db.path(), "--kind", "Global", "--current", "12:E1"},
       "no settlement 12:E1 in LQE"},
      {{"run", "--db", db.path(), "--kind", "Global", "--on-stop", "maybe"},
       "--on-stop: \"maybe\" is not allowed: one of continue, exit"},
      {{"letras", "12x"}, "AMOUNT must be a whole number"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
  };
  for (const Case& c : cases) {
    // Built for the failure trace alone: the arguments are joined without quotes, so a blank
    // inside one looks like a gap between two.
    std::string command;
    for (const std::string& a : c.args) command += " " + a;
    SCOPED_TRACE(command);
    auto r = run_fmdeo(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST(HostProgramTest, HelpDescribesEveryRunOption) {
  auto r = run_fmdeo({"run", "--help"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The list is kept by hand: an option added to the program is checked here once its name is
  // added too. The pattern wants a blank, comma, equals sign or end after the name, so the text
  // "--current-printer" does not satisfy the row for "--current".
  for (const char* option : {"--db",
                             "--kind",
                             "--retirement",
                             "--date-flag",
                             "--params",
                             "--current",
                             "--filter",
                             "--criterion",
                             "--user",
                             "--dest",
                             "--out",
                             "--printer",
                             "--current-printer",
                             "--copies",
                             "--font",
                             "--landscape",
                             "--cancel",
                             "--open",
                             "--print",
                             "--no-print",
                             "--on-stop",
                             "--clock",
                             "--events",
                             "--preview-pdf",
                             "--workbook"}) {
    // The option whole: "--print" must not be taken for "--printer".
    EXPECT_THAT(r.out, testing::ContainsRegex(std::string(option) + "([ ,=]|$)")) << option;
  }
  EXPECT_EQ(run_fmdeo({"--help"}).status, 0);
}

// The help and the usage errors are the program's own texts: in English,
// or in the user's language when there is a catalogue for it; every usage
// error names what was given and says where what is allowed is told.
TEST(HostProgramTest, HelpAndUsageErrorsSpeakTheUsersLanguage) {
  // A row sets the language and the arguments, and expects a status and several texts, which must
  // all be found in the one stream that the status selects.
  struct Case {
    const char* lang;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;  // on standard output for help, else on standard error
  };
  // The same mistakes appear under both languages, so a change to a message means changing its C
  // row and its es_CO row together. The quotes change with the language as well: "abc" in one,
  // «abc» in the other. The empty argument list stands for calling the program with no command at
  // all.
  const std::vector<Case> cases = {
      {"C", {"--bogus"}, 2, {"fmdeo: unknown option --bogus\n", "Run \"fmdeo --help\""}},
      {"C",
       {"run", "--copies", "abc"},
       2,
       {"fmdeo run: --copies: \"abc\" is not allowed: a whole number from 1 to 999\n",
        "Run \"fmdeo run --help\" for what is allowed.\n"}},
      {"C", {"run", "--bogus"}, 2, {"fmdeo run: unknown option --bogus\n"}},
      {"C", {"run", "--ui", "x"}, 2, {"--ui: \"x\" is not allowed: one of gtk, terminal, none"}},
      {"C", {"init"}, 2, {"fmdeo init: DB is required\n"}},
      {"C", {}, 2, {"fmdeo: a command is needed: run, init, sample or letras\n"}},
      {"C",
       {"--help"},
       0,
       {"settlement forms", "Destinations (--dest):", "OUT.qxt", "OUT001.wmf", "Commands:"}},
      {"C", {"run", "--help"}, 0, {"Print in landscape", "Number of copies, 1 to 999"}},
      {"es_CO.UTF-8",
       {"--bogus"},
       2,
       {"fmdeo: opción desconocida --bogus\n", "«fmdeo --help» dice lo que se admite.\n"}},
      {"es_CO.UTF-8",
       {"run", "--copies", "abc"},
       2,
       {"fmdeo run: --copies: «abc» no vale: se admite un número entero de 1 a 999\n"}},
      {"es_CO.UTF-8",
       {"--help"},
       0,
       {"Uso: fmdeo [OPCIONES] ORDEN", "Órdenes:", "imágenes de página", "Destinos (--dest):"}},
      {"es_CO.UTF-8", {"run", "--help"}, 0, {"Imprime en horizontal", "Número de copias"}},
  };
  for (const Case& c : cases) {
    // LC_ALL, LC_MESSAGES and LANGUAGE go before LANG when messages are looked up, so they are
    // unset. If one were left over from the caller's shell, it could choose the language in place
    // of the row.
    std::string command = "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=" + std::string(c.lang) +
                          " " + testing_support::shell_quote(FMDEO_BIN);
    // This command really goes through a shell, unlike the trace strings of the other tests, so
    // each argument has to be quoted.
    for (const std::string& a : c.args) command += " " + testing_support::shell_quote(a);
    SCOPED_TRACE(command);
    const auto r = testing_support::run_command(command);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& text : c.says) {
      // The stream is picked by the expected status, not the one received: 0 reads standard
      // output, where help goes, and 2 reads standard error.
      EXPECT_THAT(c.status == 0 ? r.out : r.err, HasSubstr(text));
    }
  }
  // The help speaks of settlements and files, not of the host's globals.
  const auto all = run_fmdeo({"--help-all"});
  for (const char* host_name : {"GLO:", "QXF:", "O_LETRAS"}) {
    EXPECT_THAT(all.out, testing::Not(HasSubstr(host_name))) << host_name;
  }
}

TEST(HostProgramTest, LetrasPrintsTheAmountInWords) {
  auto r = run_fmdeo({"letras", "21000"});
  EXPECT_EQ(r.status, 0);
  // The whole output is compared, so the line must hold the words and one newline, with nothing
  // before or after.
  EXPECT_EQ(r.out, "VEINTIUN MIL PESOS M/CTE\n");
}

TEST(HostProgramTest, UndefinedRunKindReturnsNormally) {
  FixtureDb db;
  std::string events = db.dir().file("e.jsonl");
  // Only --params passes a kind the procedure does not know.
  auto r = run_fmdeo({"run", "--db", db.path(), "--params", "Bogus", "--events", events});
  EXPECT_EQ(r.status, 0) << r.err;
  // Comparing the whole log shows that the message is its single event. The status is 0 because
  // the unknown kind is reported as a message of the run, while the same word given to --kind
  // would be a usage error with status 2.
  EXPECT_EQ(read_file(events),
            "{\"event\":\"message\",\"caption\":\"Atencion\",\"icon\":\"question\",\"text\":"
            "\"Tipo de Liquidacion no Definido \"}\n");
}

TEST(HostProgramTest, StopAnsweredWithExitEndsTheApplicationWithThree) {
  FixtureDb db;
  // Without this table a statement of the run is refused, which brings up the stop that both runs
  // below have to answer.
  db.exec("DROP TABLE VQX;");
  std::string events = db.dir().file("e.jsonl");
  // No --on-stop is given here, and the log shows that the stop was then answered with exit.
  // Status 3 tells this ending apart from a usage error (2) and from a run that went on past a
  // refused statement (4).
  auto r = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", "--events", events});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_THAT(read_file(events), HasSubstr("\"answer\":\"exit\""));
  // Going on from the refused statement leaves the run incomplete.
  auto go_on = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", "--on-stop", "continue"});
  EXPECT_EQ(go_on.status, 4) << go_on.err;
}

// Every value is exactly one character over its limit, such as 61 for a limit of 60, so a limit
// that moves by one makes its row fail. "Archivo  x" has 7 letters, 2 blanks and 1 letter, which
// is 10 against 9: the blanks inside count.
TEST(HostProgramTest, ValuesWiderThanTheirGlobalAreUsageErrors) {
  FixtureDb db;
  struct Case {
    std::string option, value, message;
  };
  const Case cases[] = {
      {"--out", std::string(61, 'a'), "--out: at most 60 characters (61 given)"},
      {"--filter", std::string(10040, 'a'), "--filter: at most 10039 characters (10040 given)"},
      {"--printer", std::string(31, 'p'), "--printer: at most 30 characters (31 given)"},
      {"--user", std::string(31, 'u'), "--user: at most 30 characters (31 given)"},
      {"--font", std::string(21, 'F') + ",10",
       "--font: at most 20 characters in the face (21 given)"},
      {"--current-printer", std::string(31, 'c'),
       "--current-printer: at most 30 characters (31 given)"},
      {"--params", std::string(256, ' '), "--params: at most 255 characters (256 given)"},
      {"--dest", "Archivo  x", "--dest: at most 9 characters (10 given)"},
      {"--current", "1:" + std::string(21, 'E'),
       "--current: at most 20 characters in EMPLEADO (21 given)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    auto r = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", c.option, c.value});
    EXPECT_EQ(r.status, 2);
    // Equality instead of a substring: the message must be the only line on standard error.
    EXPECT_EQ(r.err, "fmdeo run: " + c.message + "\n");
  }
  // Widths count characters: a name of 60 that ends in "ñ" (61 bytes) fits.
  const std::string out = db.dir().file(std::string(58 - db.dir().path().size(), 'a') + "ñ");
  // If the name had another length, the run below could pass without touching the limit, so the
  // test stops here.
  ASSERT_EQ(out.size(), 61u);
  auto fits = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", "--out", out});
  EXPECT_EQ(fits.status, 0) << fits.err;
}

TEST(HostProgramTest, SideFilesThatCannotBeWrittenAreUsageErrors) {
  FixtureDb db;
  const std::string missing = db.dir().file("missing");
  // The events file is never written through a symlink; its target stays.
  const std::string target = db.dir().file("target");
  const std::string link = db.dir().file("e.jsonl");
  // The target gets some text so that the check at the end would notice if it had been emptied or
  // overwritten.
  testing_support::write_file(target, "the target\n");
  // Without the link, the --events row would name a file that can be created, and the refusal
  // would have nothing to act on.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  struct Case {
    std::string option, value, message;
  };
  // Three ways a path can fail: its folder is missing, it is a symbolic link, or it is itself a
  // folder. The first and last end with the system's own error text, the link with a text of the
  // program's.
  const Case cases[] = {
      {"--events", missing + "/e.jsonl",
       "--events: cannot write " + missing + "/e.jsonl: No such file or directory"},
      {"--events", link, "--events: cannot write " + link + ": it is a symbolic link"},
      {"--preview-pdf", missing + "/p.pdf",
       "--preview-pdf: cannot write " + missing + "/p.pdf: No such file or directory"},
      {"--preview-pdf", db.dir().path(),
       "--preview-pdf: cannot write " + db.dir().path() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + " " + c.value);
    auto r = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", c.option, c.value});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fmdeo run: " + c.message + "\n");
  }
  // Read after all the runs: the refusal must come before anything opens the link for writing, as
  // opening it with truncation would already have emptied the target.
  EXPECT_EQ(read_file(target), "the target\n");
}

// What cannot work is refused before the walk: the run ends with status 2
// and its reason, and nothing of the run happens (no message, no summary).
TEST(HostProgramTest, MistakesThatCannotWorkEndBeforeTheWalk) {
  FixtureDb db;
  db.load_small_payroll();
  const std::string missing = db.dir().file("missing");
  // An ordinary file used below as if it were a folder, which gives "Not a directory" instead of
  // "No such file or directory".
  const std::string plain = db.dir().file("plain");
  testing_support::write_file(plain, "a file\n");
  // The shared start of the --kind messages; each row adds the value in quotes just as it was
  // given, so a leading blank stays visible.
  const std::string kinds =
      "--kind must be Particular, Global or Clasificado, written so (case "
      "and blanks count): ";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole first line of standard error
  };
  // An --out that ends in a slash is completed with the name LQ, as the first message shows. The
  // /sys row stops before the reason, which may differ between systems. That row also writes
  // "archivo" in lower case and still gets the folder error, so --dest does not follow the strict
  // spelling that --kind does.
  const std::vector<Case> cases = {
      {{"--kind", "Global", "--dest", "Archivo", "--out", missing + "/"},
       "--out: the files of " + missing + "/LQ cannot be written in the folder " + missing +
           ": No such file or directory"},
      {{"--kind", "Global", "--dest", "MetaFile", "--out", missing + "/x"},
       "--out: the files of " + missing + "/x cannot be written in the folder " + missing +
           ": No such file or directory"},
      {{"--kind", "Global", "--dest", "Disco", "--out", plain + "/LQ.pdf"},
       "--out: the files of " + plain + "/LQ.pdf cannot be written in the folder " + plain +
           ": Not a directory"},
      // A folder no one may write in, root included: a read-only file system
      // or one that refuses new files.
      {{"--kind", "Global", "--dest", "archivo", "--out", "/sys/LQ"},
       "--out: the files of /sys/LQ cannot be written in the folder /sys: "},
      {{"--kind", "global", "--dest", "Archivo", "--out", db.dir().file("LQ")},
       kinds + "\"global\""},
      {{"--kind", " Global", "--dest", "Archivo"}, kinds + "\" Global\""},
      {{"--kind", "Clasificado 1 00738916"}, kinds + "\"Clasificado 1 00738916\""},
      {{"--dest", "Archivo", "--out", db.dir().file("LQ")},
       "--kind is needed: Particular, Global or Clasificado (or --params with the packed "
       "parameters)"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& a : c.args) command += " " + a;
    SCOPED_TRACE(command);
    const std::string events = db.dir().file("e.jsonl");
    std::vector<std::string> args = {"run", "--db", db.path(), "--events", events};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run_fmdeo(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, testing::StartsWith("fmdeo run: " + c.message));
    // The start of the text is matched above; this count makes sure that one line is all there is,
    // with no hint or summary after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The events path is writable, so its absence shows that the refusal came before the log was
    // created. Were the log opened first, an empty file would be left behind. All rows share the
    // path, and none may create it.
    EXPECT_FALSE(testing_support::file_exists(events));
  }
  // A refused run must not make the missing folder to get round the problem; the printer run below
  // relies on it still being absent.
  EXPECT_FALSE(testing_support::file_exists(missing));
  // The printer writes no file: its --out is not looked at.
  auto printer = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", "--out", missing + "/x"});
  EXPECT_EQ(printer.status, 0) << printer.err;
}

// A run that nobody could ask whether to print says that nothing was
// printed, and what would print; an answer given says nothing more.
TEST(HostProgramTest, NothingPrintedForWantOfAnAnswerIsSaid) {
  FixtureDb db;
  db.load_small_payroll();
  const std::string notice =
      "Nothing was printed: nobody was asked at the print preview (no terminal, no display), and "
      "its answer is close unless --print is given";
  struct Case {
    std::vector<std::string> answer;
    bool said;
  };
  // The two rows differ only in whether --no-print is given. Nothing is printed in either, so the
  // notice depends on the lack of an answer and not on the result.
  const Case cases[] = {{{}, true}, {{"--no-print"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.empty() ? "no answer" : c.answer[0]);
    const std::string events = db.dir().file("e.jsonl");
    // Both rows use the same log path, so the old log is removed first; otherwise the notice of
    // the first row could be found in the second. On the first round there is no file, and the
    // failed removal does no harm.
    std::remove(events.c_str());
    std::vector<std::string> args = {"run",
                                     "--db",
                                     db.path(),
                                     "--kind",
                                     "Global",
                                     "--ui",
                                     "none",
                                     "--dest",
                                     "Disco",
                                     "--out",
                                     db.dir().file("LQ.pdf"),
                                     "--events",
                                     events};
    args.insert(args.end(), c.answer.begin(), c.answer.end());
    auto r = run_fmdeo(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Comparing the search result with the flag checks both directions: the notice must be there
    // in the first row and must be absent in the second.
    EXPECT_EQ(r.err.find(notice) != std::string::npos, c.said) << r.err;
    EXPECT_EQ(read_file(events).find("{\"event\":\"notice\",\"text\":\"" + notice + "\"}") !=
                  std::string::npos,
              c.said)
        << read_file(events);
    // With no answer the preview counts as closed, so the PDF is missing in both rows even though
    // a file was asked for.
    EXPECT_FALSE(testing_support::file_exists(db.dir().file("LQ.pdf")));
  }
}

TEST(HostProgramTest, ControlCharactersFromAFilterAreEscapedOnTheTerminal) {
  FixtureDb db;
  db.load_small_payroll();
  // The refused filter comes back in the stop's text on standard error.
  auto r = run_fmdeo({"run", "--db", db.path(), "--kind", "Global", "--on-stop", "continue",
                      "--filter", "LQE.EMPLEADO = '\x1b]0;owned\x07\x1b[2J' AND"});
  // Sent raw, ESC ]0; up to BEL sets a terminal's window title and ESC [2J clears its screen, so
  // neither byte may reach standard error.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  // The filter must stay readable rather than be dropped: each control byte becomes a backslash,
  // an x and two lower-case hex digits, so byte 7 shows as \x07, and the printable characters
  // around it stay as they were.
  EXPECT_THAT(r.err, HasSubstr("LQE.EMPLEADO = '\\x1b]0;owned\\x07\\x1b[2J' AND"));
}

}  // namespace
