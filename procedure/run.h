// The run object: one per call of FMDEO. It owns the procedure-level
// variables (LOC:, SAV:, Progress:), the statement buffers, the page queue,
// the preview, the report and the progress window, and binds the calling
// thread's tables and records. The settlement reader (selection/reader.h)
// reads each settlement whole into a value the run then takes
// (take_settlement); the routines of output/ and the totals are its
// operations and work on its members directly.
#ifndef PROCEDURE_RUN_H_
#define PROCEDURE_RUN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "form/variables.h"
#include "host/nomdat.h"
#include "platform/db/bound_statement.h"
#include "platform/face/outcome.h"
#include "platform/face/preview.h"
#include "platform/face/progress.h"
#include "platform/face/ui.h"
#include "platform/files/output_lock.h"
#include "platform/files/textfile.h"
#include "platform/pages/workbook_writer.h"
#include "platform/report/report.h"
#include "platform/text.h"
#include "procedure/checked_send.h"
#include "procedure/settlement.h"

namespace fmdeo {

using platform::Text;

class Destination;
class Archive;
class ReadAheadPlan;
// Deletes a destination (output/destination.cc), so that the run owns one
// without procedure/ including output/, which stands above it.
struct DestinationDelete {
  void operator()(Destination* destination) const;
};
// The same for the personnel archive (output/archive.cc).
struct ArchiveDelete {
  void operator()(Archive* archive) const;
};

// The procedure-level LOC: variables: the form's own (form/variables.h) and
// the run's.
struct LocVariables : LocFormVariables {
  // Statement buffers. They grow as a statement needs: nothing is cut.
  std::string SELECT;
  std::string SQL;
  std::string CONSULTA;

  // Run parameters and configuration.
  Text TIPO_LIQ{15};
  Text CON_FECHA{1};
  int32_t F_RETIRO = 0;
  int32_t SUC_OZE = 0;
  uint8_t TRAZA = 0;
  uint8_t DEBUG = 0;
  Text LOGO{254};

  // Working counters and flags.
  int32_t FILTRO_FECHA = 0;
  int32_t CICLO = 0;
  int32_t SUC_OK = 0;
  int32_t FCH_RETIRO = 0;
  int32_t CON_LINEAS = 0;
  Text CTT{20};
  Text OBR{20};
  int32_t ABRIO_CTT = 0;
  int32_t ABRIO_OBR = 0;
  int32_t ABRIO_SBCT = 0;
  int32_t ABRIO_SMR = 0;
};

// The thread's own plain-text file, created by the first run on the thread.
platform::TextFile& thread_asc4();

class Run {
 public:
  Run();
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The whole lifecycle of one call; never throws.
  void execute();

  // Procedure-level variables.
  LocVariables LOC;
  SavVariables SAV;
  ProgressVariables Progress;
  // Where the values stand in the statement buffers LOC:SELECT and LOC:SQL
  // (selection/statement.h).
  struct StatementValues {
    platform::ValueMarks SELECT;
    platform::ValueMarks SQL;
  } values;
  // What the walk will read, told ahead to a server (body/read_ahead_plan.h).
  std::shared_ptr<ReadAheadPlan> read_ahead_plan;

  // The calling thread's instances, bound at entry.
  nomdat::ThreadData& db;
  platform::TextFile& ASC4;
  // The export as a workbook, beside ASC4 when the host asks for it.
  platform::WorkbookWriter workbook;

  platform::PageQueue queue;
  std::unique_ptr<platform::PrintPreviewClass> preview;
  std::unique_ptr<platform::Report> report;
  std::unique_ptr<platform::ProgressWindow> progress;

  // Parameters and configuration (procedure/parameters.cc).
  void lee_configuracion();
  bool decodifica_parametros();  // false: undefined run kind, the run ends
  void busca_sucursal_oze();
  void verifica_vqx();

  // Tables opened for the run (procedure/tables.cc).
  void abre_tablas();
  void cierra_tablas();

