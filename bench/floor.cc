// The floor of a run: what the database and the file system alone take for
// the work a run asked of them. Replays a statement log (FMDEO_STATEMENT_LOG,
// format in platform/db/statement_log.h) on the same database, each
// connection of the log on a connection of its own, with the log's
// transactions: every text prepared once, every execution with its values
// bound in their types, exactly as many rows stepped as the run stepped (to
// the end where the run went to the end), and exactly the columns the run
// read, each with the call for its kind. Meanwhile, on a second thread (as
// the run writes its pages beside its walk), writes the run's output files
// into a scratch folder with plain write() calls, one a file, each under a
// temporary name created exclusively, and then gives them their names as
// every replacement of T's files must (all written before the first rename,
// and on disk before it): flushed as the run flushes them (not when
// FMDEO_NO_SYNC=1), renamed, and the folder flushed.
//
//   floor --db PATH|URI --log FILE [--outputs LIST --scratch DIR] [--side-by-side]
//
// --side-by-side replays each connection of the log on a thread of its own,
// all at once (a run with readers beside it), rather than the lines one
// after the other in the log's order.
//
// LIST names the run's output files, one a line; each is read from the
// page cache, so that what is written comes from memory, as the run's bytes
// do. The floor is timed from outside as a whole process, as the run is
// (scripts/bench.sh), so reading the log is part of it. Prints one line of
// counts: "statements=N prepares=P binds=B steps=S reads=R refused=F
// failed=X files=K bytes=Y".
//
// A measuring tool beside the system, not part of it: it talks to SQLite and
// libpq directly and links nothing of ours, since the floor is what those
// answer without any layer of ours in between.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Param {
  char kind = 'n';  // n, i, r, s
  std::string text;
};

struct Column {
  int index = 0;
  char kind = 'n';  // i, r, s, d, n
};

// One line of the log but for the text definitions.
struct Call {
  char op = 0;        // P V Q E (statements), B C R S
  int text = 0;       // the statement's text id, 1-based
  int64_t steps = 0;  // rows the run stepped
  bool to_end = false;
  bool refused = false;
  std::vector<Column> columns;
  std::vector<Param> params;
  std::string sql;  // B's "ro"/"rw", S's script
};

// What the replay did.
struct Tally {
  int64_t statements = 0;
  int64_t prepares = 0;
  int64_t binds = 0;
  int64_t steps = 0;
  int64_t reads = 0;
  int64_t refused = 0;
  int64_t failed = 0;
  uint64_t checksum = 0;
};

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "floor: %s\n", why.c_str());
  std::exit(1);
}

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t at = line.find(separator, start);
    fields.push_back(line.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return fields;
    start = at + 1;
  }
}

int64_t number(std::string_view s) {
  int64_t n = 0;
  bool minus = !s.empty() && s[0] == '-';
  for (size_t i = minus ? 1 : 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    n = n * 10 + (s[i] - '0');
  return minus ? -n : n;
}

std::string slurp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (f == nullptr) die("cannot read " + path);
  std::string data;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
  std::fclose(f);
  return data;
}

// Reads a log line into *call (its vectors reused from line to line), or
// into *text for a T line; returns the line's op.
char parse_line(std::string_view line, Call* call, std::string* text) {
  std::vector<std::string_view> f = split(line, '\t');
  if (f.size() < 2 || f[1].size() != 1) die("not a statement log line: " + std::string(line));
  call->op = f[1][0];
  call->columns.clear();
  call->params.clear();
  call->sql.clear();
  if (call->op == 'T') {
    if (f.size() != 4) die("not a statement log line: " + std::string(line));
    call->text = static_cast<int>(number(f[2]));
    *text = unescape(f[3]);
    return call->op;
  }
  if (call->op == 'B' || call->op == 'C' || call->op == 'R' || call->op == 'S') {
    if (f.size() > 2) call->sql = unescape(f[2]);
    return call->op;
  }
  if (f.size() < 6) die("not a statement log line: " + std::string(line));
  call->text = static_cast<int>(number(f[2]));
  call->refused = f[3] == "!";
  call->to_end = !f[3].empty() && f[3].back() == '$';
  call->steps = number(f[3]);
  if (f[4] != "-") {
    for (std::string_view c : split(f[4], ',')) {
      const size_t colon = c.find(':');
      if (colon == std::string_view::npos || colon + 2 != c.size())
        die("bad column " + std::string(line));
      call->columns.push_back({static_cast<int>(number(c.substr(0, colon))), c.back()});
    }
  }
  for (size_t i = 6; i < f.size(); ++i) {
    Param p;
    p.kind = f[i].empty() ? 'n' : f[i][0];
    if (f[i].size() > 2) p.text = unescape(f[i].substr(2));
    call->params.push_back(std::move(p));
  }
  return call->op;
}

