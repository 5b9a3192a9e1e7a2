// Output destinations: the printer redirected into a file ("Disco"), the
// export file prepared ("Archivo"), the page pictures copied to numbered
// files with their index ("MetaFile"), the preview and printing.
#include <cstdio>

#include "platform/printer.h"
#include "platform/table.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "procedure/run.h"

namespace fmdeo {

using nomdat::QXF;

namespace {

constexpr char kIndexFirstLine[] =
    "#REPORT,AT(365,1781,9958,8615),PAPER(256,11000,11000)#DETAIL,AT(,,,219)";

void ReportWriteFailure(const std::string& file) {
  std::string reason = platform::FileErrorText();
  platform::Message("No se pudo escribir " + file + (reason.empty() ? "" : ": " + reason),
                    "Atencion", platform::Icon::kExclamation);
}

}  // namespace

bool Run::IsDisco() const { return platform::SameText(QXF.DESTINO, "Disco"); }
bool Run::IsArchivo() const { return platform::SameTextUpper(QXF.DESTINO, "Archivo"); }
bool Run::IsMetaFile() const { return platform::SameTextUpper(QXF.DESTINO, "MetaFile"); }

std::string Run::TmpFile() const { return std::string(QXF.TMPFILE.clip()); }

// Page file n: T, the number in at least three digits, ".wmf".
std::string PageFileName(const std::string& base, int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return base + digits + ".wmf";
}

void Run::RedirigeImpresora() {
  platform::PrinterSettings& printer = platform::Printer();
  QXF.SAVPRINTER = printer.device;
  printer.device = std::string(QXF.GENPRINT.clip());
  printer.print_to_file = true;
  printer.file_name = TmpFile();
}

void Run::PreparaExportacion() {
  // Whatever file had the name is gone; a new empty one is open.
  ASC4.SetName(TmpFile() + ".qxt");
  ASC4.Open(platform::kOpenReadWrite);
  ASC4.Close();
  ASC4.Remove();
  ASC4.Create();
  ASC4.Close();
  if (!ASC4.Open(platform::kOpenReadWrite)) ReportWriteFailure(ASC4.name());
}

void Run::CopiaPaginas() {
  const std::string base = TmpFile();
  int n = 0;
  for (const platform::PageQueueEntry& entry : queue) {
    ASC4.SetName(platform::Clip(entry.FILENAME));
    if (!ASC4.Open(platform::kReadOnly | platform::kDenyAll)) {
      ASC4.Close();
      continue;
    }
    if (ASC4.Bytes() == 0) {
      ASC4.Close();
      continue;
    }
    ASC4.Close();
    ++n;
    std::string target = PageFileName(base, n);
    if (!ASC4.Copy(target)) ReportWriteFailure(target);
  }
  if (n == 0) return;
  std::string index = base + ".wqx";
  ASC4.SetName(index);
  ASC4.Remove();
  ASC4.Create();
  ASC4.Close();
  bool ok = ASC4.Open(platform::kOpenReadWrite);
  ASC4.STRING = kIndexFirstLine;
  ok = ok && ASC4.Add();
  for (int i = 1; ok && i <= n; ++i) {
    ASC4.STRING = PageFileName(base, i);
    ok = ASC4.Add();
  }
  if (!ok) ReportWriteFailure(index);
  ASC4.Close();
}

void Run::MuestraPreview() {
  preview->Init(queue);
  preview->SetINIManager(true);
  preview->SetDefaultPages(true);
  bool print = !cancelled_ && preview->Display(0, 1, 1, 1);
  report->SetPrintOnClose(print);
  preview->Kill();
  if (IsArchivo()) ASC4.Close();
  std::string error;
  if (!report->Close(&error)) {
    platform::Message("No se pudo imprimir: " + error, "Atencion", platform::Icon::kExclamation);
  }
  queue.clear();
}

}  // namespace fmdeo
