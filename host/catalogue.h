// The catalogue of the host's tables, as host/catalogue.def defines them:
// each table's columns (name, kind, width, whether the record buffer has
// it), its primary key, the keys of its keyed reads and its indexes. The
// records (nomdat.h), the schema of each engine (prog_schema.h) and the
// sample writers are all made from it, so a column is defined in one place.
#ifndef HOST_CATALOGUE_H_
#define HOST_CATALOGUE_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/record.h"

namespace nomdat {

struct ColumnDef {
  enum class Use {
    kRecord,   // a field of the record buffer
    kSqlOnly,  // only the statements name it
    kSerial,   // numbered by the database as rows are added
  };
  std::string name;
  platform::FieldKind kind = platform::FieldKind::kText;
  int width = 0;  // characters of a text; 0 for the other kinds
  Use use = Use::kRecord;
  bool never_reused = false;  // a serial number that is not given twice
  // A text the server engine keeps as it is (VARCHAR), not blank-padded to
  // its width (CHAR): what a row costs follows its text. It reads back the
  // same either way.
  bool unpadded = false;
};

struct KeyDef {
  std::string name;  // "CPT:CPTLLAVE"
  std::vector<std::string> columns;
};

struct TableDef {
  std::string name;     // "LQE"
  std::string comment;  // what one row is
  std::vector<ColumnDef> columns;
  std::vector<std::string> primary_key;
  std::vector<KeyDef> keys;
  std::vector<KeyDef> indexes;

  // The column of that name, or nullptr.
  const ColumnDef* column(std::string_view name) const;
};

// Every table, in the order of catalogue.def.
const std::vector<TableDef>& catalogue();

// The table of that name. REQUIRES: it is in the catalogue.
const TableDef& table_def(std::string_view name);

}  // namespace nomdat

#endif  // HOST_CATALOGUE_H_