class Replayer {
 public:
  virtual ~Replayer() = default;
  // Text `id` (ids come in order, from 1).
  void define(int id, std::string text) {
    if (id != static_cast<int>(texts_.size()) + 1) die("a text out of order: " + text);
    texts_.push_back(std::move(text));
  }
  virtual void run(const Call& call) = 0;
  // Whatever is still on its way is done.
  virtual void finish() {}

 protected:
  const std::string& text(const Call& call) const {
    if (call.text < 1 || call.text > static_cast<int>(texts_.size()))
      die("a text used before it is defined: " + std::to_string(call.text));
    return texts_[call.text - 1];
  }

  std::vector<std::string> texts_;  // by id - 1
};

class SqliteReplayer : public Replayer {
 public:
  SqliteReplayer(const std::string& path, Tally* tally) : tally_(tally) {
    // As the run's driver: no count of SQLite's memory, no lock around
    // each allocation.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      die("cannot open " + path);
    }
    sqlite3_busy_timeout(db_, 10000);
    // The run's connection settings (platform/db/sqlite_driver.cc).
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-1024",
                 nullptr, nullptr, nullptr);
  }
  ~SqliteReplayer() override {
    for (sqlite3_stmt* stmt : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }

  void run(const Call& call) override {
    switch (call.op) {
      case 'B':
        exec("BEGIN");
        return;
      case 'C':
        exec("COMMIT");
        return;
      case 'R':
        exec("ROLLBACK");
        return;
      case 'S':
        exec(call.sql);
        return;
      default:
        break;
    }
    if (call.refused) {
      ++tally_->refused;
      return;
    }
    ++tally_->statements;
    const std::string& sql = text(call);
    if (statements_.size() < texts_.size()) statements_.resize(texts_.size(), nullptr);
    sqlite3_stmt*& stmt = statements_[call.text - 1];
    if (stmt == nullptr) {
      if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        die("cannot prepare " + sql + ": " + sqlite3_errmsg(db_));
      }
      ++tally_->prepares;
    }
    for (size_t i = 0; i < call.params.size(); ++i)
      bind(stmt, static_cast<int>(i + 1), call.params[i]);
    tally_->binds += static_cast<int64_t>(call.params.size());
    int64_t rows = 0;
    int rc = SQLITE_ROW;
    while ((call.to_end || rows < call.steps) && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ++rows;
      for (const Column& c : call.columns) read(stmt, c);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) ++tally_->failed;
    tally_->steps += rows;
    sqlite3_reset(stmt);
  }

 private:
  void exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ++tally_->failed;
  }

  void read(sqlite3_stmt* stmt, const Column& c) {
    ++tally_->reads;
    switch (c.kind) {
      case 'i':
      case 'd':
        tally_->checksum += static_cast<uint64_t>(sqlite3_column_int64(stmt, c.index));
        break;
      case 'r':
        tally_->checksum += static_cast<uint64_t>(sqlite3_column_double(stmt, c.index));
        break;
      case 's':
        sqlite3_column_text(stmt, c.index);
        tally_->checksum += static_cast<uint64_t>(sqlite3_column_bytes(stmt, c.index));
        break;
      default:
        tally_->checksum += static_cast<uint64_t>(sqlite3_column_type(stmt, c.index));
    }
  }

  static void bind(sqlite3_stmt* stmt, int n, const Param& p) {
    switch (p.kind) {
      case 'i':
        sqlite3_bind_int64(stmt, n, std::strtoll(p.text.c_str(), nullptr, 10));
        break;
      case 'r':
        sqlite3_bind_double(stmt, n, std::strtod(p.text.c_str(), nullptr));
        break;
      case 's':
        sqlite3_bind_text(stmt, n, p.text.data(), static_cast<int>(p.text.size()), SQLITE_STATIC);
        break;
      default:
        sqlite3_bind_null(stmt, n);
    }
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;  // by text id - 1, prepared at first use
  Tally* tally_;
};

