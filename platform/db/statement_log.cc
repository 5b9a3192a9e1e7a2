#include "platform/db/statement_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/day.h"

namespace platform {

// One open log file, shared by the wrappers that write to it.
class StatementSink {
 public:
  explicit StatementSink(std::FILE* file) : file_(file) {}
  ~StatementSink() { std::fclose(file_); }
  StatementSink(const StatementSink&) = delete;
  StatementSink& operator=(const StatementSink&) = delete;

  void write(const std::string& lines) {
    std::lock_guard lock(mutex_);
    std::fwrite(lines.data(), 1, lines.size(), file_);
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

// A parameter as the engine is given it (the drivers' binding rules): a
// date as SQLite's YYYYMMDD number or PostgreSQL's ISO text.
void append_param(const Value& v, bool date, bool postgres, std::string* out) {
  *out += '\t';
  if (std::holds_alternative<Null>(v)) {
    *out += 'n';
  } else if (auto* i = std::get_if<int64_t>(&v)) {
    if (date && postgres) {
      if (*i <= 0) {
        *out += 'n';
        return;
      }
      const Ymd d = ymd_from_day(static_cast<int32_t>(*i));
      char text[32];
      std::snprintf(text, sizeof text, "s:%04d-%02d-%02d", d.year, d.month, d.day);
      *out += text;
      return;
    }
    *out += "i:";
    *out += std::to_string(date ? yyyymmdd_from_day(static_cast<int32_t>(*i)) : *i);
  } else if (auto* d = std::get_if<double>(&v)) {
    char text[40];
    std::snprintf(text, sizeof text, "r:%.17g", *d);
    *out += text;
  } else {
    *out += "s:";
    append_escaped(std::get<std::string>(v), out);
  }
}

char kind_letter(Cell::Kind kind) {
  switch (kind) {
    case Cell::kInt:
      return 'i';
    case Cell::kReal:
      return 'r';
    case Cell::kText:
      return 's';
    case Cell::kDate:
      return 'd';
    case Cell::kNull:
      break;
  }
  return 'n';
}

// Lines kept in memory before they go to the file together.
constexpr size_t kWriteBytes = 64 * 1024;

}  // namespace

// One line of a connection's log: written as it is (a text, a transaction
// step), or a statement's execution, complete once its rows are done.
struct LoggedCall {
  std::string line;  // the whole line, or the execution's "NAME\tOP\tID"
  std::string params;
  bool execution = false;
  bool done = false;
  bool refused = false;
  bool at_end = false;
  int64_t steps = 0;
  int64_t gets = 0;
  std::vector<char> columns;  // a kind letter per column read, 0 for unread

  void note_read(int i, Cell::Kind kind) {
    ++gets;
    if (i < 0) return;
    const auto at = static_cast<size_t>(i);
    if (at >= columns.size()) columns.resize(at + 1, 0);
    // A column keeps the kind of its first value that is not null.
    if (columns[at] == 0 || columns[at] == 'n') columns[at] = kind_letter(kind);
  }

  void append_to(std::string* out) const {
    *out += line;
    if (execution) {
      *out += '\t';
      if (refused) {
        *out += '!';
      } else {
        *out += std::to_string(steps);
        if (at_end) *out += '$';
      }
      *out += '\t';
      bool any = false;
      for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == 0) continue;
        if (any) *out += ',';
        any = true;
        *out += std::to_string(i);
        *out += ':';
        *out += columns[i];
      }
      if (!any) *out += '-';
      *out += '\t';
      *out += std::to_string(gets);
      *out += params;
    }
    *out += '\n';
  }
};

// The lines of one connection in the order its calls began, written out as
// soon as every line before them is complete.
class StatementTrail {
 public:
  StatementTrail(std::string name, std::shared_ptr<StatementSink> sink, bool postgres)
      : name_(std::move(name)), sink_(std::move(sink)), postgres_(postgres) {}
  ~StatementTrail() {
    // What is still open (a cursor that outlived everything) goes as far
    // as it got.
    for (const auto& call : pending_) call->append_to(&out_);
    pending_.clear();
    if (!out_.empty()) sink_->write(out_);
    sink_->flush();
  }
  StatementTrail(const StatementTrail&) = delete;
  StatementTrail& operator=(const StatementTrail&) = delete;

