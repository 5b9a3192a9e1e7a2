#include "platform/db/bound_statement.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/db/driver.h"

namespace platform {
namespace {

bool is_name_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         u >= 0x80;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The end of the quoted run that starts at `begin` (a quote q, with q doubled
// inside standing for itself), or npos when it is not closed.
size_t quoted_end(std::string_view sql, size_t begin, char q) {
  for (size_t i = begin + 1; i < sql.size(); ++i) {
    if (sql[i] != q) continue;
    if (i + 1 < sql.size() && sql[i + 1] == q) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

// PostgreSQL joins two literals with only blanks and a line break between
// them into one: a literal value must not stand so beside another literal.
bool joined_to_a_literal(std::string_view sql, size_t begin, size_t end) {
  bool line_break = false;
  size_t i = begin;
  while (i > 0 && is_space(sql[i - 1])) line_break |= sql[--i] == '\n';
  if (line_break && i > 0 && sql[i - 1] == '\'') return true;
  line_break = false;
  i = end;
  while (i < sql.size() && is_space(sql[i])) line_break |= sql[i++] == '\n';
  return line_break && i < sql.size() && sql[i] == '\'';
}

// The value of a literal's token on its own: one whole single-quoted
// literal, quotes doubled inside.
bool literal_value(std::string_view token, Value* out) {
  if (token.size() < 2 || token.front() != '\'' || quoted_end(token, 0, '\'') != token.size())
    return false;
  std::string value;
  value.reserve(token.size() - 2);
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    value.push_back(token[i]);
    if (token[i] == '\'') ++i;  // the doubled quote
  }
  *out = std::move(value);
  return true;
}

// The value of a number's token on its own: an optional minus and digits,
// within 32 bits.
bool number_value(std::string_view token, Value* out) {
  const size_t digits = !token.empty() && token.front() == '-' ? 1 : 0;
  if (token.size() == digits) return false;
  for (size_t i = digits; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
  }
  int64_t number = 0;
  auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), number);
  if (ec != std::errc() || ptr != token.data() + token.size()) return false;
  // A literal beyond 32 bits is a wider type in PostgreSQL than a parameter
  // read by its context would be.
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
    return false;
  *out = number;
  return true;
}

// The value of the mark, when it is what it says.
bool value_of(std::string_view sql, const ValueMark& mark, Value* out) {
  if (mark.size == 0 || mark.begin + mark.size > sql.size()) return false;
  if (mark.begin == 0) return false;
  const char before = sql[mark.begin - 1];
  if (before != ' ' && before != '(' && before != ',') return false;
  const size_t end = mark.begin + mark.size;
  std::string_view token = sql.substr(mark.begin, mark.size);
  if (mark.kind == ValueMark::kLiteral) {
    if (token.front() != '\'' || quoted_end(sql, mark.begin, '\'') != end) return false;
    if (joined_to_a_literal(sql, mark.begin, end)) return false;
    return literal_value(token, out);
  }
  // A number, not followed by more of a token.
  if (end < sql.size() && (is_name_char(sql[end]) || sql[end] == '.' || sql[end] == '\'' ||
                           sql[end] == '"' || sql[end] == '$')) {
    return false;
  }
  return number_value(token, out);
}

}  // namespace

bool bind_values(std::string_view sql, const ValueMarks& marks, const Connection& connection,
                 BoundStatement* out) {
  out->text.clear();
  out->values.clear();
  out->text.reserve(sql.size());
  size_t next = 0;  // the next mark
  size_t copied = 0;
  size_t i = 0;
  while (i < sql.size()) {
    if (next < marks.size() && marks[next].begin < i) return false;  // inside a token
    if (next < marks.size() && marks[next].begin == i) {
      Value v;
      if (!value_of(sql, marks[next], &v)) return false;
      out->text.append(sql.substr(copied, i - copied));
      out->values.push_back(std::move(v));
      out->text += connection.placeholder(static_cast<int>(out->values.size()));
      i += marks[next].size;
      // A literal may touch the word after it ('E1'ORDER); a placeholder
      // would take the word for part of itself.
      if (i < sql.size() && is_name_char(sql[i])) out->text += ' ';
      copied = i;
      ++next;
      continue;
    }
    const char c = sql[i];
    const char after = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '\'' || c == '"') {
      // A prefixed literal (E'', X'', N'', U&'') reads its text otherwise.
      if (c == '\'' && i > 0 && (is_name_char(sql[i - 1]) || sql[i - 1] == '&')) return false;
      const size_t end = quoted_end(sql, i, c);
      if (end == std::string_view::npos) return false;
      i = end;
      continue;
    }
    // Parameters of the text's own, comments, dollar quotes, other quoted
    // names and escapes: nothing of the kind is composed here, so a text
    // holding one runs as it is.
    if (c == '$' || c == '?' || c == ':' || c == '@' || c == '`' || c == '[' || c == '\\' ||
        (c == '-' && after == '-') || (c == '/' && after == '*')) {
      return false;
    }
    ++i;
  }
  if (next != marks.size()) return false;
  out->text.append(sql.substr(copied));
  return true;
}

