// Printer settings and printing through libcups. The settings are one object
// for the whole process, as the host's printer setup is; like the report
// that uses them they belong to the thread that runs the report and are not
// guarded. Which CUPS server is asked follows libcups' own rules (the
// CUPS_SERVER environment variable, client.conf, the local scheduler).
#include "platform/pages/printer.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string cups_error() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

}  // namespace

PrinterSettings& printer() {
  static PrinterSettings settings;
  return settings;
}

std::string default_printer_name() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::string name;
  if (const cups_dest_t* d = cupsGetDest(nullptr, nullptr, count, dests); d != nullptr) {
    name = d->name;
  }
  cupsFreeDests(count, dests);
  return name;
}

std::string print_failure_text(const std::string& device, const std::string& cause) {
  if (device.empty()) return std::string(kPrintFailure) + ": no hay ninguna impresora elegida";
  return std::string(kPrintFailure) + " en \"" + device + "\": " + cause;
}

Status print_pdf_file(const std::string& device, const std::string& pdf_path, int copies,
                      const std::string& title) {
  auto failed = [&](const std::string& cause) {
    return Status::io(print_failure_text(device, cause));
  };
  if (device.empty()) return failed("");
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(pdf_path.c_str(), "rb"));
  if (file == nullptr) {
    return failed(std::string("no se pudieron leer las paginas (") + std::strerror(errno) + ")");
  }
  // Asked first, as the job request alone says too little when the queue is
  // missing.
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, device.c_str(), nullptr);
  if (dest == nullptr) {
    return failed("el sistema de impresion no la conoce (" + cups_error() + ")");
  }
  cupsFreeDests(1, dest);
  cups_option_t* options = nullptr;
  int num_options = 0;
  num_options =
      cupsAddOption("copies", std::to_string(std::max(copies, 1)).c_str(), num_options, &options);
  const int job =
      cupsCreateJob(CUPS_HTTP_DEFAULT, device.c_str(), title.c_str(), num_options, options);
  cupsFreeOptions(num_options, options);
  if (job == 0) {
    return failed("la impresora no acepto el trabajo (" + cups_error() + ")");
  }
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, device.c_str(), job, title.c_str(), CUPS_FORMAT_PDF,
                        1) != HTTP_STATUS_CONTINUE) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, device.c_str(), job, 0);
    return failed("la impresora no acepto el trabajo (" + cups_error() + ")");
  }
  bool sent = true;
  std::vector<char> buffer(64 * 1024);  // on the heap: threads' stacks may be small
  size_t n = 0;
  while (sent && (n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer.data(), n) == HTTP_STATUS_CONTINUE;
  }
  const bool read_failed = std::ferror(file.get()) != 0;
  // The document request is ended even after a failure, so that the
  // connection is left in order.
  const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, device.c_str());
  if (read_failed) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, device.c_str(), job, 0);
    return failed("no se pudieron leer las paginas");
  }
  if (!sent || status > IPP_STATUS_OK_CONFLICTING) {
    return failed("el trabajo no llego a la impresora (" + cups_error() + ")");
  }
  return Status();
}

}  // namespace platform
