#include "platform/driver.h"

#include <mutex>
#include <set>

#include "platform/ui.h"

namespace platform {
namespace {

std::mutex registry_mutex;
std::set<Connection*>& Registry() {
  static std::set<Connection*> connections;
  return connections;
}

void CommitAll() {
  std::lock_guard lock(registry_mutex);
  for (Connection* c : Registry()) {
    // Unwind every open level: the run ends here.
    for (int i = 0; i < 64; ++i) {
      if (!c->Commit().ok) break;
    }
  }
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

void RegisterConnection(Connection* c) {
  static std::once_flag hook;
  std::call_once(hook, [] { AddExitHook(&CommitAll); });
  std::lock_guard lock(registry_mutex);
  Registry().insert(c);
}

void UnregisterConnection(Connection* c) {
  std::lock_guard lock(registry_mutex);
  Registry().erase(c);
}

std::unique_ptr<Connection> OpenConnection(std::string_view uri, std::string* error,
                                           bool create) {
  if (StartsWith(uri, "postgresql://") || StartsWith(uri, "postgres://")) {
    return OpenPostgres(uri, error);
  }
  return OpenSqlite(uri, create, error);
}

std::string RedactUri(std::string_view uri) {
  std::string out(uri);
  // userinfo: scheme://user:password@host
  size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    size_t start = scheme + 3;
    size_t at = out.find('@', start);
    size_t slash = out.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) {
        out.replace(colon + 1, at - colon - 1, "****");
      }
    }
  }
  // password=... among the parameters (URI query or key/value form).
  for (size_t pos = 0; (pos = out.find("password=", pos)) != std::string::npos;) {
    size_t value = pos + 9;
    size_t end = out.find_first_of("& ", value);
    if (end == std::string::npos) end = out.size();
    out.replace(value, end - value, "****");
    pos = value + 4;
  }
  return out;
}

}  // namespace platform
