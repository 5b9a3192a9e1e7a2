// Printer settings and printing. The settings belong to the whole
// application, as the host's printer setup does; printing sends a PDF to a
// CUPS queue or, when printing to a file, writes it there.
#ifndef PLATFORM_PAGES_PRINTER_H_
#define PLATFORM_PAGES_PRINTER_H_

#include <string>

#include "platform/status.h"

namespace platform {

struct PrinterSettings {
  std::string device;  // the current printer (a CUPS queue name)
  bool print_to_file = false;
  std::string file_name;  // where print-to-file writes
  int copies = 1;
};
PrinterSettings& printer();

// The system's default printer (CUPS), empty when there is none.
std::string default_printer_name();

// The one message of a printing that failed, in the run's language: it names
// the printer (or says that none was chosen) and the cause, never a file of
// the run: "No se pudo imprimir en \"Oficina\": ...".
inline constexpr char kPrintFailure[] = "No se pudo imprimir";
std::string print_failure_text(const std::string& device, const std::string& cause);

// Sends a PDF file to the CUPS queue `device` with `copies`, as a job titled
// `title`. A failure's text is print_failure_text's.
Status print_pdf_file(const std::string& device, const std::string& pdf_path, int copies,
                      const std::string& title);

}  // namespace platform

#endif  // PLATFORM_PAGES_PRINTER_H_
