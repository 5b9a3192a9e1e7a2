// fmdeo: the host program. `fmdeo run` does what the payroll application
// does around one call of the settlement form procedure; `init`, `sample` and
// `letras` prepare a database and try the host's functions.
#include <CLI/CLI.hpp>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "host/nomlib.h"
#include "host/prog_run.h"
#include "host/prog_sample.h"
#include "host/prog_schema.h"
#include "host/prog_secret.h"
#include "platform/db/driver.h"
#include "platform/own_texts.h"

namespace {

using platform::fill;
using platform::tr;

// Each step runs only if the one before it succeeded, so the single check at the end reports the
// first failure, whether it came from opening the database or from creating the schema. Both give
// exit status 2.
int run_init(const std::string& uri) {
  std::unique_ptr<platform::Connection> db;
  platform::Status st = platform::open_connection(uri, /*create=*/true, &db);
  if (st.ok()) st = hostprog::init_schema(*db);
  if (!st.ok()) {
    std::cerr << "fmdeo init: " << st.text() << '\n';
    return 2;
  }
  std::cout << fill(tr("Database created: {}"), {platform::redact_uri(uri)}) << '\n';
  return 0;
}

// Works on a new database as well as on one that init has prepared. The ranges of settlements and
// seed are checked by the option validators in main, not here.
int run_sample(const std::string& uri, int settlements, uint64_t seed) {
  std::unique_ptr<platform::Connection> db;
  platform::Status st = platform::open_connection(uri, /*create=*/true, &db);
  // The order of the test matters: db may be dereferenced only once the opening has succeeded, and
  // && stops before schema_present otherwise. A schema that is already there is kept.
  if (st.ok() && !hostprog::schema_present(*db)) st = hostprog::init_schema(*db);
  hostprog::SampleSummary summary;
  if (st.ok()) st = hostprog::fill_sample(*db, settlements, seed, &summary);
  if (!st.ok()) {
    std::cerr << "fmdeo sample: " << st.text() << '\n';
    return 2;
  }
  std::cout << fill(tr("Sample data in {}: {}"), {platform::redact_uri(uri), summary.describe()})
            << '\n';
  return 0;
}

// Parses the amount itself instead of leaving it to CLI11, so that a bad one gets a message with
// the full 64-bit range. Returns 2 for such input, like the other usage errors.
int run_letras(const std::string& text) {
  int64_t amount = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), amount);
  // from_chars stops at the first character that does not fit, so the end pointer has to be
  // compared too: "12.5" yields 12 with no error code but stops at the dot. A leading minus is
  // accepted; a plus sign or a blank is not, and a number beyond 64 bits sets ec.
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) {
    std::cerr << "fmdeo letras: "
              << fill(tr("AMOUNT must be a whole number from -9223372036854775808 to "
                         "9223372036854775807: {}"),
                      {text})
              << '\n';
    return 2;
  }
  std::cout << nomlib::O_LETRAS(amount) << '\n';
  return 0;
}

