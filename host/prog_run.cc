#include "host/prog_run.h"

#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>

#include "host/nomdat.h"
#include "host/nomdev.h"
#include "host/prog_checks.h"
#include "platform/cancel.h"
#include "platform/day.h"
#include "platform/db/table.h"
#include "platform/face/desktop_module.h"
#include "platform/face/event_log.h"
#include "platform/face/face.h"
#include "platform/face/outcome.h"
#include "platform/face/preview.h"
#include "platform/face/ui.h"
#include "platform/own_texts.h"
#include "platform/pages/printer.h"

namespace hostprog {
namespace {

using nomdat::GLO;
using nomdat::QXF;

// Returns the status as well as printing, so that a caller can leave with "return usage(...)".
int usage(const std::string& message) {
  std::cerr << "fmdeo run: " << message << '\n';
  return 2;
}

// True only when the whole text is a number that fits T: from_chars stops at the first foreign
// character, so the end pointer is compared too. "12" passes; "12x", " 12", "+12" and an empty
// text do not.
template <typename T>
bool parse_number(std::string_view s, T* out, int base = 10) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, base);
  return ec == std::errc() && p == s.data() + s.size();
}

// Splits at every sep, keeping empty fields: in --font and --criterion an
// empty field is a value (an empty bound) or a mistake to report, never a
// field to drop, as CLI11's ->delimiter does.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    // At the last field pos is npos, and substr cuts the huge length down to what is left. "A,,B"
    // gives "A", "" and "B"; an empty text gives one empty field, so parts[0] exists for every
    // caller.
    parts.push_back(s.substr(start, pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return parts;
}

// The run kinds as the procedure reads them from GLO:STRING: case and
// leading blanks count, trailing blanks (the padding) do not.
constexpr std::string_view kRunKinds[] = {"Particular", "Global", "Clasificado"};

bool is_run_kind(std::string_view kind) {
  const size_t end = kind.find_last_not_of(' ');
  kind = end == std::string_view::npos ? std::string_view() : kind.substr(0, end + 1);
  for (std::string_view k : kRunKinds) {
    if (kind == k) return true;
  }
  return false;
}

// GLO:STRING from --kind, --retirement and --date-flag, or --params. A kind
// the procedure does not know would end the run with a message and nothing
// printed: it is refused here, and --params still passes any text.
bool build_params(const RunOptions& o, std::string* packed, std::string* error) {
  if (o.params) {
    *packed = *o.params;
    return true;
  }
  if (!o.kind) {
    *error = platform::tr(
        "--kind is needed: Particular, Global or Clasificado (or --params with the packed "
        "parameters)");
    return false;
  }
  if (!is_run_kind(*o.kind)) {
    *error = platform::fill(
        platform::tr("--kind must be Particular, Global or Clasificado, written so (case and "
                     "blanks count): \"{}\""),
        {*o.kind});
    return false;
  }
  std::string s = platform::pad_chars(*o.kind, 12);
  std::string flag = " ";
  std::string digits(8, ' ');
  if (o.retirement) {
    auto day = platform::parse_iso_date(*o.retirement);
    if (!day) {
      *error = "--retirement must be a date YYYY-MM-DD: " + *o.retirement;
      return false;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08d", *day);
    digits = buffer;
    flag = "1";
  }
  if (o.date_flag) {
    if (platform::char_count(*o.date_flag) != 1) {
      *error = "--date-flag takes one character";
      return false;
    }
    flag = *o.date_flag;
  }
  *packed = s + flag + digits;
  return true;
}

// Fields left out keep the defaults set first: size 8, colour 0, style 400. An empty field is not
// one left out: "Face,,255" is refused, because parse_number takes no empty text. On failure *a
// may be partly filled, so the caller must not go on with it.
bool parse_font(const std::string& text, nomdev::DialogAnswers* a, std::string* error) {
  std::vector<std::string> parts = split(text, ',');
  a->slcfont = true;
  a->typeface = parts[0];
  a->fontsize = 8;
  a->fontcolor = 0;
  a->fontstyle = 400;
  if (parts.size() > 4 || parts[0].empty()) {
    *error = "--font takes FACE[,SIZE[,COLOR[,STYLE]]]";
    return false;
  }
  if (parts.size() > 1 &&
      (!parse_number(parts[1], &a->fontsize) || a->fontsize <= 0 || a->fontsize > 200)) {
    *error = "--font: the size must be a whole number of points from 1 to 200";
    return false;
  }
  if (parts.size() > 2) {
    std::string c = parts[2];
    bool ok = c.rfind("0x", 0) == 0 || c.rfind("0X", 0) == 0
                  ? parse_number(std::string_view(c).substr(2), &a->fontcolor, 16)
                  : parse_number(c, &a->fontcolor);
    if (!ok || a->fontcolor < 0 || a->fontcolor > 0xFFFFFF) {
      *error = "--font: the colour must be 0xBBGGRR";
      return false;
    }
  }
  // The remainder by 4096 is the weight and the higher bits are the attributes. 4796 is 4096 +
  // 700, an italic of weight 700; 5096 leaves 1000 and is refused. The limit of 32768 leaves room
  // for just the three attribute bits.
  if (parts.size() > 3 && (!parse_number(parts[3], &a->fontstyle) || a->fontstyle < 0 ||
                           a->fontstyle % 4096 > 900 || a->fontstyle >= 32768)) {
    *error =
        "--font: the style is a weight 100-900 plus 4096 italic, 8192 underline, 16384 "
        "strikeout";
    return false;
  }
  return true;
}

// A comma cannot be part of a name or bound, since it would make a fifth field. Empty bounds are
// accepted, and so is a marker of 0 or less, which leaves the criterion not in force.
bool parse_criterion(const std::string& text, nomdat::QclEntry* e, std::string* error) {
  std::vector<std::string> parts = split(text, ',');
  if (parts.size() != 4 || !parse_number(parts[0], &e->MARCA)) {
    *error = "--criterion takes MARKER,NAME,LOW,HIGH with a whole-number marker: " + text;
    return false;
  }
  e->NOMBRE = parts[1];
  e->DESDE = parts[2];
  e->HASTA = parts[3];
  return true;
}

platform::Table* find_table(nomdat::ThreadData& db, std::string_view name) {
  for (platform::Table* t : db.Files.all()) {
    if (platform::same_text_upper(t->name(), name)) return t;
  }
  return nullptr;
}

// Compares exactly, so callers pass the table's own name() and not the word typed by the user.
bool is_run_table(std::string_view name) {
  return name == "CTT" || name == "OBR" || name == "SBCT" || name == "SMR";
}

// The first match wins: --library, the FMDEO_LIBRARY variable, then the program's folder and the
// library folder. The last path is returned untested; if nothing is there, dlopen reports it.
std::string library_path(const RunOptions& o, const std::string& program_path) {
  if (!o.library.empty()) return o.library;
  if (const char* env = std::getenv("FMDEO_LIBRARY")) return env;
  char exe[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length. When the
  // link cannot be read, the path the program was given stands in.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path = n > 0 ? std::string(exe, n) : program_path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  // Beside the program; else in the library folder relative to bin/,
  // wherever the prefix is (an installation and the build folder alike).
  std::string beside = dir + "/libfmdeo.so";
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return dir + "/" FMDEO_LIBDIR_FROM_BINDIR "/libfmdeo.so";
}

// The face of the windows: --ui, or desktop windows when a display is there,
// the terminal when a person sits at one, none otherwise. A desktop that
// cannot be had falls back to the terminal, saying why. `silent` tells
// whether nobody is asked: the answers of the options stand in.
bool choose_face(const RunOptions& o, bool* silent, std::string* error) {
  *silent = false;
  const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
  platform::SilentAnswers answers;
  answers.on_stop =
      o.on_stop == "continue" ? platform::StopAnswer::kContinue : platform::StopAnswer::kExit;
  answers.print = o.print.value_or(false);
  const std::string& face = o.ui;
  bool fall_back_to_terminal = face == "terminal" || (face.empty() && terminal);
  if (face == "gtk" || (face.empty() && platform::display_present())) {
    if (!platform::display_present()) {
      *error = "--ui gtk needs a display (DISPLAY or WAYLAND_DISPLAY)";
      return false;
    }
    std::string why;
    if (std::unique_ptr<platform::Face> desktop = platform::load_desktop_face(&why)) {
      platform::set_face(std::move(desktop));
      return true;
    }
    std::cerr << "fmdeo run: no desktop windows (" << why << "); the run goes on in the terminal\n";
    fall_back_to_terminal = face == "gtk" || terminal;
  }
  *silent = !fall_back_to_terminal;
  platform::set_face(fall_back_to_terminal ? platform::make_terminal_face()
                                           : platform::make_silent_face(answers));
  return true;
}

// A run whose preview nobody was asked about, and that no --print or
// --no-print answered, printed nothing: say so, and how to print.
void tell_why_not_printed(const RunOptions& o, bool silent) {
  const std::optional<platform::RunSummary>& summary = platform::last_run_summary();
  if (!silent || o.print || !summary || summary->pages == 0) return;
  if (!summary->sent.printer.empty() || !summary->sent.file.empty()) return;
  platform::notice(
      platform::tr("Nothing was printed: nobody was asked at the print preview (no terminal, no "
                   "display), and its answer is close unless --print is given"));
}

}  // namespace

int run_job(const RunOptions& given, const std::string& program_path) {
  // The base name of the outputs names files, never a folder: none given is
  // ./LQ, a folder given is LQ in it.
  RunOptions o = given;
  o.out = nomdev::complete_base_name(given.out);
  std::string error;
  nomdev::DialogAnswers answers;
  std::string packed;
  if (platform::Status st = check_widths(o); !st.ok()) return usage(st.text());
  if (!build_params(o, &packed, &error)) return usage(error);
  if (o.font && !parse_font(*o.font, &answers, &error)) return usage(error);
  std::vector<nomdat::QclEntry> criteria;
  for (const std::string& c : o.criteria) {
    nomdat::QclEntry e;
    if (!parse_criterion(c, &e, &error)) return usage(error);
    criteria.push_back(e);
  }
  if (o.clock) {
    auto clock = platform::parse_clock(*o.clock);
    if (!clock) return usage("--clock must be YYYY-MM-DDTHH:MM:SS: " + *o.clock);
    platform::set_fixed_clock(*clock);
  }

  if (platform::Status st = check_side_files(o); !st.ok()) return usage(st.text());

  bool silent = false;
  if (!choose_face(o, &silent, &error)) return usage(error);
  platform::set_event_log(o.events);
  platform::keep_previewed_pages(o.preview_pdf);
  nomdat::RUN.workbook = o.workbook;
  nomdat::RUN.standby_wait_seconds = o.standby_wait;
  nomdat::RUN.lock_wait_seconds = o.lock_wait;
  nomdat::RUN.archive = o.archive;
  nomdat::RUN.readers = o.readers;

  if (platform::Status st = nomdat::set_database(o.db, o.trace_db); !st.ok()) {
    std::cerr << "fmdeo run: " << st.text() << '\n';
    return 2;
  }
  nomdat::ThreadData& db = nomdat::thread();

  // The host has its tables open, except the four that the run opens itself
  // unless --open says otherwise.
  for (platform::Table* t : db.Files.all()) {
    if (!is_run_table(t->name())) (void)t->open(platform::kOpenReadWrite);
  }
  // CLI11 has split each entry at ':' and checked that a second part is "ro";
  // it keeps the parts of repeated entries apart but does not count them.
  for (const std::vector<std::string>& parts : o.open) {
    platform::Table* t = parts.empty() ? nullptr : find_table(db, parts[0]);
    if (!t || parts.size() > 2) {
      std::string entry;
      for (const std::string& p : parts) entry += (entry.empty() ? "" : ":") + p;
      return usage("--open takes TABLE or TABLE:ro with one of the host's tables: " + entry);
    }
    if (is_run_table(t->name())) {
      (void)t->open(parts.size() == 2 ? platform::kOpenReadOnly : platform::kOpenReadWrite);
    }
  }

  if (!o.current.empty()) {
    const std::string current =
        o.current[0] + (o.current.size() == 2 ? ":" + o.current[1] : std::string());
    int32_t cns = 0;
    if (!parse_number(o.current[0], &cns)) {
      return usage("--current takes CNS[:EMPLEADO] with a whole-number CNS: " + current);
    }
    if (o.current.size() == 2 && platform::char_count(o.current[1]) > db.LQE.EMPLEADO.width()) {
      return usage("--current: at most " + std::to_string(db.LQE.EMPLEADO.width()) +
                   " characters in EMPLEADO (" +
                   std::to_string(platform::char_count(o.current[1])) + " given)");
    }
    db.LQE.clear();
    db.LQE.CNS = cns;
    bool found;
    if (o.current.size() == 2) {
      db.LQE.EMPLEADO = o.current[1];
      found = db.Files.LQE.get("LQE:LQELLAVE");
    } else {
      found = db.Files.LQE.get("LQE:CNSLLAVE");
    }
    if (!found) {
      std::cerr << "fmdeo run: no settlement " << current << " in LQE"
                << (platform::file_error_text().empty() ? "" : ": " + platform::file_error_text())
                << '\n';
      return 2;
    }
  }

  GLO.STRING = packed;
  GLO.FILTRADO = o.filter;
  GLO.QCL.entries = criteria;
  GLO.QCL.current = 0;
  GLO.USUARIO = o.user;

  answers.cancel = o.cancel;
  answers.destino = o.dest;
  answers.tmpfile = o.out;
  answers.genprint = o.printer;
  answers.copies = static_cast<int16_t>(o.copies);
  answers.landscape = o.landscape;
  answers.show_dialog = platform::face().has_output_dialog() && !o.dest_given && !o.cancel;
  // Without a dialog to choose another, the outputs go where --out says:
  // a folder that cannot take them is refused before the walk.
  if (!answers.show_dialog && !o.cancel) {
    if (platform::Status st = check_output_folder(o); !st.ok()) return usage(st.text());
  }
  nomdev::set_dialog_answers(answers);
  platform::printer().device =
      o.current_printer ? *o.current_printer : platform::default_printer_name();

  std::string library = library_path(o, program_path);
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::cerr << "fmdeo run: cannot load " << library << ": " << dlerror() << '\n';
    return 2;
  }
  auto fmdeo = reinterpret_cast<void (*)()>(dlsym(handle, "FMDEO"));
  if (!fmdeo) {
    std::cerr << "fmdeo run: " << library << " has no FMDEO\n";
    return 2;
  }
  platform::install_cancel_handler();
  fmdeo();
  tell_why_not_printed(o, silent);

  for (platform::Table* t : db.Files.all()) {
    while (t->access_mode() != 0) (void)t->close();
  }
  // Ctrl-C (SIGINT), SIGTERM and SIGHUP end the run like a cancel; the
  // status tells which: 128 + the signal. Once the run's outputs were in
  // place, nothing was undone: the run's own outcome stands.
  if (platform::output_busy()) return 2;
  if (!platform::run_committed()) {
    if (int signal_number = platform::cancel_signal_number(); signal_number != 0) {
      return 128 + signal_number;
    }
    if (platform::cancel_requested()) return 130;
  }
  return platform::run_incomplete() ? 4 : 0;
}

}  // namespace hostprog
