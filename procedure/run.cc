#include "procedure/run.h"

#include "host/nomdev.h"
#include "host/nomlib.h"
#include "output/form.h"
#include "platform/day.h"
#include "platform/printer.h"
#include "platform/table.h"
#include "platform/ui.h"

namespace fmdeo {

using nomdat::GLO;
using nomdat::QXF;

platform::TextFile& ThreadAsc4() {
  thread_local platform::TextFile asc4;
  return asc4;
}

Run::Run() : db(nomdat::Thread()), ASC4(ThreadAsc4()) {}

Run::~Run() { Release(); }

namespace {

platform::Font OverrideFont() {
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

}  // namespace

void Run::Execute() {
  // Start-up: the records and tables of this thread are bound (db, ASC4);
  // the variables have their start values.
  report = std::make_unique<platform::Report>(SettlementForm(LOC, SAV, db));
  progress = std::make_unique<platform::ProgressWindow>(ProgressForm());
  queue.clear();
  preview = std::make_unique<platform::PrintPreviewClass>();
  platform::ResetCancel();

  // Parameters and checks.
  LeeConfiguracion();
  if (!DecodificaParametros()) return;
  BuscaSucursalOze();
  VerificaVqx();
  db.GLOBALREQUEST = 0;
  db.GLOBALRESPONSE = 0;
  GLO.FECHA = platform::Today();
  GLO.HORA = platform::ClockTime();

  // Output settings.
  QXF.PROCESO = "FMDEO";
  nomdev::O_GETDEV();
  if (platform::IsBlank(QXF.PROCESO)) return;
  db.GLOBALREQUEST = 0;
  db.GLOBALRESPONSE = 0;
  if (IsDisco()) RedirigeImpresora();
  AbreTablas();
  platform::Printer().copies = QXF.NCOPIAS;
  Progress.Count = 0;
  Progress.Percent = 0;
  Progress.Total = static_cast<int32_t>(db.Files.LQE.Records());
  progress->SetThermometer(0);
  progress->SetTitle("Generando   Reporte");
  progress->SetUserString(db.LQE.EMPLEADO.clip());
  progress->Open();
  if (IsArchivo()) PreparaExportacion();
  report->Open();
  if (QXF.SLCFONT != 0) {
    platform::Font font = OverrideFont();
    for (int i = 1; i <= report->ControlCount(); ++i) report->SetFont(i, font);
  }
  if (QXF.LANDSCAPE != 0) report->SetLandscape();
  LOC.LOGO = nomlib::LEERVSV("RPT:Logo", 1, "Logo de la Empresa para Reportes", "Alfanumerica",
                             ".\\Quorex.Jpg", "", "");
  report->SetPreview(&queue);

  // Printing: one transaction, so the walk reads one state of the data and
  // its trace rows are written together.
  platform::Connection* connection = db.connection();
  if (connection) connection->Begin();
  PROCESA_LQE();
  if (connection) connection->Commit();

  // Finishing.
  report->EndPage();
  if (IsMetaFile()) CopiaPaginas();
  MuestraPreview();
  CierraTablas();
  if (cancelled_) {
    platform::Message("Reporte cancelado por el usuario", "Atencion", platform::Icon::kInformation);
  }
}

void Run::Release() {
  if (preview) {
    preview->Kill();
    preview.reset();
  }
  queue.clear();
  if (progress) {
    progress->Close();
    progress.reset();
  }
  report.reset();
  LOC.CONSULTA.clear();
  LOC.SELECT.clear();
  LOC.SQL.clear();
}

void Run::Traza(std::string_view text) {
  db.RRU.Clear();
  // A fixed text: cut at its 1500 characters, its trailing blanks are its
  // padding and are not stored.
  db.RRU.TEXTO = platform::Clip(platform::CutChars(text, 1500));
  db.Files.RRU.Add();
}

void Run::DebugStop(std::string_view text) {
  if (LOC.DEBUG != 0) platform::Stop(text);
}

void Run::EventPass() {
  platform::EventPass();
  if (platform::CancelRequested()) cancelled_ = true;
}

}  // namespace fmdeo
