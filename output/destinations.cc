// Output destinations: the printer redirected into a file ("Disco"), the
// export file prepared ("Archivo"), the page pictures copied to numbered
// files with their index ("MetaFile"), the preview and printing.
#include <cstdio>

#include "output/workbook.h"
#include "platform/db/table.h"
#include "platform/face/ui.h"
#include "platform/pages/printer.h"
#include "platform/text.h"
#include "procedure/run.h"

namespace fmdeo {

using nomdat::QXF;

namespace {

constexpr char kIndexFirstLine[] =
    "#REPORT,AT(365,1781,9958,8615),PAPER(256,11000,11000)#DETAIL,AT(,,,219)";

// Page file n: T, the number in at least three digits, ".wmf".
std::string page_file_name(const std::string& base, int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return base + digits + ".wmf";
}

// The system's reason in a failure's text, without the file it names.
std::string reason_of(const std::string& file, const platform::Status& st) {
  const std::string& text = st.text();
  size_t at = text.find(file + ": ");
  return at == std::string::npos ? text : text.substr(at + file.size() + 2);
}

}  // namespace

void Run::report_write_failure(const std::string& file, const platform::Status& st) {
  mark_incomplete();
  std::string reason = reason_of(file, st);
  platform::message("No se pudo escribir " + file + (reason.empty() ? "" : ": " + reason),
                    "Atencion", platform::Icon::kExclamation);
}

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
  // Whatever file had the name is gone; the lines go to a new file beside
  // it that takes the name when the export is closed (cierra_exportacion).
  ASC4.set_name(tmp_file() + ".qxt");
  (void)ASC4.remove();
  platform::Status st = ASC4.create_new();
  if (!st.ok()) report_write_failure(ASC4.name(), st);
  if (nomdat::RUN.workbook) open_export_workbook(workbook, tmp_file() + ".xlsx");
}

void Run::cierra_exportacion() {
  platform::Status st = ASC4.commit();
  if (!st.ok()) report_write_failure(ASC4.name(), st);
}

void Run::copia_paginas() {
  const std::string base = tmp_file();
  const std::string index = base + ".wqx";
  int n = 0;
  int failed_page = 0;
  const platform::Status picture =
      report ? report->picture_status(&failed_page) : platform::Status();
  int page = 0;
  for (size_t i = 0; i < queue.size(); ++i) {
    const platform::PageQueueEntry entry = queue[i];
    if (++page == failed_page) {
      // Its picture could not be written: the pages before it are copied,
      // and no index lists a set with one missing.
      ASC4.set_name(index);
      (void)ASC4.remove();
      report_write_failure(page_file_name(base, n + 1), picture);
      return;
    }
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
    if (n == 0) {
      // An index lists this run's pages or none: the earlier one goes
      // before the first page file is replaced.
      ASC4.set_name(index);
      platform::Status removed = ASC4.remove();
      ASC4.set_name(platform::clip(entry.FILENAME));
      if (!removed.ok()) {
        report_write_failure(index, removed);
        return;
      }
    }
    ++n;
    std::string target = page_file_name(base, n);
    // The picture was written beside the outputs: it takes its name.
    platform::Status copied = ASC4.move(target);
    if (!copied.ok()) {
      // No index for a set of pages with one missing.
      report_write_failure(target, copied);
      return;
    }
  }
  if (n == 0) return;
  ASC4.set_name(index);
  platform::Status st = ASC4.create_new();
  ASC4.STRING = kIndexFirstLine;
  if (st.ok()) st = ASC4.add();
  for (int i = 1; st.ok() && i <= n; ++i) {
    ASC4.STRING = page_file_name(base, i);
    st = ASC4.add();
  }
  if (st.ok()) st = ASC4.commit();
  ASC4.close();
  if (!st.ok()) report_write_failure(index, st);
}

void Run::muestra_preview() {
  preview->init(queue);
  preview->set_ini_manager(true);
  preview->set_default_pages(true);
  bool print = !cancelled_ && preview->display(0, 1, 1, 1);
  report->set_print_on_close(print);
  preview->kill();
  if (is_archivo()) cierra_exportacion();
  close_export_workbook(workbook);
  platform::Status closed = report->close();
  if (!closed.ok() && print && is_disco()) {
    report_write_failure(tmp_file(), closed);
  } else if (!closed.ok()) {
    mark_incomplete();
    platform::message("No se pudo imprimir: " + closed.text(), "Atencion",
                      platform::Icon::kExclamation);
  }
  queue.clear();
}

}  // namespace fmdeo
