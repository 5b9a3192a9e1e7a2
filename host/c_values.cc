// The C interface of the host's libraries (fmdeo_host.h), its values by
// name: the output dialog's answers (what O_GETDEV leaves in QXF:), the run
// options of this host, the GLO: and QXF: globals and the request and
// response bytes, the queue GLO:QCL, and the fields of the record buffers
// with the current settlement. Every value is checked as `fmdeo run` checks
// its options: never cut, never out of range.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "host/c_results.h"
#include "host/fmdeo_host.h"
#include "host/nomdat.h"
#include "host/nomdev.h"
#include "platform/day.h"
#include "platform/db/record.h"
#include "platform/db/table.h"
#include "platform/error_state.h"
#include "platform/text.h"

namespace nomhost {
namespace {

using nomdat::GLO;
using nomdat::QXF;

// ASCII letters taken in upper case on both sides.
bool same_name(std::string_view a, std::string_view b) {
  // Equal lengths are settled first, so the loop can index `b` with `a`'s positions without
  // running past its end.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only a to z are folded, whatever the locale; other bytes must match exactly. So "glo:fecha"
    // finds "GLO:FECHA", while an accented letter in two cases stays different.
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// A whole number in decimal (a colour also as 0xBBGGRR), all of the text.
std::optional<int64_t> parse_whole(std::string_view s, bool hex_allowed = false) {
  int base = 10;
  // The prefix is what selects base 16: "0xFF0000" gives 16711680, but "FF0000" is read as decimal
  // and refused. from_chars does not accept a prefix itself, so it is removed first.
  if (hex_allowed && (s.starts_with("0x") || s.starts_with("0X"))) {
    s.remove_prefix(2);
    base = 16;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // Stopping before the end means trailing characters, so "12a" and "12 " are refused rather than
  // read as 12. A value beyond int64_t comes back as an error in `ec`, and a bare "0x" is empty by
  // now.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// A date: a day number, or YYYY-MM-DD.
std::optional<int64_t> parse_date(std::string_view s) {
  // A hyphen anywhere sends the text to the ISO parser, so "-5" is tried as a date and never
  // reaches parse_whole as a negative day number.
  if (s.find('-') != std::string_view::npos) {
    if (std::optional<int32_t> day = platform::parse_iso_date(s)) return *day;
    return std::nullopt;
  }
  return parse_whole(s);
}

// Shared refusal for a text that does not parse; `form` says what was expected and the rejected
// text is quoted after it, as in "QXF:NCOPIAS takes a whole number: two".
int not_a_number(std::string_view name, std::string_view value, std::string_view form) {
  return fail(FMDEO_HOST_INVALID,
              std::string(name) + " takes " + std::string(form) + ": " + std::string(value));
}

// Shared refusal for a number that parsed but lies outside its inclusive limits: 0 copies gives
// "QXF:NCOPIAS: 0 is not allowed: a whole number from 1 to 999".
int out_of_range(std::string_view name, int64_t value, int64_t low, int64_t high) {
  return fail(FMDEO_HOST_INVALID, std::string(name) + ": " + std::to_string(value) +
                                      " is not allowed: a whole number from " +
                                      std::to_string(low) + " to " + std::to_string(high));
}

int unknown(std::string_view what, std::string_view name) {
  return fail(FMDEO_HOST_INVALID, "no " + std::string(what) + " " + std::string(name));
}

// ---- The dialog's answers ---------------------------------------------------

nomdev::DialogAnswers& answers() {
  // One set for the whole process, built on first use. It holds the answers given so far, so that
  // each setter can change one member and hand the complete set to nomdev.
  static nomdev::DialogAnswers given;
  return given;
}

// One row of the answer table. The pointer type held in `target` decides how a value is checked
// and stored: `width` matters only for a text, `low` and `high` only for the others.
struct Answer {
  const char* name;
  std::variant<std::string*, int16_t*, int32_t*, bool*> target;
  size_t width;  // a text's, in characters
  int64_t low, high;
};

// Built anew for each call, but its targets point into the static answers(), so writing through a
// row changes the kept set. The text limits come from the QXF fields themselves and follow them if
// they are resized.
std::vector<Answer> answer_table() {
  nomdev::DialogAnswers& a = answers();
  return {
      {"QXF:DESTINO", &a.destino, QXF.DESTINO.width(), 0, 0},
      {"QXF:TMPFILE", &a.tmpfile, QXF.TMPFILE.width(), 0, 0},
      {"QXF:GENPRINT", &a.genprint, QXF.GENPRINT.width(), 0, 0},
      {"QXF:TYPEFACE", &a.typeface, QXF.TYPEFACE.width(), 0, 0},
      {"QXF:NCOPIAS", &a.copies, 0, 1, 999},
      {"QXF:SLCFONT", &a.slcfont, 0, 0, 1},
      {"QXF:FONTSIZE", &a.fontsize, 0, 1, 200},
      {"QXF:FONTCOLOR", &a.fontcolor, 0, 0, 0xFFFFFF},
      {"QXF:FONTSTYLE", &a.fontstyle, 0, 0, 32767},
      {"QXF:LANDSCAPE", &a.landscape, 0, 0, 1},
  };
}

// The result points into `table`, so the caller must keep the vector in a named variable for as
// long as it uses the row.
const Answer* find_answer(const std::vector<Answer>& table, std::string_view name) {
  for (const Answer& a : table) {
    if (same_name(a.name, name)) return &a;
  }
  return nullptr;
}

// Common end of both answer setters, for a value given as text or as a number. All checks come
// before the store, so a refused value leaves the earlier answer in force.
int set_answer_number(const Answer& a, int64_t value) {
  // The numeric entry point can name a text answer. Its row has limits 0 to 0, which mean nothing,
  // so it is refused before the range test.
  if (std::holds_alternative<std::string*>(a.target)) {
    return fail(FMDEO_HOST_INVALID, std::string(a.name) + " takes a text");
  }
  if (value < a.low || value > a.high) return out_of_range(a.name, value, a.low, a.high);
  // A weight 100-900 and the three marks, as the dialog composes it.
  if (std::string_view(a.name) == "QXF:FONTSTYLE" && value % 4096 > 900) {
    // The marks are multiples of 4096, so the remainder is the weight: 4796 is 700 plus italic and
    // passes, while 5000 leaves 904 and is refused even though it is below 32767.
    return fail(FMDEO_HOST_INVALID,
                "QXF:FONTSTYLE: " + std::to_string(value) +
                    " is not a weight 100-900 plus 4096 italic, 8192 underline, 16384 strikeout");
  }
  // The variant holds one pointer type, so just one of these three stores runs. The casts rely on
  // the row's `high` fitting its target; keep that true when adding a row.
  if (auto* s = std::get_if<int16_t*>(&a.target)) **s = static_cast<int16_t>(value);
  if (auto* i = std::get_if<int32_t*>(&a.target)) **i = static_cast<int32_t>(value);
  if (auto* b = std::get_if<bool*>(&a.target)) **b = value != 0;
  // Changing answers() alone is not enough: the set is handed to nomdev after every change.
  nomdev::set_dialog_answers(answers());
  return FMDEO_HOST_OK;
}

// ---- Globals ----------------------------------------------------------------

struct Global {
  const char* name;
  std::variant<platform::Text*, int32_t*, int16_t*, uint8_t*> target;
  bool settable;  // by the host before the call; the rest only read back
  bool date;      // a day number
};

// The request and response bytes are the calling thread's, reached only
// when named (the thread's instance opens the database).
std::vector<Global> global_table(std::string_view name) {
  const bool thread_byte = same_name(name, "GLOBALREQUEST") || same_name(name, "GLOBALRESPONSE");
  nomdat::ThreadData* thread = thread_byte ? &nomdat::thread() : nullptr;
  if (thread) {
    // For these two names the table holds nothing else, and the general table below omits them, so
    // a table serves only the name it was built for.
    return {{"GLOBALREQUEST", &thread->GLOBALREQUEST, true, false},
            {"GLOBALRESPONSE", &thread->GLOBALRESPONSE, true, false}};
  }
  // Rows with `settable` false can be read back but not written; both global setters enforce that
  // through not_settable().
  return {
      {"GLO:STRING", &GLO.STRING, true, false},
      {"GLO:E_D", &GLO.E_D, true, false},
      {"GLO:E_H", &GLO.E_H, true, false},
      {"GLO:FILTRADO", &GLO.FILTRADO, true, false},
      {"GLO:USUARIO", &GLO.USUARIO, true, false},
      {"GLO:FECHA", &GLO.FECHA, true, true},
      {"GLO:HORA", &GLO.HORA, true, false},
      {"QXF:PROCESO", &QXF.PROCESO, false, false},
      {"QXF:DESTINO", &QXF.DESTINO, false, false},
      {"QXF:GENPRINT", &QXF.GENPRINT, false, false},
      {"QXF:SAVPRINTER", &QXF.SAVPRINTER, false, false},
      {"QXF:TMPFILE", &QXF.TMPFILE, false, false},
      {"QXF:NCOPIAS", &QXF.NCOPIAS, false, false},
      {"QXF:SLCFONT", &QXF.SLCFONT, false, false},
      {"QXF:TYPEFACE", &QXF.TYPEFACE, false, false},
      {"QXF:FONTSIZE", &QXF.FONTSIZE, false, false},
      {"QXF:FONTCOLOR", &QXF.FONTCOLOR, false, false},
      {"QXF:FONTSTYLE", &QXF.FONTSTYLE, false, false},
      {"QXF:LANDSCAPE", &QXF.LANDSCAPE, false, false},
  };
}

// As with find_answer(), the result points into the caller's vector and is valid only while that
// vector lives.
const Global* find_global(const std::vector<Global>& table, std::string_view name) {
  for (const Global& g : table) {
    if (same_name(g.name, name)) return &g;
  }
  return nullptr;
}

// Points the host to the answer functions, since the globals that are not settable here are the
// QXF: ones.
int not_settable(const Global& g) {
  return fail(FMDEO_HOST_INVALID,
              std::string(g.name) +
                  " is left by the output dialog: give its answer with fmdeo_host_set_answer");
}

int set_global_number(const Global& g, int64_t value) {
  // fmdeo_host_set_global has already tested this, but fmdeo_host_set_global_number comes straight
  // here, so the test must stay.
  if (!g.settable) return not_settable(g);
  if (std::holds_alternative<platform::Text*>(g.target)) {
    return fail(FMDEO_HOST_INVALID, std::string(g.name) + " takes a text");
  }
  // The range is tested before narrowing: 256 for a byte is refused instead of wrapping to 0.
  if (auto* b = std::get_if<uint8_t*>(&g.target)) {
    if (value < 0 || value > 255) return out_of_range(g.name, value, 0, 255);
    **b = static_cast<uint8_t>(value);
  }
  if (auto* i = std::get_if<int32_t*>(&g.target)) {
    // Negative numbers are refused although the type could hold them; this also covers day numbers
    // passed through the numeric setter, which skips parse_date().
    if (value < 0 || value > INT32_MAX) return out_of_range(g.name, value, 0, INT32_MAX);
    **i = static_cast<int32_t>(value);
  }
  return FMDEO_HOST_OK;
}

// An empty result means the global is a text. The byte and the 16-bit and 32-bit integers are
// widened to one type for the readers.
std::optional<int64_t> global_number(const Global& g) {
  if (auto* b = std::get_if<uint8_t*>(&g.target)) return **b;
  if (auto* s = std::get_if<int16_t*>(&g.target)) return **s;
  if (auto* i = std::get_if<int32_t*>(&g.target)) return **i;
  return std::nullopt;
}

// ---- Record fields -------------------------------------------------------

// The field "TABLE:COLUMN" of the calling thread's record buffers.
const platform::FieldRef* find_field(std::string_view name) {
  // The name splits at its first colon: "LQE:CNS" looks for the column CNS in the table LQE. A
  // name without a colon cannot be a field.
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) return nullptr;
  // The buffers belong to the calling thread, so a field set on one thread must be read, and used
  // by the run, on that same thread.
  for (platform::Table* t : nomdat::thread().Files.all()) {
    if (same_name(t->name(), name.substr(0, colon)))
      return t->record().find(name.substr(colon + 1));
  }
  return nullptr;
}

// Text form of a field for reading back. Dates held as int64_t come out as day numbers, which
// parse_date() accepts again.
std::string value_text(const platform::Value& v) {
  if (const int64_t* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const double* d = std::get_if<double>(&v)) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest decimal that reads back as the same
    // double, always with a point: 0.1 gives "0.1", not a long tail of digits. 64 bytes are ample
    // for that form.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
  }
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  return std::string();
}

}  // namespace
}  // namespace nomhost

using nomhost::fail;
using nomhost::guarded;
using nomhost::null_text;

extern "C" {

int fmdeo_host_set_answer(const char* name, const char* value) {
  return guarded([&] {
    // The name is tested before the value because the refusal of a NULL value uses the name in its
    // message.
    if (!name) return null_text("the name");
    if (!value) return null_text(name);
    // Kept in a local because `a` points into it until the end of the call.
    const std::vector<nomhost::Answer> table = nomhost::answer_table();
    const nomhost::Answer* a = nomhost::find_answer(table, name);
    if (!a) return nomhost::unknown("answer of the output dialog", name);
    if (auto* s = std::get_if<std::string*>(&a->target)) {
      // The limit counts characters, not bytes, so a multibyte letter takes one place. A longer
      // text is refused whole and the earlier answer stays.
      if (platform::char_count(value) > a->width)
        return nomhost::too_long(a->name, value, a->width);
      **s = value;
      nomdev::set_dialog_answers(nomhost::answers());
      return FMDEO_HOST_OK;
    }
    // Only the colour accepts hexadecimal; "0x10" for any other answer fails as not a whole
    // number.
    const bool colour = std::string_view(a->name) == "QXF:FONTCOLOR";
    std::optional<int64_t> number = nomhost::parse_whole(value, colour);
    if (!number) {
      return nomhost::not_a_number(a->name, value, colour ? "a colour 0xBBGGRR" : "a whole number");
    }
    return nomhost::set_answer_number(*a, *number);
  });
}

// Skips the parsing but shares set_answer_number() with the text form, so limits and the style
// check are the same in both.
int fmdeo_host_set_answer_number(const char* name, int64_t value) {
  return guarded([&] {
    if (!name) return null_text("the name");
    const std::vector<nomhost::Answer> table = nomhost::answer_table();
    const nomhost::Answer* a = nomhost::find_answer(table, name);
    if (!a) return nomhost::unknown("answer of the output dialog", name);
    return nomhost::set_answer_number(*a, value);
  });
}

int fmdeo_host_clear_answers(void) {
  return guarded([&] {
    // Assigning a fresh object also resets the cancel and show-dialog settings, which live in the
    // same set as the answers.
    nomhost::answers() = nomdev::DialogAnswers{};
    nomdev::set_dialog_answers(nomhost::answers());
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_dialog_cancelled(int cancelled) {
  return guarded([&] {
    // Any nonzero value cancels. The other answers are kept, so a later call with 0 brings them
    // back into use.
    nomhost::answers().cancel = cancelled != 0;
    nomdev::set_dialog_answers(nomhost::answers());
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_dialog_shown(int shown) {
  return guarded([&] {
    // Like the cancel flag, this changes one member and passes the whole set on, leaving the given
    // answers as they are.
    nomhost::answers().show_dialog = shown != 0;
    nomdev::set_dialog_answers(nomhost::answers());
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_option(const char* name, int64_t value) {
  return guarded([&] {
    if (!name) return null_text("the option");
    // Option names are compared exactly, unlike the names of globals and fields: "Workbook" is not
    // found.
    const std::string_view option = name;
    // Handled apart from the waits because its target is a bool with its own range of 0 to 1.
    if (option == "workbook") {
      if (value < 0 || value > 1) return nomhost::out_of_range(option, value, 0, 1);
      nomdat::RUN.workbook = value != 0;
      return FMDEO_HOST_OK;
    }
    // Both waits share the check and the store below, through a pointer to the chosen setting; a
    // null pointer means the name matched neither.
    int* seconds = option == "lock-wait"      ? &nomdat::RUN.lock_wait_seconds
                   : option == "standby-wait" ? &nomdat::RUN.standby_wait_seconds
                                              : nullptr;
    if (!seconds) {
      return fail(FMDEO_HOST_INVALID,
                  "no option " + std::string(option) + ": workbook, lock-wait or standby-wait");
    }
    // The limit is one day in seconds, 24 * 3600; testing it first also makes the cast to int
    // lossless.
    if (value < 0 || value > 86400) return nomhost::out_of_range(option, value, 0, 86400);
    *seconds = static_cast<int>(value);
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_set_global(const char* name, const char* value) {
  return guarded([&] {
    if (!name) return null_text("the name");
    if (!value) return null_text(name);
    const std::vector<nomhost::Global> table = nomhost::global_table(name);
    const nomhost::Global* g = nomhost::find_global(table, name);
    if (!g) return nomhost::unknown("global", name);
    // Tested before the type is looked at, because the text branch below stores directly and does
    // not pass through set_global_number().
    if (!g->settable) return nomhost::not_settable(*g);
    if (auto* t = std::get_if<platform::Text*>(&g->target)) {
      if (platform::char_count(value) > (*t)->width()) {
        return nomhost::too_long(g->name, value, (*t)->width());
      }
      **t = value;
      return FMDEO_HOST_OK;
    }
    // Only a row marked as a date accepts YYYY-MM-DD; the result is a day number either way and
    // still has to pass the range check of set_global_number().
    std::optional<int64_t> number =
        g->date ? nomhost::parse_date(value) : nomhost::parse_whole(value);
    if (!number) {
      return nomhost::not_a_number(g->name, value,
                                   g->date ? "a day number or YYYY-MM-DD" : "a whole number");
    }
    return nomhost::set_global_number(*g, *number);
  });
}

// A date is given here as its day number. Naming a text global is refused in set_global_number().
int fmdeo_host_set_global_number(const char* name, int64_t value) {
  return guarded([&] {
    if (!name) return null_text("the name");
    const std::vector<nomhost::Global> table = nomhost::global_table(name);
    const nomhost::Global* g = nomhost::find_global(table, name);
    if (!g) return nomhost::unknown("global", name);
    return nomhost::set_global_number(*g, value);
  });
}

int fmdeo_host_get_global(const char* name, char* buffer, size_t size, size_t* length) {
  return guarded([&] {
    if (!name) return null_text("the name");
    const std::vector<nomhost::Global> table = nomhost::global_table(name);
    const nomhost::Global* g = nomhost::find_global(table, name);
    if (!g) return nomhost::unknown("global", name);
    if (auto* t = std::get_if<platform::Text*>(&g->target)) {
      return nomhost::copy_out((*t)->str(), buffer, size, length);
    }
    // The dereference relies on the text branch above having returned: global_number() is empty
    // only for a text.
    return nomhost::copy_out(std::to_string(*nomhost::global_number(*g)), buffer, size, length);
  });
}

int fmdeo_host_get_global_number(const char* name, int64_t* value) {
  return guarded([&] {
    if (!name) return null_text("the name");
    if (!value) return null_text("the value");
    const std::vector<nomhost::Global> table = nomhost::global_table(name);
    const nomhost::Global* g = nomhost::find_global(table, name);
    if (!g) return nomhost::unknown("global", name);
    std::optional<int64_t> number = nomhost::global_number(*g);
    // A text is refused rather than converted, even if it holds digits, and `*value` is left
    // untouched.
    if (!number) return fail(FMDEO_HOST_INVALID, std::string(g->name) + " is a text");
    *value = *number;
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_clear_criteria(void) {
  return guarded([&] {
    // Replaces the whole queue, so the current position goes back to its initial value along with
    // the entries.
    nomdat::GLO.QCL = {};
    return FMDEO_HOST_OK;
  });
}

// Adds one entry at the end, so the queue keeps the order of the calls. Unlike the setters by
// name, it takes a NULL text as an empty one.
int fmdeo_host_add_criterion(int32_t marker, const char* name, const char* low, const char* high) {
  return guarded([&] {
    nomdat::QclEntry entry;
    entry.MARCA = marker;
    entry.NOMBRE = name ? name : "";
    entry.DESDE = low ? low : "";
    entry.HASTA = high ? high : "";
    nomdat::GLO.QCL.entries.push_back(std::move(entry));
    return FMDEO_HOST_OK;
  });
}

// Reports the queue's position as an index; it moves nothing.
int fmdeo_host_current_criterion(size_t* index) {
  return guarded([&] {
    if (!index) return null_text("the index");
    *index = nomdat::GLO.QCL.current;
    return FMDEO_HOST_OK;
  });
}

int fmdeo_host_read_settlement(int32_t cns, const char* employee) {
  return guarded([&] {
    nomdat::ThreadData& db = nomdat::thread();
    // Checked before the buffer is cleared, so that a code that is too long leaves the record read
    // earlier in place.
    if (employee && platform::char_count(employee) > db.LQE.EMPLEADO.width()) {
      return nomhost::too_long("LQE:EMPLEADO", employee, db.LQE.EMPLEADO.width());
    }
    // Cleared before the key fields are set, so that nothing of the previous settlement remains
    // beside the new key.
    db.LQE.clear();
    db.LQE.CNS = cns;
    if (employee) db.LQE.EMPLEADO = employee;
    // The key follows what was given: with an employee the number and the code both count, without
    // one the number alone. The fields must be set before this call.
    const bool found = db.Files.LQE.get(employee ? "LQE:LQELLAVE" : "LQE:CNSLLAVE");
    if (found) return FMDEO_HOST_OK;
    const std::string which =
        std::to_string(cns) + (employee ? std::string(":") + employee : std::string());
    // After a failed read the buffer would still hold the key just set, which could pass for a
    // settlement. The error is read after this, so the clearing must not disturb the error state.
    db.LQE.clear();
    // Separates a settlement that does not exist from a read that failed, so the caller gets a
    // different result for each.
    if (platform::error_code() != platform::kNotFound) {
      return fail(FMDEO_HOST_DATABASE,
                  "cannot read the settlement " + which + " in LQE: " + platform::error_text() +
                      (platform::file_error_text().empty() ? std::string()
                                                           : ": " + platform::file_error_text()));
    }
    return fail(FMDEO_HOST_NOT_FOUND, "no settlement " + which + " in LQE");
  });
}

// Changes the calling thread's record buffer only; nothing here writes the table. Each kind of
// field is parsed and checked before it is stored, so a refused value leaves the field as it was.
int fmdeo_host_set_field(const char* name, const char* value) {
  return guarded([&] {
    if (!name) return null_text("the name");
    if (!value) return null_text(name);
    const platform::FieldRef* f = nomhost::find_field(name);
    if (!f) return nomhost::unknown("record field", name);
    switch (f->kind) {
      case platform::FieldKind::kText:
        if (platform::char_count(value) > f->width()) {
          return nomhost::too_long(name, value, f->width());
        }
        f->set_text(value);
        return FMDEO_HOST_OK;
      case platform::FieldKind::kReal: {
        const std::string_view text = value;
        double number = 0;
        // from_chars ignores the locale: the decimal mark is a point and there are no group
        // separators, so "1234.50" is taken and "1.234,50" is refused.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
          return nomhost::not_a_number(name, value, "an amount");
        }
        f->set(platform::Value(number));
        return FMDEO_HOST_OK;
      }
      // Whole numbers and dates share this path; a date differs in also accepting YYYY-MM-DD and
      // in not going below 0.
      case platform::FieldKind::kLong:
      case platform::FieldKind::kDate: {
        const bool date = f->kind == platform::FieldKind::kDate;
        std::optional<int64_t> number =
            date ? nomhost::parse_date(value) : nomhost::parse_whole(value);
        if (!number) {
          return nomhost::not_a_number(name, value,
                                       date ? "a day number or YYYY-MM-DD" : "a whole number");
        }
        // Parsing yields 64 bits, so 3000000000 gets this far and is refused here, before it
        // reaches a field with a 32-bit range.
        if (*number < INT32_MIN || *number > INT32_MAX || (date && *number < 0)) {
          return nomhost::out_of_range(name, *number, date ? 0 : INT32_MIN, INT32_MAX);
        }
        f->set(platform::Value(*number));
        return FMDEO_HOST_OK;
      }
    }
    // Every case above returns, so this is reached only by a kind the switch does not list; a new
    // kind needs its own case.
    return fail(FMDEO_HOST_FAILED, "a field of an unknown kind");
  });
}

int fmdeo_host_get_field(const char* name, char* buffer, size_t size, size_t* length) {
  return guarded([&] {
    if (!name) return null_text("the name");
    const platform::FieldRef* f = nomhost::find_field(name);
    if (!f) return nomhost::unknown("record field", name);
    // A whole number, date or amount read this way can be given back to fmdeo_host_set_field
    // unchanged.
    return nomhost::copy_out(nomhost::value_text(f->get()), buffer, size, length);
  });
}

int fmdeo_host_clear_record(const char* table) {
  return guarded([&] {
    if (!table) return null_text("the table");
    for (platform::Table* t : nomdat::thread().Files.all()) {
      if (nomhost::same_name(t->name(), table)) {
        // Empties the buffer of the calling thread, not the table's stored records; the first
        // table with a matching name ends the search.
        t->record().clear();
        return FMDEO_HOST_OK;
      }
    }
    return nomhost::unknown("table", table);
  });
}

}  // extern "C"
