// A connection whose writes are committed in batches: the first write opens
// a transaction, which is committed once it holds kBatchRows writes or is
// kBatchMillis old (checked at each write and at commit_if_due()), and at
// commit(). Used for rows that are written as they come and must neither be
// lost nor hold other writers up for long: a killed process loses at most
// its last batch, and another writer waits at most for one batch.
//
// Reads go to the wrapped connection as they are. Not thread-safe: one
// owner, like any connection.
#ifndef PLATFORM_BATCHED_CONNECTION_H_
#define PLATFORM_BATCHED_CONNECTION_H_

#include <chrono>
#include <memory>

#include "platform/driver.h"

namespace platform {

class BatchedConnection : public Connection {
 public:
  static constexpr int kBatchRows = 100;
  static constexpr int kBatchMillis = 250;

  explicit BatchedConnection(std::unique_ptr<Connection> inner);
  ~BatchedConnection() override;

  Status pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) override {
    return inner_->pass_through(sql, rows);
  }
  Status query(std::string_view sql, const std::vector<Value>& params,
               const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) override {
    return inner_->query(sql, params, kinds, rows);
  }
  // Writes into the open batch, opening one when none is; commits it when it
  // is full or old enough.
  Status execute(std::string_view sql, const std::vector<Value>& params,
                 const std::vector<FieldKind>& kinds) override;
  Status execute_script(std::string_view sql) override { return inner_->execute_script(sql); }
  std::string_view engine() const override { return inner_->engine(); }

  // Batches are the connection's own transactions: begin() does nothing,
  // commit() commits the open batch, rollback() abandons it.
  Status begin(bool /*read_only*/ = false) override { return Status(); }
  Status commit() override;
  Status rollback() override;
  std::string placeholder(int n) const override { return inner_->placeholder(n); }
  void release_memory() override { inner_->release_memory(); }

  // Commits the open batch when it is kBatchMillis old.
  Status commit_if_due();
  // Writes in the open batch, not yet committed.
  int pending() const { return pending_; }

 private:
  std::unique_ptr<Connection> inner_;
  int pending_ = 0;
  bool open_ = false;
  std::chrono::steady_clock::time_point opened_;
};

}  // namespace platform

#endif  // PLATFORM_BATCHED_CONNECTION_H_
