#include "platform/db/statement_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>

namespace platform {

// One open log file, shared by the wrappers that write to it.
class StatementSink {
 public:
  explicit StatementSink(std::FILE* file) : file_(file) {}
  ~StatementSink() { std::fclose(file_); }
  StatementSink(const StatementSink&) = delete;
  StatementSink& operator=(const StatementSink&) = delete;

  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
  }
  void flush() {
    std::lock_guard lock(mutex_);
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  std::FILE* file_;
};

namespace {

std::mutex sinks_mutex;
std::map<std::string, std::weak_ptr<StatementSink>>& sinks() {
  static std::map<std::string, std::weak_ptr<StatementSink>> open;
  return open;
}

Status open_sink(const std::string& path, std::shared_ptr<StatementSink>* out) {
  std::lock_guard lock(sinks_mutex);
  std::weak_ptr<StatementSink>& slot = sinks()[path];
  *out = slot.lock();
  if (*out) return Status();
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (file == nullptr) {
    return Status::io("cannot open the statement log " + path + ": " + std::strerror(errno));
  }
  *out = std::make_shared<StatementSink>(file);
  slot = *out;
  return Status();
}

void append_escaped(std::string_view text, std::string* out) {
  for (char c : text) {
    switch (c) {
      case '\\':
        *out += "\\\\";
        break;
      case '\t':
        *out += "\\t";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      default:
        *out += c;
    }
  }
}

void append_param(const Value& v, bool date, std::string* out) {
  if (std::holds_alternative<Null>(v)) {
    *out += 'n';
  } else if (auto* i = std::get_if<int64_t>(&v)) {
    *out += date ? "d:" : "i:";
    *out += std::to_string(*i);
  } else if (auto* d = std::get_if<double>(&v)) {
    char text[40];
    std::snprintf(text, sizeof text, "r:%.17g", *d);
    *out += text;
  } else {
    *out += "s:";
    append_escaped(std::get<std::string>(v), out);
  }
}

}  // namespace

StatementLog::StatementLog(std::unique_ptr<Connection> inner, std::string name,
                           const std::string& path)
    : inner_(std::move(inner)), name_(std::move(name)) {
  status_ = open_sink(path, &sink_);
}

StatementLog::~StatementLog() {
  // The wrapped connection goes first: whatever it commits on its way out is
  // not a call of ours.
  inner_.reset();
  if (sink_) sink_->flush();
}

void StatementLog::log(char op, std::string_view sql, const std::vector<Value>* params,
                       const std::vector<FieldKind>* kinds) {
  if (!sink_) return;
  std::string line = name_;
  line += '\t';
  line += op;
  if (!sql.empty() || params != nullptr) {
    line += '\t';
    append_escaped(sql, &line);
  }
  if (params != nullptr) {
    for (size_t i = 0; i < params->size(); ++i) {
      line += '\t';
      append_param((*params)[i],
                   kinds != nullptr && i < kinds->size() && (*kinds)[i] == FieldKind::kDate, &line);
    }
  }
  line += '\n';
  sink_->write(line);
}

Status StatementLog::pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) {
  log('P', sql);
  return inner_->pass_through(sql, rows);
}

// The text is what the log keeps (the floor replays it); the bound form
// runs as it would without the log.
Status StatementLog::pass_through_bound(std::string_view sql, const BoundStatement& bound,
                                        std::unique_ptr<Cursor>* rows) {
  log('P', sql);
  return inner_->pass_through_bound(sql, bound, rows);
}

Status StatementLog::query(std::string_view sql, const std::vector<Value>& params,
                           const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) {
  log('Q', sql, &params, &kinds);
  return inner_->query(sql, params, kinds, rows);
}

Status StatementLog::execute(std::string_view sql, const std::vector<Value>& params,
                             const std::vector<FieldKind>& kinds) {
  log('E', sql, &params, &kinds);
  return inner_->execute(sql, params, kinds);
}

Status StatementLog::execute_script(std::string_view sql) {
  log('S', sql);
  return inner_->execute_script(sql);
}

Status StatementLog::begin(bool read_only) {
  log('B', read_only ? "ro" : "rw");
  return inner_->begin(read_only);
}

Status StatementLog::commit() {
  log('C', "");
  return inner_->commit();
}

Status StatementLog::rollback() {
  log('R', "");
  return inner_->rollback();
}

std::unique_ptr<Connection> log_statements_if_asked(std::unique_ptr<Connection> connection,
                                                    std::string_view role) {
  const char* path = std::getenv("FMDEO_STATEMENT_LOG");
  if (connection == nullptr || path == nullptr || *path == '\0') return connection;
  std::string name(role);
  {
    // Numbered per role in the order opened: run1, trace1, run2, ...
    static std::map<std::string, int, std::less<>> opened;
    std::lock_guard lock(sinks_mutex);
    name += std::to_string(++opened[name]);
  }
  auto logged = std::make_unique<StatementLog>(std::move(connection), std::move(name), path);
  if (!logged->status().ok()) {
    static std::once_flag said;
    std::call_once(said, [&] { std::cerr << logged->status().text() << '\n'; });
  }
  return logged;
}

}  // namespace platform
