#include "host/prog_sample_writer.h"

#include "platform/text.h"

namespace hostprog {

SampleWriter::SampleWriter(platform::Connection& db, const nomdat::TableDef& table)
    : db_(db), table_(table) {
  for (const nomdat::ColumnDef& c : table_.columns) {
    if (c.use != nomdat::ColumnDef::Use::kSerial) columns_.push_back(&c);
  }
  batch_sql_ = insert_statement(kBatchRows);
  for (size_t n = 0; n < kBatchRows; ++n) {
    for (const nomdat::ColumnDef* c : columns_) batch_kinds_.push_back(c->kind);
  }
}

void SampleWriter::add(std::vector<platform::Value> row) {
  if (!status_.ok()) return;
  if (row.size() != columns_.size()) {
    status_ = platform::Status::invalid("sample row for " + table_.name + " has " +
                                        std::to_string(row.size()) + " values for " +
                                        std::to_string(columns_.size()) + " columns");
    return;
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    const std::string* s = std::get_if<std::string>(&row[i]);
    const nomdat::ColumnDef& c = *columns_[i];
    if (s && c.width && platform::char_count(*s) > static_cast<size_t>(c.width)) {
      status_ = platform::Status::invalid("sample value for " + table_.name + "." + c.name +
                                          " is wider than " + std::to_string(c.width) +
                                          " characters: " + *s);
      return;
    }
  }
  for (platform::Value& v : row) pending_.push_back(std::move(v));
  ++rows_;
  if (pending_.size() >= batch_kinds_.size()) status_ = flush();
}

platform::Status SampleWriter::flush() {
  if (!status_.ok() || pending_.empty()) return status_;
  size_t n = pending_.size() / columns_.size();
  platform::Status st;
  if (n == kBatchRows) {
    st = db_.execute(batch_sql_, pending_, batch_kinds_);
  } else {
    std::vector<platform::FieldKind> kinds(batch_kinds_.begin(),
                                           batch_kinds_.begin() + pending_.size());
    st = db_.execute(insert_statement(n), pending_, kinds);
  }
  pending_.clear();
  status_ = st.prefixed("cannot write table " + table_.name + ": ");
  return status_;
}

std::string SampleWriter::insert_statement(size_t rows) const {
  std::string sql = "INSERT INTO " + table_.name + " (";
  for (size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + columns_[i]->name;
  sql += ") VALUES ";
  int mark = 0;
  for (size_t r = 0; r < rows; ++r) {
    sql += r ? ", (" : "(";
    for (size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + db_.placeholder(++mark);
    sql += ")";
  }
  return sql;
}

}  // namespace hostprog
