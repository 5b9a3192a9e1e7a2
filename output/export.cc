// The comma-separated export: a header line of thirty titles, one data line
// per accepted detail line and, after each settlement, its totals line.
// Cells that hold a comma, a quote, a CR or an LF are quoted (quotes
// doubled); other cells stand as they are. Every line ends with a comma.
#include "output/export.h"

#include <algorithm>

#include "host/nomdat.h"
#include "output/workbook.h"
#include "platform/picture.h"
#include "platform/text.h"

namespace fmdeo {
namespace {

// The titles fix the column order: settlement_cells fills positions 1 to 19, and
// compose_export_line fills 20 to 26 on a data line or 27 to 30 on a totals line. Moving, adding
// or dropping a title means changing those calls in the same way, since nothing ties a value to
// its title but its position.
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

// A line of the export and, when the workbook is written, its row.
class Line {
 public:
  Line(std::string* out, WorkbookRow row) : out_(*out), row_(row) { out_.clear(); }
  void cell(std::string_view text) {
    compose(text);
    row_.text(text);
  }
  // Trailing blanks of a record's field are cut here. The titles go straight to cell, so "Total
  // Liquidacion : " keeps its last blank.
  void text_cell(std::string_view value) { cell(platform::clip(value)); }
  void date(int32_t day) {
    std::string shown = platform::format_picture("d6.", day);
    compose(shown);
    row_.date(day, shown);
  }
  // The workbook gets the formatted text, not the double: it reads the number back from it, so
  // both outputs show the same rounding. Text that does not read as a number still stands in the
  // export, while the workbook skips that cell.
  void number(std::string_view picture, double value) {
    std::string shown = platform::format_picture(picture, value);
    compose(shown);
    row_.number(picture, shown);
  }

 private:
  // The buffer loses its trailing blanks, then takes the cell and a comma.
  void compose(std::string_view text) {
    // After the first cell the buffer ends with a comma, so this cut cannot reach blanks inside an
    // earlier cell.
    out_.resize(platform::clip(out_).size());
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
      return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    // For example, a,b"c becomes "a,b""c", with its closing comma, while an empty text adds just
    // the comma and so still holds its column.
    if (plain) {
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

  // This is the caller's string, which must outlive the Line.
  std::string& out_;
  WorkbookRow row_;
};

}  // namespace

namespace {

// Cells 1 to 19: the settlement, employee, work site, fund, position, motive.
void settlement_cells(Line& line, const ShownValues& shown) {
  const nomdat::Records& db = shown.db;
  const LocFormVariables& LOC = shown.LOC;
  line.text_cell(LOC.EMPRESA);
  line.text_cell(db.SBCT.IDF_CTR);
  line.text_cell(LOC.NOMBRES);
  line.text_cell(db.LQE.EMPLEADO);
  line.text_cell(db.EMP.REL_SINDICAL);
  line.date(db.LQE.F_LIQ);
  line.date(db.LQE.F_RETIRO);
  line.text_cell(db.OBR.CDG_OBR);
  line.text_cell(db.OBR.DSC_OBR);
  line.date(db.LQE.F_INGRESO);
  line.number("n015", db.LQE.TIEMP_DSCTO);
  line.number("n015", db.LQE.TIEMP_SERV);
  line.number("n015", db.LQE.SAL_BAS_MES);
  line.text_cell(db.FEM.FONDO);
  line.text_cell(db.FNC.DESCRIPCION);
  line.text_cell(db.EMP.OFICIO);
  line.text_cell(db.OFI.DESCRIPCION);
  line.text_cell(db.MTR.MOTIVO);
  line.text_cell(db.LQE.MOT_RETIRO);
}

}  // namespace

// Each cell passes once through Line, which feeds the text and the workbook row together, so their
// columns stay in step. No line break is added to the text, and the next call with the same string
// clears it.
void compose_export_line(ExportRow row, const ShownValues* shown, std::string* text,
                         platform::WorkbookWriter& workbook) {
  Line line(text, WorkbookRow(workbook, row));
  // A null shown also gives the titles, which keeps the dereferences below valid.
  if (row == ExportRow::kHeader || shown == nullptr) {
    for (const char* title : kTitles) line.cell(title);
    return;
  }
  const nomdat::Records& db = shown->db;
  const LocFormVariables& LOC = shown->LOC;
  settlement_cells(line, *shown);
  // A data line stops after cell 26, without empty cells for the four totals columns.
  if (row == ExportRow::kData) {
    line.text_cell(db.LQD.CONCEPTO);
    line.text_cell(db.CPT.DESCRIPCION);
    line.number("n010.3", db.LQD.DIAS_PORC);
    line.number("n010.2", db.LQD.HORAS);
    line.number("n015", LOC.VALOR);
    line.number("n015", LOC.VLR_DED);
    line.number("n015", db.LQD.SAL_PRO);
    return;
  }
  // Seven empty cells stand in for the detail columns, so that NETO falls under title 27, "Total
  // Liquidacion : "; in the workbook they are skipped.
  for (int i = 20; i <= 26; ++i) line.cell("");
  line.number("n015", LOC.NETO);
  line.number("n015", shown->SAV.VLR_CES_PAR);
  line.number("n015", LOC.VLR_PAG);
  line.text_cell(LOC.DSC_LIQ);
}

}  // namespace fmdeo