// `--help-all` in the shape that help2man makes the manual page from: each
// command a sub-section "fmdeo CMD:" with its description, then its
// arguments and options.
class ManualFormatter : public CLI::Formatter {
 public:
  // The first argument of label is the key that CLI11, or make_option_opts below, looks up, so it
  // must stay in English exactly as written. A key without a label is printed as it stands.
  ManualFormatter() {
    label("Usage", tr("Usage"));
    label("OPTIONS", tr("OPTIONS"));
    label("SUBCOMMAND", tr("COMMAND"));
    label("SUBCOMMANDS", tr("COMMANDS"));
    label("Options", tr("Options"));
    label("Subcommands", tr("Commands"));
    label("Positionals", tr("Arguments"));
    label("REQUIRED", tr("REQUIRED"));
    // The kinds of value an option takes.
    label("TEXT", tr("TEXT"));
    label("INT", tr("INT"));
    label("FILE", tr("FILE"));
    label("TABLE", tr("TABLE"));
    label("SECONDS", tr("SECONDS"));
  }
  // The kind of value and the default, in the program's words: the kind
  // without the checks that CLI11 appends to it ("INT:INT in [0 - 86400]"),
  // and nothing of the options it excludes (each description says so).
  std::string make_option_opts(const CLI::Option* opt) const override {
    // A flag takes no value and has type size 0, so neither a kind nor a default is printed after
    // its name.
    if (opt->get_type_size() == 0) return std::string();
    std::string kind = opt->get_type_name();
    // Without a colon, find returns npos and substr keeps the whole name. For --lock-wait
    // "SECONDS:INT in [0 - 86400]" is cut to "SECONDS", and with its default the result becomes "
    // SECONDS=60".
    kind = get_label(kind.substr(0, kind.find(':')));
    std::string out = " " + kind;
    if (!opt->get_default_str().empty()) out += "=" + opt->get_default_str();
    // CLI11 uses this maximum for options without an upper bound on their values; the dots tell
    // the reader that more can follow.
    if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
    if (opt->get_required()) out += " " + get_label("REQUIRED");
    return out;
  }
  // CLI11 calls this for each command when it builds the --help-all text. Positionals and options
  // come out in the order in which main added them.
  std::string make_expanded(const CLI::App* sub) const override {
    std::string out = "\nfmdeo " + sub->get_name() + ":\n  " + sub->get_description() + "\n\n";
    for (const CLI::Option* opt : sub->get_options()) {
      // The help flags are the same for every command and already stand under the program's own
      // options, so they are not repeated in each sub-section.
      if (opt == sub->get_help_ptr() || opt == sub->get_help_all_ptr()) continue;
      out += make_option(opt, opt->get_positional());
    }
    return out;
  }
};

// A whole number from low to high; the message names the value and what is
// allowed (CLI11 puts the option in front).
template <typename Number>
CLI::Validator whole_number(Number low, Number high) {
  // CLI11 takes an empty string from a validator as acceptance and anything else as the error
  // message. The limits are captured by value because the lambda outlives this call. The empty
  // description keeps CLI11 from appending text to the option's kind.
  return CLI::Validator(
      [low, high](const std::string& text) {
        Number value{};
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be consumed and the value must lie within both limits, which are
        // themselves allowed: for 1 to 999, "999" passes, while "1000", "12x" and the empty text
        // are refused. With an unsigned Number, from_chars refuses a minus sign as well.
        if (!text.empty() && ec == std::errc() && p == text.data() + text.size() && value >= low &&
            value <= high) {
          return std::string();
        }
        return fill(tr("\"{}\" is not allowed: a whole number from {} to {}"),
                    {text, std::to_string(low), std::to_string(high)});
      },
      "", "");
}

// One of the words given.
CLI::Validator one_of(std::vector<std::string> words) {
  // The words are copied into the lambda, since the vector passed in is gone by the time the
  // command line is parsed. The comparison is exact, so "Exit" does not match "exit".
  return CLI::Validator(
      [words](const std::string& text) {
        for (const std::string& w : words) {
          if (w == text) return std::string();
        }
        std::string list;
        // The separator goes before every word but the first, giving for example "continue, exit".
        for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
        return fill(tr("\"{}\" is not allowed: one of {}"), {text, list});
      },
      "", "");
}

// The text before the first ": " of a CLI11 message (the option it names).
std::string named_in(const std::string& text, const std::string& end) {
  // The end marker comes from the caller and is not always a colon: "DB is required" with the
  // marker " is required" gives "DB". If the marker does not occur, the whole text is returned.
  size_t at = text.find(end);
  return at == std::string::npos ? text : text.substr(0, at);
}

// A usage error in the program's words: what was wrong, naming the option
// or the word given, and where the allowed ones are told.
int usage_error(const CLI::App& app, const CLI::App* command, const std::string& problem) {
  // A null command means that the error belongs to the program itself. The name is used twice, so
  // an error in run starts with "fmdeo run:" and points to "fmdeo run --help".
  const std::string who = command ? "fmdeo " + command->get_name() : std::string("fmdeo");
  std::cerr << who << ": " << problem << '\n'
            << fill(tr("Run \"{} --help\" for what is allowed."), {who}) << '\n';
  (void)app;
  return 2;
}

