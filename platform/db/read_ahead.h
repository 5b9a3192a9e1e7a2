// The statements a run is about to make, gathered and told to their
// connection in one go (Connection::read_ahead), so that a server can answer
// them in one round trip instead of one each. Telling is only a hint: the
// calls come after it as before, in their order, and each one answers as
// it would alone. What a telling's statements answer can be read as they
// come (Told), to tell what depends on them.
//
//   platform::ReadAhead ahead(table.connection());
//   if (ahead.wanted()) {
//     ahead.get(db.Files.EMP, "EMP:EMPLLAVE", {employee});
//     ahead.send(db.Files.FEM, sql, marks);
//     ahead.tell();
//   }
#ifndef PLATFORM_DB_READ_AHEAD_H_
#define PLATFORM_DB_READ_AHEAD_H_

#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/bound_statement.h"
#include "platform/db/driver.h"
#include "platform/db/table.h"

namespace platform {

class ReadAhead {
 public:
  explicit ReadAhead(Connection* connection)
      : connection_(connection), wanted_(connection && connection->reads_ahead()) {}

  // Whether the connection gains by being told; when not, nothing need be
  // gathered.
  bool wanted() const { return wanted_; }

  // The keyed read table.get(key_name) with the key's fields holding `key`.
  // Each gives the statement's place in this telling, -1 when it is not
  // told.
  int get(Table& table, std::string_view key_name, const std::vector<Value>& key) {
    if (!wanted_ || table.connection() != connection_) return -1;
    if (!table.ahead_get(key_name, key, &next())) return drop();
    return static_cast<int>(statements_.size()) - 1;
  }
  // The statement table.send(sql, values).
  int send(const Table& table, std::string_view sql, const ValueMarks& values) {
    if (!wanted_ || table.connection() != connection_) return -1;
    if (!table.ahead_send(sql, values, &next())) return drop();
    return static_cast<int>(statements_.size()) - 1;
  }
  bool empty() const { return statements_.empty(); }
  // Tells the connection what was gathered, and starts anew. The answers
  // stay, by place, until the next telling.
  void tell() {
    answers_.clear();
    if (wanted_ && !statements_.empty()) connection_->read_ahead(statements_, &answers_);
    statements_.clear();
  }
  // The answer of the statement told at `place`; null when it was not told.
  std::shared_ptr<Told> answer(int place) const {
    if (place < 0 || static_cast<size_t>(place) >= answers_.size()) return nullptr;
    return answers_[static_cast<size_t>(place)];
  }

 private:
  AheadStatement& next() { return statements_.emplace_back(); }
  int drop() {
    statements_.pop_back();
    return -1;
  }

  Connection* connection_;
  bool wanted_;
  std::vector<AheadStatement> statements_;
  std::vector<std::shared_ptr<Told>> answers_;
};

}  // namespace platform

#endif  // PLATFORM_DB_READ_AHEAD_H_
