// Writing the sample's rows: INSERT into one table with bound parameters,
// many rows a statement (a server engine answers each statement with one
// round trip); the driver keeps the prepared statements between batches.
#ifndef HOST_PROG_SAMPLE_WRITER_H_
#define HOST_PROG_SAMPLE_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/record.h"

namespace hostprog {

struct SampleColumn {
  const char* name;
  platform::FieldKind kind;
  size_t width = 0;  // characters of a text column, as the server engine's schema has it
};

class SampleWriter {
 public:
  static constexpr size_t kBatchRows = 64;

  // db outlives the writer.
  SampleWriter(platform::Connection& db, std::string table, std::vector<SampleColumn> columns);

  const std::string& table() const { return table_; }
  // Rows queued so far, written or not.
  int64_t rows() const { return rows_; }

  // Queues one row, values in the order of the columns; writes a full batch.
  // A text wider than its column is a fault of the generator: the server
  // engine would refuse it, so it is refused here for every engine.
  bool add(std::vector<platform::Value> row, std::string* error);

  // Writes the queued rows. Call once after the last Add.
  bool flush(std::string* error);

 private:
  std::string Statement(size_t rows) const;

  platform::Connection& db_;
  std::string table_;
  std::vector<SampleColumn> columns_;
  std::string batch_sql_;
  std::vector<platform::FieldKind> batch_kinds_;
  std::vector<platform::Value> pending_;
  int64_t rows_ = 0;
};

}  // namespace hostprog

#endif  // HOST_PROG_SAMPLE_WRITER_H_
