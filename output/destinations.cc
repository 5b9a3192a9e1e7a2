// Output destinations: the printer redirected into a file ("Disco"), the
// export file prepared ("Archivo"), the page pictures copied to numbered
// files with their index ("MetaFile"), the preview and printing.
#include <cstdio>

#include "output/workbook.h"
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

void report_write_failure(const std::string& file, const platform::Status& st) {
  platform::mark_run_incomplete();
  platform::message("No se pudo escribir " + file + (st.text().empty() ? "" : ": " + st.text()),
                    "Atencion", platform::Icon::kExclamation);
}

// Page file n: T, the number in at least three digits, ".wmf".
std::string page_file_name(const std::string& base, int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return base + digits + ".wmf";
}

}  // namespace

bool Run::is_disco() const { return platform::same_text(QXF.DESTINO, "Disco"); }
bool Run::is_archivo() const { return platform::same_text_upper(QXF.DESTINO, "Archivo"); }
bool Run::is_meta_file() const { return platform::same_text_upper(QXF.DESTINO, "MetaFile"); }

std::string Run::tmp_file() const { return std::string(QXF.TMPFILE.clip()); }

void Run::redirige_impresora() {
  platform::PrinterSettings& printer = platform::printer();
  QXF.SAVPRINTER = printer.device;
  printer.device = std::string(QXF.GENPRINT.clip());
  printer.print_to_file = true;
  printer.file_name = tmp_file();
}

void Run::prepara_exportacion() {
  // Whatever file had the name is gone; a new empty one is open.
  ASC4.set_name(tmp_file() + ".qxt");
  // Whether the old file was there to open does not matter here.
  (void)ASC4.open(platform::kOpenReadWrite);
  ASC4.close();
  (void)ASC4.remove();
  (void)ASC4.create();
  ASC4.close();
  platform::Status st = ASC4.open(platform::kOpenReadWrite);
  if (!st.ok()) report_write_failure(ASC4.name(), st);
  if (platform::current_ui().workbook) open_export_workbook(workbook, tmp_file() + ".xlsx");
}

void Run::copia_paginas() {
  const std::string base = tmp_file();
  int n = 0;
  for (const platform::PageQueueEntry& entry : queue) {
    ASC4.set_name(platform::clip(entry.FILENAME));
    if (!ASC4.open(platform::kReadOnly | platform::kDenyAll).ok()) {
      ASC4.close();
      continue;
    }
    if (ASC4.bytes() == 0) {
      ASC4.close();
      continue;
    }
    ASC4.close();
    ++n;
    std::string target = page_file_name(base, n);
    platform::Status copied = ASC4.copy(target);
    if (!copied.ok()) report_write_failure(target, copied);
  }
  if (n == 0) return;
  std::string index = base + ".wqx";
  ASC4.set_name(index);
  (void)ASC4.remove();
  platform::Status st = ASC4.create();
  ASC4.close();
  if (st.ok()) st = ASC4.open(platform::kOpenReadWrite);
  ASC4.STRING = kIndexFirstLine;
  if (st.ok()) st = ASC4.add();
  for (int i = 1; st.ok() && i <= n; ++i) {
    ASC4.STRING = page_file_name(base, i);
    st = ASC4.add();
  }
  if (!st.ok()) report_write_failure(index, st);
  ASC4.close();
}

void Run::muestra_preview() {
  preview->init(queue);
  preview->set_ini_manager(true);
  preview->set_default_pages(true);
  bool print = !cancelled_ && preview->display(0, 1, 1, 1);
  report->set_print_on_close(print);
  preview->kill();
  if (is_archivo()) ASC4.close();
  close_export_workbook(workbook);
  platform::Status closed = report->close();
  if (!closed.ok()) {
    mark_incomplete();
    platform::message("No se pudo imprimir: " + closed.text(), "Atencion",
                      platform::Icon::kExclamation);
  }
  queue.clear();
}

}  // namespace fmdeo
