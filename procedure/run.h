// The run object: one per call of FMDEO. It owns the procedure-level
// variables (LOC:, SAV:, Progress:), the statement buffers, the page queue,
// the preview, the report and the progress window, and binds the calling
// thread's tables and records. The settlement reader (selection/reader.h)
// reads each settlement whole into a value the run then takes
// (take_settlement); the destination (procedure/destination.h) gets what
// the run shows and tells the run through a narrow sink.
#ifndef PROCEDURE_RUN_H_
#define PROCEDURE_RUN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "form/variables.h"
#include "host/nomdat.h"
#include "platform/db/bound_statement.h"
#include "platform/db/replica.h"
#include "platform/face/outcome.h"
#include "platform/face/preview.h"
#include "platform/face/progress.h"
#include "platform/face/ui.h"
#include "platform/files/output_lock.h"
#include "platform/files/textfile.h"
#include "platform/report/report.h"
#include "platform/text.h"
#include "procedure/archive.h"
#include "procedure/checked_send.h"
#include "procedure/destination.h"
#include "procedure/reading.h"
#include "procedure/settlement.h"

namespace fmdeo {

using platform::Text;

// The thread's own plain-text file, created by the first run on the thread.
platform::TextFile& thread_asc4();

class Run final : private OutputSink {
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

  // The calling thread's instances, bound at entry.
  nomdat::ThreadData& db;
  platform::TextFile& ASC4;
  // The reading of the settlements, on the thread's tables and records and
  // the run's LOC: variables; its cancel is the run's.
  Reading reading;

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

  // The destination (procedure/destination.h): what the output dialog
  // left, read once after it into the run's request, and the destination
  // made from it, which the run keeps; an operation called on its own,
  // outside execute(), has them read when it first asks.
  void choose_destination();
  // Has the run use `destination` for `request` instead, as if the output
  // dialog had named them.
  void use_destination(const OutputRequest& request, std::unique_ptr<Destination> destination);
  Destination& destination();
  const OutputRequest& output() {
    (void)destination();
    return output_;
  }
  // Before the report opens. A destination that writes files first holds
  // T's lock (waiting for another run that writes T, up to the request's
  // lock wait), puts back what an interrupted replacement of T's files
  // left, and removes dead runs' temporaries. False when the run ends
  // there: the wait was cancelled or timed out, or the earlier files could
  // not be put back; nothing is written then.
  bool destination_start();
  void destination_after_walk();  // after the walk, the last page ended
  // The export's header, data and totals lines, from the buffers as they
  // stand; written only by a destination that writes the export
  // ("Archivo").
  void destination_header_line();
  void destination_data_line();
  void destination_totals_line();
  // Whether T can name the destination's files: a destination that writes
  // files refuses an empty T or one that names a folder (ending in a folder
  // separator, or an existing folder) with a stop naming the problem, and
  // the run ends with nothing written.
  bool base_name_usable();
  // Records a file the run has written whole, for the summary; relative
  // names become full paths.
  void wrote_file(const std::string& path);
  void muestra_preview();  // the preview, the destination finished, the report closed
  // The personnel archive beside the destination, when the host asks for
  // one (RUN.archive; procedure/archive.h): started in destination_start(),
  // each settlement on the form noted, its PDFs written after the walk and
  // DIR committed after the report's close.
  void archive_settlement();

  // Takes a settlement the reader has read whole (selection/reader.h):
  // shows it (replay), then its totals band and totals export line unless it
  // was cut short, and moves the progress bar. Its lines' values are moved
  // into the buffers as they are shown: it is shown once.
  void take_settlement(Settlement& settlement);
  // Sets the buffers from the settlement, shows what its reading met in
  // order (trace rows, stops, which may end the application, clipboard
  // texts, debug stops, and at each accepted line that line's buffers, its
  // concept band and its export line), and leaves the buffers as the
  // reading left them. Its lines' values are moved, not copied.
  void replay(Settlement& settlement);

  // PROCESA_LQE: the export's header line, the selection sent, and the walk
  // over the selected settlements, each read whole (SettlementSource) and
  // then taken.
  void PROCESA_LQE();
  void event_pass();  // the event pass of the walks; LOC:CICLO counts toward it
  uint64_t event_passes() const { return event_passes_; }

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
  // and a message says so. A cancel ends the wait. A standby caught up
  // already costs two reads, and nothing is written on the primary. It
  // first reads the standby's settings for conflicts with its replay,
  // with a notice when a long run may be cancelled.
  void wait_for_standby();
  // A stop's text, with what a standby's cancel of the run's reads means
  // and which settings prevent it, the first time after the standby ended
  // a read for a conflict with its recovery.
  std::string with_standby_reason(std::string stop);
  // The standby's settings read at the start, and the conflicts with its
  // recovery counted before (platform/db/replica.h).
  platform::StandbySettings standby_settings_;
  int64_t recovery_conflicts_seen_ = 0;
  // What the destination tells the run (OutputSink).
  void wrote(const std::string& path) override;
  void write_failed(const std::string& file, const platform::Status& st) override;
  bool cancel_came() override;
  // Takes T's lock for the run and recovers T's files (destination_start).
  bool hold_output(const std::string& base);
  OutputRequest output_;
  std::unique_ptr<Destination> destination_;
  std::unique_ptr<Archive> archive_;
  // Held from before the first temporary of T to the run's end.
  platform::OutputLock output_lock_;
  bool cancelled_ = false;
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
};

}  // namespace fmdeo

#endif  // PROCEDURE_RUN_H_
