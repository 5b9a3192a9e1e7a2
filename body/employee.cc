// The employee's master data for the settlement: the employee, the printed
// name, the position, the contractor and work site, the motive; and the
// employee's first fund with its name. A record that cannot be read leaves
// its buffer cleared.
#include <string>

#include "host/nomdat.h"
#include "platform/table.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "procedure/run.h"
#include "selection/statement.h"

namespace fmdeo {

using platform::Clip;

void Run::LEE_EMPLEADO() {
  nomdat::EmpRecord& emp = db.EMP;
  emp.Clear();
  emp.CODIGO = db.LQE.EMPLEADO;
  if (!db.Files.EMP.Get("EMP:EMPLLAVE")) emp.Clear();

  std::string name(Clip(emp.NOMBRE1));
  name += ' ';
  name += Clip(emp.NOMBRE2);
  LOC.NOMBRES = name;  // cut to 35 characters

  db.OFI.Clear();
  db.OFI.OFICIO = emp.OFICIO;  // its first 20 characters
  if (!db.Files.OFI.Get("OFI:OFILLAVE")) db.OFI.Clear();

  RESUELVE_OBRA();

  db.MTR.Clear();
  db.MTR.CODIGO = db.LQE.MOT_RETIRO;
  if (!db.Files.MTR.Get("MTR:MTRLLAVE")) db.MTR.Clear();
}

void Run::LEE_FONDO() {
  // The literal is followed directly by ORDER.
  std::string& sql = LOC.SQL;
  sql.assign("SELECT * FROM FEM WHERE FEM.EMPLEADO = ");
  AppendLiteral(sql, db.EMP.CODIGO);
  sql += "ORDER BY FEM.FONDO";

  platform::Table& fem = db.Files.FEM;
  fem.Send(Clip(sql));
  if (const int code = platform::ErrorCode(); code != 0) {
    platform::Stop(std::to_string(code) + " fem " + platform::FileErrorText());
  }
  if (fem.Next()) {
    db.FNC.Clear();
    db.FNC.FONDO = db.FEM.FONDO;
    if (!db.Files.FNC.Get("FNC:FNCLLAVE")) db.FNC.Clear();
  } else {
    db.FEM.Clear();
    db.FNC.Clear();
  }
}

}  // namespace fmdeo
