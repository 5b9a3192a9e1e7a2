// The comma-separated export: a header line of thirty titles, one data line
// per accepted detail line and, after each settlement, its totals line.
// Cells that hold a comma, a quote, a CR or an LF are quoted (quotes
// doubled); other cells stand as they are. Every line ends with a comma.
#include "host/nomdat.h"
#include "platform/picture.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "procedure/run.h"

namespace fmdeo {
namespace {

constexpr const char* kTitles[] = {"Contratista",
                                   "C. de C.",
                                   "Nombre :",
                                   "Codigo :",
                                   "Relacion Sindical :",
                                   "Fecha de Liquidacion :",
                                   "Fechas de Retiro :",
                                   "Obra :",
                                   "Descripcion :",
                                   "Ingreso :",
                                   "Tiempo a Descontar :",
                                   "Tiempo de Servicio :",
                                   "Salario Basico del Mes :",
                                   "Fondo :",
                                   "Descripcion :",
                                   "Oficio :",
                                   "Descripcion :",
                                   "Motivo de Retiro :",
                                   "Descripcion :",
                                   "Concepto",
                                   "Descripcion",
                                   "Dias",
                                   "Horas",
                                   "Devengado",
                                   "Deduciones",
                                   "Salario Base",
                                   "Total Liquidacion : ",
                                   "Liquidacion Parcial de Cesantias :",
                                   "Total a Pagar :",
                                   "Descripcion :"};

class Line {
 public:
  explicit Line(std::string* out) : out_(*out) { out_.clear(); }
  // The buffer loses its trailing blanks, then takes the cell and a comma.
  void Cell(std::string_view text) {
    out_.resize(platform::Clip(out_).size());
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
      out_.append(text);
    } else {
      out_ += '"';
      for (char c : text) {
        if (c == '"') out_ += '"';
        out_ += c;
      }
      out_ += '"';
    }
    out_ += ',';
  }
  void TextCell(std::string_view value) { Cell(platform::Clip(value)); }
  void Date(int32_t day) { Cell(platform::FormatPicture("d6.", day)); }
  void Number(std::string_view picture, double value) {
    Cell(platform::FormatPicture(picture, value));
  }

 private:
  std::string& out_;
};

}  // namespace

namespace {

// The export file whose failed write this run has reported already: a file
// that fails once is reported once per run, not once per line. Each run
// starts its export with the header line, which forgets it.
thread_local std::string reported_failure;

}  // namespace

void Run::AgregaLineaExportacion() {
  if (!ASC4.Add()) {
    std::string& reported = reported_failure;
    if (reported != ASC4.name()) {
      reported = ASC4.name();
      platform::Message("No se pudo escribir " + ASC4.name() + ": " + platform::FileErrorText(),
                        "Atencion", platform::Icon::kExclamation);
    }
  }
}

void Run::EscribeEncabezadoExportacion() {
  reported_failure.clear();
  Line line(&ASC4.STRING);
  for (const char* title : kTitles) line.Cell(title);
  AgregaLineaExportacion();
}

namespace {

// Cells 1 to 19: the settlement, employee, work site, fund, position, motive.
void SettlementCells(Line& line, const LocVariables& LOC, nomdat::ThreadData& db) {
  line.TextCell(LOC.EMPRESA);
  line.TextCell(db.SBCT.IDF_CTR);
  line.TextCell(LOC.NOMBRES);
  line.TextCell(db.LQE.EMPLEADO);
  line.TextCell(db.EMP.REL_SINDICAL);
  line.Date(db.LQE.F_LIQ);
  line.Date(db.LQE.F_RETIRO);
  line.TextCell(db.OBR.CDG_OBR);
  line.TextCell(db.OBR.DSC_OBR);
  line.Date(db.LQE.F_INGRESO);
  line.Number("n015", db.LQE.TIEMP_DSCTO);
  line.Number("n015", db.LQE.TIEMP_SERV);
  line.Number("n015", db.LQE.SAL_BAS_MES);
  line.TextCell(db.FEM.FONDO);
  line.TextCell(db.FNC.DESCRIPCION);
  line.TextCell(db.EMP.OFICIO);
  line.TextCell(db.OFI.DESCRIPCION);
  line.TextCell(db.MTR.MOTIVO);
  line.TextCell(db.LQE.MOT_RETIRO);
}

}  // namespace

void Run::EscribeLineaExportacion() {
  Line line(&ASC4.STRING);
  SettlementCells(line, LOC, db);
  line.TextCell(db.LQD.CONCEPTO);
  line.TextCell(db.CPT.DESCRIPCION);
  line.Number("n010.3", db.LQD.DIAS_PORC);
  line.Number("n010.2", db.LQD.HORAS);
  line.Number("n015", LOC.VALOR);
  line.Number("n015", LOC.VLR_DED);
  line.Number("n015", db.LQD.SAL_PRO);
  AgregaLineaExportacion();
}

void Run::EscribeTotalesExportacion() {
  Line line(&ASC4.STRING);
  SettlementCells(line, LOC, db);
  for (int i = 20; i <= 26; ++i) line.Cell("");
  line.Number("n015", LOC.NETO);
  line.Number("n015", SAV.VLR_CES_PAR);
  line.Number("n015", LOC.VLR_PAG);
  line.TextCell(LOC.DSC_LIQ);
  AgregaLineaExportacion();
}

}  // namespace fmdeo
