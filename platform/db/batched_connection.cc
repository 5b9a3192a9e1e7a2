#include "platform/db/batched_connection.h"

namespace platform {

BatchedConnection::BatchedConnection(std::unique_ptr<Connection> inner) : inner_(std::move(inner)) {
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
  auto lost = [&batch](const Status& why) {
    return why.prefixed("the last " + std::to_string(batch.size()) + " rows were not kept: ");
  };
  Status st = inner_->begin();
  if (!st.ok()) return lost(st);
  for (const Write& w : batch) {
    st = inner_->execute(w.sql, w.params, w.kinds);
    if (!st.ok()) break;
  }
  if (st.ok()) st = inner_->commit();
  if (!st.ok()) {
    // A failed write leaves some engines' transaction unusable: the whole
    // batch is abandoned, and the failure says so.
    (void)inner_->rollback();
    return lost(st);
  }
  return st;
}

Status BatchedConnection::rollback() {
  pending_.clear();
  return Status();
}

}  // namespace platform