// PostgreSQL in libpq's pipeline mode: the statements go out back to back
// and their results are read afterwards, a whole transaction (or
// kPipelineStatements statements) per round trip. The floor knows every
// value in advance, so nothing waits for an answer before it is sent: this
// is the lower bound that a run sending its statements in pipelines could
// reach, the same statements in the fewest round trips.
class PostgresReplayer : public Replayer {
 private:
  // What the run did with a statement's rows, kept until its result comes.
  struct Rows {
    bool read = false;  // a statement's (not a prepare's or a BEGIN's)
    int64_t steps = 0;
    bool to_end = false;
    std::vector<Column> columns;
  };

 public:
  static constexpr int kPipelineStatements = 1000;

  PostgresReplayer(const std::string& uri, Tally* tally)
      : conn_(PQconnectdb(uri.c_str())), tally_(tally) {
    if (PQstatus(conn_) != CONNECTION_OK)
      die(std::string("cannot connect: ") + PQerrorMessage(conn_));
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // The run's session settings (platform/db/postgres_driver.cc).
    PQclear(PQexec(conn_,
                   "SET client_encoding TO 'UTF8'; SET DateStyle TO 'ISO, YMD'; "
                   "SET standard_conforming_strings TO on; SET extra_float_digits TO 3"));
    if (PQenterPipelineMode(conn_) != 1) die("no pipeline mode in this libpq");
  }
  ~PostgresReplayer() override { PQfinish(conn_); }

  void run(const Call& call) override {
    switch (call.op) {
      case 'B':
        // What went before ran outside the transaction, each statement on
        // its own: the pipeline's implicit transaction ends first.
        sync();
        send_text(call.sql == "ro" ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                                   : "BEGIN ISOLATION LEVEL REPEATABLE READ");
        return;
      case 'C':
        send_text("COMMIT");
        sync();
        return;
      case 'R':
        send_text("ROLLBACK");
        sync();
        return;
      case 'S':
        // A script of several statements needs the simple protocol.
        sync();
        PQexitPipelineMode(conn_);
        PQclear(PQexec(conn_, call.sql.c_str()));
        PQenterPipelineMode(conn_);
        return;
      default:
        break;
    }
    if (call.refused) {
      ++tally_->refused;
      return;
    }
    ++tally_->statements;
    const std::string name = "floor" + std::to_string(call.text);
    const int n = static_cast<int>(call.params.size());
    const std::string& sql = text(call);
    if (prepared_.size() < texts_.size()) prepared_.resize(texts_.size(), false);
    if (!prepared_[call.text - 1]) {
      prepared_[call.text - 1] = true;
      if (PQsendPrepare(conn_, name.c_str(), sql.c_str(), n, nullptr) != 1)
        die(std::string("cannot send: ") + PQerrorMessage(conn_));
      waiting_.emplace_back();
      ++tally_->prepares;
    }
    std::vector<const char*> values;
    for (const Param& p : call.params) values.push_back(p.kind == 'n' ? nullptr : p.text.c_str());
    tally_->binds += n;
    if (PQsendQueryPrepared(conn_, name.c_str(), n, values.data(), nullptr, nullptr, 0) != 1)
      die(std::string("cannot send: ") + PQerrorMessage(conn_));
    waiting_.push_back({true, call.steps, call.to_end, call.columns});
    if (++sent_ >= kPipelineStatements) sync();
  }

  void finish() override { sync(); }

 private:
  void send_text(const char* sql) {
    if (PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
      die(std::string("cannot send: ") + PQerrorMessage(conn_));
    waiting_.emplace_back();
  }

  // Ends the pipeline's batch and reads every result of it, in order.
  void sync() {
    if (waiting_.empty()) return;
    if (PQpipelineSync(conn_) != 1) die(std::string("cannot sync: ") + PQerrorMessage(conn_));
    for (const Rows& rows : waiting_) {
      PGresult* r = PQgetResult(conn_);
      const ExecStatusType status = PQresultStatus(r);
      if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // The first failure is said; what the pipeline then skips is only counted.
        if (tally_->failed++ == 0) std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
      }
      if (rows.read && status == PGRES_TUPLES_OK) read_rows(rows, r);
      PQclear(r);
      PQclear(PQgetResult(conn_));  // the null after each result
    }
    PGresult* r = PQgetResult(conn_);
    if (PQresultStatus(r) != PGRES_PIPELINE_SYNC)
      die("the pipeline did not end where it was synced");
    PQclear(r);
    waiting_.clear();
    sent_ = 0;
  }

