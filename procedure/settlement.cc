/*
 * Carries one settlement's values between the thread's record buffers and LOC: variables and a
 * held copy, then plays the held settlement back on the run. Copies are positional, value i
 * belonging to field i of the record, so nothing is looked up by name except the values left over
 * from before the settlement. take_settlement() drives the showing: replay() loads the buffers and
 * walks what was met in order, and the totals follow from those same buffers. That order matters,
 * because bands and export lines are produced from whatever the buffers hold at that moment.
 */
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
      // A text already held is assigned in place, so a reused copy keeps its storage; only a slot
      // holding another kind, or nothing yet, builds a new Text.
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

namespace {

// Puts `values` (a copy's, field by field) into `record`: numbers as they
// are, each text by put_text(field, held).
template <class Values, class PutText>
void put_values(Values& values, const platform::Record& record, PutText put_text) {
  const std::vector<platform::FieldRef>& fields = record.fields();
  // The second bound makes a copy that was never taken put nothing. A slot whose kind differs from
  // its field's makes std::get throw.
  for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const auto& target = fields[i].target;
    if (const auto* text = std::get_if<platform::Text*>(&target)) {
      put_text(**text, std::get<platform::Text>(values[i]));
    } else if (const auto* whole = std::get_if<int32_t*>(&target)) {
      **whole = std::get<int32_t>(values[i]);
    } else {
      *std::get<double*>(target) = std::get<double>(values[i]);
    }
  }
}

}  // namespace

void RecordCopy::put(const platform::Record& record) const {
  put_values(values_, record,
             [](platform::Text& field, const platform::Text& held) { field = held; });
}

void RecordCopy::move_into(const platform::Record& record) {
  put_values(values_, record, [](platform::Text& field, platform::Text& held) {
    // Only texts of equal width trade values; otherwise the value is copied and the held text
    // stays as it was.
    if (held.width() == field.width()) {
      field.swap_value(held);
    } else {
      field = held;
    }
  });
}

// Leaves `kept` untouched: whoever fills the copies sets it separately.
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

std::array<platform::Record*, SettlementRecords::kRecords> SettlementRecords::records_of(
    nomdat::Records& db) {
  // This order defines the bits of `kept` and must match the copies listed in put_records(); LQD
  // and CPT must stay at 10 and 11 for put_after_lines().
  return {&db.LQE, &db.EMP, &db.OFI, &db.MTR, &db.SBCT, &db.SMR,
          &db.CTT, &db.OBR, &db.FEM, &db.FNC, &db.LQD,  &db.CPT};
}

std::array<uint64_t, SettlementRecords::kRecords> SettlementRecords::writes(nomdat::Records& db) {
  std::array<uint64_t, kRecords> counts{};
  const std::array<platform::Record*, kRecords> records = records_of(db);
  for (size_t i = 0; i < kRecords; ++i) counts[i] = records[i]->writes();
  return counts;
}

void SettlementRecords::put_records(nomdat::Records& db) const {
  const RecordCopy* copies[kRecords] = {&LQE, &EMP, &OFI, &MTR, &SBCT, &SMR,
                                        &CTT, &OBR, &FEM, &FNC, &LQD,  &CPT};
  const std::array<platform::Record*, kRecords> records = records_of(db);
  for (size_t i = 0; i < kRecords; ++i) {
    // With kept = 0x18, bits 3 and 4 are set, so MTR and SBCT keep what the buffers hold and the
    // other ten are put.
    if ((kept & (1u << i)) == 0) copies[i]->put(*records[i]);
  }
}

void SettlementRecords::put_after_lines(nomdat::Records& db, LocVariables& loc) const {
  // Bits 10 and 11 of `kept`: LQD and CPT, in the order of records_of().
  if ((kept & (1u << 10)) == 0) LQD.put(db.LQD);
  if ((kept & (1u << 11)) == 0) CPT.put(db.CPT);
  loc.VALOR = VALOR;
  loc.VLR_DED = VLR_DED;
  loc.NETO = NETO;
}

void SettlementRecords::put(nomdat::Records& db, LocVariables& loc) const {
  put_records(db);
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

namespace {

// The texts that hold values from before the settlement, with the values
// the buffers hold now, when it begins to be shown.
std::vector<std::pair<size_t, std::string>> texts_with_values_from_before(
    const Settlement& settlement, const nomdat::Records& db) {
  std::vector<std::pair<size_t, std::string>> texts;
  // From the last place to the first, so that each place stays where it was.
  for (auto it = settlement.from_before.rbegin(); it != settlement.from_before.rend(); ++it) {
    if (texts.empty() || texts.back().first != it->met) {
      texts.emplace_back(it->met, settlement.met.at(it->met).text);
    }
    // Stays empty, so nothing is inserted, when the table or field is not found or the field is
    // not a text.
    std::string value;
    if (const platform::Record* record = db.find(it->table)) {
      if (const platform::FieldRef* field = record->find(it->field)) {
        if (const auto* text = std::get_if<platform::Text*>(&field->target)) value = **text;
      }
    }
    texts.back().second.insert(it->at, value);
  }
  return texts;
}

}  // namespace

void Run::replay(Settlement& settlement) {
  // Must come before found.put(), which overwrites the buffers these earlier values are read from.
  const std::vector<std::pair<size_t, std::string>> composed =
      texts_with_values_from_before(settlement, db);
  auto text_of = [&](size_t i) -> const std::string& {
    for (const auto& [at, text] : composed) {
      if (at == i) return text;
    }
    return settlement.met[i].text;
  };
  settlement.found.put(db, LOC);
  static const std::string concept_band(kConceptBand);
  for (size_t i = 0; i < settlement.met.size(); ++i) {
    const Met& met = settlement.met[i];
    switch (met.kind) {
      case Met::kTrace:
        traza(text_of(i));
        break;
      case Met::kStop:
        // Marked before the stop is shown, since the stop may end the application.
        mark_incomplete();
        platform::stop(with_standby_reason(text_of(i)));
        break;
      case Met::kClipboard:
        platform::set_clipboard(text_of(i));
        break;
      case Met::kDebugStop:
        debug_stop(text_of(i));
        break;
      case Met::kLine: {
        // Each line is shown once: its values move into the buffers.
        SettlementLine& line = settlement.lines.at(met.line);
        line.LQD.move_into(db.LQD);
        line.CPT.move_into(db.CPT);
        LOC.VALOR = line.VALOR;
        LOC.VLR_DED = line.VLR_DED;
        LOC.NETO = line.NETO;
        // Without a report no band is printed, but the export line is still requested.
        if (report) report->print(concept_band);
        ASC4.STRING.clear();
        destination_data_line();
        break;
      }
    }
  }
  // The buffers now hold the last accepted line; this brings back the detail, concept and amounts
  // the reading ended with, which the totals then use.
  settlement.found.put_after_lines(db, LOC);
}

void Run::take_settlement(Settlement& settlement) {
  replay(settlement);
  if (!settlement.cut_short) {
    IMPRIME_TOTALES(LOC, SAV, db, report.get());
    // A settlement without lines still goes through IMPRIME_TOTALES, but is not counted, exported
    // as totals or archived.
    if (LOC.CON_LINEAS != 0) {
      ++printed_settlements;
      destination_totals_line();
      archive_settlement();
    }
  }
  // Reached for a settlement cut short too, so progress counts each one taken.
  AVANCE(Progress, progress.get());
  // A cancelled walk ends with this settlement, its net as it stood.
  if (!cancelled()) LOC.NETO = 0;
}

}  // namespace fmdeo