// Turns a CLI11 exception into the program's own wording. It goes by the exception's name and by
// phrases of CLI11's English messages, so these comparisons need checking whenever CLI11 is
// upgraded. any_command tells whether a command had been recognized before the error.
std::string parse_problem(const CLI::ParseError& e, int argc, char** argv, bool any_command) {
  const std::string text = e.what();
  const std::string kind = e.get_name();
  // main lets unknown words pass, so a mistyped command first shows up as the missing required
  // command. With "fmdeo prnt" the loop finds "prnt" and calls it an unknown command; with no
  // words at all the loop is skipped and the general message follows.
  if (kind == "RequiredError" && !any_command) {
    // Before any command: the first word is an option or a word unknown here.
    for (int i = 1; i < argc; ++i) {
      const std::string word = argv[i];
      // rfind with position 0 can match only at the start, so this asks whether the word begins
      // with a dash. Either way the loop returns on the first word.
      if (word.rfind('-', 0) == 0) return fill(tr("unknown option {}"), {word});
      return fill(tr("unknown command \"{}\"; the commands are run, init, sample and letras"),
                  {word});
    }
    return tr("a command is needed: run, init, sample or letras");
  }
  if (kind == "RequiredError") return fill(tr("{} is required"), {named_in(text, " is required")});
  // CLI11 reports both too many and too few values under this name; only the phrase "At Most" in
  // its message tells them apart.
  if (kind == "ArgumentMismatch") {
    return fill(text.find("At Most") != std::string::npos ? tr("{} takes fewer values")
                                                          : tr("{} needs a value"),
                {named_in(text, ": ")});
  }
  if (kind == "ExcludesError") {
    // The 10 is the length of " excludes " with both its blanks, so "--print excludes --no-print"
    // is split into the two option names.
    return fill(tr("{} and {} cannot be given together"),
                {named_in(text, " excludes "), text.substr(text.find(" excludes ") + 10)});
  }
  if (kind == "ConversionError") {
    // CLI11 words this error in more than one way. "Could not convert: NAME = VALUE" is shortened
    // to "NAME = VALUE"; a message without a colon is passed on whole.
    const size_t at = text.find(": ");
    return fill(tr("a value that cannot be used: {}"),
                {at == std::string::npos ? text : text.substr(at + 2)});
  }
  // ValidationError: the option and our validator's own words.
  return text;
}

}  // namespace

