/*
 * Turns catalogue.def into table definitions by including it inside a function, where its macros
 * expand to statements that append to the table being built. The list is made on the first call of
 * catalogue() and is constant from then on, so the references and column pointers that lookups
 * hand out stay valid while the program runs.
 */
#include "host/catalogue.h"

#include <cstdlib>
#include <iostream>

namespace nomdat {
namespace {

using platform::FieldKind;

// Splits at commas and trims blanks: "A, B" gives "A" and "B". An empty list gives no names and a
// trailing comma adds none, but "A,,B" keeps an empty name in the middle.
std::vector<std::string> split_columns(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view part = list.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    out.emplace_back(part);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

std::vector<TableDef> build() {
  std::vector<TableDef> tables;
  // The table that the column, key and index macros append to. push_back may move the tables, so
  // NOMDAT_TABLE takes the address again each time; it has to come before any other macro.
  TableDef* t = nullptr;
#define NOMDAT_TABLE(table, record, text)                   \
  tables.push_back(TableDef{#table, text, {}, {}, {}, {}}); \
  t = &tables.back();
#define NOMDAT_COLUMN(table, name, kind, width) \
  t->columns.push_back({#name, FieldKind::k##kind, width, ColumnDef::Use::kRecord, false, false});
#define NOMDAT_SQL_COLUMN(table, name, kind, width) \
  t->columns.push_back({#name, FieldKind::k##kind, width, ColumnDef::Use::kSqlOnly, false, false});
#define NOMDAT_SERIAL(table, name, never_reused) \
  t->columns.push_back({#name, FieldKind::kLong, 0, ColumnDef::Use::kSerial, never_reused, false});
// Marks the column added last, so it must follow that column's own line.
#define NOMDAT_UNPADDED(table, name) t->columns.back().unpadded = true;
#define NOMDAT_PRIMARY(table, list) t->primary_key = split_columns(list);
#define NOMDAT_KEY(table, name, list) \
  t->keys.push_back(KeyDef{#table ":" #name, split_columns(list)});
#define NOMDAT_INDEX(table, name, list) t->indexes.push_back(KeyDef{#name, split_columns(list)});
#include "host/catalogue.def"
  return tables;
}

}  // namespace

const ColumnDef* TableDef::column(std::string_view wanted) const {
  for (const ColumnDef& c : columns) {
    if (c.name == wanted) return &c;
  }
  return nullptr;
}

const std::vector<TableDef>& catalogue() {
  static const std::vector<TableDef> tables = build();
  return tables;
}

const TableDef& table_def(std::string_view name) {
  for (const TableDef& t : catalogue()) {
    if (t.name == name) return t;
  }
  // A name that is not in the catalogue is a fault of the program itself.
  std::cerr << "fmdeo: no table " << name << " in the catalogue\n";
  std::abort();
}

}  // namespace nomdat
