#include "platform/db/replica.h"

#include <atomic>
#include <memory>
#include <vector>

namespace platform {
namespace {

std::atomic<int64_t> conflicts{0};

// The first row of `sql`, its columns as texts in *cells.
Status one_row(Connection& c, std::string_view sql, const std::vector<Value>& params,
               std::vector<Cell>* cells) {
  std::unique_ptr<Cursor> rows;
  std::vector<FieldKind> kinds(params.size(), FieldKind::kText);
  Status st = c.query(sql, params, kinds, &rows);
  if (!st.ok()) return st;
  if (!rows->next()) {
    return rows->status().ok() ? Status::database("no answer to " + std::string(sql))
                               : rows->status();
  }
  cells->clear();
  for (int i = 0; i < rows->column_count(); ++i) cells->push_back(rows->get(i));
  return Status();
}

bool is_true(const Cell& cell) { return cell.kind == Cell::kInt ? cell.i != 0 : cell.s == "1"; }

}  // namespace

Status primary_position(Connection& primary, std::string* lsn, bool* flushed) {
  // The end of the last record inserted, which a standby that replayed it
  // reports as its own position. Where that record ended a page, the insert
  // position stands past the next page's header, which a standby reaches
  // only with a later record: the page's end is taken instead.
  std::vector<Cell> cells;
  Status st = one_row(primary,
                      "SELECT e::text, (pg_current_wal_flush_lsn() >= e)::int FROM (SELECT (CASE"
                      " WHEN (l - '0/0') % s.segment = 40 THEN l - 40"
                      " WHEN (l - '0/0') % s.block = 24 THEN l - 24"
                      " ELSE l END) AS e"
                      " FROM (SELECT pg_current_wal_insert_lsn() AS l) AS p,"
                      " (SELECT current_setting('wal_block_size')::numeric AS block,"
                      " (SELECT setting::numeric FROM pg_settings WHERE name = 'wal_segment_size')"
                      " AS segment) AS s) AS q",
                      {}, &cells);
  if (!st.ok()) return st;
  *lsn = cells.at(0).s;
  *flushed = is_true(cells.at(1));
  return Status();
}

Status flush_primary(Connection& primary) {
  // pg_current_xact_id() gives the transaction an id, so that its commit
  // is written to the log and, with synchronous_commit on, the log is
  // flushed up to it, past everything committed before.
  return primary.execute_script(
      "BEGIN; SET LOCAL synchronous_commit TO on; SELECT pg_current_xact_id(); COMMIT");
}

Status replayed_up_to(Connection& standby, std::string_view lsn, bool* done) {
  std::vector<Cell> cells;
  Status st = one_row(standby, "SELECT (pg_last_wal_replay_lsn() >= $1::pg_lsn)::int",
                      {Value(std::string(lsn))}, &cells);
  if (!st.ok()) return st;
  *done = is_true(cells.at(0));
  return Status();
}

Status standby_settings(Connection& standby, StandbySettings* out) {
  std::vector<Cell> cells;
  Status st = one_row(standby,
                      "SELECT current_setting('hot_standby_feedback'),"
                      " current_setting('max_standby_streaming_delay')",
                      {}, &cells);
  if (!st.ok()) return st;
  out->hot_standby_feedback = cells.at(0).s;
  out->max_standby_streaming_delay = cells.at(1).s;
  return Status();
}

int64_t recovery_conflicts() { return conflicts.load(std::memory_order_relaxed); }

void count_recovery_conflict() { conflicts.fetch_add(1, std::memory_order_relaxed); }

}  // namespace platform
