#include "procedure/run.h"

#include "form/form.h"
#include "host/nomdev.h"
#include "host/nomlib.h"
#include "platform/day.h"
#include "platform/printer.h"
#include "platform/table.h"
#include "platform/ui.h"

namespace fmdeo {

using nomdat::GLO;
using nomdat::QXF;

platform::TextFile& thread_asc4() {
  thread_local platform::TextFile asc4;
  return asc4;
}

Run::Run() : db(nomdat::thread()), ASC4(thread_asc4()) {}

Run::~Run() { release(); }

namespace {

platform::Font override_font() {
  platform::Font f;
  f.face = std::string(QXF.TYPEFACE.clip());
  f.size = QXF.FONTSIZE;
  f.color = static_cast<uint32_t>(QXF.FONTCOLOR) & 0xFFFFFF;
  int style = QXF.FONTSTYLE;
  f.weight = style % 4096 == 0 ? 400 : style % 4096;
  f.italic = (style & 4096) != 0;
  f.underline = (style & 8192) != 0;
  f.strikeout = (style & 16384) != 0;
  return f;
}

void report_database_failure(std::string_view what, const platform::Status& st) {
  if (st.ok()) return;
  platform::message(std::string(what) + ": " + st.text(), "Atencion", platform::Icon::kExclamation);
}

}  // namespace

void Run::execute() {
  // Start-up: the records and tables of this thread are bound (db, ASC4);
  // the variables have their start values.
  report = std::make_unique<platform::Report>(settlement_form(LOC, SAV, db));
  progress = std::make_unique<platform::ProgressWindow>(progress_form());
  queue.clear();
  preview = std::make_unique<platform::PrintPreviewClass>();
  platform::reset_cancel();

  // Parameters and checks.
  lee_configuracion();
  if (!decodifica_parametros()) return;
  busca_sucursal_oze();
  verifica_vqx();
  db.GLOBALREQUEST = 0;
  db.GLOBALRESPONSE = 0;
  GLO.FECHA = platform::today();
  GLO.HORA = platform::clock_time();

  // Output settings.
  QXF.PROCESO = "FMDEO";
  nomdev::O_GETDEV();
  if (platform::is_blank(QXF.PROCESO)) return;
  db.GLOBALREQUEST = 0;
  db.GLOBALRESPONSE = 0;
  if (is_disco()) redirige_impresora();
  abre_tablas();
  platform::printer().copies = QXF.NCOPIAS;
  Progress.count = 0;
  Progress.Percent = 0;
  Progress.Total = static_cast<int32_t>(db.Files.LQE.records());
  progress->set_thermometer(0);
  progress->set_title("Generando   Reporte");
  progress->set_user_string(db.LQE.EMPLEADO.clip());
  progress->open();
  if (is_archivo()) prepara_exportacion();
  report->open();
  if (QXF.SLCFONT != 0) {
    platform::Font font = override_font();
    for (int i = 1; i <= report->control_count(); ++i) report->set_font(i, font);
  }
  if (QXF.LANDSCAPE != 0) report->set_landscape();
  LOC.LOGO = nomlib::LEERVSV("RPT:Logo", 1, "Logo de la Empresa para Reportes", "Alfanumerica",
                             ".\\Quorex.Jpg", "", "");
  report->set_preview(&queue);

  // Printing: one transaction, so the walk reads one state of the data and
  // its trace rows are written together. Whatever ends the walk early, the
  // transaction does not stay open for the next call on the thread.
  if (platform::Connection* connection = db.connection()) {
    platform::Transaction transaction(*connection);
    report_database_failure("No se pudo iniciar la transaccion", transaction.status());
    PROCESA_LQE();
    if (transaction.status().ok()) {
      report_database_failure("No se pudo confirmar la transaccion", transaction.commit());
    }
  } else {
    PROCESA_LQE();
  }
  // A cancel that came while a statement ran ends the walk before any event
  // pass has seen it: the run is cancelled all the same.
  if (!cancelled_ && platform::cancel_signal_number() != 0) {
    platform::event_pass();
    if (platform::cancel_requested()) cancelled_ = true;
  }

  // Finishing.
  report->end_page();
  if (is_meta_file()) copia_paginas();
  muestra_preview();
  cierra_tablas();
  if (cancelled_) {
    platform::message("Reporte cancelado por el usuario", "Atencion", platform::Icon::kInformation);
  }
}

void Run::release() {
  if (preview) {
    preview->kill();
    preview.reset();
  }
  queue.clear();
  if (progress) {
    progress->close();
    progress.reset();
  }
  report.reset();
  LOC.CONSULTA.clear();
  LOC.SELECT.clear();
  LOC.SQL.clear();
}

void Run::traza(std::string_view text) {
  db.RRU.clear();
  // A fixed text: cut at its 1500 characters, its trailing blanks are its
  // padding and are not stored.
  db.RRU.TEXTO = platform::clip(platform::cut_chars(text, 1500));
  db.Files.RRU.add();
}

void Run::debug_stop(std::string_view text) {
  if (LOC.DEBUG != 0) platform::stop(text);
}

void Run::event_pass() {
  ++event_passes_;
  platform::event_pass();
  if (platform::cancel_requested()) cancelled_ = true;
}

}  // namespace fmdeo
