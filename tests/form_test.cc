// The settlement form printed through the real report engine; where every
// control lands, in which font and with what text is the golden page dump
// tests/golden/form/one-settlement.txt (scripts/golden-record.sh records it
// anew when the layout is meant to change).
#include "form/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/day.h"
#include "platform/pages/page.h"
#include "platform/pages/page_writers.h"
#include "platform/report/report.h"
#include "tests/support/fixture.h"
#include "tests/support/golden.h"
#include "tests/support/page_dump.h"

namespace fmdeo {
namespace {

using platform::Page;

class FormTest : public ::testing::Test {
 protected:
  FormTest() : form(settlement_form(LOC, SAV, db)) {}

  LocFormVariables LOC;
  SavVariables SAV;
  nomdat::ThreadData db;
  platform::FormDefinition form;
};

TEST_F(FormTest, TheGroupChangesWithTheDateAndTheSettlement) {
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

// One concept line and the totals band of a settlement whose every field has
// a value: every control prints, in its place, font and picture.
TEST_F(FormTest, OneSettlementPrintsEveryControl) {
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
  ASSERT_OK(report.load_pages(&pages));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].items.size(), static_cast<size_t>(report.control_count()));
  EXPECT_TRUE(testing_support::matches_golden(
      "form/one-settlement.txt", testing_support::dump_wmf(platform::wmf_bytes(pages[0]))));
}

TEST_F(FormTest, ProgressWindow) {
  platform::ProgressLayout layout = progress_form();
  EXPECT_EQ(layout.title, "Progreso...");
  EXPECT_EQ(layout.cancel_text, "Cancelar");
}

}  // namespace
}  // namespace fmdeo