// The key of a text: the engine, where the marks stand, and the text with
// every value replaced by a value of its kind that is the same for all
// ('' and 0). What bind_values() decides depends on the values only through
// each value on its own (a whole literal, a number in range): the checks
// around a value see its kind's first and last characters, which all values
// of a kind share ("'" and "'", a digit or "-" and a digit), and the blanks
// and words beside it, which are the text's. So the key's form is the form
// of every text with that key whose values are each whole, with their own
// values bound.
bool BoundForms::bind(std::string_view sql, const ValueMarks& marks, const Connection& connection,
                      BoundStatement* out) {
  out->values.clear();
  // Marks in order, apart and inside the text: anything else is left to
  // bind_values, which refuses it.
  size_t from = 0;
  for (const ValueMark& mark : marks) {
    if (mark.size == 0 || mark.begin < from || mark.begin + mark.size > sql.size())
      return bind_values(sql, marks, connection, out);
    from = mark.begin + mark.size;
  }
  for (const ValueMark& mark : marks) {
    Value v;
    const std::string_view token = sql.substr(mark.begin, mark.size);
    const bool whole =
        mark.kind == ValueMark::kLiteral ? literal_value(token, &v) : number_value(token, &v);
    if (!whole) return bind_values(sql, marks, connection, out);
    out->values.push_back(std::move(v));
  }

  // The marks in the key's text, then the key: the engine and the marks
  // (which the text alone does not tell apart from a text's own '' or 0),
  // then the text.
  marks_.clear();
  size_t shift = 0;  // how much shorter the key's text is up to here
  for (const ValueMark& mark : marks) {
    const size_t size = mark.kind == ValueMark::kLiteral ? 2 : 1;
    marks_.push_back({mark.kind, mark.begin - shift, size});
    shift += mark.size - size;
  }
  key_.clear();
  key_ += connection.engine();
  for (const ValueMark& mark : marks_) {
    key_ += mark.kind == ValueMark::kLiteral ? ",L" : ",N";
    key_ += std::to_string(mark.begin);
  }
  key_ += ';';
  const size_t text_at = key_.size();
  from = 0;
  for (const ValueMark& mark : marks) {
    key_.append(sql.substr(from, mark.begin - from));
    key_ += mark.kind == ValueMark::kLiteral ? "''" : "0";
    from = mark.begin + mark.size;
  }
  key_.append(sql.substr(from));

  auto it = forms_.find(key_);
  if (it == forms_.end()) {
    BoundStatement made;
    Form form;
    form.bound = bind_values(std::string_view(key_).substr(text_at), marks_, connection, &made);
    form.text = std::move(made.text);
    if (forms_.size() >= kMaxForms) forms_.clear();
    it = forms_.emplace(key_, std::move(form)).first;
  }
  if (!it->second.bound) {
    out->values.clear();
    return false;
  }
  out->text = it->second.text;
  return true;
}

}  // namespace platform
