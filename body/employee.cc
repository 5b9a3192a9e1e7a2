// The employee's master data for the settlement: the employee, the printed
// name, the position, the contractor and work site, the motive; and the
// employee's first fund with its name. A record that cannot be read leaves
// its buffer cleared.
#include <algorithm>
#include <string>
#include <vector>

#include "host/nomdat.h"
#include "platform/db/read_ahead.h"
#include "platform/db/table.h"
#include "platform/face/ui.h"
#include "platform/text.h"
#include "procedure/run.h"
#include "selection/statement.h"

namespace fmdeo {

using platform::clip;

void Run::LEE_EMPLEADO() {
  nomdat::EmpRecord& emp = db.EMP;
  emp.clear();
  emp.CODIGO = db.LQE.EMPLEADO;
  if (!db.Files.EMP.get("EMP:EMPLLAVE")) {
    emp.clear();
    if (read_failed(db.Files.EMP, "GET EMP:EMPLLAVE")) return;
  }

  // What depends on the employee and the first detail line, told ahead:
  // the position, the subcontract, the contractor, the work site, the
  // concepts of the detail lines and the first fund's name.
  if (platform::ReadAhead ahead(db.Files.OFI.connection()); ahead.wanted()) {
    ahead.get(db.Files.OFI, "OFI:OFILLAVE", {emp.OFICIO.str()});
    std::string sql;
    platform::ValueMarks marks;
    compose_subcontract(sql, marks, emp.DOCTO_IDENT);
    ahead.send(db.Files.SBCT, clip(sql), marks);
    ahead.get(db.Files.CTT, "CTT:CTTLLAVE", {std::string(clip(LOC.CTT))});
    // The work site: the detail line's code, or one of the history's (told
    // with the header) that stands for it on the retirement date; by its
    // code, and by its fax code where it is not one.
    compose_history(sql, marks, emp.CODIGO);
    std::vector<std::string> sites = ahead.told(db.Files.SMR, clip(sql), marks, "CDG_OBR");
    sites.insert(sites.begin(), LOC.OBR.str());
    for (size_t i = 0; i < sites.size(); ++i) {
      if (std::find(sites.begin(), sites.begin() + static_cast<std::ptrdiff_t>(i), sites[i]) !=
          sites.begin() + static_cast<std::ptrdiff_t>(i)) {
        continue;
      }
      const std::string code(platform::cut_chars(sites[i], LOC.OBR.width()));
      ahead.get(db.Files.OBR, "OBR:OBRLLAVE", {code});
      compose_site_by_fax(sql, marks, code);
      ahead.send(db.Files.OBR, clip(sql), marks);
    }
    for (const std::string& code : upcoming_concepts) {
      ahead.get(db.Files.CPT, "CPT:CPTLLAVE", {code});
    }
    // The name of the first fund, among the funds told with the header.
    compose_funds(sql, marks, emp.CODIGO);
    const std::vector<std::string> funds = ahead.told(db.Files.FEM, clip(sql), marks, "FONDO");
    if (!funds.empty()) ahead.get(db.Files.FNC, "FNC:FNCLLAVE", {funds.front()});
    // And the first reads of the next settlement, when its header is here.
    read_ahead_next_header(ahead);
    ahead.tell();
  }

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
  if (settlement_failed()) return;

  db.MTR.clear();
  db.MTR.CODIGO = db.LQE.MOT_RETIRO;
  if (!db.Files.MTR.get("MTR:MTRLLAVE")) {
    db.MTR.clear();
    (void)read_failed(db.Files.MTR, "GET MTR:MTRLLAVE");
  }
}

void Run::LEE_FONDO() {
  std::string& sql = LOC.SQL;
  compose_funds(sql, values.SQL, db.EMP.CODIGO);

  platform::Table& fem = db.Files.FEM;
  (void)fem.send(clip(sql), values.SQL);
  if (const int code = platform::error_code(); code != 0) {
    mark_incomplete();
    platform::stop(std::to_string(code) + " fem " + platform::file_error_text());
  }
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
