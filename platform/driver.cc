/*
 * Keeps a process-wide set of registered connections, commits what they still hold when the
 * application ends, ties a transaction to a scope, picks the database backend from a URI and masks
 * passwords. Registering the first connection also adds the exit hook that walks the set. One scan
 * for password ranges serves both the redacted URI and the scrubbed message.
 */
#include "platform/driver.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/ui.h"

namespace platform {
namespace {

std::mutex registry_mutex;
std::set<Connection*>& registry() {
  static std::set<Connection*> connections;
  return connections;
}

// Holds the lock while committing, so a commit reached from here must not register or unregister a
// connection: the mutex is not recursive.
void commit_all() {
  std::lock_guard lock(registry_mutex);
  for (Connection* c : registry()) {
    // Unwind every open level: the run ends here.
    for (int i = 0; i < 64; ++i) {
      // A refused commit ends the unwinding of this connection only; the others still get their
      // turn.
      if (!c->commit().ok()) break;
    }
  }
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

void register_connection(Connection* c) {
  static std::once_flag hook;
  std::call_once(hook, [] { add_exit_hook(&commit_all); });
  std::lock_guard lock(registry_mutex);
  registry().insert(c);
}

// The set holds plain pointers, so a connection has to leave it before it is destroyed.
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

Status Transaction::commit() {
  // A failed begin hands back its own error here; a second commit gets "no transaction".
  if (!open_) return status_.ok() ? Status::database("no transaction") : status_;
  open_ = false;
  return connection_.commit();
}

Status open_connection(std::string_view uri, bool create, std::unique_ptr<Connection>* out) {
  if (starts_with(uri, "postgresql://") || starts_with(uri, "postgres://")) {
    return open_postgres(uri, out);
  }
  return open_sqlite(uri, create, out);
}

std::vector<std::pair<size_t, size_t>> password_spans(std::string_view uri) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t scheme = uri.find("://");
  if (scheme != std::string_view::npos) {
    size_t start = scheme + 3;
    size_t at = uri.find('@', start);
    size_t slash = uri.find('/', start);
    if (at != std::string_view::npos && (slash == std::string_view::npos || at < slash)) {
      size_t colon = uri.find(':', start);
      // With u:pw@h after the scheme, counted from the u, the colon is at 1 and the @ at 4, giving
      // 2 to 4, end excluded.
      if (colon != std::string_view::npos && colon < at) spans.emplace_back(colon + 1, at);
    }
  }
  for (size_t pos = 0; (pos = uri.find("password=", pos)) != std::string_view::npos;) {
    size_t value = pos + 9;
    size_t end = uri.find_first_of("& ", value);
    if (end == std::string_view::npos) end = uri.size();
    spans.emplace_back(value, end);
    pos = end;
  }
  return spans;
}

std::string redact_uri(std::string_view uri) {
  std::string out(uri);
  auto spans = password_spans(uri);
  // Back to front, since a mask of another length would shift the ranges after it.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    out.replace(it->first, it->second - it->first, "****");
  }
  return out;
}

namespace {

// Every value that could carry the password: from the URI's user part and
// from password= parameters, as written and percent-decoded.
std::vector<std::string> secrets(std::string_view uri) {
  std::vector<std::string> out;
  auto add = [&](std::string s) {
    // An empty secret would match at every position and keep the scrubbing loop inserting masks
    // without end.
    if (s.empty()) return;
    out.push_back(s);
    std::string decoded;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        decoded += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else {
        decoded += s[i];
      }
    }
    if (decoded != s) out.push_back(decoded);
  };
  for (auto [begin, end] : password_spans(uri)) add(std::string(uri.substr(begin, end - begin)));
  return out;
}

}  // namespace

std::string scrub_secrets(std::string message, std::string_view uri) {
  for (const std::string& secret : secrets(uri)) {
    for (size_t pos = 0; (pos = message.find(secret, pos)) != std::string::npos;) {
      message.replace(pos, secret.size(), "****");
      // Steps over the mask, so a secret made of asterisks is not found again in it.
      pos += 4;
    }
  }
  return message;
}

}  // namespace platform