// Builds the parser, parses, refuses leftover words, hides passwords and then runs the one command
// given. The variables bound to options are locals that CLI11 writes through references, so they
// must be declared outside the parsing and live until it is done.
int main(int argc, char** argv) {
  // A file-size limit makes a write fail (EFBIG), reported like a full disk,
  // instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // The language has to be set before the parser is built, because tr runs on each help text as it
  // is handed over, not when the help is printed.
  platform::use_users_language();
  CLI::App app{tr("fmdeo prints the settlement forms \"Liquidacion Definitiva de Prestaciones "
                  "Sociales\" of a payroll database: on the printer, into a PDF file, as an "
                  "export or as page pictures."),
               "fmdeo"};
  // Exactly one command must be given. The dispatch at the end of main relies on this.
  app.require_subcommand(1);
  // Unknown words are collected instead of raising CLI11's own error; the loop after the parsing
  // reports them in the program's words. Each command needs the same setting for its own words.
  app.allow_extras();
  // The default heading applies only to options added from here on, and each command copies it
  // when it is created, so it has to be set before them.
  app.option_defaults()->group(tr("Options"));
  app.set_help_flag("-h,--help", tr("Print this help and exit"));
  app.set_version_flag("--version", std::string("fmdeo ") + FMDEO_PROGRAM_VERSION,
                       tr("Print the version and exit"));
  app.set_help_all_flag("--help-all", tr("Print this help and that of every command"));
  // Commands take over the formatter when they are created, so it must be set before the first
  // add_subcommand.
  app.formatter(std::make_shared<ManualFormatter>());
  app.footer(
      tr("Destinations (--dest): Impresora or any other word prints from the preview; "
         "\"Disco\" prints into the PDF file OUT; \"Archivo\" writes the export "
         "OUT.qxt (with --workbook also OUT.xlsx); \"MetaFile\" writes the page pictures "
         "OUT001.wmf, OUT002.wmf, ... and their index OUT.wqx. OUT is --out.\n"
         "Exit status: 0 done, 2 usage error or database not opened, 3 ended at a stop, "
         "4 done with failures, 130 cancelled (Ctrl-C, Cancelar), 143 ended by SIGTERM, 129 "
         "by SIGHUP. \"man fmdeo\" tells more."));

  hostprog::RunOptions o;
  CLI::App* run =
      app.add_subcommand("run", tr("Print the settlement forms, as the payroll application does"));
  run->allow_extras();
  // default_str changes only what the help shows. Without the option, the value in effect is the
  // one that RunOptions starts with, so the two have to be kept in step; the same goes for the
  // other options of this command.
  run->add_option("--db", o.db, tr("Database: a SQLite file or a postgresql:// URI"))
      ->default_str("nomina.db");
  run->add_option("--trace-db", o.trace_db,
                  tr("Database for the trace rows (default: --db on its primary, "
                     "target_session_attrs=read-write)"));
  run->add_option("--standby-wait", o.standby_wait,
                  tr("Seconds to wait for a hot standby to replay what its primary committed "
                     "before the run; then the run reads from the primary"))
      ->default_str("10")
      ->check(CLI::Range(0, 86400))
      ->type_name("SECONDS");
  run->add_option("--lock-wait", o.lock_wait,
                  tr("Seconds to wait for another run writing the same output files; then the "
                     "run ends with status 2, nothing written"))
      ->default_str("60")
      ->check(CLI::Range(0, 86400))
      ->type_name("SECONDS");
  // The default shown here is a phrase and not a number, which works because CLI11 prints it
  // without converting it. Only a value that the user gives goes through the range check.
  run->add_option("--readers", o.readers,
                  tr("Connections that read the settlements, each in the run's snapshot; the "
                     "outputs are the same for any number"))
      ->default_str(tr("2 on SQLite, 1 on PostgreSQL"))
      ->check(CLI::Range(1, 32))
      ->type_name("INT");
  run->add_option("--kind", o.kind,
                  tr("Which settlements: Particular (the current one, --current), Global (all) or "
                     "Clasificado (those of --filter and the criteria), written so: case and "
                     "blanks count; needed unless --params is given"));
  run->add_option("--retirement", o.retirement,
                  tr("A retirement date YYYY-MM-DD. Particular: the current settlement only if it "
                     "has this date, whatever its status; Global: the settlements of every "
                     "status, not only blank, 1 and X, the date itself filtering nothing; "
                     "Clasificado: no effect"));
  run->add_option("--date-flag", o.date_flag,
                  tr("Whether the retirement date selects: 1 yes (as --retirement sets it), "
                     "anything else no"));
  run->add_option("--params", o.params,
                  tr("The run's packed parameters, verbatim, in place of --kind, --retirement "
                     "and --date-flag"));
  // The colon splits one word into two values, so "15:1030" gives 15 and 1030, while "15" alone is
  // accepted too because one value is enough.
  run->add_option("--current", o.current,
                  tr("The current settlement CNS[:EMPLOYEE], for the kind Particular"))
      ->delimiter(':')
      ->expected(1, 2);
  run->add_option("--filter", o.filter,
                  tr("A condition that the settlements must meet, in the database's SQL"));
  run->add_option("--criterion", o.criteria,
                  tr("A classification criterion MARKER,NAME,LOW,HIGH, for the kind Clasificado "
                     "(repeatable, in order)"));
  run->add_option("--user", o.user, tr("The user's name, printed on the form"));
  auto* dest =
      run->add_option("--dest", o.dest,
                      tr("Destination: Disco, Archivo, MetaFile, or any other word for the "
                         "printer (see below); without it, the desktop's output dialog asks; "
                         "where no dialog is shown, Impresora"));
  run->add_option("--out", o.out,
                  tr("Base name OUT of the files written (at most 60 characters); a folder, or "
                     "a name ending in /, means LQ in it"))
      ->default_str("./LQ");
  run->add_option("--printer", o.printer, tr("The printer whose output \"Disco\" writes"));
  run->add_option("--current-printer", o.current_printer,
                  tr("The printer that printing from the preview uses (default: the system's "
                     "default printer)"));
  run->add_option("--copies", o.copies, tr("Number of copies, 1 to 999"))
      ->default_str("1")
      ->check(whole_number(1, 999));
  run->add_option("--font", o.font,
                  tr("The form's font FACE[,SIZE[,COLOR[,STYLE]]]: COLOR 0xBBGGRR, STYLE a "
                     "weight 100-900, +4096 italic, +8192 underline, +16384 strikeout"));
  run->add_flag("--landscape", o.landscape, tr("Print in landscape"));
  run->add_flag("--cancel", o.cancel, tr("Cancel the output dialog: nothing is printed"));
  // "CTT:ro" is split at the colon into the table and the mode. The application index 1 limits the
  // check to the second part, so the table's name is not compared with "ro".
  run->add_option("--open", o.open,
                  tr("Open the table CTT, OBR, SBCT or SMR before the run (TABLE, or TABLE:ro "
                     "read-only; repeatable)"))
      ->delimiter(':')
      ->check(CLI::Validator(
                  [](const std::string& mode) {
                    return mode == "ro"
                               ? std::string()
                               : fill(tr("a table is opened read-only with :ro, not :{}"), {mode});
                  },
                  "")
                  .application_index(1))
      ->type_name("TABLE");
  // No variable is bound to these two flags. Their option pointers are kept and asked after the
  // parsing, so that giving neither can be told from giving one.
  auto* print = run->add_flag("--print")->description(
      tr("Answer the print preview with print when nobody is asked (not with --no-print)"));
  auto* no_print =
      run->add_flag("--no-print")
          ->description(tr("Answer the print preview with close when nobody is asked (the "
                           "answer without either; not with --print)"));
  // CLI11 applies the exclusion in both directions and raises ExcludesError when both are present,
  // which parse_problem words.
  print->excludes(no_print);
  run->add_option("--on-stop", o.on_stop,
                  tr("Answer to every stop when nobody is asked: continue or exit"))
      ->check(one_of({"continue", "exit"}))
      ->default_str("exit");
  run->add_option("--clock", o.clock,
                  tr("Today's date and time as the form shows them, YYYY-MM-DDTHH:MM:SS"));
  run->add_option("--events", o.events,
                  tr("Write every message, stop and preview to FILE, one JSON object a line"))
      ->type_name("FILE");
  run->add_option("--preview-pdf", o.preview_pdf, tr("Keep the previewed pages as the PDF FILE"))
      ->type_name("FILE");
  run->add_flag("--workbook", o.workbook,
                tr("With \"Archivo\", also write the export as the workbook OUT.xlsx"));
  run->add_option("--archive", o.archive,
                  tr("Besides the destination, write one PDF per settlement on the form into the "
                     "existing folder DIR, named CNS-EMPLOYEE.pdf, and the index DIR/index.csv"))
      ->type_name("DIR");
  run->add_option("--ui", o.ui,
                  tr("The windows: gtk (the desktop's), terminal or none (default: gtk with a "
                     "display, terminal on a terminal, none otherwise)"))
      ->check(one_of({"gtk", "terminal", "none"}));
  run->add_option("--library", o.library,
                  tr("The libfmdeo.so to load (default: beside fmdeo, else in the installed "
                     "library folder)"))
      ->type_name("FILE");

  std::string init_db;
  CLI::App* init = app.add_subcommand("init", tr("Create the empty schema in a database"));
  init->allow_extras();
  init->add_option("DB", init_db, tr("Database: a SQLite file or a postgresql:// URI"))->required();

  std::string sample_db;
  // These initial values are the defaults in effect; the default_str texts below only repeat them
  // for the help, so a change must be made in both places.
  int settlements = 200;
  uint64_t seed = 1;
  CLI::App* sample =
      app.add_subcommand("sample", tr("Write a realistic sample payroll into a database"));
  sample->allow_extras();
  sample->add_option("DB", sample_db, tr("Database: a SQLite file or a postgresql:// URI"))
      ->required();
  sample->add_option("--settlements", settlements, tr("Number of settlements"))
      ->default_str("200")
      ->check(whole_number(0, 10000000));
  // The type is spelled out because 0 and UINT64_MAX have different types, from which the template
  // could not deduce a single Number.
  sample->add_option("--seed", seed, tr("Seed of the generator"))
      ->default_str("1")
      ->check(whole_number<uint64_t>(0, UINT64_MAX))
      ->type_name("INT");

  // The amount is kept as text, since run_letras does the parsing and words the error itself.
  std::string amount;
  CLI::App* letras =
      app.add_subcommand("letras", tr("Print an amount in words, as the receipt writes it"));
  letras->allow_extras();
  letras->add_option("AMOUNT", amount, tr("A whole number of pesos"))->required();

  for (CLI::App* command : {run, init, sample, letras}) {
    command->group(tr("Commands"));
    // The help flags a command takes over from the program keep CLI11's
    // own heading: they go under the program's.
    for (const char* flag : {"--help", "--help-all"}) {
      // The lookup returns null instead of throwing when a command lacks the flag.
      if (CLI::Option* help = command->get_option_no_throw(flag)) help->group(tr("Options"));
    }
  }

  // The help and version requests are exceptions derived from ParseError, so their handlers must
  // stand before the general one, or asking for help would be reported as a usage error. app.exit
  // prints the text and gives the exit status.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Holds the commands recognized before the error. The first one decides whose name the message
    // carries; an empty list means that the program itself is at fault.
    std::vector<CLI::App*> given = app.get_subcommands();
    return usage_error(app, given.empty() ? nullptr : given.front(),
                       parse_problem(e, argc, argv, !given.empty()));
  }
  // Words that no option takes.
  for (CLI::App* command : {&app, run, init, sample, letras}) {
    // Returns only the words left at this level, not those of its commands, so each is asked in
    // turn. In "fmdeo init a.db b.db" the first name fills DB and the second is reported as
    // unexpected by "fmdeo init". Only the first leftover word is named.
    std::vector<std::string> extra = command->remaining();
    if (extra.empty()) continue;
    const std::string& word = extra.front();
    const CLI::App* who = command == &app ? nullptr : command;
    return usage_error(app, who,
                       word.rfind('-', 0) == 0 ? fill(tr("unknown option {}"), {word})
                                               : fill(tr("unexpected argument \"{}\""), {word}));
  }
  // The options are copies now: a password in a database string goes from
  // the visible command line.
  hostprog::hide_passwords(argc, argv, {o.db, o.trace_db, init_db, sample_db});
  // An option converts to true when it was given. With neither flag, o.print keeps the value from
  // RunOptions; both at once were refused during the parsing.
  if (*print) o.print = true;
  if (*no_print) o.print = false;
  // Records that the option was present, whatever its value, since the text in o.dest alone cannot
  // tell a default from a choice.
  o.dest_given = dest->count() > 0;

  // A command converts to true when it was parsed. As exactly one is required, letras is what
  // remains after the other three.
  if (*run) return hostprog::run_job(o, argv[0]);
  if (*init) return run_init(init_db);
  if (*sample) return run_sample(sample_db, settlements, seed);
  return run_letras(amount);
}
