#include "platform/db/batched_connection.h"

namespace platform {

BatchedConnection::BatchedConnection(std::unique_ptr<Connection> inner, Reconnect reconnect)
    : inner_(std::move(inner)), reconnect_(std::move(reconnect)) {
  // A batch is short and must be kept: a cancel of the run leaves it alone.
  inner_->never_interrupt();
  register_connection(this);
}

BatchedConnection::~BatchedConnection() {
  unregister_connection(this);
  // What still waits is written: the owner had the chance to commit it and
  // see a failure.
  (void)commit();
}

Status BatchedConnection::execute(std::string_view sql, const std::vector<Value>& params,
                                  const std::vector<FieldKind>& kinds) {
  if (pending_.empty()) opened_ = std::chrono::steady_clock::now();
  ++written_;
  pending_.push_back(Write{std::string(sql), params, kinds});
  if (pending_.size() >= static_cast<size_t>(kBatchRows)) return commit();
  return commit_if_due();
}

Status BatchedConnection::commit_if_due() {
  if (pending_.empty()) return Status();
  if (std::chrono::steady_clock::now() - opened_ < std::chrono::milliseconds(kBatchMillis)) {
    return Status();
  }
  return commit();
}

Status BatchedConnection::commit() {
  if (pending_.empty()) return Status();
  std::vector<Write> batch = std::move(pending_);
  pending_.clear();
  Status st = send(batch);
  if (!st.ok() && reconnect_ && !last_failed_) {
    // A connection that was terminated or broke: once more, on a new one.
    std::unique_ptr<Connection> fresh;
    if (reconnect_(&fresh).ok() && fresh) {
      fresh->never_interrupt();
      inner_ = std::move(fresh);
      st = send(batch);
    }
  }
  last_failed_ = !st.ok();
  if (!st.ok()) lost_ += static_cast<int64_t>(batch.size());
  return st;
}

Status BatchedConnection::rollback() {
  pending_.clear();
  return Status();
}

}  // namespace platform
