// The settlement form: every band and control as the layout gives them, and
// one settlement printed through the real report engine.
#include "output/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/day.h"
#include "platform/page.h"
#include "platform/picture.h"
#include "platform/report.h"

namespace fmdeo {
namespace {

using platform::Align;
using platform::Band;
using platform::Control;
using platform::ControlKind;
using platform::FormDefinition;
using platform::Page;
using platform::TextItem;

enum BandId { kPageHeader, kGroupHeader, kConcept, kGroupFooter, kTotals };
constexpr int D = platform::kDefaultSize;
constexpr ControlKind kLabel = ControlKind::kLabel;
constexpr ControlKind kField = ControlKind::kField;
constexpr ControlKind kGroupTotal = ControlKind::kGroupTotal;
constexpr ControlKind kPageNumber = ControlKind::kPageNumber;
constexpr Align kLeft = Align::kLeft;
constexpr Align kRight = Align::kRight;
constexpr Align kCenter = Align::kCenter;

struct ControlRow {
  BandId band;
  const char* name;
  ControlKind kind;
  const char* text;  // a label's text, else the picture
  int x, y, w, h;
  Align align;
};

// The layout tables, row by row, in the order of declaration.
const ControlRow kLayout[] = {
    {kPageHeader, "?LOC:EMPRESA", kField, "s40", 52, 1240, 3823, 135, kCenter},
    {kPageHeader, "", kLabel, "Liquidacion Definitiva de Prestaciones Sociales", 2104, 1417, 3865,
     135, kCenter},
    {kPageHeader, "?GLO:HORA", kField, "t4.", 6760, 1583, 917, 135, kLeft},
    {kPageHeader, "?PAGECOUNT", kPageNumber, "pPagina <<<#p", 6375, 1240, 1031, 135, kLeft},
    {kPageHeader, "?STRING36", kLabel, "Sistema - Telvaris", 31, 1417, 2063, 135, kLeft},
    {kPageHeader, "?STRING38", kLabel, "Fecha :", 5979, 1417, 760, 135, kRight},
    {kPageHeader, "?GLO:FECHA", kField, "d6.", 6760, 1417, 917, 135, kLeft},
    {kPageHeader, "?STRING37", kLabel, "Ref - FMDEO", 31, 1583, 1771, 135, kLeft},
    {kPageHeader, "?GLO:USUARIO", kField, "s12", 1896, 1583, 1563, 135, kLeft},
    {kPageHeader, "?STRING39", kLabel, "Hora :", 5979, 1583, 760, 135, kRight},
    {kGroupHeader, "?STRING41", kLabel, "Nombre :", 719, 10, D, D, kLeft},
    {kGroupHeader, "?LOC:NOMBRES", kField, "s30", 1260, 10, D, D, kLeft},
    {kGroupHeader, "?STRING33", kLabel, "C. de C.", 3990, 10, D, D, kLeft},
    {kGroupHeader, "?EMP:DOCTO_IDENT", kField, "s12", 4688, 10, D, D, kLeft},
    {kGroupHeader, "", kLabel, "Codigo :", 719, 188, D, D, kLeft},
    {kGroupHeader, "?LQE:EMPLEADO", kField, "s12", 1260, 188, D, D, kLeft},
    {kGroupHeader, "?EMP:REL_SINDICAL", kField, "s2", 2906, 188, D, D, kLeft},
    {kGroupHeader, "?STRING44", kLabel, "Fecha de Liquidacion :", 3469, 188, D, D, kLeft},
    {kGroupHeader, "?LQE:F_LIQ", kField, "d6.", 4667, 188, D, D, kRight},
    {kGroupHeader, "", kLabel, "Fechas de Retiro :", 3667, 375, D, D, kLeft},
    {kGroupHeader, "?LQE:F_RETIRO", kField, "d6.", 4677, 375, D, D, kLeft},
    {kGroupHeader, "?STRING47", kLabel, "Obra :", 865, 958, D, D, kLeft},
    {kGroupHeader, "?OBR:CDG_OBR", kField, "s6", 1250, 958, D, D, kLeft},
    {kGroupHeader, "?OBR:DSC_OBR", kField, "s30", 1781, 958, D, D, kLeft},
    {kGroupHeader, "", kLabel, "Ingreso :", 750, 573, D, D, kLeft},
    {kGroupHeader, "?LQE:F_INGRESO", kField, "d6.", 1260, 573, D, D, kRight},
    {kGroupHeader, "?STRING34", kLabel, "Tiempo a Descontar :", 3438, 573, D, D, kRight},
    {kGroupHeader, "?LQE:TIEMP_DSCTO", kField, "n7", 4854, 573, D, D, kLeft},
    {kGroupHeader, "?STRING45", kLabel, "Tiempo de Servicio :", 167, 771, D, D, kLeft},
    {kGroupHeader, "?LQE:TIEMP_SERV", kField, "n7", 1344, 771, D, D, kRight},
    {kGroupHeader, "?STRING46", kLabel, "Salario Basico del Mes :", 3396, 771, D, D, kLeft},
    {kGroupHeader, "?LQE:SAL_BAS_MES", kField, "n10", 4698, 771, D, D, kRight},
    {kGroupHeader, "?STRING40", kLabel, "Fondo :", 4240, 958, D, D, kLeft},
    {kGroupHeader, "?FEM:FONDO", kField, "s2", 4688, 958, D, D, kLeft},
    {kGroupHeader, "?FNC:DESCRIPCION", kField, "s30", 4927, 958, D, D, kLeft},
    {kGroupHeader, "?STRING48", kLabel, "Motivo de Retiro :", 313, 1135, D, D, kLeft},
    {kGroupHeader, "?MTR:MOTIVO", kField, "s20", 1542, 1135, D, D, kLeft},
    {kGroupHeader, "?LQE:MOT_RETIRO", kField, "s2", 1250, 1135, D, D, kLeft},
    {kGroupHeader, "", kLabel, "Concep", 865, 1323, D, D, kLeft},
    {kGroupHeader, "?STRING52", kLabel, "Dias", 3323, 1323, D, D, kLeft},
    {kGroupHeader, "?STRING61", kLabel, "Salario Base", 5792, 1323, D, D, kLeft},
    {kGroupHeader, "?STRING42", kLabel, "Descripcion", 1302, 1490, D, D, kLeft},
    {kGroupHeader, "?STRING55", kLabel, "Horas", 3823, 1490, D, D, kLeft},
    {kGroupHeader, "?STRING58", kLabel, "Devengado", 4333, 1490, D, D, kLeft},
    {kGroupHeader, "?STRING59", kLabel, "Deduciones", 5073, 1490, D, D, kLeft},
    {kGroupHeader, "?STRING62", kLabel, "Liquidacion", 5813, 1490, D, D, kLeft},
    {kGroupHeader, "?STRING49", kLabel, "to", 979, 1490, D, D, kLeft},
    {kConcept, "?LQD:CONCEPTO", kField, "s4", 875, 21, D, D, kLeft},
    {kConcept, "?CPT:DESCRIPCION", kField, "s30", 1292, 21, D, D, kLeft},
    {kConcept, "?LQD:DIAS_PORC", kField, "n7.2", 3229, 21, 521, 177, kRight},
    {kConcept, "?LQD:HORAS", kField, "n6.2", 3760, 21, 479, 177, kRight},
    {kConcept, "?LOC:VALOR", kField, "n-12", 4271, 21, D, D, kRight},
    {kConcept, "?LOC:VLR_DED", kField, "n-12", 5021, 21, D, D, kRight},
    {kConcept, "?LQD:SAL_PRO", kField, "n10", 5865, 21, D, D, kRight},
    {kGroupFooter, "?STRING64", kLabel, "Total .....", 3708, 10, D, D, kLeft},
    {kGroupFooter, "?LOC:VALOR:2", kGroupTotal, "n-12", 4271, 10, D, D, kRight},
    {kGroupFooter, "?LOC:VLR_DED:2", kGroupTotal, "n-12", 5021, 10, D, D, kRight},
    {kTotals, "?STRING67", kLabel, "Total Liquidacion :", 2479, 42, D, D, kLeft},
    {kTotals, "?LOC:NETO", kField, "n-13", 3521, 42, D, D, kRight},
    {kTotals, "?STRING69", kLabel, "Liquidacion Parcial de Cesantias :", 1698, 240, D, D, kLeft},
    {kTotals, "?SAV:VLR_CES_PAR", kField, "n11", 3563, 250, 740, 177, kRight},
    {kTotals, "?STRING71", kLabel, "Total a Pagar :", 2656, 438, D, D, kLeft},
    {kTotals, "?LOC:VLR_PAG", kField, "n-13", 3521, 438, D, D, kRight},
    {kTotals, "?LOC:DSC_LIQ", kField, "s20", 4438, 438, D, D, kLeft},
    {kTotals, "?STRING74", kLabel, "_____________________", 229, 854, D, D, kLeft},
    {kTotals, "?STRING76", kLabel, "______________________", 1708, 854, D, D, kLeft},
    {kTotals, "?STRING75", kLabel, "Elaborado", 604, 1052, D, D, kLeft},
    {kTotals, "?STRING77", kLabel, "Revisado", 2146, 1052, D, D, kLeft},
    {kTotals, "?STRING78", kLabel, "Recibi de", 208, 1438, D, D, kLeft},
    {kTotals, "?LOC:EMPRESA:2", kField, "s40", 719, 1438, 2510, 177, kLeft},
    {kTotals, "?STRING80", kLabel, "la suma de ", 3344, 1438, D, D, kLeft},
    {kTotals, "?LOC:VLR_PAG:2", kField, "n$-13", 3969, 1438, D, D, kLeft},
    {kTotals, "?STRING82", kLabel, ", ", 4792, 1438, D, D, kLeft},
    {kTotals, "?LOC:MONTO", kField, "s15", 4906, 1438, 979, 177, kLeft},
    {kTotals, "?LOC:MONTO2", kField, "s255", 208, 1625, 5010, 177, kLeft},
    {kTotals, "?STRING85", kLabel, "valor de mis", 5281, 1625, D, D, kLeft},
    {kTotals, "?STRING86", kLabel,
     "prestaciones sociales, segun liquidaci_n anterior. Declaro ademas que la Empresa se "
     "encuentra a paz y salvo  ",
     208, 1823, 5656, 177, kLeft},
    {kTotals, "?STRING87", kLabel,
     "conmigo por los conceptos anteriormente descritos al igual que por toda clase de "
     "prestaciones legales y extralegales",
     208, 2010, 5938, 177, kLeft},
    {kTotals, "?STRING88", kLabel, "hasta la fecha.", 208, 2198, D, D, kLeft},
    {kTotals, "?STRING89", kLabel, "El trabajador : _______________________________________", 188,
     2552, D, D, kLeft},
    {kTotals, "?STRING90", kLabel, "Empleador :", 3938, 2552, D, D, kLeft},
    {kTotals, "?LOC:NOMBRES:2", kField, "s35", 906, 2740, 2219, 177, kLeft},
    {kTotals, "?LOC:EMPRESA:3", kField, "s40", 3917, 2740, 2510, 177, kLeft},
    {kTotals, "?CTT:IDF_CTR", kField, "s20", 4531, 2938, D, D, kLeft},
    {kTotals, "?STRING91", kLabel, "C.C. No.", 448, 2938, D, D, kLeft},
    {kTotals, "?EMP:DOCTO_IDENT:2", kField, "s12", 906, 2938, D, D, kLeft},
    {kTotals, "?STRING93", kLabel, "de ______________________", 1844, 2938, D, D, kLeft},
    {kTotals, "?STRING92", kLabel, "C.C.No ", 3938, 2938, D, D, kLeft},
};

class FormTest : public ::testing::Test {
 protected:
  FormTest() : form(settlement_form(LOC, SAV, db)) {}

