#include "host/prog_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/nomdat.h"
#include "platform/new_file.h"
#include "platform/text.h"

namespace hostprog {
namespace {

struct Width {
  const char* option;
  std::optional<std::string_view> value;
  size_t limit;
};

// The face of FACE[,SIZE[,COLOR[,STYLE]]].
std::string_view font_face(std::string_view font) { return font.substr(0, font.find(',')); }

}  // namespace

bool check_widths(const RunOptions& o, std::string* error) {
  using nomdat::GLO;
  using nomdat::QXF;
  const Width widths[] = {
      {"--params", o.params, GLO.STRING.width()},
      {"--filter", o.filter, GLO.FILTRADO.width()},
      {"--user", o.user, GLO.USUARIO.width()},
      {"--dest", o.dest, QXF.DESTINO.width()},
      {"--out", o.out, QXF.TMPFILE.width()},
      {"--printer", o.printer, QXF.GENPRINT.width()},
      // The current printer is kept in QXF:SAVPRINTER when "Disco" takes over.
      {"--current-printer", o.current_printer, QXF.SAVPRINTER.width()},
      {"--font", o.font ? std::optional(font_face(*o.font)) : std::nullopt, QXF.TYPEFACE.width()},
  };
  for (const Width& w : widths) {
    if (w.value && platform::char_count(*w.value) > w.limit) {
      *error = std::string(w.option) + ": at most " + std::to_string(w.limit) + " characters" +
               (std::string_view(w.option) == "--font" ? " in the face" : "") + " (" +
               std::to_string(platform::char_count(*w.value)) + " given)";
      return false;
    }
  }
  return true;
}

bool check_side_files(const RunOptions& o, std::string* error) {
  if (!o.events.empty()) {
    // The log is appended to; opening it now creates it as the run would.
    int fd = ::open(o.events.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
      *error = "--events: cannot write " + o.events + ": " + std::strerror(errno);
      return false;
    }
    ::close(fd);
  }
  if (!o.preview_pdf.empty()) {
    struct stat st {};
    if (::stat(o.preview_pdf.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      *error = "--preview-pdf: cannot write " + o.preview_pdf + ": " + std::strerror(EISDIR);
      return false;
    }
    // The PDF is written as a new file beside its name: try that now.
    platform::NewFile probe;
    platform::Status created = probe.create(o.preview_pdf);
    if (!created.ok()) {
      *error = "--preview-pdf: " + created.text();
      return false;
    }
  }
  return true;
}

}  // namespace hostprog