  bool postgres() const { return postgres_; }

  void add_line(char op, std::string_view sql) {
    auto call = std::make_shared<LoggedCall>();
    call->line = name_;
    call->line += '\t';
    call->line += op;
    if (!sql.empty()) {
      call->line += '\t';
      append_escaped(sql, &call->line);
    }
    call->done = true;
    pending_.push_back(std::move(call));
    write_ready();
  }

  // A new execution of `text` (defined by a T line the first time).
  std::shared_ptr<LoggedCall> add_execution(char op, std::string_view text) {
    auto [it, fresh] = ids_.try_emplace(std::string(text), static_cast<int>(ids_.size() + 1));
    const std::string id = std::to_string(it->second);
    if (fresh) {
      auto definition = std::make_shared<LoggedCall>();
      definition->line = name_ + "\tT\t" + id + "\t";
      append_escaped(text, &definition->line);
      definition->done = true;
      pending_.push_back(std::move(definition));
    }
    auto call = std::make_shared<LoggedCall>();
    call->execution = true;
    call->line = name_;
    call->line += '\t';
    call->line += op;
    call->line += '\t';
    call->line += id;
    pending_.push_back(call);
    return call;
  }

  void write_ready() {
    while (!pending_.empty() && pending_.front()->done) {
      pending_.front()->append_to(&out_);
      pending_.pop_front();
    }
    if (out_.size() >= kWriteBytes) {
      sink_->write(out_);
      out_.clear();
    }
  }

 private:
  std::string name_;
  std::shared_ptr<StatementSink> sink_;
  bool postgres_;
  std::unordered_map<std::string, int> ids_;
  std::deque<std::shared_ptr<LoggedCall>> pending_;
  std::string out_;
};

namespace {

// The rows of a logged statement: counts the rows stepped and notes the
// columns read; the execution's line is complete at the end of the rows or
// when the cursor goes.
class LoggingCursor : public Cursor {
 public:
  LoggingCursor(std::unique_ptr<Cursor> inner, std::shared_ptr<LoggedCall> call,
                std::shared_ptr<StatementTrail> trail)
      : inner_(std::move(inner)), call_(std::move(call)), trail_(std::move(trail)) {}
  ~LoggingCursor() override {
    inner_.reset();
    finish();
  }

  bool next() override {
    if (inner_->next()) {
      ++call_->steps;
      return true;
    }
    status_ = inner_->status();
    call_->at_end = true;
    finish();
    return false;
  }
  int column_count() const override { return inner_->column_count(); }
  std::string_view column_name(int i) const override { return inner_->column_name(i); }
  uint64_t columns_id() const override { return inner_->columns_id(); }
  Cell get(int i) const override {
    Cell cell = inner_->get(i);
    call_->note_read(i, cell.kind);
    return cell;
  }
  // A look at rows already here, to tell the connection what comes; the
  // rows are read when they are stepped to.
  int rows_ahead() const override { return inner_->rows_ahead(); }
  Cell peek(int ahead, int column) const override { return inner_->peek(ahead, column); }

 private:
  void finish() {
    if (call_->done) return;
    call_->done = true;
    trail_->write_ready();
  }

  std::unique_ptr<Cursor> inner_;
  std::shared_ptr<LoggedCall> call_;
  std::shared_ptr<StatementTrail> trail_;
};

void append_params(const std::vector<Value>& params, const std::vector<FieldKind>* kinds,
                   bool postgres, std::string* out) {
  for (size_t i = 0; i < params.size(); ++i) {
    const bool date = kinds != nullptr && i < kinds->size() && (*kinds)[i] == FieldKind::kDate;
    append_param(params[i], date, postgres, out);
  }
}

// Completes a call that returned rows (or was refused) and hands the rows
// on wrapped.
Status logged_rows(Status st, std::shared_ptr<LoggedCall> call,
                   const std::shared_ptr<StatementTrail>& trail, std::unique_ptr<Cursor>* rows) {
  if (!st.ok() || *rows == nullptr) {
    call->refused = !st.ok();
    call->at_end = st.ok();
    call->done = true;
    trail->write_ready();
    return st;
  }
  *rows = std::make_unique<LoggingCursor>(std::move(*rows), std::move(call), trail);
  return st;
}

}  // namespace

