// Pieces of the pass-through statements the walks compose: whole numbers in
// plain decimal and values as the host's SQL literals. They append to a
// statement buffer that keeps its room from one statement to the next, so
// composing a statement per row does not allocate once the buffer has grown,
// and note where the value stands in the buffer's marks, so that the
// statement runs prepared with its values bound (platform/bound_statement.h).
// Whoever starts a statement anew in a buffer clears its marks.
#ifndef SELECTION_STATEMENT_H_
#define SELECTION_STATEMENT_H_

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/nomdat.h"
#include "host/nomlib.h"
#include "platform/db/bound_statement.h"
#include "platform/db/read_ahead.h"
#include "platform/db/table.h"

namespace fmdeo {

// A whole number in plain decimal: "-" in front when negative, no blanks,
// no separators, no quotes.
inline void append_decimal(std::string& statement, platform::ValueMarks& values, int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  values.push_back(
      {platform::ValueMark::kNumber, statement.size(), static_cast<size_t>(result.ptr - digits)});
  statement.append(digits, result.ptr);
}

// The value as FNSQLFMT writes it, with nothing added or removed.
inline void append_literal(std::string& statement, platform::ValueMarks& values,
                           std::string_view value) {
  const size_t begin = statement.size();
  statement += nomlib::FNSQLFMT(value);
  values.push_back({platform::ValueMark::kLiteral, begin, statement.size() - begin});
}

// A statement of one value, anew in the buffer: `head`, the value as a
// literal, `tail`.
inline void compose_with_literal(std::string& sql, platform::ValueMarks& values,
                                 std::string_view head, std::string_view value,
                                 std::string_view tail = {}) {
  sql.assign(head);
  values.clear();
  append_literal(sql, values, value);
  sql += tail;
}

// The statements of the employee's records, in LOC:SQL's buffer: the
// funds in order (the literal followed directly by ORDER), the subcontract
// of an identity document, the work-site history in date order, and the
// work site of a code that is not a work site's own code, by its fax code.
inline void compose_funds(std::string& sql, platform::ValueMarks& values,
                          std::string_view employee) {
  compose_with_literal(sql, values, "SELECT * FROM FEM WHERE FEM.EMPLEADO = ", employee,
                       "ORDER BY FEM.FONDO");
}
inline void compose_subcontract(std::string& sql, platform::ValueMarks& values,
                                std::string_view document) {
  compose_with_literal(sql, values, " SELECT * FROM SBCT  WHERE  SBCT.IDF_SBC = ", document);
}
inline void compose_history(std::string& sql, platform::ValueMarks& values,
                            std::string_view employee) {
  compose_with_literal(sql, values, " SELECT * FROM SMR  WHERE  SMR.CODIGOEMP = ", employee,
                       " ORDER BY SMR.FCH_RET");
}
inline void compose_site_by_fax(std::string& sql, platform::ValueMarks& values,
                                std::string_view code) {
  compose_with_literal(sql, values, " SELECT * FROM OBR  WHERE  OBR.FAX_OBR = ", code);
}

// The keyed reads of a settlement, each declared once: the table, its key,
// and the key's field in the table's record. A routine reads through it
// (read_keyed) and the read-ahead plan tells the very same read ahead
// (tell_keyed); the value is cut to the field's width either way.
template <class Record>
struct KeyedRead {
  platform::Table nomdat::Tables::*table;
  std::string_view key;
  platform::Text Record::*field;
};
inline constexpr KeyedRead<nomdat::EmpRecord> kEmployeeRead{&nomdat::Tables::EMP, "EMP:EMPLLAVE",
                                                            &nomdat::EmpRecord::CODIGO};
inline constexpr KeyedRead<nomdat::OfiRecord> kPositionRead{&nomdat::Tables::OFI, "OFI:OFILLAVE",
                                                            &nomdat::OfiRecord::OFICIO};
inline constexpr KeyedRead<nomdat::MtrRecord> kMotiveRead{&nomdat::Tables::MTR, "MTR:MTRLLAVE",
                                                          &nomdat::MtrRecord::CODIGO};
inline constexpr KeyedRead<nomdat::CttRecord> kContractorRead{&nomdat::Tables::CTT, "CTT:CTTLLAVE",
                                                              &nomdat::CttRecord::IDF_CTR};
inline constexpr KeyedRead<nomdat::ObrRecord> kSiteRead{&nomdat::Tables::OBR, "OBR:OBRLLAVE",
                                                        &nomdat::ObrRecord::CDG_OBR};
inline constexpr KeyedRead<nomdat::FncRecord> kFundNameRead{&nomdat::Tables::FNC, "FNC:FNCLLAVE",
                                                            &nomdat::FncRecord::FONDO};
inline constexpr KeyedRead<nomdat::CptRecord> kConceptRead{&nomdat::Tables::CPT, "CPT:CPTLLAVE",
                                                           &nomdat::CptRecord::CONCEPTO};

// The record cleared, its key field given `value`, and the keyed read: true
// when a row came (the record then holds it).
template <class Record>
bool read_keyed(nomdat::Tables& files, Record& record, const KeyedRead<Record>& read,
                std::string_view value) {
  record.clear();
  record.*read.field = value;
  return (files.*read.table).get(read.key);
}

// The same read told ahead: its place in the telling (platform/db/read_ahead.h).
template <class Record>
int tell_keyed(platform::ReadAhead& ahead, nomdat::Tables& files, const KeyedRead<Record>& read,
               std::string_view value) {
  return ahead.get(files.*read.table, read.key, {std::string(value)});
}

}  // namespace fmdeo

#endif  // SELECTION_STATEMENT_H_
