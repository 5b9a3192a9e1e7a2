// Pieces of the pass-through statements the walks compose: whole numbers in
// plain decimal and values as the host's SQL literals. They append to a
// statement buffer that keeps its room from one statement to the next, so
// composing a statement per row does not allocate once the buffer has grown.
#ifndef SELECTION_STATEMENT_H_
#define SELECTION_STATEMENT_H_

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/nomlib.h"

namespace fmdeo {

// A whole number in plain decimal: "-" in front when negative, no blanks,
// no separators, no quotes.
inline void append_decimal(std::string& statement, int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  statement.append(digits, result.ptr);
}

// The value as FNSQLFMT writes it, with nothing added or removed.
inline void append_literal(std::string& statement, std::string_view value) {
  statement += nomlib::FNSQLFMT(value);
}

}  // namespace fmdeo

#endif  // SELECTION_STATEMENT_H_