  const Band& band_of(BandId id) const {
    switch (id) {
      case kPageHeader:
        return form.page_header;
      case kGroupHeader:
        return form.group_header;
      case kConcept:
        return form.details[0];
      case kGroupFooter:
        return form.group_footer;
      case kTotals:
        return form.details[1];
    }
    return form.page_footer;
  }

  LocVariables LOC;
  SavVariables SAV;
  nomdat::ThreadData db;
  FormDefinition form;
};

TEST_F(FormTest, BandsAsDeclared) {
  EXPECT_EQ(form.page_width, 11000);
  EXPECT_EQ(form.page_height, 11000);
  EXPECT_EQ(form.body.x, 365);
  EXPECT_EQ(form.body.y, 1781);
  EXPECT_EQ(form.body.w, 9958);
  EXPECT_EQ(form.body.h, 8615);
  EXPECT_EQ(form.default_font, (platform::Font{"Arial", 8, 0, 400, false, false, false}));

  struct BandRow {
    const Band* band;
    const char* name;
    int x, y, w, h;
    bool in_group;
  } bands[] = {
      {&form.page_header, "", 365, 21, 10313, 1760, false},
      {&form.group_header, "", 0, 0, D, 1677, false},
      {&form.details[0], "?DETAIL1", D, D, D, 219, true},
      {&form.group_footer, "", 0, 0, D, 208, false},
      {&form.details[1], "?LOC:DETAIL2", D, D, D, 3156, false},
      {&form.page_footer, "", 344, 10375, 10333, 260, false},
  };
  ASSERT_EQ(form.details.size(), 2u);
  for (const BandRow& row : bands) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.band->name, row.name);
    EXPECT_EQ(row.band->x, row.x);
    EXPECT_EQ(row.band->y, row.y);
    EXPECT_EQ(row.band->w, row.w);
    EXPECT_EQ(row.band->h, row.h);
    EXPECT_EQ(row.band->in_group, row.in_group);
  }
  EXPECT_TRUE(form.page_footer.controls.empty());
  EXPECT_EQ(std::string(kConceptBand), "?DETAIL1");
  EXPECT_EQ(std::string(kTotalsBand), "?LOC:DETAIL2");

