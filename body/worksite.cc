// The contractor and the work site of the settlement. The codes come from
// the settlement's detail lines (LOC:CTT, LOC:OBR); the employee's
// subcontract and its work-site history for the retirement date may replace
// the work-site code. A work site unknown by its code is searched once more
// by its fax code. Whatever is not found leaves a trace row and a cleared
// buffer.
#include <string>

#include "host/nomdat.h"
#include "platform/picture.h"
#include "platform/table.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "procedure/run.h"
#include "selection/statement.h"

namespace fmdeo {

using platform::Clip;

namespace {

// " <label> <value> NO ENCONTRADO <table error text>"
void TraceNotFound(Run& run, std::string_view label, std::string_view value) {
  std::string text(label);
  text += value;
  text += " NO ENCONTRADO ";
  text += platform::FileErrorText();
  run.Traza(text);
}

std::string Day(int32_t day) { return platform::FormatPicture("d6.", static_cast<double>(day)); }

}  // namespace

void Run::RESUELVE_OBRA() {
  if (!LEE_SUBCONTRATO()) {
    TraceNotFound(*this, " sbcT:idf_sbc ", db.SBCT.IDF_SBC);
    db.SBCT.Clear();
  }

  db.CTT.Clear();
  db.CTT.IDF_CTR = Clip(LOC.CTT);  // its first 12 characters
  if (!db.Files.CTT.Get("CTT:CTTLLAVE")) {
    TraceNotFound(*this, " LOC:CTT ", LOC.CTT);
    db.CTT.Clear();
  }
  LOC.EMPRESA = Clip(db.CTT.NOMBRE);

  db.OBR.Clear();
  bool found = false;
  db.OBR.CDG_OBR = LOC.OBR;
  platform::Table& obr = db.Files.OBR;
  if (obr.Get("OBR:OBRLLAVE")) {
    found = true;
  } else {
    std::string& sql = LOC.SQL;
    sql.assign(" SELECT * FROM OBR  WHERE  OBR.FAX_OBR = ");
    AppendLiteral(sql, LOC.OBR);
    obr.Send(Clip(sql));
    if (const int code = platform::ErrorCode(); code != 0) {
      std::string text = std::to_string(code) + " OBR " + platform::FileErrorText();
      platform::SetClipboard(Clip(sql));
      platform::Stop(text);
    }
    found = obr.Next();
  }
  if (!found) {
    TraceNotFound(*this, " LOC:OBR ", LOC.OBR);
    db.OBR.Clear();
  }
}

bool Run::LEE_SUBCONTRATO() {
  bool found = false;
  std::string& sql = LOC.SQL;
  sql.assign(" SELECT * FROM SBCT  WHERE  SBCT.IDF_SBC = ");
  AppendLiteral(sql, db.EMP.DOCTO_IDENT);
  platform::Table& sbct = db.Files.SBCT;
  sbct.Send(Clip(sql));
  if (platform::ErrorCode() != 0) {
    std::string text =
        platform::ErrorText() + " SBCT " + platform::FileErrorText() + " " + std::string(Clip(sql));
    platform::SetClipboard(Clip(sql));
    platform::Stop(text);
  }
  if (sbct.Next()) {
    LEE_HISTORIA_OBRA();
    found = true;
  }
  return found;
}

void Run::LEE_HISTORIA_OBRA() {
  nomdat::SbctRecord& sbct = db.SBCT;
  nomdat::SmrRecord& smr = db.SMR;
  const bool debug = LOC.DEBUG != 0;
  if (debug) DebugStop(" SBCT:CDG_OBR " + sbct.CDG_OBR.str());

  std::string& sql = LOC.SQL;
  sql.assign(" SELECT * FROM SMR  WHERE  SMR.CODIGOEMP = ");
  AppendLiteral(sql, db.EMP.CODIGO);
  sql += " ORDER BY SMR.FCH_RET";
  if (debug) {
    DebugStop(Clip(sql));
    platform::SetClipboard(Clip(sql));
  }

  platform::Table& history = db.Files.SMR;
  history.Send(Clip(sql));
  if (platform::ErrorCode() != 0) {
    std::string text =
        platform::ErrorText() + " SMR " + platform::FileErrorText() + " " + std::string(Clip(sql));
    platform::SetClipboard(Clip(sql));
    platform::Stop(text);
  }
  while (history.Next()) {
    if (debug) {
      DebugStop("SMR:FCH_RET " + Day(smr.FCH_RET) + " LQE:F_RETIRO " + Day(db.LQE.F_RETIRO));
    }
    if (smr.FCH_RET == db.LQE.F_RETIRO) {
      sbct.IDF_CTR = smr.IDF_CTR;  // its first 12 characters
      sbct.CDG_OBR = smr.CDG_OBR;  // its first 20 characters
      LOC.OBR = sbct.CDG_OBR;
      break;
    }
  }

  if (debug) {
    DebugStop(" NUEVO SBCT:CDG_OBR " + sbct.CDG_OBR.str() + " SMR:CDG_OBR " + smr.CDG_OBR.str() +
              " SBCT:CDG_OBR " + sbct.CDG_OBR.str());
  }
}

}  // namespace fmdeo
