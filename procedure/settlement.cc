#include "procedure/settlement.h"

#include "form/form.h"
#include "platform/face/ui.h"
#include "procedure/run.h"

namespace fmdeo {

void RecordCopy::take(const platform::Record& record) {
  const std::vector<platform::FieldRef>& fields = record.fields();
  values_.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& target = fields[i].target;
    if (const auto* text = std::get_if<platform::Text*>(&target)) {
      if (auto* held = std::get_if<platform::Text>(&values_[i])) {
        *held = **text;
      } else {
        values_[i].emplace<platform::Text>(**text);
      }
    } else if (const auto* whole = std::get_if<int32_t*>(&target)) {
      values_[i] = **whole;
    } else {
      values_[i] = *std::get<double*>(target);
    }
  }
}

void RecordCopy::put(const platform::Record& record) const {
  const std::vector<platform::FieldRef>& fields = record.fields();
  for (size_t i = 0; i < fields.size() && i < values_.size(); ++i) {
    const auto& target = fields[i].target;
    if (const auto* text = std::get_if<platform::Text*>(&target)) {
      **text = std::get<platform::Text>(values_[i]);
    } else if (const auto* whole = std::get_if<int32_t*>(&target)) {
      **whole = std::get<int32_t>(values_[i]);
    } else {
      *std::get<double*>(target) = std::get<double>(values_[i]);
    }
  }
}

void SettlementRecords::take(const nomdat::Records& db, const LocVariables& loc) {
  LQE.take(db.LQE);
  EMP.take(db.EMP);
  OFI.take(db.OFI);
  MTR.take(db.MTR);
  SBCT.take(db.SBCT);
  SMR.take(db.SMR);
  CTT.take(db.CTT);
  OBR.take(db.OBR);
  FEM.take(db.FEM);
  FNC.take(db.FNC);
  LQD.take(db.LQD);
  CPT.take(db.CPT);
  CTT_CODE = loc.CTT;
  OBR_CODE = loc.OBR;
  NOMBRES = loc.NOMBRES;
  EMPRESA = loc.EMPRESA;
  FCH_RETIRO = loc.FCH_RETIRO;
  CON_LINEAS = loc.CON_LINEAS;
  VALOR = loc.VALOR;
  VLR_DED = loc.VLR_DED;
  NETO = loc.NETO;
}

void SettlementRecords::put(nomdat::Records& db, LocVariables& loc) const {
  LQE.put(db.LQE);
  EMP.put(db.EMP);
  OFI.put(db.OFI);
  MTR.put(db.MTR);
  SBCT.put(db.SBCT);
  SMR.put(db.SMR);
  CTT.put(db.CTT);
  OBR.put(db.OBR);
  FEM.put(db.FEM);
  FNC.put(db.FNC);
  LQD.put(db.LQD);
  CPT.put(db.CPT);
  loc.CTT = CTT_CODE;
  loc.OBR = OBR_CODE;
  loc.NOMBRES = NOMBRES;
  loc.EMPRESA = EMPRESA;
  loc.FCH_RETIRO = FCH_RETIRO;
  loc.CON_LINEAS = CON_LINEAS;
  loc.VALOR = VALOR;
  loc.VLR_DED = VLR_DED;
  loc.NETO = NETO;
}

void Run::replay(const Settlement& settlement) {
  settlement.found.put(db, LOC);
  static const std::string concept_band(kConceptBand);
  for (const Met& met : settlement.met) {
    switch (met.kind) {
      case Met::kTrace:
        traza(met.text);
        break;
      case Met::kStop:
        mark_incomplete();
        platform::stop(met.text);
        break;
      case Met::kClipboard:
        platform::set_clipboard(met.text);
        break;
      case Met::kDebugStop:
        debug_stop(met.text);
        break;
      case Met::kLine: {
        const SettlementLine& line = settlement.lines.at(met.line);
        line.LQD.put(db.LQD);
        line.CPT.put(db.CPT);
        LOC.VALOR = line.VALOR;
        LOC.VLR_DED = line.VLR_DED;
        LOC.NETO = line.NETO;
        if (report) report->print(concept_band);
        ASC4.STRING.clear();
        destination_data_line();
        break;
      }
    }
  }
  settlement.found.put(db, LOC);
}

void Run::take_settlement(const Settlement& settlement) {
  replay(settlement);
  if (!settlement.cut_short) {
    IMPRIME_TOTALES(LOC, SAV, db, report.get());
    if (LOC.CON_LINEAS != 0) {
      ++printed_settlements;
      destination_totals_line();
      archive_settlement();
    }
  }
  AVANCE(Progress, progress.get());
  // A cancelled walk ends with this settlement, its net as it stood.
  if (!cancelled()) LOC.NETO = 0;
}

}  // namespace fmdeo
