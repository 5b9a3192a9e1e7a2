// A connection whose writes are committed in batches: writes are kept in
// order as they come, and once kBatchRows are waiting or the first of them
// is kBatchMillis old (checked at each write and at commit_if_due()), and at
// commit(), they go out together in one short transaction. Used for rows
// that are written as they come and must neither be lost nor hold other
// writers up: a killed process loses at most its last batch, and the write
// lock is held only while a batch goes out, so that another writer waits at
// most for that. (A transaction kept open between writes would hold the
// lock all the time but for the moment between a commit and the next
// write, and a writer polling for the lock, as SQLite's writers do, would
// seldom find it free.)
//
// A batch that fails is sent again once on a new connection (Reconnect),
// unless the batch before it failed too; what is still refused is lost, and
// lost() counts those writes exactly.
//
// Reads go to the wrapped connection as they are. Not thread-safe: one
// owner, like any connection.
#ifndef PLATFORM_DB_BATCHED_CONNECTION_H_
#define PLATFORM_DB_BATCHED_CONNECTION_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/driver.h"

namespace platform {

class BatchedConnection : public Connection {
 public:
  static constexpr int kBatchRows = 100;
  static constexpr int kBatchMillis = 250;

  // Opens a new connection to the same database for a retry.
  using Reconnect = std::function<Status(std::unique_ptr<Connection>*)>;

  explicit BatchedConnection(std::unique_ptr<Connection> inner, Reconnect reconnect = {});
  ~BatchedConnection() override;

  Status pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) override {
    return inner_->pass_through(sql, rows);
  }
  Status query(std::string_view sql, const std::vector<Value>& params,
               const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) override {
    return inner_->query(sql, params, kinds, rows);
  }
  // Adds the write to the waiting batch; the batch goes out when it is full
  // or old enough.
  Status execute(std::string_view sql, const std::vector<Value>& params,
                 const std::vector<FieldKind>& kinds) override;
  Status execute_script(std::string_view sql) override { return inner_->execute_script(sql); }
  std::string_view engine() const override { return inner_->engine(); }

  // Batches are the connection's own transactions: begin() does nothing,
  // commit() writes and commits the waiting batch, rollback() abandons it.
  Status begin(bool /*read_only*/ = false) override { return Status(); }
  Status commit() override;
  Status rollback() override;
  std::string placeholder(int n) const override { return inner_->placeholder(n); }
  void release_memory() override { inner_->release_memory(); }

  // Commits the open batch when it is kBatchMillis old.
  Status commit_if_due();
  // Writes waiting in the batch, not yet committed.
  int pending() const { return static_cast<int>(pending_.size()); }
  // Writes taken since the counts were last reset, and how many of them
  // were lost (their batch refused, even after the retry).
  int64_t written() const { return written_; }
  int64_t lost() const { return lost_; }
  void reset_counts() {
    written_ = 0;
    lost_ = 0;
  }

 private:
  Status send(const std::vector<Write>& batch) { return inner_->execute_batch(batch); }

  std::unique_ptr<Connection> inner_;
  Reconnect reconnect_;
  bool last_failed_ = false;
  int64_t written_ = 0;
  int64_t lost_ = 0;
  std::vector<Write> pending_;
  std::chrono::steady_clock::time_point opened_;  // when the first one came
};

}  // namespace platform

#endif  // PLATFORM_DB_BATCHED_CONNECTION_H_
