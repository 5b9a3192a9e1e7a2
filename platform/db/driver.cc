#include "platform/db/driver.h"

#include <mutex>
#include <set>

#include "platform/cancel.h"
#include "platform/exit_hooks.h"

namespace platform {
namespace {

std::mutex registry_mutex;
std::set<Connection*>& registry() {
  static std::set<Connection*> connections;
  return connections;
}

void commit_all() {
  std::lock_guard lock(registry_mutex);
  for (Connection* c : registry()) {
    // Unwind every open level: the run ends here.
    for (int i = 0; i < 64; ++i) {
      if (!c->commit().ok()) break;
    }
  }
}

void interrupt_all() {
  std::lock_guard lock(registry_mutex);
  for (Connection* c : registry()) c->interrupt();
}

}  // namespace

void register_connection(Connection* c) {
  static std::once_flag hook;
  std::call_once(hook, [] {
    add_exit_hook(&commit_all);
    add_interrupt_hook(&interrupt_all);
  });
  std::lock_guard lock(registry_mutex);
  registry().insert(c);
}

void unregister_connection(Connection* c) {
  std::lock_guard lock(registry_mutex);
  registry().erase(c);
}

Transaction::Transaction(Connection& connection, bool read_only) : connection_(connection) {
  status_ = connection_.begin(read_only);
  open_ = status_.ok();
}

Transaction::~Transaction() {
  if (open_) (void)connection_.rollback();
}

Status Connection::execute_batch(const std::vector<Write>& writes) {
  Status st = begin();
  if (!st.ok()) return st;
  for (const Write& w : writes) {
    st = execute(w.sql, w.params, w.kinds);
    if (!st.ok()) break;
  }
  if (st.ok()) st = commit();
  // A failed write leaves some engines' transaction unusable: the whole
  // batch is abandoned.
  if (!st.ok()) (void)rollback();
  return st;
}

Status Transaction::commit() {
  if (!open_) return status_.ok() ? Status::database("no transaction") : status_;
  open_ = false;
  return connection_.commit();
}

Status open_connection(std::string_view uri, bool create, std::unique_ptr<Connection>* out) {
  if (is_postgres_conninfo(uri)) return open_postgres(libpq_conninfo(uri), out);
  return open_sqlite(uri, create, out);
}

}  // namespace platform
