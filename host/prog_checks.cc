#include "host/prog_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/destinations.h"
#include "host/nomdat.h"
#include "platform/files/new_file.h"
#include "platform/own_texts.h"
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

platform::Status check_widths(const RunOptions& o) {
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
      return platform::Status::invalid(
          std::string(w.option) + ": at most " + std::to_string(w.limit) + " characters" +
          (std::string_view(w.option) == "--font" ? " in the face" : "") + " (" +
          std::to_string(platform::char_count(*w.value)) + " given)");
    }
  }
  return platform::Status();
}

platform::Status check_side_files(const RunOptions& o) {
  if (!o.archive.empty()) {
    // The archive is a folder that is there: a run never makes one.
    struct stat folder {};
    const int error = ::stat(o.archive.c_str(), &folder) != 0         ? errno
                      : !S_ISDIR(folder.st_mode)                      ? ENOTDIR
                      : ::access(o.archive.c_str(), W_OK | X_OK) != 0 ? errno
                                                                      : 0;
    if (error != 0) {
      return platform::Status::invalid("--archive: cannot write into the folder " + o.archive +
                                       ": " + std::strerror(error));
    }
  }
  if (!o.events.empty()) {
    // The log is appended to, never through a symlink (the run opens it
    // with O_NOFOLLOW): a link there is refused now, its target untouched.
    // A log that is not there yet is made here to try it, and removed
    // again: the run makes it with its first event.
    struct stat link {};
    if (::lstat(o.events.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return platform::Status::invalid("--events: cannot write " + o.events +
                                       ": it is a symbolic link");
    }
    int fd = ::open(o.events.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    const bool made = fd < 0 && errno == ENOENT;
    if (made) {
      fd = ::open(o.events.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
      return platform::Status::invalid("--events: cannot write " + o.events + ": " +
                                       std::strerror(errno));
    }
    ::close(fd);
    if (made) ::unlink(o.events.c_str());
  }
  if (!o.preview_pdf.empty()) {
    struct stat st {};
    if (::stat(o.preview_pdf.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return platform::Status::invalid("--preview-pdf: cannot write " + o.preview_pdf + ": " +
                                       std::strerror(EISDIR));
    }
    // The PDF is written as a new file beside its name: try that now.
    platform::NewFile probe;
    platform::Status created = probe.create(o.preview_pdf);
    if (!created.ok()) return created.prefixed("--preview-pdf: ");
  }
  return platform::Status();
}

platform::Status check_output_folder(const RunOptions& o) {
  if (nomdev::destination_kind(o.dest) == nomdev::DestinationKind::kPrinter) {
    return platform::Status();
  }
  std::string folder = platform::folder_part(o.out);
  if (folder.size() > 1) folder.pop_back();
  if (folder.empty()) folder = ".";
  struct stat st {};
  int error = 0;
  if (::stat(folder.c_str(), &st) != 0) {
    error = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
  } else {
    // The outputs are written as new files beside T: try one now, under a
    // temporary's name (access() would let root pass a folder of a
    // read-only file system).
    const std::string probe = platform::temporary_prefix(o.out) + "probe";
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
      error = errno;
    } else if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
    }
  }
  if (error == 0) return platform::Status();
  return platform::Status::invalid(
      platform::fill(platform::tr("--out: the files of {} cannot be written in the folder {}: {}"),
                     {o.out, folder, std::strerror(error)}));
}

}  // namespace hostprog
