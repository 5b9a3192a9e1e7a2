// The prepared form of a statement composed of fixed pieces and values: the
// text with every value replaced by the engine's placeholder, and the values
// to bind. Whoever composes the text notes where each value stands (a
// ValueMark); bind_values() checks every mark against the text and takes the
// value from the text itself, so that the bound form means what the text
// means and a wrong mark can only cost the prepared form, never change rows.
//
//   std::string sql = "SELECT * FROM FEM WHERE FEM.EMPLEADO = ";
//   platform::ValueMarks marks;
//   marks.push_back({ValueMark::kLiteral, sql.size(), literal.size()});
//   sql += literal;  // 'E1'
//   // bind_values: "SELECT * FROM FEM WHERE FEM.EMPLEADO = ?1" with "E1".
#ifndef PLATFORM_DB_BOUND_STATEMENT_H_
#define PLATFORM_DB_BOUND_STATEMENT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/record.h"

namespace platform {

class Connection;

// Where a value stands in a statement's text: a single-quoted literal
// (quotes doubled inside) or a whole number in plain decimal.
struct ValueMark {
  enum Kind { kLiteral, kNumber } kind;
  size_t begin;
  size_t size;
};
using ValueMarks = std::vector<ValueMark>;

struct BoundStatement {
  std::string text;           // the statement with placeholders
  std::vector<Value> values;  // a text for a literal, an int64_t for a number
};

// The bound form of `sql` with the connection's placeholders, into *out.
// False, and the text must run as it is, unless every mark (in text order)
// stands for one whole literal or number at the top level of the statement
// with a blank, "(" or "," before it, and the text holds nothing that could
// take a placeholder for its own or hide one: a parameter of its own, a
// comment, a dollar quote, a quoted name other than "...", a prefixed
// literal (E'', X'', U&''), a number out of the 32-bit range.
bool bind_values(std::string_view sql, const ValueMarks& marks, const Connection& connection,
                 BoundStatement* out);

// The bound forms of the statements composed so far, kept by the fixed
// text around their values: a statement that comes again, with the same
// values or others, is not read again for its bound form; only its values
// are taken from it. It gives what bind_values() gives for the same text and
// marks. Holds at most kMaxForms texts (when full it starts again, empty).
// Not thread-safe: one owner (a table).
class BoundForms {
 public:
  static constexpr size_t kMaxForms = 64;

  // bind_values(sql, marks, connection, out), from the kept form when one
  // is kept for the connection's placeholders.
  bool bind(std::string_view sql, const ValueMarks& marks, const Connection& connection,
            BoundStatement* out);
  // Forgets every kept form (the connection changed).
  void clear() { forms_.clear(); }
  size_t size() const { return forms_.size(); }

 private:
  struct Form {
    bool bound = false;  // false: the text runs as it is
    std::string text;    // the bound form's text
  };
  std::unordered_map<std::string, Form> forms_;
  std::string key_;   // room for the key, kept between calls
  ValueMarks marks_;  // the marks in the key's text
};

}  // namespace platform

#endif  // PLATFORM_DB_BOUND_STATEMENT_H_