  // The rows the run stepped, and of each the columns it read.
  void read_rows(const Rows& call, const PGresult* r) {
    const int64_t have = PQntuples(r);
    const int64_t rows = call.to_end ? have : std::min(have, call.steps);
    for (int row = 0; row < rows; ++row) {
      for (const Column& c : call.columns) {
        ++tally_->reads;
        if (!PQgetisnull(r, row, c.index)) {
          PQgetvalue(r, row, c.index);
          tally_->checksum += static_cast<uint64_t>(PQgetlength(r, row, c.index));
        }
      }
    }
    tally_->steps += rows;
  }

  PGconn* conn_;
  std::vector<bool> prepared_;  // by text id - 1
  Tally* tally_;
  std::vector<Rows> waiting_;  // a result each, in order
  int sent_ = 0;
};

std::unique_ptr<Replayer> open_replayer(const std::string& db, Tally* tally) {
  if (db.starts_with("postgresql://") || db.starts_with("postgres://")) {
    return std::make_unique<PostgresReplayer>(db, tally);
  }
  return std::make_unique<SqliteReplayer>(db, tally);
}

// Replays the log at `path` line by line, each connection of it on a
// replayer of its own, opened at its first line.
void replay(const std::string& path, const std::string& db, Tally* tally) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (f == nullptr) die("cannot read the statement log " + path);
  std::map<std::string, std::unique_ptr<Replayer>, std::less<>> replayers;
  std::vector<char> buffer(1 << 20);
  std::string carry;
  Call call;
  std::string text;
  auto one_line = [&](std::string_view line) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) die("not a statement log line: " + std::string(line));
    auto it = replayers.find(line.substr(0, tab));
    if (it == replayers.end())
      it = replayers.emplace(std::string(line.substr(0, tab)), open_replayer(db, tally)).first;
    if (parse_line(line, &call, &text) == 'T') {
      it->second->define(call.text, std::move(text));
    } else {
      it->second->run(call);
    }
  };
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) {
    std::string_view chunk(buffer.data(), n);
    for (size_t end; (end = chunk.find('\n')) != std::string_view::npos;) {
      if (carry.empty()) {
        one_line(chunk.substr(0, end));
      } else {
        carry.append(chunk.substr(0, end));
        one_line(carry);
        carry.clear();
      }
      chunk.remove_prefix(end + 1);
    }
    carry.append(chunk);
  }
  if (!carry.empty()) one_line(carry);
  std::fclose(f);
  for (auto& [name, replayer] : replayers) replayer->finish();
}

// The same, each connection of the log on a thread of its own, all at once,
// as a run with readers beside it reads: the lines are read first (that is
// part of the floor too), then each connection's are replayed in their
// order, each with a tally of its own, added up at the end.
void replay_side_by_side(const std::string& path, const std::string& db, Tally* tally) {
  const std::string log = slurp(path);
  std::map<std::string, std::vector<std::string_view>, std::less<>> lines;
  for (std::string_view line : split(log, '\n')) {
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) die("not a statement log line: " + std::string(line));
    lines[std::string(line.substr(0, tab))].push_back(line);
  }
  std::vector<Tally> tallies(lines.size());
  std::vector<std::thread> threads;
  size_t k = 0;
  for (const auto& entry : lines) {
    const std::vector<std::string_view>& own = entry.second;
    Tally* own_tally = &tallies[k++];
    threads.emplace_back([&db, &own, own_tally] {
      std::unique_ptr<Replayer> replayer = open_replayer(db, own_tally);
      Call call;
      std::string text;
      for (std::string_view line : own) {
        if (parse_line(line, &call, &text) == 'T') {
          replayer->define(call.text, std::move(text));
        } else {
          replayer->run(call);
        }
      }
      replayer->finish();
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Tally& t : tallies) {
    tally->statements += t.statements;
    tally->prepares += t.prepares;
    tally->binds += t.binds;
    tally->steps += t.steps;
    tally->reads += t.reads;
    tally->refused += t.refused;
    tally->failed += t.failed;
    tally->checksum += t.checksum;
  }
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool syncing() {
  const char* off = std::getenv("FMDEO_NO_SYNC");
  return off == nullptr || std::string_view(off) != "1";
}

// The temporary name of `name` in `scratch`, as the run spells its own:
// hidden, the name, ".tmp-", the process id and six characters.
std::string temporary_name(const std::string& scratch, const std::string& name) {
  return scratch + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-a1b2c3";
}

// Writes each file of `paths` into `scratch` with one write() from memory,
// under its temporary name: each is read whole into one buffer first (a
// read, not a mapping: for the many small page pictures a mapping and its
// faults cost more than the copy, and the run writes from memory).
void write_outputs(const std::vector<std::string>& paths, const std::string& scratch,
                   uint64_t* bytes) {
  std::string data;
  for (const std::string& path : paths) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) die("cannot read the output file " + path);
    const auto size = static_cast<size_t>(st.st_size);
    data.resize(size);
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::read(in, data.data() + done, size - done);
      if (n <= 0) die("cannot read the output file " + path);
      done += static_cast<size_t>(n);
    }
    ::close(in);
    const std::string name = temporary_name(scratch, base_name(path));
    const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) die("cannot write " + name);
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::write(out, data.data() + done, size - done);
      if (n <= 0) die("cannot write " + name);
      done += static_cast<size_t>(n);
    }
    // A lone file is flushed by itself, as the run flushes its export.
    if (syncing() && paths.size() == 1 && ::fdatasync(out) != 0) die("cannot write " + name);
    ::close(out);
    *bytes += size;
  }
}

