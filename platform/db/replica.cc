#include "platform/db/replica.h"

#include <memory>
#include <vector>

namespace platform {
namespace {

// The first cell of the one row of `sql`.
Status one_cell(Connection& c, std::string_view sql, const std::vector<Value>& params, Cell* out) {
  std::unique_ptr<Cursor> rows;
  std::vector<FieldKind> kinds(params.size(), FieldKind::kText);
  Status st = c.query(sql, params, kinds, &rows);
  if (!st.ok()) return st;
  if (!rows->next()) {
    return rows->status().ok() ? Status::database("no answer to " + std::string(sql))
                               : rows->status();
  }
  *out = rows->get(0);
  return Status();
}

}  // namespace

Status primary_position(Connection& primary, std::string* lsn) {
  // pg_current_xact_id() gives the transaction an id, so that its commit
  // is written to the log and, with synchronous_commit on, the log is
  // flushed up to it: what was committed before goes to the standby now,
  // not when the log writer next wakes.
  Status st = primary.execute_script(
      "BEGIN; SET LOCAL synchronous_commit TO on; SELECT pg_current_xact_id(); COMMIT");
  if (!st.ok()) return st;
  // The end of the last record inserted, which a standby that replayed it
  // reports as its own position. Where that record ended a page, the insert
  // position stands past the next page's header, which a standby reaches
  // only with a later record: the page's end is taken instead.
  Cell cell;
  st = one_cell(primary,
                "SELECT (CASE"
                " WHEN (l - '0/0') % s.segment = 40 THEN l - 40"
                " WHEN (l - '0/0') % s.block = 24 THEN l - 24"
                " ELSE l END)::text"
                " FROM (SELECT pg_current_wal_insert_lsn() AS l) AS p,"
                " (SELECT current_setting('wal_block_size')::numeric AS block,"
                " (SELECT setting::numeric FROM pg_settings WHERE name = 'wal_segment_size')"
                " AS segment) AS s",
                {}, &cell);
  if (!st.ok()) return st;
  *lsn = cell.s;
  return Status();
}

Status replayed_up_to(Connection& standby, std::string_view lsn, bool* done) {
  Cell cell;
  Status st = one_cell(standby, "SELECT (pg_last_wal_replay_lsn() >= $1::pg_lsn)::int",
                       {Value(std::string(lsn))}, &cell);
  if (!st.ok()) return st;
  *done = cell.kind == Cell::kInt ? cell.i != 0 : cell.s == "1";
  return Status();
}

}  // namespace platform