  // The destination (output/destination.h): QXF:DESTINO read once, after the
  // output dialog, into the destination the run keeps; an operation called
  // on its own, outside execute(), has it read when it first asks. The run
  // hands it its parts of the run.
  void choose_destination();
  // Before the report opens. A destination that writes files first holds
  // T's lock (waiting for another run that writes T, up to
  // RUN.lock_wait_seconds), puts back what an interrupted replacement of
  // T's files left, and removes dead runs' temporaries. False when the run
  // ends there: the wait was cancelled or timed out, or the earlier files
  // could not be put back; nothing is written then.
  bool destination_start();
  void destination_after_walk();  // after the walk, the last page ended
  // The export's header, data and totals lines, written only by a
  // destination that writes the export ("Archivo").
  void destination_header_line();
  void destination_data_line();
  void destination_totals_line();
  std::string tmp_file() const;  // QXF:TMPFILE without trailing blanks
  // Whether T can name the destination's files: a destination that writes
  // files refuses an empty T or one that names a folder (ending in a folder
  // separator, or an existing folder) with a stop naming the problem, and
  // the run ends with nothing written.
  bool base_name_usable();
  // Records a file the run has written whole, for the summary; relative
  // names become full paths.
  void wrote_file(const std::string& path);
  void muestra_preview();  // the preview, the destination finished, the report closed
  // What the destinations do (output/disco.cc, archivo.cc, metafile.cc).
  void redirige_impresora();   // "Disco": the printer writes into T
  void prepara_exportacion();  // "Archivo": a new, empty T.qxt open for lines
  // "Archivo": T.qxt and, when asked for, T.xlsx take their places whole,
  // or neither does (output/archivo.cc).
  void cierra_exportacion();
  void copia_paginas();  // "MetaFile": the page pictures as T001.wmf ... and T.wqx

  // The personnel archive beside the destination, when the host asks for
  // one (output/archive.h): one PDF per settlement and DIR/index.csv.
  bool archive_start();  // in destination_start(); false: the run ends there
  bool archive_reads_pages() const;
  void archive_settlement();           // a settlement got its totals band
  void archive_after_walk();           // the PDFs, under temporary names
  void archive_finish();               // after the report's close: commit, or abandon
  std::string archive_folder() const;  // its real path once committed, else empty
  size_t archive_files() const;

  // Export lines (output/export.cc).
  void escribe_encabezado_exportacion();
  void escribe_linea_exportacion();
  void escribe_totales_exportacion();
  // Adds ASC4:STRING as a line; a failure is reported with a message and
  // the export is abandoned: no part of it is left under its name.
  void agrega_linea_exportacion();
  // Whether a failed write has abandoned the export in this run.
  bool export_abandoned() const { return reported_export_failure_ == ASC4.name(); }

  // Takes a settlement the reader has read whole (selection/reader.h):
  // shows it (replay), then its totals band and totals export line unless it
  // was cut short, and moves the progress bar.
  void take_settlement(const Settlement& settlement);
  // Sets the buffers from the settlement, shows what its reading met in
  // order (trace rows, stops, which may end the application, clipboard
  // texts, debug stops, and at each accepted line that line's buffers, its
  // concept band and its export line), and leaves the buffers as the
  // reading left them.
  void replay(const Settlement& settlement);

  // Selection (selection/). The routines of the reading run here one at a
  // time, each read as the reader reads it and then shown (replay).
  void PROCESA_LQE();
  void SELECCIONA_LQE();
  void NORMALIZA_FILTRO();
  void VERIFICA_SUC_OZE();
  void AVANCE();
  void event_pass();  // the event pass of the walks; LOC:CICLO counts toward it
  uint64_t event_passes() const { return event_passes_; }

  // Body (body/).
  void PROCESA_LQD();
  void LEE_EMPLEADO();
  void RESUELVE_OBRA();
  bool LEE_SUBCONTRATO();
  void LEE_HISTORIA_OBRA();
  void LEE_FONDO();
  void IMPRIME_TOTALES();

