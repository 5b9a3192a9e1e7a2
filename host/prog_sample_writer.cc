/*
 * Queues rows as one flat list of values and inserts them in batches of kBatchRows. add() checks
 * widths and calls flush() when a batch is full; the caller's last flush() writes the remainder.
 */
#include "host/prog_sample_writer.h"

#include "platform/text.h"

namespace hostprog {

SampleWriter::SampleWriter(platform::Connection& db, std::string table,
                           std::vector<SampleColumn> columns)
    : db_(db), table_(std::move(table)), columns_(std::move(columns)) {
  // Needs table_ and columns_ already set. The kinds repeat row by row, so with 5 columns a full
  // batch is 64 * 5 = 320 values.
  batch_sql_ = Statement(kBatchRows);
  for (size_t n = 0; n < kBatchRows; ++n) {
    for (const SampleColumn& c : columns_) batch_kinds_.push_back(c.kind);
  }
}

bool SampleWriter::add(std::vector<platform::Value> row, std::string* error) {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const std::string* s = std::get_if<std::string>(&row[i]);
    // A width of 0 means no limit.
    if (s && columns_[i].width && platform::char_count(*s) > columns_[i].width) {
      *error = "sample value for " + table_ + "." + columns_[i].name + " is wider than " +
               std::to_string(columns_[i].width) + " characters: " + *s;
      return false;
    }
  }
  for (platform::Value& v : row) pending_.push_back(std::move(v));
  ++rows_;
  return pending_.size() < batch_kinds_.size() || flush(error);
}

bool SampleWriter::flush(std::string* error) {
  if (pending_.empty()) return true;
  size_t n = pending_.size() / columns_.size();
  platform::DriverStatus st;
  if (n == kBatchRows) {
    st = db_.execute(batch_sql_, pending_, batch_kinds_);
  } else {
    // Kinds repeat per row, so a prefix fits any shorter batch.
    std::vector<platform::FieldKind> kinds(batch_kinds_.begin(),
                                           batch_kinds_.begin() + pending_.size());
    st = db_.execute(Statement(n), pending_, kinds);
  }
  // Cleared even on failure: the failed rows are not retried.
  pending_.clear();
  if (!st.ok) {
    *error = "cannot write table " + table_ + ": " + st.message;
    return false;
  }
  return true;
}

std::string SampleWriter::Statement(size_t rows) const {
  std::string sql = "INSERT INTO " + table_ + " (";
  for (size_t i = 0; i < columns_.size(); ++i) {
    sql += (i ? ", " : "") + std::string(columns_[i].name);
  }
  sql += ") VALUES ";
  // Placeholders number on across rows: two rows of two columns use 1, 2 and 3, 4.
  int mark = 0;
  for (size_t r = 0; r < rows; ++r) {
    sql += r ? ", (" : "(";
    for (size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + db_.placeholder(++mark);
    sql += ")";
  }
  return sql;
}

}  // namespace hostprog
