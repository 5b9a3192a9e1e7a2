#include "procedure/run.h"

#include "form/form.h"
#include "host/nomdev.h"
#include "host/nomlib.h"
#include "platform/cancel.h"
#include "platform/day.h"
#include "platform/db/table.h"
#include "platform/face/outcome.h"
#include "platform/face/ui.h"
#include "platform/pages/printer.h"
#include "procedure/fmdeo.h"

namespace fmdeo {

using nomdat::GLO;
using nomdat::QXF;

platform::TextFile& thread_asc4() {
  thread_local platform::TextFile asc4;
  return asc4;
}

Run::Run() : db(nomdat::thread()), ASC4(thread_asc4()), reading(db, LOC, cancelled_) {
  reading.event_pass = [this] { event_pass(); };
}

void Run::PROCESA_LQE() {
  ASC4.STRING.clear();
  destination_header_line();
  std::unique_ptr<SettlementSource> reader =
      make_settlement_reader(reading, reading.request.readers);
  Settlement settlement;
  reader->select(settlement);
  replay(settlement);
  while (reader->next(settlement)) take_settlement(settlement);
  replay(settlement);
}

Run::~Run() { release(); }

void Run::execute() {
  platform::reset_run_outcome();
  platform::clear_invalid_text();
  db.reset_trace_counts();
  steps();
  // Whatever ended the run, the trace rows it wrote are kept; what could
  // not be is told once, counted.
  guarda_trazas();
  report_trace_failure();
  // Told once a run; the outputs hold U+FFFD (or "?") for those bytes, and
  // the run is not incomplete for it.
  if (const std::string record = platform::first_invalid_text(); !record.empty()) {
    platform::message(
        "Texto que no es UTF-8 valido en " + record + ": se escribio con caracteres de reemplazo",
        "Atencion", platform::Icon::kInformation);
  }
  // A cancel that came once the outputs were in place undid nothing: the
  // run says what it did.
  if (walked_ && (!cancelled_ || platform::run_committed())) say_what_was_done();
  if (incomplete()) {
    platform::message("El reporte quedo incompleto: hubo fallas durante la ejecucion", "Atencion",
                      platform::Icon::kExclamation);
  }
}

void Run::report_database_failure(std::string_view what, const platform::Status& st) {
  if (st.ok()) return;
  mark_incomplete();
  platform::message(std::string(what) + ": " + st.text(), "Atencion", platform::Icon::kExclamation);
}

void Run::steps() {
  // Start-up: the records and tables of this thread are bound (db, ASC4);
  // the variables have their start values.
  report = std::make_unique<platform::Report>(settlement_form(LOC, SAV, db));
  progress = std::make_unique<platform::ProgressWindow>(progress_form());
  queue.clear();
  preview = std::make_unique<platform::PrintPreviewClass>();
  platform::reset_cancel();

  // Reading from a standby, the run first lets it catch up with its
  // primary, so that every read sees what was committed before the run.
  wait_for_standby();
  if (cancelled_) {
    platform::message("Reporte cancelado por el usuario", "Atencion", platform::Icon::kInformation);
    return;
  }

  // Parameters and checks.
  lee_configuracion();
  if (!decodifica_parametros()) return;
  busca_sucursal_oze();
  // What the reading reads of the host's globals, as the parameters left
  // them: read once.
  reading.request = RunRequest::read();
  verifica_vqx();
  db.GLOBALREQUEST = 0;
  db.GLOBALRESPONSE = 0;
  GLO.FECHA = platform::today();
  GLO.HORA = platform::clock_time();
  report->set_document_info(
      settlement_document(LOC.TIPO_LIQ.clip(), LOC.F_RETIRO, "fmdeo " FMDEO_VERSION));

  // Output settings.
  QXF.PROCESO = "FMDEO";
  nomdev::O_GETDEV();
  if (platform::is_blank(QXF.PROCESO)) return;
  db.GLOBALREQUEST = 0;
  db.GLOBALRESPONSE = 0;
  choose_destination();
  if (!base_name_usable()) return;
  abre_tablas();
  platform::printer().copies = output_.copies;
  Progress.Count = 0;
  Progress.Percent = 0;
  Progress.Total = static_cast<int32_t>(db.Files.LQE.records());
  progress->set_thermometer(0);
  progress->set_title("Generando   Reporte");
  progress->set_user_string(db.LQE.EMPLEADO.clip());
  progress->open();
  if (!destination_start()) {
    progress->close();
    cierra_tablas();
    if (cancelled_) {
      platform::message("Reporte cancelado por el usuario", "Atencion",
                        platform::Icon::kInformation);
    }
    return;
  }
  report->open();
  if (output_.font) {
    for (int i = 1; i <= report->control_count(); ++i) report->set_font(i, *output_.font);
  }
  if (output_.landscape) report->set_landscape();
  LOC.LOGO = nomlib::LEERVSV("RPT:Logo", 1, "Logo de la Empresa para Reportes", "Alfanumerica",
                             ".\\Quorex.Jpg", "", "");
  report->set_preview(&queue);

  // Printing: the walk reads one snapshot of the data, a read-only
  // transaction that holds no other writer up (the trace rows have a writer
  // of their own). Whatever ends the walk early, the transaction does not
  // stay open for the next call on the thread.
  if (platform::Connection* connection = db.connection()) {
    platform::Transaction transaction(*connection, /*read_only=*/true);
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
  notice_pending_cancel();
  walked_ = true;
  // The walk is over: the bar is full, whatever part of the table the run
  // selected (Progress:Total counts every row of LQE).
  if (!cancelled_) {
    Progress.Thermometer = 100;
    progress->set_thermometer(Progress.Thermometer);
    progress->display();
  }

  // The walk's trace rows are kept now: the preview may wait long for its
  // answer, and an open batch would keep other writers of the file waiting.
  guarda_trazas();
  // The database's page cache is of no use to the preview and the printing,
  // whose memory it would add to.
  db.release_memory();

  // Finishing.
  report->end_page();
  destination_after_walk();
  // The pages are ready: the progress window does not stay behind the
  // preview as if the run were still at work.
  progress->close();
  muestra_preview();
  cierra_tablas();
  if (cancelled_ && !platform::run_committed()) {
    platform::message("Reporte cancelado por el usuario", "Atencion", platform::Icon::kInformation);
  }
}

void Run::say_what_was_done() {
  platform::RunSummary summary;
  summary.settlements = Progress.Total;
  summary.selected = Progress.Count;
  summary.printed = printed_settlements;
  summary.pages = static_cast<int64_t>(pages_of_run_);
  summary.files = written_files_;
  summary.sent = sent_;
  if (archive_) {
    summary.archive = archive_->folder_written();
    summary.archived = static_cast<int64_t>(archive_->files_written());
  }
  platform::report_run_summary(summary);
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
  // The outputs are in place or abandoned: another run may write T now.
  output_lock_.release();
  archive_.reset();
  LOC.CONSULTA.clear();
  LOC.SELECT.clear();
  LOC.SQL.clear();
  reading.release();
}

void Run::traza(std::string_view text) {
  db.RRU.clear();
  // A fixed text: cut at its 1500 characters, its trailing blanks are its
  // padding and are not stored.
  db.RRU.TEXTO = platform::clip(platform::cut_chars(text, 1500));
  ++trace_rows_;
  const int64_t lost_before = db.trace_lost();
  (void)db.Files.RRU.add();
  if (platform::error_code() != platform::kNoError) {
    // A row the writer never took (no writer, a closed table) is lost on
    // its own; one in a refused batch is counted by the writer.
    if (db.trace_lost() == lost_before) ++trace_rows_refused_;
    note_trace_failure(platform::Status::database(platform::file_error_text().empty()
                                                      ? platform::error_text()
                                                      : platform::file_error_text()));
  }
}

void Run::guarda_trazas() { note_trace_failure(db.flush_trace()); }

void Run::note_trace_failure(const platform::Status& st) {
  if (st.ok()) return;
  mark_incomplete();
  if (trace_failure_.ok()) trace_failure_ = st;
}

void Run::report_trace_failure() {
  if (trace_failure_.ok() || trace_failure_shown_) return;
  trace_failure_shown_ = true;
  const int64_t lost = std::min(trace_rows_, db.trace_lost() + trace_rows_refused_);
  platform::message("No se guardaron " + std::to_string(lost) + " de las " +
                        std::to_string(trace_rows_) +
                        " trazas de la ejecucion en RRU: " + trace_failure_.text(),
                    "Atencion", platform::Icon::kExclamation);
}

void Run::send_or_stop(platform::Table& table, std::string_view statement,
                       const platform::ValueMarks* values, const SendStopWording& wording) {
  if (const std::optional<SendStop> refused = send_checked(table, statement, values, wording)) {
    show_stop(*refused);
  }
}

void Run::show_stop(const SendStop& stop) {
  if (stop.clipboard) platform::set_clipboard(*stop.clipboard);
  mark_incomplete();
  platform::stop(with_standby_reason(stop.text));
}

void Run::debug_stop(std::string_view text) {
  if (LOC.DEBUG != 0) platform::stop(text);
}

void Run::notice_pending_cancel() {
  if (!cancelled_ && platform::cancel_signal_number() != 0) {
    platform::event_pass();
    if (platform::cancel_requested()) cancelled_ = true;
  }
}

void Run::event_pass() {
  ++event_passes_;
  note_trace_failure(db.flush_trace_if_due());
  platform::event_pass();
  if (platform::cancel_requested()) cancelled_ = true;
}

}  // namespace fmdeo
