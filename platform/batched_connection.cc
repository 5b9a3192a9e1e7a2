#include "platform/batched_connection.h"

namespace platform {

BatchedConnection::BatchedConnection(std::unique_ptr<Connection> inner) : inner_(std::move(inner)) {
  register_connection(this);
}

BatchedConnection::~BatchedConnection() {
  unregister_connection(this);
  // What is still open is kept: the owner had the chance to see a failure.
  (void)commit();
}

Status BatchedConnection::execute(std::string_view sql, const std::vector<Value>& params,
                                  const std::vector<FieldKind>& kinds) {
  if (!open_) {
    Status st = inner_->begin();
    if (!st.ok()) return st;
    open_ = true;
    opened_ = std::chrono::steady_clock::now();
  }
  Status st = inner_->execute(sql, params, kinds);
  if (!st.ok()) {
    // A failed write leaves some engines' transaction unusable: the batch
    // is abandoned, and the failure says so.
    (void)rollback();
    return st.prefixed(
        pending_ > 0 ? "the last " + std::to_string(pending_ + 1) + " rows were not kept: " : "");
  }
  ++pending_;
  if (pending_ >= kBatchRows) return commit();
  return commit_if_due();
}

Status BatchedConnection::commit_if_due() {
  if (!open_) return Status();
  if (std::chrono::steady_clock::now() - opened_ < std::chrono::milliseconds(kBatchMillis)) {
    return Status();
  }
  return commit();
}

Status BatchedConnection::commit() {
  if (!open_) return Status();
  open_ = false;
  const int rows = pending_;
  pending_ = 0;
  Status st = inner_->commit();
  if (!st.ok()) {
    (void)inner_->rollback();
    return st.prefixed("the last " + std::to_string(rows) + " rows were not kept: ");
  }
  return st;
}

Status BatchedConnection::rollback() {
  if (!open_) return Status();
  open_ = false;
  pending_ = 0;
  return inner_->rollback();
}

}  // namespace platform
