// The settlement form, transcribed control by control from its layout.
#include "form/form.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "platform/day.h"
#include "platform/picture.h"
#include "platform/text.h"

namespace fmdeo {
namespace {

using platform::Align;
using platform::Band;
using platform::Binding;
using platform::Control;
using platform::ControlKind;
using platform::kDefaultSize;

// The binding keeps a reference and reads the variable each time it is called, so a form built
// once shows the current record. The variable must outlive the form.
Binding text_of(const Text& value) {
  return Binding{.text = [&value] { return value.str(); }, .number = {}};
}

// As with text_of(), the variable is read at each call and must outlive the binding; here the
// number side is filled and the text side stays empty.
Binding number_of(const double& value) {
  return Binding{.text = {}, .number = [&value] { return value; }};
}

// Dates (day numbers) and times are numbers to their pictures.
Binding number_of(const int32_t& value) {
  // This overload is needed for more than convenience: an int32_t passed to the double version
  // would become a temporary, and the binding would keep a reference to it after its end. Here the
  // reference is to the variable itself, converted at each reading.
  return Binding{.text = {}, .number = [&value] { return static_cast<double>(value); }};
}

// Sets what every kind of control shares; the text, picture and value stay at their defaults until
// the helper for the kind fills them.
Control make(std::string name, ControlKind kind, int x, int y, int w, int h, Align align) {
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

// A label carries its fixed text and gets neither picture nor binding.
Control label(std::string name, std::string text, int x, int y, int w, int h,
              Align align = Align::kLeft) {
  Control c = make(std::move(name), ControlKind::kLabel, x, y, w, h, align);
  c.text = std::move(text);
  return c;
}

// For a label whose layout gives no size: width and height are both passed as kDefaultSize.
Control label(std::string name, std::string text, int x, int y, Align align = Align::kLeft) {
  return label(std::move(name), std::move(text), x, y, kDefaultSize, kDefaultSize, align);
}

// The picture says how the bound value is formatted, so its type must suit the binding: the "s"
// pictures here go with text_of(), the "n", "d" and "t" ones with number_of().
Control field(std::string name, std::string picture, Binding value, int x, int y, int w, int h,
              Align align = Align::kLeft) {
  Control c = make(std::move(name), ControlKind::kField, x, y, w, h, align);
  c.picture = std::move(picture);
  c.value = std::move(value);
  return c;
}

Control field(std::string name, std::string picture, Binding value, int x, int y,
              Align align = Align::kLeft) {
  return field(std::move(name), std::move(picture), std::move(value), x, y, kDefaultSize,
               kDefaultSize, align);
}

// A group total shows the sum of its source over the group's concept_line lines.
Control group_total(std::string name, std::string picture, Binding source, int x, int y,
                    Align align) {
  // Built as an ordinary field and then changed in kind, so its source is the same variable that
  // the line's own field shows, not a sum kept elsewhere.
  Control c = field(std::move(name), std::move(picture), std::move(source), x, y, align);
  c.kind = ControlKind::kGroupTotal;
  return c;
}

Control page_number(std::string name, std::string picture, int x, int y, int w, int h,
                    Align align = Align::kLeft) {
  // There is a picture but no binding: no variable of the form holds the page number.
  Control c = make(std::move(name), ControlKind::kPageNumber, x, y, w, h, align);
  c.picture = std::move(picture);
  return c;
}

// Flags such as in_group are not set here; the caller sets them on the band it gets back.
Band make_band(std::string name, int x, int y, int w, int h, std::vector<Control> controls) {
  Band b;
  b.name = std::move(name);
  b.x = x;
  b.y = y;
  b.w = w;
  b.h = h;
  b.controls = std::move(controls);
  return b;
}

// Serves both as the form's default font and as the font that the title declares for itself.
platform::Font form_font() {
  platform::Font font;
  font.face = "Arial";
  font.size = 8;
  font.weight = 400;
  font.color = 0;
  return font;
}

}  // namespace

// Joins employee, name and retirement date with " - ". The two texts are clipped and made valid
// UTF-8 first, since they come from record fields. The form's group_title uses it for each
// settlement.
std::string settlement_title(std::string_view employee, std::string_view name, int32_t retirement) {
  std::string title = platform::valid_utf8(platform::clip(employee));
  title += " - ";
  title += platform::valid_utf8(platform::clip(name));
  title += " - ";
  title += platform::format_picture("d6.", static_cast<double>(retirement));
  return title;
}

platform::DocumentInfo settlement_document(std::string_view kind, int32_t retirement,
                                           std::string creator) {
  platform::DocumentInfo info;
  info.title = kFormTitle;
  const std::string run_kind = platform::valid_utf8(platform::clip(kind));
  // An empty kind still gives a readable subject: "Liquidacion sin tipo del " and today's date.
  info.subject = "Liquidacion " + (run_kind.empty() ? std::string("sin tipo") : run_kind) +
                 " del " + platform::format_picture("d6.", platform::today());
  // Day number 0 stands for no retirement date, and the subject then ends at today's date.
  if (retirement != 0) {
    info.subject += ", retiros del " + platform::format_picture("d6.", retirement);
  }
  info.creator = std::move(creator);
  const platform::Ymd day = platform::ymd_from_day(platform::today());
  const int32_t time = platform::clock_time();
  // The clock counts hundredths of a second starting from 1, so 1 is midnight. A reading of
  // 4530001 gives 45300 seconds, which the lines below split into 12:35:00. Zero or less is also
  // taken as midnight.
  const int seconds = time > 0 ? (time - 1) / 100 : 0;
  // The clock is local time: its offset from UTC on that day goes with it.
  std::tm local{};
  // std::tm counts years from 1900 and months from 0.
  local.tm_year = day.year - 1900;
  local.tm_mon = day.month - 1;
  local.tm_mday = day.day;
  local.tm_hour = seconds / 3600 % 24;
  local.tm_min = seconds / 60 % 60;
  local.tm_sec = seconds % 60;
  // A negative value lets mktime() find out whether daylight saving time applies on that day.
  local.tm_isdst = -1;
  // mktime() rewrites the structure it is given, so it works on a copy and the printed time stays
  // the one read from the clock.
  std::tm normal = local;
  const bool known = std::mktime(&normal) != static_cast<std::time_t>(-1);
  // tm_gmtoff is in seconds east of UTC, turned here into minutes: -18000 becomes -300, printed as
  // "-05:00". If mktime() fails the offset is 0, printed as "+00:00".
  const long offset = known ? normal.tm_gmtoff / 60 : 0;
  char created[48];
  // The sign is written apart from the hours because the division would lose it: -30 minutes gives
  // 0 hours, yet must print as "-00:30". With a four-digit year the text takes 25 characters, well
  // within the buffer.
  std::snprintf(created, sizeof created, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", day.year,
                day.month, day.day, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  info.created = created;
  return info;
}

// Builds the whole definition once. Its bindings and group functions hold references into LOC,
// SAV, db and the global GLO, so these must outlive the returned form, and their values must be
// set before the band that shows them is drawn.
platform::FormDefinition settlement_form(LocFormVariables& LOC, SavVariables& SAV,
                                         nomdat::ThreadData& db) {
  platform::FormDefinition form;
  form.default_font = form_font();
  // Sizes and positions are in thousandths of an inch, so the page is 11 by 11 inches.
  form.page_width = 11000;
  form.page_height = 11000;
  form.body = kBodyArea;

  // Control positions count from the band's own corner: the lowest row starts at 1583 and ends at
  // 1718, inside the height of 1760.
  form.page_header = make_band(
      "", 365, 21, 10313, 1760,
      {
          field(kLocEmpresa, "s40", text_of(LOC.EMPRESA), 52, 1240, 3823, 135, Align::kCenter),
          label("", "Liquidacion Definitiva de Prestaciones Sociales", 2104, 1417, 3865, 135,
                Align::kCenter),
          field(kGloHora, "t4.", number_of(nomdat::GLO.HORA), 6760, 1583, 917, 135),
          page_number(kPageCount, "pPagina <<<#p", 6375, 1240, 1031, 135),
          label(kString36, "Sistema - Telvaris", 31, 1417, 2063, 135),
          label(kString38, "Fecha :", 5979, 1417, 760, 135, Align::kRight),
          field(kGloFecha, "d6.", number_of(nomdat::GLO.FECHA), 6760, 1417, 917, 135),
          label(kString37, "Ref - FMDEO", 31, 1583, 1771, 135),
          field(kGloUsuario, "s12", text_of(nomdat::GLO.USUARIO), 1896, 1583, 1563, 135),
          label(kString39, "Hora :", 5979, 1583, 760, 135, Align::kRight),
      });
  // The title declares the report's font itself.
  form.page_header.controls[1].has_font = true;
  // The title is found by its place, second in the list above. A control inserted before it would
  // take the font in its stead, so the index must follow any change of order.
  form.page_header.controls[1].font = form_font();

  // One group per settlement: it changes with the retirement date and with
  // the settlement (its number or its employee).
  form.group_value = [&db] {
    // The spaces keep the parts apart: without them, date 1 with number 23 and date 12 with number
    // 3 would give the same value. The employee, the one text among them, goes last.
    std::string value = std::to_string(db.LQE.F_RETIRO);
    value += ' ';
    value += std::to_string(db.LQE.CNS);
    value += ' ';
    value += db.LQE.EMPLEADO.clip();
    return value;
  };
  // Read when called, like the bindings, so LOC.NOMBRES must already belong to the settlement in
  // db.LQE at that moment.
  form.group_title = [&LOC, &db] {
    return settlement_title(db.LQE.EMPLEADO.clip(), LOC.NOMBRES.clip(), db.LQE.F_RETIRO);
  };
  // The controls are not listed from top to bottom; their coordinates alone place them. The rows
  // at 1323 and 1490 are the headings of the concept lines' columns, some in two parts: "Concep"
  // stands above "to".
  form.group_header = make_band(
      "", 0, 0, kDefaultSize, 1677,
      {
          label(kString41, "Nombre :", 719, 10),
          field(kLocNombres, "s30", text_of(LOC.NOMBRES), 1260, 10),
          label(kString33, "C. de C.", 3990, 10),
          field(kEmpDoctoIdent, "s12", text_of(db.EMP.DOCTO_IDENT), 4688, 10),
          label("", "Codigo :", 719, 188),
          field(kLqeEmpleado, "s12", text_of(db.LQE.EMPLEADO), 1260, 188),
          field(kEmpRelSindical, "s2", text_of(db.EMP.REL_SINDICAL), 2906, 188),
          label(kString44, "Fecha de Liquidacion :", 3469, 188),
          field(kLqeFLiq, "d6.", number_of(db.LQE.F_LIQ), 4667, 188, Align::kRight),
          label("", "Fechas de Retiro :", 3667, 375),
          field(kLqeFRetiro, "d6.", number_of(db.LQE.F_RETIRO), 4677, 375),
          label(kString47, "Obra :", 865, 958),
          field(kObrCdgObr, "s6", text_of(db.OBR.CDG_OBR), 1250, 958),
          field(kObrDscObr, "s30", text_of(db.OBR.DSC_OBR), 1781, 958),
          label("", "Ingreso :", 750, 573),
          field(kLqeFIngreso, "d6.", number_of(db.LQE.F_INGRESO), 1260, 573, Align::kRight),
          label(kString34, "Tiempo a Descontar :", 3438, 573, Align::kRight),
          field(kLqeTiempDscto, "n7", number_of(db.LQE.TIEMP_DSCTO), 4854, 573),
          label(kString45, "Tiempo de Servicio :", 167, 771),
          field(kLqeTiempServ, "n7", number_of(db.LQE.TIEMP_SERV), 1344, 771, Align::kRight),
          label(kString46, "Salario Basico del Mes :", 3396, 771),
          field(kLqeSalBasMes, "n10", number_of(db.LQE.SAL_BAS_MES), 4698, 771, Align::kRight),
          label(kString40, "Fondo :", 4240, 958),
          field(kFemFondo, "s2", text_of(db.FEM.FONDO), 4688, 958),
          field(kFncDescripcion, "s30", text_of(db.FNC.DESCRIPCION), 4927, 958),
          label(kString48, "Motivo de Retiro :", 313, 1135),
          field(kMtrMotivo, "s20", text_of(db.MTR.MOTIVO), 1542, 1135),
          field(kLqeMotRetiro, "s2", text_of(db.LQE.MOT_RETIRO), 1250, 1135),
          label("", "Concep", 865, 1323),
          label(kString52, "Dias", 3323, 1323),
          label(kString61, "Salario Base", 5792, 1323),
          label(kString42, "Descripcion", 1302, 1490),
          label(kString55, "Horas", 3823, 1490),
          label(kString58, "Devengado", 4333, 1490),
          label(kString59, "Deduciones", 5073, 1490),
          label(kString62, "Liquidacion", 5813, 1490),
          label(kString49, "to", 979, 1490),
      });

  // One line per concept. Most values come straight from the records, but the earned and deducted
  // amounts come from LOC, so they must be worked out for each line before it is drawn and before
  // the group totals add it.
  Band concept_line = make_band(
      kConceptBand, kDefaultSize, kDefaultSize, kDefaultSize, kConceptLineHeight,
      {
          field(kLqdConcepto, "s4", text_of(db.LQD.CONCEPTO), 875, 21),
          field(kCptDescripcion, "s30", text_of(db.CPT.DESCRIPCION), 1292, 21),
          field(kLqdDiasPorc, "n7.2", number_of(db.LQD.DIAS_PORC), 3229, 21, 521, 177,
                Align::kRight),
          field(kLqdHoras, "n6.2", number_of(db.LQD.HORAS), 3760, 21, 479, 177, Align::kRight),
          field(kLocValor, "n-12", number_of(LOC.VALOR), 4271, 21, Align::kRight),
          field(kLocVlrDed, "n-12", number_of(LOC.VLR_DED), 5021, 21, Align::kRight),
          field(kLqdSalPro, "n10", number_of(db.LQD.SAL_PRO), 5865, 21, Align::kRight),
      });
  // Ties the line to the settlement's group; the totals band below is left without this flag.
  concept_line.in_group = true;

  // The two totals repeat the picture and the x (4271 and 5021) of the line's amounts, so that
  // each sum stands under its column. Move or reformat them together.
  form.group_footer = make_band(
      "", 0, 0, kDefaultSize, 208,
      {
          label(kString64, "Total .....", 3708, 10),
          group_total(kLocValor2, "n-12", number_of(LOC.VALOR), 4271, 10, Align::kRight),
          group_total(kLocVlrDed2, "n-12", number_of(LOC.VLR_DED), 5021, 10, Align::kRight),
      });

  // Closes the settlement with the net amount, the amount to pay, the receipt text and the
  // signatures. Some variables appear several times, such as LOC.EMPRESA and LOC.VLR_PAG, each
  // time under a control name of its own. The amount in words is split in two: LOC.MONTO fills the
  // end of one row and LOC.MONTO2 goes on at the left of the next, so both must be set together.
  // The long receipt sentence is cut into labels by row, and a change of wording must still read
  // on from one to the next.
  Band totals = make_band(
      kTotalsBand, kDefaultSize, kDefaultSize, kDefaultSize, 3156,
      {
          label(kString67, "Total Liquidacion :", 2479, 42),
          field(kLocNeto, "n-13", number_of(LOC.NETO), 3521, 42, Align::kRight),
          label(kString69, "Liquidacion Parcial de Cesantias :", 1698, 240),
          field(kSavVlrCesPar, "n11", number_of(SAV.VLR_CES_PAR), 3563, 250, 740, 177,
                Align::kRight),
          label(kString71, "Total a Pagar :", 2656, 438),
          field(kLocVlrPag, "n-13", number_of(LOC.VLR_PAG), 3521, 438, Align::kRight),
          field(kLocDscLiq, "s20", text_of(LOC.DSC_LIQ), 4438, 438),
          label(kString74, "_____________________", 229, 854),
          label(kString76, "______________________", 1708, 854),
          label(kString75, "Elaborado", 604, 1052),
          label(kString77, "Revisado", 2146, 1052),
          label(kString78, "Recibi de", 208, 1438),
          field(kLocEmpresa2, "s40", text_of(LOC.EMPRESA), 719, 1438, 2510, 177),
          label(kString80, "la suma de ", 3344, 1438),
          field(kLocVlrPag2, "n$-13", number_of(LOC.VLR_PAG), 3969, 1438),
          label(kString82, ", ", 4792, 1438),
          field(kLocMonto, "s15", text_of(LOC.MONTO), 4906, 1438, 979, 177),
          // The rest of the words, whatever their length.
          field(kLocMonto2, "s255", text_of(LOC.MONTO2), 208, 1625, 5010, 177),
          label(kString85, "valor de mis", 5281, 1625),
          label(kString86,
                "prestaciones sociales, segun liquidacion anterior. Declaro ademas que la Empresa "
                "se encuentra a paz y salvo  ",
                208, 1823, 5656, 177),
          label(kString87,
                "conmigo por los conceptos anteriormente descritos al igual que por toda clase de "
                "prestaciones legales y extralegales",
                208, 2010, 5938, 177),
          label(kString88, "hasta la fecha.", 208, 2198),
          label(kString89, "El trabajador : _______________________________________", 188, 2552),
          label(kString90, "Empleador :", 3938, 2552),
          field(kLocNombres2, "s35", text_of(LOC.NOMBRES), 906, 2740, 2219, 177),
          field(kLocEmpresa3, "s40", text_of(LOC.EMPRESA), 3917, 2740, 2510, 177),
          field(kCttIdfCtr, "s20", text_of(db.CTT.IDF_CTR), 4531, 2938),
          label(kString91, "C.C. No.", 448, 2938),
          field(kEmpDoctoIdent2, "s12", text_of(db.EMP.DOCTO_IDENT), 906, 2938),
          label(kString93, "de ______________________", 1844, 2938),
          label(kString92, "C.C.No ", 3938, 2938),
      });

  // The concept line goes in first, the totals second. Both are moved, so the local bands must not
  // be used after this.
  form.details.push_back(std::move(concept_line));
  form.details.push_back(std::move(totals));
  // The footer has no controls but keeps its place on the page, from 10375 to 10635 of the 11000.
  form.page_footer = make_band("", 344, 10375, 10333, 260, {});
  return form;
}

// The measures are dialog units, not pixels: the window converts them with the base units of the
// font named here, so another face or size changes the whole window's scale.
platform::ProgressLayout progress_form() {
  platform::ProgressLayout layout;
  layout.title = kProgressTitle;
  layout.cancel_text = kProgressCancelText;
  layout.font_face = kProgressFontFace;
  layout.font_size = kProgressFontSize;
  layout.width = kProgressWidth;
  layout.height = kProgressHeight;
  // Each place is x, y, width, height. The bar leaves 15 units on both sides of the 141 that the
  // texts span (15 + 111 + 15).
  layout.thermometer = {15, 15, 111, 11};
  // The rows must not overlap: this text takes 3 to 13, the bar 15 to 26, the percentage 30 to 40
  // and the button 44 to 56.
  layout.user_string = {0, 3, 141, 10};
  layout.pct_text = {0, 30, 141, 10};
  layout.cancel = {45, 44, 43, 12};
  return layout;
}

}  // namespace fmdeo