// On disk as the run leaves its outputs: several files by one flush of the
// file system (as the run flushes its page pictures) before the first
// rename, each renamed into its name, then the folder flushed.
void put_outputs_in_place(const std::vector<std::string>& paths, const std::string& scratch) {
  if (paths.empty()) return;
  const int folder = ::open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) die("cannot write " + scratch);
  if (syncing() && paths.size() > 1 && ::syncfs(folder) != 0) die("cannot write " + scratch);
  for (const std::string& path : paths) {
    const std::string name = base_name(path);
    const std::string final_name = scratch + "/" + name;
    if (::rename(temporary_name(scratch, name).c_str(), final_name.c_str()) != 0) {
      die("cannot rename into " + final_name);
    }
  }
  if (syncing() && ::fsync(folder) != 0) die("cannot write " + scratch);
  ::close(folder);
}

}  // namespace

int main(int argc, char** argv) {
  std::string db, log_path, outputs, scratch;
  bool side_by_side = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--side-by-side") {
      side_by_side = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) die("no value for " + flag);
    if (flag == "--db")
      db = argv[i + 1];
    else if (flag == "--log")
      log_path = argv[i + 1];
    else if (flag == "--outputs")
      outputs = argv[i + 1];
    else if (flag == "--scratch")
      scratch = argv[i + 1];
    else
      die("unknown option " + flag);
  }
  if (db.empty() || log_path.empty() || (!outputs.empty() && scratch.empty())) {
    std::fprintf(stderr,
                 "usage: floor --db PATH|URI --log FILE [--outputs LIST --scratch DIR] "
                 "[--side-by-side]\n");
    return 2;
  }
  std::vector<std::string> paths;
  if (!outputs.empty()) {
    const std::string list = slurp(outputs);
    for (std::string_view line : split(list, '\n')) {
      if (!line.empty()) paths.emplace_back(line);
    }
  }

  // The files are written meanwhile, on a thread of their own, as the run
  // writes its pages beside its walk.
  uint64_t bytes = 0;
  std::thread writer([&] { write_outputs(paths, scratch, &bytes); });
  Tally tally;
  if (side_by_side) {
    replay_side_by_side(log_path, db, &tally);
  } else {
    replay(log_path, db, &tally);
  }
  writer.join();
  put_outputs_in_place(paths, scratch);
  std::printf(
      "statements=%lld prepares=%lld binds=%lld steps=%lld reads=%lld refused=%lld failed=%lld "
      "files=%zu bytes=%llu\n",
      static_cast<long long>(tally.statements), static_cast<long long>(tally.prepares),
      static_cast<long long>(tally.binds), static_cast<long long>(tally.steps),
      static_cast<long long>(tally.reads), static_cast<long long>(tally.refused),
      static_cast<long long>(tally.failed), paths.size(), static_cast<unsigned long long>(bytes));
  // Kept, so that no read of a value is left out as unused.
  [[maybe_unused]] static volatile uint64_t read_values = 0;
  read_values = tally.checksum;
  return 0;
}
