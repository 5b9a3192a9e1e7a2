// The settlement form, transcribed control by control from its layout.
#include "output/form.h"

#include <string>
#include <utility>

namespace fmdeo {
namespace {

using platform::Align;
using platform::Band;
using platform::Binding;
using platform::Control;
using platform::ControlKind;
using platform::kDefaultSize;

// The lambda keeps a reference to the caller's variable, not a copy of its text, so a form built
// before a record is read still shows that record: value.str() runs when the binding is called.
// The variable must therefore outlive the form, and a temporary must not be passed. The number
// side stays empty, which tells a text binding from a numeric one.
Binding TextOf(const Text& value) {
  return Binding{.text = [&value] { return value.str(); }, .number = {}};
}

// The mirror of TextOf, with the same lifetime rule: the number side reads the variable at each
// call and the text side stays empty.
Binding NumberOf(const double& value) {
  return Binding{.text = {}, .number = [&value] { return value; }};
}

// Dates (day numbers) and times are numbers to their pictures.
Binding NumberOf(const int32_t& value) {
  // The cast runs inside the lambda, on the live variable. Without this overload an int32_t would
  // be converted to a temporary double at the call, and the binding would refer to a value already
  // gone. A double holds any 32-bit integer exactly, so no day is lost.
  return Binding{.text = {}, .number = [&value] { return static_cast<double>(value); }};
}

// Sets what the kinds of control have in common. Text, picture, value and font keep the defaults
// of Control, and the helper for each kind fills in those it needs.
Control Make(std::string name, ControlKind kind, int x, int y, int w, int h, Align align) {
  Control c;
  c.name = std::move(name);
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.align = align;
  return c;
}

Control Label(std::string name, std::string text, int x, int y, int w, int h,
              Align align = Align::kLeft) {
  Control c = Make(std::move(name), ControlKind::kLabel, x, y, w, h, align);
  c.text = std::move(text);
  return c;
}

// The count of integers picks the overload: two give a position and leave both sizes at
// kDefaultSize, four give the sizes too. Label(kString41, "Nombre :", 719, 10) thus stands at x
// 719, y 10 with default width and height.
Control Label(std::string name, std::string text, int x, int y, Align align = Align::kLeft) {
  return Label(std::move(name), std::move(text), x, y, kDefaultSize, kDefaultSize, align);
}

Control Field(std::string name, std::string picture, Binding value, int x, int y, int w, int h,
              Align align = Align::kLeft) {
  Control c = Make(std::move(name), ControlKind::kField, x, y, w, h, align);
  c.picture = std::move(picture);
  c.value = std::move(value);
  return c;
}

Control Field(std::string name, std::string picture, Binding value, int x, int y,
              Align align = Align::kLeft) {
  return Field(std::move(name), std::move(picture), std::move(value), x, y, kDefaultSize,
               kDefaultSize, align);
}

// A group total shows the sum of its source over the group's concept_line lines.
Control GroupTotal(std::string name, std::string picture, Binding source, int x, int y,
                   Align align) {
  // Built as an ordinary field of default size, so the total keeps the picture and the live
  // binding; only the kind changes afterwards. The binding yields the current line's value, not a
  // sum, so the adding up is left to whoever handles kGroupTotal.
  Control c = Field(std::move(name), std::move(picture), std::move(source), x, y, align);
  c.kind = ControlKind::kGroupTotal;
  return c;
}

// Has no binding, since the number is not a variable of the run. The picture also carries the word
// printed with it, as in "pPagina <<<#p".
Control PageNumber(std::string name, std::string picture, int x, int y, int w, int h,
                   Align align = Align::kLeft) {
  Control c = Make(std::move(name), ControlKind::kPageNumber, x, y, w, h, align);
  c.picture = std::move(picture);
  return c;
}

Band MakeBand(std::string name, int x, int y, int w, int h, std::vector<Control> controls) {
  Band b;
  b.name = std::move(name);
  b.x = x;
  b.y = y;
  b.w = w;
  b.h = h;
  b.controls = std::move(controls);
  return b;
}

// Used both as the form's default font and as the title's own, so a change here reaches both.
platform::Font FormFont() {
  platform::Font font;
  font.face = "Arial";
  font.size = 8;
  font.weight = 400;
  font.color = 0;
  return font;
}

}  // namespace

// Describes the whole form without reading a record: fields are bound to LOC, SAV, db and the
// global GLO, and their values are fetched when the bindings are called. The three arguments must
// outlive the returned definition. Whoever prints a band must first have filled the variables it
// shows.
platform::FormDefinition SettlementForm(LocVariables& LOC, SavVariables& SAV,
                                        nomdat::ThreadData& db) {
  platform::FormDefinition form;
  form.default_font = FormFont();
  // The same 11000 by 11000 stands in the PAPER part of kIndexFirstLine, the first line of the
  // page index; a new size has to be set in both places.
  form.page_width = 11000;
  form.page_height = 11000;
  form.body = kBodyArea;

  // The band ends at 21 + 1760 = 1781, the y given in the AT of kIndexFirstLine. The order of the
  // controls matters here, because the title is reached below by its position in the list.
  form.page_header = MakeBand(
      "", 365, 21, 10313, 1760,
      {
          Field(kLocEmpresa, "s40", TextOf(LOC.EMPRESA), 52, 1240, 3823, 135, Align::kCenter),
          Label("", "Liquidacion Definitiva de Prestaciones Sociales", 2104, 1417, 3865, 135,
                Align::kCenter),
          Field(kGloHora, "t4.", NumberOf(nomdat::GLO.HORA), 6760, 1583, 917, 135),
          PageNumber(kPageCount, "pPagina <<<#p", 6375, 1240, 1031, 135),
          Label(kString36, "Sistema - Telvaris", 31, 1417, 2063, 135),
          Label(kString38, "Fecha :", 5979, 1417, 760, 135, Align::kRight),
          Field(kGloFecha, "d6.", NumberOf(nomdat::GLO.FECHA), 6760, 1417, 917, 135),
          Label(kString37, "Ref - FMDEO", 31, 1583, 1771, 135),
          Field(kGloUsuario, "s12", TextOf(nomdat::GLO.USUARIO), 1896, 1583, 1563, 135),
          Label(kString39, "Hora :", 5979, 1583, 760, 135, Align::kRight),
      });
  // The title declares the report's font itself.
  form.page_header.controls[1].has_font = true;
  // Index 1 is the title only while it stays second in the list above; a control inserted before
  // it would take the font instead.
  form.page_header.controls[1].font = FormFont();

  // The group's value is the retirement date, read from the current LQE record at each call.
  form.group_value = [&db] { return static_cast<double>(db.LQE.F_RETIRO); };
  // Controls are placed by their coordinates, not by their order in the list: "Obra :" at y 958
  // comes before "Ingreso :" at y 573. The column titles take two rows, 1323 and 1490, so "Concep"
  // and "to" are one word split over them, and must be moved together with the fields of the
  // concept line.
  form.group_header = MakeBand(
      "", 0, 0, kDefaultSize, 1677,
      {
          Label(kString41, "Nombre :", 719, 10),
          Field(kLocNombres, "s30", TextOf(LOC.NOMBRES), 1260, 10),
          Label(kString33, "C. de C.", 3990, 10),
          Field(kEmpDoctoIdent, "s12", TextOf(db.EMP.DOCTO_IDENT), 4688, 10),
          Label("", "Codigo :", 719, 188),
          Field(kLqeEmpleado, "s12", TextOf(db.LQE.EMPLEADO), 1260, 188),
          Field(kEmpRelSindical, "s2", TextOf(db.EMP.REL_SINDICAL), 2906, 188),
          Label(kString44, "Fecha de Liquidacion :", 3469, 188),
          Field(kLqeFLiq, "d6.", NumberOf(db.LQE.F_LIQ), 4667, 188, Align::kRight),
          Label("", "Fechas de Retiro :", 3667, 375),
          Field(kLqeFRetiro, "d6.", NumberOf(db.LQE.F_RETIRO), 4677, 375),
          Label(kString47, "Obra :", 865, 958),
          Field(kObrCdgObr, "s6", TextOf(db.OBR.CDG_OBR), 1250, 958),
          Field(kObrDscObr, "s30", TextOf(db.OBR.DSC_OBR), 1781, 958),
          Label("", "Ingreso :", 750, 573),
          Field(kLqeFIngreso, "d6.", NumberOf(db.LQE.F_INGRESO), 1260, 573, Align::kRight),
          Label(kString34, "Tiempo a Descontar :", 3438, 573, Align::kRight),
          Field(kLqeTiempDscto, "n7", NumberOf(db.LQE.TIEMP_DSCTO), 4854, 573),
          Label(kString45, "Tiempo de Servicio :", 167, 771),
          Field(kLqeTiempServ, "n7", NumberOf(db.LQE.TIEMP_SERV), 1344, 771, Align::kRight),
          Label(kString46, "Salario Basico del Mes :", 3396, 771),
          Field(kLqeSalBasMes, "n10", NumberOf(db.LQE.SAL_BAS_MES), 4698, 771, Align::kRight),
          Label(kString40, "Fondo :", 4240, 958),
          Field(kFemFondo, "s2", TextOf(db.FEM.FONDO), 4688, 958),
          Field(kFncDescripcion, "s30", TextOf(db.FNC.DESCRIPCION), 4927, 958),
          Label(kString48, "Motivo de Retiro :", 313, 1135),
          Field(kMtrMotivo, "s20", TextOf(db.MTR.MOTIVO), 1542, 1135),
          Field(kLqeMotRetiro, "s2", TextOf(db.LQE.MOT_RETIRO), 1250, 1135),
          Label("", "Concep", 865, 1323),
          Label(kString52, "Dias", 3323, 1323),
          Label(kString61, "Salario Base", 5792, 1323),
          Label(kString42, "Descripcion", 1302, 1490),
          Label(kString55, "Horas", 3823, 1490),
          Label(kString58, "Devengado", 4333, 1490),
          Label(kString59, "Deduciones", 5073, 1490),
          Label(kString62, "Liquidacion", 5813, 1490),
          Label(kString49, "to", 979, 1490),
      });

  // One line per concept. LOC.VALOR and LOC.VLR_DED are the variables the group footer totals, so
  // they must hold this line's amounts when it is printed. Pictures differ from the export's:
  // DIAS_PORC is shown by n7.2 here and written by n010.3 there.
  Band concept_line = MakeBand(
      kConceptBand, kDefaultSize, kDefaultSize, kDefaultSize, kConceptLineHeight,
      {
          Field(kLqdConcepto, "s4", TextOf(db.LQD.CONCEPTO), 875, 21),
          Field(kCptDescripcion, "s30", TextOf(db.CPT.DESCRIPCION), 1292, 21),
          Field(kLqdDiasPorc, "n7.2", NumberOf(db.LQD.DIAS_PORC), 3229, 21, 521, 177,
                Align::kRight),
          Field(kLqdHoras, "n6.2", NumberOf(db.LQD.HORAS), 3760, 21, 479, 177, Align::kRight),
          Field(kLocValor, "n-12", NumberOf(LOC.VALOR), 4271, 21, Align::kRight),
          Field(kLocVlrDed, "n-12", NumberOf(LOC.VLR_DED), 5021, 21, Align::kRight),
          Field(kLqdSalPro, "n10", NumberOf(db.LQD.SAL_PRO), 5865, 21, Align::kRight),
      });
  // Makes the line part of the group, so that its amounts enter the group totals; the totals band
  // is not marked so.
  concept_line.in_group = true;

  // Each total repeats the x, picture and alignment of its column in the concept line (4271 for
  // VALOR, 5021 for VLR_DED), so the sums stand under the amounts. Move a column in both bands.
  form.group_footer =
      MakeBand("", 0, 0, kDefaultSize, 208,
               {
                   Label(kString64, "Total .....", 3708, 10),
                   GroupTotal(kLocValor2, "n-12", NumberOf(LOC.VALOR), 4271, 10, Align::kRight),
                   GroupTotal(kLocVlrDed2, "n-12", NumberOf(LOC.VLR_DED), 5021, 10, Align::kRight),
               });

  // Holds the amounts, the signatures and the receipt. The receipt's sentence is pieced together
  // from labels and fields at fixed places, so longer wording or a wider field means shifting its
  // neighbours: the company's name ends at 719 + 2510 = 3229, just before "la suma de " at 3344. A
  // variable shown twice, such as LOC.VLR_PAG, needs a control name for each place. The amount in
  // words is split between MONTO, at the end of one row, and MONTO2, on the next.
  Band totals = MakeBand(
      kTotalsBand, kDefaultSize, kDefaultSize, kDefaultSize, 3156,
      {
          Label(kString67, "Total Liquidacion :", 2479, 42),
          Field(kLocNeto, "n-13", NumberOf(LOC.NETO), 3521, 42, Align::kRight),
          Label(kString69, "Liquidacion Parcial de Cesantias :", 1698, 240),
          Field(kSavVlrCesPar, "n11", NumberOf(SAV.VLR_CES_PAR), 3563, 250, 740, 177,
                Align::kRight),
          Label(kString71, "Total a Pagar :", 2656, 438),
          Field(kLocVlrPag, "n-13", NumberOf(LOC.VLR_PAG), 3521, 438, Align::kRight),
          Field(kLocDscLiq, "s20", TextOf(LOC.DSC_LIQ), 4438, 438),
          Label(kString74, "_____________________", 229, 854),
          Label(kString76, "______________________", 1708, 854),
          Label(kString75, "Elaborado", 604, 1052),
          Label(kString77, "Revisado", 2146, 1052),
          Label(kString78, "Recibi de", 208, 1438),
          Field(kLocEmpresa2, "s40", TextOf(LOC.EMPRESA), 719, 1438, 2510, 177),
          Label(kString80, "la suma de ", 3344, 1438),
          Field(kLocVlrPag2, "n$-13", NumberOf(LOC.VLR_PAG), 3969, 1438),
          Label(kString82, ", ", 4792, 1438),
          Field(kLocMonto, "s15", TextOf(LOC.MONTO), 4906, 1438, 979, 177),
          Field(kLocMonto2, "s80", TextOf(LOC.MONTO2), 208, 1625, 5010, 177),
          Label(kString85, "valor de mis", 5281, 1625),
          Label(kString86,
                "prestaciones sociales, segun liquidaci_n anterior. Declaro ademas que la Empresa "
                "se encuentra a paz y salvo  ",
                208, 1823, 5656, 177),
          Label(kString87,
                "conmigo por los conceptos anteriormente descritos al igual que por toda clase de "
                "prestaciones legales y extralegales",
                208, 2010, 5938, 177),
          Label(kString88, "hasta la fecha.", 208, 2198),
          Label(kString89, "El trabajador : _______________________________________", 188, 2552),
          Label(kString90, "Empleador :", 3938, 2552),
          Field(kLocNombres2, "s35", TextOf(LOC.NOMBRES), 906, 2740, 2219, 177),
          Field(kLocEmpresa3, "s40", TextOf(LOC.EMPRESA), 3917, 2740, 2510, 177),
          Field(kCttIdfCtr, "s20", TextOf(db.CTT.IDF_CTR), 4531, 2938),
          Label(kString91, "C.C. No.", 448, 2938),
          Field(kEmpDoctoIdent2, "s12", TextOf(db.EMP.DOCTO_IDENT), 906, 2938),
          Label(kString93, "de ______________________", 1844, 2938),
          Label(kString92, "C.C.No ", 3938, 2938),
      });

  // The concept line becomes details[0] and the totals details[1]. Both are moved from, so any
  // change to them belongs above.
  form.details.push_back(std::move(concept_line));
  form.details.push_back(std::move(totals));
  // An empty band: it prints no control but has its place, from 10375 to 10635, within the page
  // height of 11000.
  form.page_footer = MakeBand("", 344, 10375, 10333, 260, {});
  return form;
}

// Sets the two texts alone; the rest of the layout keeps its defaults.
platform::ProgressLayout ProgressForm() {
  platform::ProgressLayout layout;
  layout.title = kProgressTitle;
  layout.cancel_text = kProgressCancelText;
  return layout;
}

}  // namespace fmdeo