  // The group changes with LQE:F_RETIRO and with the settlement, LQE:CNS or
  // LQE:EMPLEADO (trailing blanks aside) of the thread's record.
  ASSERT_TRUE(form.group_value);
  db.LQE.F_RETIRO = 738916;
  db.LQE.CNS = 7;
  db.LQE.EMPLEADO = "E1";
  const std::string first = form.group_value();
  struct Change {
    const char* what;
    int32_t f_retiro, cns;
    const char* empleado;
    bool changes;
  } changes[] = {
      {"same settlement", 738916, 7, "E1", false}, {"trailing blanks", 738916, 7, "E1   ", false},
      {"retirement date", 738917, 7, "E1", true},  {"settlement number", 738916, 8, "E1", true},
      {"employee", 738916, 7, "E2", true},         {"employee case", 738916, 7, "e1", true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    db.LQE.F_RETIRO = c.f_retiro;
    db.LQE.CNS = c.cns;
    db.LQE.EMPLEADO = c.empleado;
    EXPECT_EQ(form.group_value() != first, c.changes);
  }
}

TEST_F(FormTest, EveryControlAsTheLayoutGivesIt) {
  size_t next[5] = {};
  for (const ControlRow& row : kLayout) {
    const Band& band = band_of(row.band);
    ASSERT_LT(next[row.band], band.controls.size()) << row.name << " " << row.text;
    const Control& c = band.controls[next[row.band]++];
    SCOPED_TRACE(std::string(row.name) + " " + row.text);
    EXPECT_EQ(c.name, row.name);
    EXPECT_EQ(c.kind, row.kind);
    EXPECT_EQ(row.kind == kLabel ? c.text : c.picture, row.text);
    EXPECT_EQ(c.x, row.x);
    EXPECT_EQ(c.y, row.y);
    EXPECT_EQ(c.w, row.w);
    EXPECT_EQ(c.h, row.h);
    EXPECT_EQ(c.align, row.align);
    EXPECT_TRUE(row.kind != kField || c.value.text || c.value.number);
    EXPECT_TRUE(row.kind != kGroupTotal || c.value.number);
  }
  for (BandId id : {kPageHeader, kGroupHeader, kConcept, kGroupFooter, kTotals}) {
    EXPECT_EQ(next[id], band_of(id).controls.size()) << id;
  }
  platform::Report report(form);
  EXPECT_EQ(report.control_count(), static_cast<int>(std::size(kLayout)));
}

TEST_F(FormTest, LabelTextsCharacterForCharacter) {
  const Band& totals = form.details[1];
  auto text_of = [&](const char* name) {
    for (const Control& c : totals.controls) {
      if (c.name == name) return c.text;
    }
    return std::string("?");
  };
  EXPECT_EQ(text_of(kString74), std::string(21, '_'));
  EXPECT_EQ(text_of(kString76), std::string(22, '_'));
  EXPECT_EQ(text_of(kString89), "El trabajador : " + std::string(39, '_'));
  EXPECT_EQ(text_of(kString93), "de " + std::string(22, '_'));
  EXPECT_EQ(text_of(kString86),
            "prestaciones sociales, segun liquidaci_n anterior. Declaro ademas que la Empresa se "
            "encuentra a paz y salvo  ");
  EXPECT_EQ(text_of(kString92), "C.C.No ");
  EXPECT_EQ(text_of(kString80), "la suma de ");
  // Only the title declares its font, the report's own.
  for (const Control& c : form.page_header.controls) {
    EXPECT_EQ(c.has_font, c.text == "Liquidacion Definitiva de Prestaciones Sociales") << c.name;
  }
  EXPECT_EQ(form.page_header.controls[1].font, form.default_font);
}

// Where a control of the layout lands on page 1 when one concept line and
// the totals band are printed, and the group ends.
std::optional<ControlRow> layout_row(const std::string& name) {
  for (const ControlRow& row : kLayout) {
    if (name == row.name) return row;
  }
  return std::nullopt;
}

int band_top(BandId id) {
  constexpr int kBodyTop = 1781;
  switch (id) {
    case kPageHeader:
      return 21;
    case kGroupHeader:
      return kBodyTop;
    case kConcept:
      return kBodyTop + 1677;
    case kTotals:
      return kBodyTop + 1677 + 219;
    case kGroupFooter:
      return kBodyTop + 1677 + 219 + 3156;
  }
  return 0;
}

TEST_F(FormTest, OneSettlementPrintsTheFormattedValues) {
  nomdat::GLO.FECHA = platform::day_from_ymd(2024, 1, 31);
  nomdat::GLO.HORA = platform::time_from_hms(9, 5, 7);
  nomdat::GLO.USUARIO = "ADMINISTRADOR DEL SISTEMA";
  LOC.EMPRESA = "CONSTRUCTORA ANDINA S.A.S.";
  LOC.NOMBRES = "PEREZ GOMEZ JUAN CARLOS DE LA SANTISIMA TRINIDAD";
  db.LQE.EMPLEADO = "1020304050";
  db.LQE.F_RETIRO = platform::day_from_ymd(2024, 1, 15);
  db.LQE.F_LIQ = platform::day_from_ymd(2024, 1, 31);
  db.LQE.F_INGRESO = platform::day_from_ymd(2020, 3, 2);
  db.LQE.TIEMP_SERV = 1414;
  db.LQE.SAL_BAS_MES = 1300000;
  db.LQE.MOT_RETIRO = "RV";
  db.EMP.DOCTO_IDENT = "79123456";
  db.EMP.REL_SINDICAL = "NO SINDICALIZADO";
  db.MTR.MOTIVO = "RENUNCIA VOLUNTARIA DEL TRABAJADOR";
  db.OBR.CDG_OBR = "OB0001";
  db.OBR.DSC_OBR = "EDIFICIO CENTRAL";
  db.FEM.FONDO = "03";
  db.FNC.DESCRIPCION = "PORVENIR";
  db.CTT.IDF_CTR = "900123456";
  db.LQD.CONCEPTO = "C001";
  db.CPT.DESCRIPCION = "CESANTIAS";
  db.LQD.DIAS_PORC = 360;
  db.LQD.HORAS = 8;
  db.LQD.SAL_PRO = 1300000;
  LOC.VALOR = 1300000;
  LOC.VLR_DED = -52000;
  LOC.NETO = 1248000;
  SAV.VLR_CES_PAR = 150000;
  LOC.VLR_PAG = 1098000;
  LOC.DSC_LIQ = "PAGO DEFINITIVO";
  LOC.MONTO = "UN MILLON NOVENTA";
  LOC.MONTO2 = "Y OCHO MIL PESOS M/CTE";

  platform::Report report(form);
  report.open();
  report.print(kConceptBand);
  report.print(kTotalsBand);
  // The footer prints the totals as they were when the group ended.
  LOC.VALOR = 0;
  LOC.VLR_DED = 0;
  report.end_page();
  std::vector<Page> pages;
  std::string error;
  ASSERT_TRUE(report.load_pages(&pages, &error)) << error;
  ASSERT_EQ(pages.size(), 1u);

  struct Expected {
    const char* name;
    std::string text;
  } cases[] = {
      {kPageCount, "Pagina    1"},
      {kGloFecha, "31.01.2024"},
      {kGloHora, "09.05.07"},
      {kGloUsuario, "ADMINISTRADO"},
      {kLocEmpresa, "CONSTRUCTORA ANDINA S.A.S."},
      {kLocNombres, "PEREZ GOMEZ JUAN CARLOS DE LA "},
      {kEmpDoctoIdent, "79123456"},
      {kLqeEmpleado, "1020304050"},
      {kEmpRelSindical, "NO"},
      {kLqeFLiq, "31.01.2024"},
      {kLqeFRetiro, "15.01.2024"},
      {kLqeFIngreso, "02.03.2020"},
      {kLqeTiempServ, "  1,414"},
      {kLqeSalBasMes, " 1,300,000"},
      {kMtrMotivo, "RENUNCIA VOLUNTARIA "},
      {kLqeMotRetiro, "RV"},
      {kObrCdgObr, "OB0001"},
      {kObrDscObr, "EDIFICIO CENTRAL"},
      {kFemFondo, "03"},
      {kFncDescripcion, "PORVENIR"},
      {kLqdConcepto, "C001"},
      {kCptDescripcion, "CESANTIAS"},
      {kLqdDiasPorc, " 360.00"},
      {kLqdHoras, "  8.00"},
      {kLocValor, "   1,300,000"},
      {kLocVlrDed, "     -52,000"},
      {kLqdSalPro, " 1,300,000"},
      {kLocNeto, "    1,248,000"},
      {kSavVlrCesPar, "    150,000"},
      {kLocVlrPag, "    1,098,000"},
      {kLocDscLiq, "PAGO DEFINITIVO"},
      {kLocEmpresa2, "CONSTRUCTORA ANDINA S.A.S."},
      {kLocVlrPag2, platform::format_picture("n$-13", 1098000.0)},
      {kLocMonto, "UN MILLON NOVEN"},
      {kLocMonto2, "Y OCHO MIL PESOS M/CTE"},
      {kLocNombres2, "PEREZ GOMEZ JUAN CARLOS DE LA SANTI"},
      {kLocEmpresa3, "CONSTRUCTORA ANDINA S.A.S."},
      {kCttIdfCtr, "900123456"},
      {kEmpDoctoIdent2, "79123456"},
      {kLocValor2, "   1,300,000"},
      {kLocVlrDed2, "     -52,000"},
      {kString67, "Total Liquidacion :"},
      {kString64, "Total ....."},
  };
  const Page& page = pages[0];
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.name);
    std::optional<ControlRow> row = layout_row(e.name);
    ASSERT_TRUE(row);
    const int x = 365 + row->x;
    const int y = band_top(row->band) + row->y;
    auto item = std::find_if(page.items.begin(), page.items.end(),
                             [&](const TextItem& i) { return i.x == x && i.y == y; });
    ASSERT_NE(item, page.items.end());
    EXPECT_EQ(item->text, e.text);
    EXPECT_EQ(item->align, row->align);
    EXPECT_EQ(item->clip, row->w != D);
    if (row->w != D) {
      EXPECT_EQ(item->w, row->w);
    }
  }
  // Every label of the layout is on the page, the title and headings too.
  for (const ControlRow& row : kLayout) {
    if (row.kind != kLabel) continue;
    EXPECT_TRUE(std::any_of(page.items.begin(), page.items.end(), [&](const TextItem& i) {
      return i.text == row.text;
    })) << row.text;
  }
}

TEST_F(FormTest, ProgressWindow) {
  platform::ProgressLayout layout = progress_form();
  EXPECT_EQ(layout.title, "Progreso...");
  EXPECT_EQ(layout.cancel_text, "Cancelar");
}

}  // namespace
}  // namespace fmdeo
