// fmdeo: the host program. `fmdeo run` does what the payroll application
// does around one call of the settlement form procedure; `init`, `sample` and
// `letras` prepare a database and try the host's functions.
#include <CLI/CLI.hpp>
#include <charconv>
#include <csignal>
#include <iostream>

#include "host/nomlib.h"
#include "host/prog_run.h"
#include "host/prog_sample.h"
#include "host/prog_schema.h"
#include "host/prog_secret.h"
#include "platform/db/driver.h"

namespace {

int run_init(const std::string& uri) {
  std::unique_ptr<platform::Connection> db;
  platform::Status st = platform::open_connection(uri, /*create=*/true, &db);
  if (st.ok()) st = hostprog::init_schema(*db);
  if (!st.ok()) {
    std::cerr << "fmdeo init: " << st.text() << '\n';
    return 2;
  }
  std::cout << "Base de datos creada: " << platform::redact_uri(uri) << '\n';
  return 0;
}

int run_sample(const std::string& uri, int settlements, uint64_t seed) {
  std::unique_ptr<platform::Connection> db;
  platform::Status st = platform::open_connection(uri, /*create=*/true, &db);
  if (st.ok() && !hostprog::schema_present(*db)) st = hostprog::init_schema(*db);
  hostprog::SampleSummary summary;
  if (st.ok()) st = hostprog::fill_sample(*db, settlements, seed, &summary);
  if (!st.ok()) {
    std::cerr << "fmdeo sample: " << st.text() << '\n';
    return 2;
  }
  std::cout << "Datos de ejemplo en " << platform::redact_uri(uri) << ": " << summary.describe()
            << '\n';
  return 0;
}

int run_letras(const std::string& text) {
  int64_t amount = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), amount);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) {
    std::cerr << "fmdeo letras: AMOUNT must be a whole number from -9223372036854775808 to "
                 "9223372036854775807: "
              << text << '\n';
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
  std::string make_expanded(const CLI::App* sub) const override {
    std::string out = "\nfmdeo " + sub->get_name() + ":\n  " + sub->get_description() + "\n\n";
    for (const CLI::Option* opt : sub->get_options()) {
      if (opt == sub->get_help_ptr() || opt == sub->get_help_all_ptr()) continue;
      out += make_option(opt, opt->get_positional());
    }
    return out;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit makes a write fail (EFBIG), reported like a full disk,
  // instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"fmdeo: the settlement form \"Liquidacion Definitiva de Prestaciones Sociales\"",
               "fmdeo"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("fmdeo ") + FMDEO_PROGRAM_VERSION);
  app.set_help_all_flag("--help-all", "Print this help and that of every command");
  app.formatter(std::make_shared<ManualFormatter>());

  hostprog::RunOptions o;
  CLI::App* run = app.add_subcommand("run", "Call FMDEO as the payroll application does");
  run->add_option("--db", o.db, "Database: a SQLite file or a postgresql:// URI")
      ->default_str("nomina.db");
  run->add_option("--trace-db", o.trace_db,
                  "Database for the trace rows (RRU) (default: --db with "
                  "target_session_attrs=read-write, the primary of a host list)");
  run->add_option("--standby-wait", o.standby_wait,
                  "Seconds to wait for a hot standby to replay what its primary committed "
                  "before the run; then the run reads from the primary")
      ->default_str("10")
      ->check(CLI::Range(0, 86400));
  run->add_option("--kind", o.kind, "Run kind: Particular, Global or Clasificado");
  run->add_option("--retirement", o.retirement, "Retirement date YYYY-MM-DD (date flag \"1\")");
  run->add_option("--date-flag", o.date_flag, "Character 13 of the parameters, after --retirement");
  run->add_option("--params", o.params, "The whole packed parameter string, verbatim");
  run->add_option("--current", o.current, "Current settlement CNS[:EMPLEADO] read before the call")
      ->delimiter(':')
      ->expected(1, 2);
  run->add_option("--filter", o.filter, "Filter condition (GLO:FILTRADO)");
  run->add_option("--criterion", o.criteria,
                  "Classification criterion MARKER,NAME,LOW,HIGH (repeatable, in order)");
  run->add_option("--user", o.user, "User name (GLO:USUARIO)");
  auto* dest = run->add_option("--dest", o.dest,
                               "Destination: Disco, Archivo, MetaFile or a printer word (without "
                               "it, the desktop shows the output dialog)")
                   ->default_str("Impresora");
  run->add_option("--out", o.out, "Base name of the output files (QXF:TMPFILE)");
  run->add_option("--printer", o.printer, "Printer for \"Disco\" (QXF:GENPRINT)");
  run->add_option("--current-printer", o.current_printer,
                  "The current printer (default: the system default)");
  run->add_option("--copies", o.copies, "Number of copies")
      ->default_str("1")
      ->check(CLI::Range(1, 999));
  run->add_option("--font", o.font, "Font override FACE[,SIZE[,COLOR[,STYLE]]]");
  run->add_flag("--landscape", o.landscape, "Print in landscape");
  run->add_flag("--cancel", o.cancel, "Cancel the output dialog");
  run->add_option("--open", o.open,
                  "Open CTT, OBR, SBCT or SMR before the call (TABLE or TABLE:ro; repeatable)")
      ->delimiter(':')
      ->check(CLI::Validator(
                  [](const std::string& mode) {
                    return mode == "ro" ? std::string()
                                        : "a table is opened read-only with :ro, not :" + mode;
                  },
                  "ro")
                  .application_index(1));
  auto* print = run->add_flag("--print")->description("Answer the print preview with print");
  auto* no_print = run->add_flag("--no-print")->description("Answer the print preview with close");
  print->excludes(no_print);
  run->add_option("--on-stop", o.on_stop, "Answer to every stop: continue or exit")
      ->check(CLI::IsMember({"continue", "exit"}))
      ->default_str("exit");
  run->add_option("--clock", o.clock, "Today's date and time YYYY-MM-DDTHH:MM:SS");
  run->add_option("--events", o.events, "Write one JSON event a line to FILE");
  run->add_option("--preview-pdf", o.preview_pdf, "Keep the previewed pages as a PDF");
  run->add_flag("--workbook", o.workbook,
                "With \"Archivo\", also write the export as the workbook OUT.xlsx");
  run->add_option("--ui", o.ui,
                  "The face of the windows: gtk (desktop windows), terminal or none (default: gtk "
                  "with a display, terminal on a terminal, none otherwise)")
      ->check(CLI::IsMember({"gtk", "terminal", "none"}));
  run->add_option(
      "--library", o.library,
      "The libfmdeo.so to load (default: beside fmdeo, else in the installed library folder)");

  std::string init_db;
  CLI::App* init = app.add_subcommand("init", "Create the empty schema in a database");
  init->add_option("DB", init_db, "Database: a SQLite file or a postgresql:// URI")->required();

  std::string sample_db;
  int settlements = 200;
  uint64_t seed = 1;
  CLI::App* sample = app.add_subcommand("sample", "Write a realistic sample payroll");
  sample->add_option("DB", sample_db, "Database: a SQLite file or a postgresql:// URI")->required();
  sample->add_option("--settlements", settlements, "Number of settlements")
      ->default_str("200")
      ->check(CLI::Range(0, 10000000));
  sample->add_option("--seed", seed, "Seed of the generator")->default_str("1");

  std::string amount;
  CLI::App* letras = app.add_subcommand("letras", "Print an amount in words (O_LETRAS)");
  letras->add_option("AMOUNT", amount, "A whole number of pesos")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  // The options are copies now: a password in a database string goes from
  // the visible command line.
  hostprog::hide_passwords(argc, argv, {o.db, o.trace_db, init_db, sample_db});
  if (*print) o.print = true;
  if (*no_print) o.print = false;
  o.dest_given = dest->count() > 0;

  if (*run) return hostprog::run_job(o, argv[0]);
  if (*init) return run_init(init_db);
  if (*sample) return run_sample(sample_db, settlements, seed);
  return run_letras(amount);
}
