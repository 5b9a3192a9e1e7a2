// The employee's master data for the settlement: the employee, the printed
// name, the position, the contractor and work site, the motive; and the
// employee's first fund with its name. A record that cannot be read leaves
// its buffer cleared.
#include <string>

#include "body/read_ahead_plan.h"
#include "host/nomdat.h"
#include "platform/db/table.h"
#include "platform/face/ui.h"
#include "platform/text.h"
#include "procedure/reading.h"
#include "selection/reader.h"
#include "selection/statement.h"

namespace fmdeo {

using platform::clip;

void SettlementReader::LEE_EMPLEADO() {
  nomdat::ThreadData& db = reading_.db;
  LocVariables& LOC = reading_.LOC;
  nomdat::EmpRecord& emp = db.EMP;
  emp.clear();
  emp.CODIGO = db.LQE.EMPLEADO;
  if (!db.Files.EMP.get("EMP:EMPLLAVE")) {
    emp.clear();
    if (read_failed(db.Files.EMP, "GET EMP:EMPLLAVE")) return;
  }

  // What depends on the employee and the first detail line, told ahead.
  if (reading_.read_ahead_plan) reading_.read_ahead_plan->need(reading_, ReadAheadPlan::kEmployee);

  std::string name(clip(emp.NOMBRE1));
  name += ' ';
  name += clip(emp.NOMBRE2);
  LOC.NOMBRES = name;  // cut to 35 characters

  db.OFI.clear();
  db.OFI.OFICIO = emp.OFICIO;  // its first 20 characters
  if (!db.Files.OFI.get("OFI:OFILLAVE")) {
    db.OFI.clear();
    if (read_failed(db.Files.OFI, "GET OFI:OFILLAVE")) return;
  }

  RESUELVE_OBRA();
  if (reading_.settlement_failed()) return;

  db.MTR.clear();
  db.MTR.CODIGO = db.LQE.MOT_RETIRO;
  if (!db.Files.MTR.get("MTR:MTRLLAVE")) {
    db.MTR.clear();
    (void)read_failed(db.Files.MTR, "GET MTR:MTRLLAVE");
  }
}

void SettlementReader::LEE_FONDO() {
  nomdat::ThreadData& db = reading_.db;
  LocVariables& LOC = reading_.LOC;
  StatementValues& values = reading_.values;
  std::string& sql = LOC.SQL;
  compose_funds(sql, values.SQL, db.EMP.CODIGO);

  platform::Table& fem = db.Files.FEM;
  static constexpr SendStopWording kRefused{
      [](const SendFailure& f) { return std::to_string(f.code) + " fem " + f.file_error_text; }};
  send(fem, clip(sql), &values.SQL, kRefused);
  if (fem.next()) {
    db.FNC.clear();
    db.FNC.FONDO = db.FEM.FONDO;
    if (!db.Files.FNC.get("FNC:FNCLLAVE")) {
      db.FNC.clear();
      (void)read_failed(db.Files.FNC, "GET FNC:FNCLLAVE");
    }
  } else {
    db.FEM.clear();
    db.FNC.clear();
    (void)read_failed(fem, "NEXT");
  }
}

}  // namespace fmdeo
