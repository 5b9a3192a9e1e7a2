// Writing the sample's rows: INSERT into one table with bound parameters,
// many rows a statement (a server engine answers each statement with one
// round trip); the driver keeps the prepared statements between batches.
// The columns are the catalogue's columns of the table, but the ones the
// database numbers itself.
#ifndef HOST_PROG_SAMPLE_WRITER_H_
#define HOST_PROG_SAMPLE_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/catalogue.h"
#include "platform/db/driver.h"
#include "platform/db/record.h"

namespace hostprog {

class SampleWriter {
 public:
  static constexpr size_t kBatchRows = 64;

  // db and table outlive the writer.
  SampleWriter(platform::Connection& db, const nomdat::TableDef& table);

  const std::string& table() const { return table_.name; }
  // Rows queued so far, written or not.
  int64_t rows() const { return rows_; }
  // The first failure; once failed, the writer writes nothing more.
  const platform::Status& status() const { return status_; }

  // Queues one row, a value for each column in the catalogue's order, and
  // writes a full batch. A row of the wrong length, or a text wider than its
  // column, is a fault of the generator: the engines would refuse it, so it
  // is refused here for every engine.
  void add(std::vector<platform::Value> row);

  // Writes the queued rows. Call once after the last add.
  platform::Status flush();

 private:
  std::string insert_statement(size_t rows) const;

  platform::Connection& db_;
  const nomdat::TableDef& table_;
  std::vector<const nomdat::ColumnDef*> columns_;
  std::string batch_sql_;
  std::vector<platform::FieldKind> batch_kinds_;
  std::vector<platform::Value> pending_;
  int64_t rows_ = 0;
  platform::Status status_;
};

}  // namespace hostprog

#endif  // HOST_PROG_SAMPLE_WRITER_H_