StatementLog::StatementLog(std::unique_ptr<Connection> inner, std::string name,
                           const std::string& path)
    : inner_(std::move(inner)) {
  std::shared_ptr<StatementSink> sink;
  status_ = open_sink(path, &sink);
  if (sink) {
    trail_ = std::make_shared<StatementTrail>(std::move(name), std::move(sink),
                                              inner_->engine() == "postgresql");
  }
}

StatementLog::~StatementLog() {
  // The wrapped connection goes first: whatever it commits on its way out is
  // not a call of ours.
  inner_.reset();
  trail_.reset();
}

Status StatementLog::pass_through(std::string_view sql, std::unique_ptr<Cursor>* rows) {
  if (!trail_) return inner_->pass_through(sql, rows);
  auto call = trail_->add_execution('P', sql);
  return logged_rows(inner_->pass_through(sql, rows), std::move(call), trail_, rows);
}

// The bound form is what the engine prepares and runs, so it is what the
// log keeps: its text once, and its values with each execution.
Status StatementLog::pass_through_bound(std::string_view sql, const BoundStatement& bound,
                                        std::unique_ptr<Cursor>* rows) {
  if (!trail_) return inner_->pass_through_bound(sql, bound, rows);
  auto call = trail_->add_execution('V', bound.text);
  append_params(bound.values, nullptr, trail_->postgres(), &call->params);
  return logged_rows(inner_->pass_through_bound(sql, bound, rows), std::move(call), trail_, rows);
}

Status StatementLog::query(std::string_view sql, const std::vector<Value>& params,
                           const std::vector<FieldKind>& kinds, std::unique_ptr<Cursor>* rows) {
  if (!trail_) return inner_->query(sql, params, kinds, rows);
  auto call = trail_->add_execution('Q', sql);
  append_params(params, &kinds, trail_->postgres(), &call->params);
  return logged_rows(inner_->query(sql, params, kinds, rows), std::move(call), trail_, rows);
}

Status StatementLog::execute(std::string_view sql, const std::vector<Value>& params,
                             const std::vector<FieldKind>& kinds) {
  if (!trail_) return inner_->execute(sql, params, kinds);
  auto call = trail_->add_execution('E', sql);
  append_params(params, &kinds, trail_->postgres(), &call->params);
  Status st = inner_->execute(sql, params, kinds);
  call->refused = !st.ok();
  call->at_end = st.ok();
  call->done = true;
  trail_->write_ready();
  return st;
}

Status StatementLog::execute_batch(const std::vector<Write>& writes) {
  if (!trail_) return inner_->execute_batch(writes);
  trail_->add_line('B', "rw");
  std::vector<std::shared_ptr<LoggedCall>> calls;
  for (const Write& w : writes) {
    auto call = trail_->add_execution('E', w.sql);
    append_params(w.params, &w.kinds, trail_->postgres(), &call->params);
    calls.push_back(std::move(call));
  }
  Status st = inner_->execute_batch(writes);
  for (auto& call : calls) {
    call->refused = !st.ok();
    call->at_end = st.ok();
    call->done = true;
  }
  trail_->add_line(st.ok() ? 'C' : 'R', "");
  trail_->write_ready();
  return st;
}

Status StatementLog::execute_script(std::string_view sql) {
  if (trail_) trail_->add_line('S', sql);
  return inner_->execute_script(sql);
}

Status StatementLog::begin(bool read_only) {
  if (trail_) trail_->add_line('B', read_only ? "ro" : "rw");
  return inner_->begin(read_only);
}

Status StatementLog::open_beside(std::unique_ptr<Connection>* out) {
  Status st = inner_->open_beside(out);
  if (st.ok() && trail_) *out = log_statements_if_asked(std::move(*out), "reader");
  return st;
}

Status StatementLog::begin_in_snapshot(const std::string& name) {
  if (trail_) trail_->add_line('B', "ro");
  return inner_->begin_in_snapshot(name);
}

Status StatementLog::commit() {
  if (trail_) trail_->add_line('C', "");
  return inner_->commit();
}

Status StatementLog::rollback() {
  if (trail_) trail_->add_line('R', "");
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
