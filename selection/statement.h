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

#include "host/nomlib.h"
#include "platform/db/bound_statement.h"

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

}  // namespace fmdeo

#endif  // SELECTION_STATEMENT_H_