  // A trace row in RRU (cut at 1500 characters). Trace rows that cannot be
  // kept make the run incomplete and give one message at its end, saying
  // how many of the run's rows were not kept and why.
  void traza(std::string_view text);
  // Commits the trace rows not yet kept (at the end of the run).
  void guarda_trazas();
  // Sends a statement to a table (its values bound where `values` marks
  // them, plain text when null); a refusal shows the wording's stop
  // (show_stop). The thread's error state is the send's.
  void send_or_stop(platform::Table& table, std::string_view statement,
                    const platform::ValueMarks* values, const SendStopWording& wording);
  // A refused statement's stop: its statement on the clipboard when it has
  // one, the run incomplete, the stop (which may end the application).
  void show_stop(const SendStop& stop);
  // A stop shown only when LOC:DEBUG is not 0.
  void debug_stop(std::string_view text);

  bool cancelled() const { return cancelled_; }
  // A cancel or signal asked for since the last event pass makes the run
  // cancelled now, without waiting for the next one.
  void notice_pending_cancel();

  // Settlements that got their totals band in this run.
  int32_t printed_settlements = 0;

  // A run that showed a failure (a database error gone on from, a write
  // that failed, trace rows that could not be kept) is incomplete: the host
  // program then ends with status 4.
  void mark_incomplete() { platform::mark_run_incomplete(); }
  bool incomplete() const { return platform::run_incomplete(); }

  // After a send, a keyed read or a fetch on `table`: whether it failed
  // with a driver error, as opposed to finding no row. A failure of a
  // keyed read or a fetch is shown as a stop with the error code, the
  // table, the operation and the driver's text ("90 CPT GET CPT:CPTLLAVE
  // no such column: CLASE"); the run is incomplete, and if the user goes on,
  // the settlement in progress is cut short: its walk ends and it gets no
  // totals. `operation` names the read ("GET CPT:CPTLLAVE", "NEXT").
  // With a cancel or a signal pending, every read that found nothing is
  // taken as stopped by it: the settlement is cut short the same way, with
  // no stop, and the run is cancelled.
  bool read_failed(const platform::Table& table, std::string_view operation);
  // read_failed() without showing: the stop's text goes to *stop (left
  // empty when there is none to show); whoever shows it marks the run
  // incomplete.
  bool read_failed_quietly(const platform::Table& table, std::string_view operation,
                           std::string* stop);
  // Whether the settlement in progress was cut short by a failed read.
  bool settlement_failed() const { return settlement_failed_; }
  void start_settlement() { settlement_failed_ = false; }
  // The message for a file that could not be written, naming the file and
  // the reason; marks the run incomplete.
  void report_write_failure(const std::string& file, const platform::Status& st);

 private:
  void steps();
  void release();
  // Says how many settlements were selected and put on the form, the pages,
  // where they were sent (sent_) and the files written
  // (platform/face/outcome.h); after a walk that was not cancelled.
  void say_what_was_done();
  void report_database_failure(std::string_view what, const platform::Status& st);
  // Keeps the first failure of the trace rows; report_trace_failure()
  // shows it once, at the run's end, with the count of rows not kept.
  void note_trace_failure(const platform::Status& st);
  void report_trace_failure();
  // When the thread reads from a hot standby, before the run's first read:
  // waits until the standby has replayed what its primary had committed,
  // for at most RUN.standby_wait_seconds, with the progress window showing
  // the wait while it lasts; past that the thread reads from the primary,
  // and a message says so. A cancel ends the wait.
  void wait_for_standby();
  Destination& destination();
  // Takes T's lock for the run and recovers T's files (destination_start).
  bool hold_output(const std::string& base);
  std::unique_ptr<Destination, DestinationDelete> destination_;
  std::unique_ptr<Archive, ArchiveDelete> archive_;
  // Held from before the first temporary of T to the run's end.
  platform::OutputLock output_lock_;
  bool cancelled_ = false;
  bool settlement_failed_ = false;
  bool trace_failure_shown_ = false;
  bool walked_ = false;
  size_t pages_of_run_ = 0;
  std::vector<std::string> written_files_;
  // Where the pages went, as muestra_preview() found it.
  platform::SentPages sent_;
  platform::Status trace_failure_;
  int64_t trace_rows_ = 0;
  int64_t trace_rows_refused_ = 0;
  uint64_t event_passes_ = 0;
  // The export file whose failed write has been reported in this run.
  std::string reported_export_failure_;
};

}  // namespace fmdeo

#endif  // PROCEDURE_RUN_H_
