// A settlement as its reading found it (selection/reader.h): the header and
// the records the form and the export show, its accepted detail lines, and
// what the reading met on the way, in order. The run takes it whole
// (Run::take_settlement): the buffers set from it, what was met shown, the
// concept lines printed and exported, the totals. Nothing of a settlement is
// shown before the whole of it has been read, and the next one is read only
// once it has been taken.
#ifndef PROCEDURE_SETTLEMENT_H_
#define PROCEDURE_SETTLEMENT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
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
  // As put(), moving the values into the record rather than copying them:
  // this copy is left with what the record held (the room of its texts).
  void move_into(const platform::Record& record);

 private:
  std::vector<std::variant<std::monostate, platform::Text, int32_t, double>> values_;
};

// The buffers a settlement's reading leaves and the run's showing sets.
struct SettlementRecords {
  static constexpr size_t kRecords = 12;
  RecordCopy LQE, EMP, OFI, MTR, SBCT, SMR, CTT, OBR, FEM, FNC, LQD, CPT;
  // The records the reading did not write (bit i: the i-th above), read by
  // a reader beside the run whose buffers held another settlement: they are
  // not put, and the run's buffers keep what they held, as they do when the
  // run reads alone.
  uint32_t kept = 0;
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
  // The records alone, not the variables.
  void put_records(nomdat::Records& db) const;
  // After put(): what showing the detail lines changes again, the detail
  // and concept buffers and the amounts.
  void put_after_lines(nomdat::Records& db, LocVariables& LOC) const;
  // The buffers of `db` in the order above.
  static std::array<platform::Record*, kRecords> records_of(nomdat::Records& db);
  // Each record's count of writes (platform::Record::writes), in that order.
  static std::array<uint64_t, kRecords> writes(nomdat::Records& db);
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

// A field's value that a text met holds from before the settlement: a
// reader beside the run leaves its place, and the run puts its own buffer's
// value there when it shows the text (what the run's buffers held when the
// settlement began).
struct ValueFromBefore {
  size_t met = 0;     // the text: settlement.met[met]
  size_t at = 0;      // where the value goes in it
  const char* table;  // the record, by its table's name ("SBCT")
  const char* field;  // the field, by its column's name ("IDF_SBC")
};

// A settlement's accepted lines. Cleared, it keeps its lines' room (their
// copies' values and texts), which the next settlement's lines take over:
// a settlement's dozen lines cost no allocation once the walk is under way.
class SettlementLines {
 public:
  // A line after the others; its fields hold what an earlier one left.
  SettlementLine& emplace_back() {
    if (size_ == lines_.size()) lines_.emplace_back();
    return lines_[size_++];
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const SettlementLine& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("no such settlement line");
    return lines_[i];
  }
  SettlementLine& at(size_t i) {
    if (i >= size_) throw std::out_of_range("no such settlement line");
    return lines_[i];
  }
  void clear() { size_ = 0; }
  void swap(SettlementLines& other) noexcept {
    lines_.swap(other.lines_);
    std::swap(size_, other.size_);
  }

 private:
  std::vector<SettlementLine> lines_;
  size_t size_ = 0;
};

struct Settlement {
  SettlementRecords found;  // as the reading left the buffers
  SettlementLines lines;
  std::vector<Met> met;  // in the order met
  std::vector<ValueFromBefore> from_before;
  // Cut short by a failed read or a cancel: no totals.
  bool cut_short = false;

  void clear() {
    lines.clear();
    met.clear();
    from_before.clear();
    found.kept = 0;
    cut_short = false;
  }
};

}  // namespace fmdeo

#endif  // PROCEDURE_SETTLEMENT_H_
