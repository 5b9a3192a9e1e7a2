// The statements a run is about to make, gathered and told to their
// connection in one go (Connection::read_ahead), so that a server can answer
// them in one round trip instead of one each. Telling is only a hint: the
// calls come after it as before, in their order, and each one answers as
// it would alone.
//
//   platform::ReadAhead ahead(table.connection());
//   if (ahead.wanted()) {
//     ahead.get(db.Files.EMP, "EMP:EMPLLAVE", {employee});
//     ahead.send(db.Files.FEM, sql, marks);
//     ahead.tell();
//   }
#ifndef PLATFORM_DB_READ_AHEAD_H_
#define PLATFORM_DB_READ_AHEAD_H_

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
  void get(Table& table, std::string_view key_name, const std::vector<Value>& key) {
    if (!wanted_ || table.connection() != connection_) return;
    if (!table.ahead_get(key_name, key, &next())) statements_.pop_back();
  }
  // The statement table.send(sql, values).
  void send(const Table& table, std::string_view sql, const ValueMarks& values) {
    if (!wanted_ || table.connection() != connection_) return;
    if (!table.ahead_send(sql, values, &next())) statements_.pop_back();
  }
  // The texts of `column` in the rows of table.send(sql, values) as told
  // earlier and not yet asked for; none when they are not here.
  std::vector<std::string> told(const Table& table, std::string_view sql, const ValueMarks& values,
                                std::string_view column) {
    AheadStatement statement;
    if (!wanted_ || table.connection() != connection_ ||
        !table.ahead_send(sql, values, &statement)) {
      return {};
    }
    return connection_->told_column(statement, column);
  }
  // Tells the connection what was gathered, and starts anew.
  void tell() {
    if (wanted_ && !statements_.empty()) connection_->read_ahead(statements_);
    statements_.clear();
  }

 private:
  AheadStatement& next() { return statements_.emplace_back(); }

  Connection* connection_;
  bool wanted_;
  std::vector<AheadStatement> statements_;
};

}  // namespace platform

#endif  // PLATFORM_DB_READ_AHEAD_H_
