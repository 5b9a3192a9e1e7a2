// A settlement as its reading found it (selection/reader.h): the header and
// the records the form and the export show, its accepted detail lines, and
// what the reading met on the way, in order. The run takes it whole
// (Run::take_settlement): the buffers set from it, what was met shown, the
// concept lines printed and exported, the totals. Nothing of a settlement is
// shown before the whole of it has been read, and the next one is read only
// once it has been taken.
#ifndef PROCEDURE_SETTLEMENT_H_
#define PROCEDURE_SETTLEMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "form/variables.h"
#include "host/nomdat.h"
#include "platform/db/record.h"
#include "platform/text.h"

namespace fmdeo {

struct LocVariables;

// The values of a record buffer's fields, taken whole and put back exactly.
class RecordCopy {
 public:
  void take(const platform::Record& record);
  // REQUIRES: taken from a record of the same kind (or never taken: then
  // nothing is put).
  void put(const platform::Record& record) const;

 private:
  std::vector<std::variant<std::monostate, platform::Text, int32_t, double>> values_;
};

// The buffers a settlement's reading leaves and the run's showing sets.
struct SettlementRecords {
  RecordCopy LQE, EMP, OFI, MTR, SBCT, SMR, CTT, OBR, FEM, FNC, LQD, CPT;
  platform::Text CTT_CODE{20};  // LOC:CTT
  platform::Text OBR_CODE{20};  // LOC:OBR
  platform::Text NOMBRES{35};
  platform::Text EMPRESA{50};
  int32_t FCH_RETIRO = 0;
  int32_t CON_LINEAS = 0;
  double VALOR = 0;
  double VLR_DED = 0;
  double NETO = 0;

  void take(const nomdat::Records& db, const LocVariables& LOC);
  void put(nomdat::Records& db, LocVariables& LOC) const;
};

// One accepted detail line: its LQD row, its concept, and the amounts as
// they stood when it was accepted.
struct SettlementLine {
  RecordCopy LQD, CPT;
  double VALOR = 0;
  double VLR_DED = 0;
  double NETO = 0;
};

// Something the reading met, to be shown in its place.
struct Met {
  enum Kind {
    kTrace,      // a trace row (Run::traza)
    kStop,       // a failure's stop; the run is incomplete
    kClipboard,  // a statement put on the clipboard
    kDebugStop,  // a stop shown only when LOC:DEBUG is not 0
    kLine,       // accepted line `line`: printed and exported here
  };
  Kind kind;
  std::string text;  // empty for kLine
  size_t line = 0;   // kLine only
};

struct Settlement {
  SettlementRecords found;  // as the reading left the buffers
  std::vector<SettlementLine> lines;
  std::vector<Met> met;  // in the order met
  // Cut short by a failed read or a cancel: no totals.
  bool cut_short = false;

  void clear() {
    lines.clear();
    met.clear();
    cut_short = false;
  }
};

}  // namespace fmdeo

#endif  // PROCEDURE_SETTLEMENT_H_
