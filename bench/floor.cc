// The floor of a run: what the database and the file system alone take for
// the work a run asked of them. Replays a statement log (FMDEO_STATEMENT_LOG,
// format in platform/statement_log.h) on the same database, each connection
// of the log on a connection of its own, with the log's transactions; every
// text is prepared once and run with its values bound, as the drivers do, and
// every row is stepped and every column read. Then writes the run's output
// bytes with plain write() calls, one a file, into a scratch folder.
//
//   floor --db PATH|URI --log FILE [--outputs LIST --scratch DIR]
//
// LIST names the run's output files, one a line; they are read into memory
// before the clock starts (in slices of kSliceBytes, so that memory stays
// bounded). Prints one line: "seconds=S statements=N rows=R bytes=B".
//
// A measuring tool beside the system, not part of it: it talks to SQLite and
// libpq directly, since the floor is what those answer without any layer of
// ours in between.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/day.h"

namespace {

constexpr size_t kSliceBytes = 256u << 20;

struct Param {
  char kind = 'n';  // n, i, d, r, s
  std::string text;
};

struct Call {
  int connection = 0;  // index into the connections of the log
  char op = 0;
  std::string sql;
  std::vector<Param> params;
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

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::vector<Call> read_log(const std::string& path, int* connections) {
  std::ifstream in(path);
  if (!in) die("cannot read the statement log " + path);
  std::map<std::string, int, std::less<>> names;
  std::vector<Call> calls;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string_view> f = split_tabs(line);
    if (f.size() < 2 || f[1].size() != 1) die("not a statement log line: " + line);
    Call call;
    auto it = names.find(f[0]);
    if (it == names.end()) it = names.emplace(std::string(f[0]), names.size()).first;
    call.connection = it->second;
    call.op = f[1][0];
    if (f.size() > 2) call.sql = unescape(f[2]);
    for (size_t i = 3; i < f.size(); ++i) {
      Param p;
      p.kind = f[i].empty() ? 'n' : f[i][0];
      if (f[i].size() > 2) p.text = unescape(f[i].substr(2));
      call.params.push_back(std::move(p));
    }
    calls.push_back(std::move(call));
  }
  *connections = static_cast<int>(names.size());
  return calls;
}

// What the replay did, for the printed line (and so that no read is idle).
struct Tally {
  long statements = 0;
  long rows = 0;
  uint64_t checksum = 0;
};

class Replayer {
 public:
  virtual ~Replayer() = default;
  virtual void run(const Call& call, Tally* tally) = 0;
};

class SqliteReplayer : public Replayer {
 public:
  explicit SqliteReplayer(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      die("cannot open " + path);
    }
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
  }
  ~SqliteReplayer() override {
    for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }

  void run(const Call& call, Tally* tally) override {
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
    ++tally->statements;
    sqlite3_stmt*& stmt = cache_[call.sql];
    if (stmt == nullptr &&
        sqlite3_prepare_v3(db_, call.sql.data(), static_cast<int>(call.sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      return;  // refused in the run too: nothing to read
    }
    for (size_t i = 0; i < call.params.size(); ++i)
      bind(stmt, static_cast<int>(i + 1), call.params[i]);
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++tally->rows;
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER:
            tally->checksum += static_cast<uint64_t>(sqlite3_column_int64(stmt, c));
            break;
          case SQLITE_FLOAT:
            tally->checksum += static_cast<uint64_t>(sqlite3_column_double(stmt, c));
            break;
          case SQLITE_NULL:
            break;
          default:
            sqlite3_column_text(stmt, c);
            tally->checksum += static_cast<uint64_t>(sqlite3_column_bytes(stmt, c));
        }
      }
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }

 private:
  void exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

  static void bind(sqlite3_stmt* stmt, int n, const Param& p) {
    switch (p.kind) {
      case 'i':
        sqlite3_bind_int64(stmt, n, std::strtoll(p.text.c_str(), nullptr, 10));
        break;
      case 'd':
        sqlite3_bind_int64(stmt, n,
                           platform::yyyymmdd_from_day(
                               static_cast<int32_t>(std::strtol(p.text.c_str(), nullptr, 10))));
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
  std::map<std::string, sqlite3_stmt*> cache_;
};

class PostgresReplayer : public Replayer {
 public:
  explicit PostgresReplayer(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK)
      die(std::string("cannot connect: ") + PQerrorMessage(conn_));
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    PQclear(PQexec(conn_,
                   "SET client_encoding TO 'UTF8'; SET DateStyle TO 'ISO, YMD'; "
                   "SET standard_conforming_strings TO on; SET extra_float_digits TO 3"));
  }
  ~PostgresReplayer() override { PQfinish(conn_); }

  void run(const Call& call, Tally* tally) override {
    switch (call.op) {
      case 'B':
        exec(call.sql == "ro" ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                              : "BEGIN ISOLATION LEVEL REPEATABLE READ");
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
    ++tally->statements;
    std::vector<std::optional<std::string>> texts;
    for (const Param& p : call.params) texts.push_back(text_of(p));
    std::vector<const char*> values;
    for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
    const int n = static_cast<int>(values.size());
    PGresult* r = nullptr;
    if (call.op == 'P') {
      // A text of its own: parsed, bound and run in one round trip.
      r = PQexecParams(conn_, call.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    } else {
      auto it = prepared_.find(call.sql);
      if (it == prepared_.end()) {
        std::string name = "floor_s" + std::to_string(prepared_.size() + 1);
        PQclear(PQprepare(conn_, name.c_str(), call.sql.c_str(), n, nullptr));
        it = prepared_.emplace(call.sql, name).first;
      }
      r = PQexecPrepared(conn_, it->second.c_str(), n, values.data(), nullptr, nullptr, 0);
    }
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
      const int rows = PQntuples(r), columns = PQnfields(r);
      tally->rows += rows;
      for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < columns; ++c) {
          PQgetvalue(r, row, c);
          tally->checksum += static_cast<uint64_t>(PQgetlength(r, row, c));
        }
      }
    }
    PQclear(r);
  }

 private:
  void exec(const std::string& sql) { PQclear(PQexec(conn_, sql.c_str())); }

  static std::optional<std::string> text_of(const Param& p) {
    if (p.kind == 'n') return std::nullopt;
    if (p.kind != 'd') return p.text;
    const long day = std::strtol(p.text.c_str(), nullptr, 10);
    if (day <= 0) return std::nullopt;
    const platform::Ymd d = platform::ymd_from_day(static_cast<int32_t>(day));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return std::string(text);
  }

  PGconn* conn_;
  std::map<std::string, std::string> prepared_;
};

std::unique_ptr<Replayer> open_replayer(const std::string& db) {
  if (db.starts_with("postgresql://") || db.starts_with("postgres://")) {
    return std::make_unique<PostgresReplayer>(db);
  }
  return std::make_unique<SqliteReplayer>(db);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read the output file " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the files of `paths`, read a slice at a time before the clock runs;
// returns the seconds the writes took.
double write_outputs(const std::vector<std::string>& paths, const std::string& scratch,
                     uint64_t* bytes) {
  double seconds = 0;
  size_t next = 0;
  while (next < paths.size()) {
    std::vector<std::pair<std::string, std::string>> slice;  // name, bytes
    size_t held = 0;
    while (next < paths.size() && held < kSliceBytes) {
      slice.emplace_back(scratch + "/" + base_name(paths[next]), read_file(paths[next]));
      held += slice.back().second.size();
      ++next;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [name, data] : slice) {
      int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) die("cannot write " + name);
      if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
        die("cannot write " + name);
      }
      ::close(fd);
      *bytes += data.size();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db, log, outputs, scratch;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--db")
      db = argv[i + 1];
    else if (flag == "--log")
      log = argv[i + 1];
    else if (flag == "--outputs")
      outputs = argv[i + 1];
    else if (flag == "--scratch")
      scratch = argv[i + 1];
    else
      die("unknown option " + flag);
  }
  if (db.empty() || log.empty() || (!outputs.empty() && scratch.empty())) {
    std::fprintf(stderr, "usage: floor --db PATH|URI --log FILE [--outputs LIST --scratch DIR]\n");
    return 2;
  }
  int connections = 0;
  const std::vector<Call> calls = read_log(log, &connections);
  std::vector<std::string> paths;
  if (!outputs.empty()) {
    std::ifstream in(outputs);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) paths.push_back(line);
    }
  }

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Replayer>> replayers;
  for (int i = 0; i < connections; ++i) replayers.push_back(open_replayer(db));
  Tally tally;
  for (const Call& call : calls) replayers[call.connection]->run(call, &tally);
  replayers.clear();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t bytes = 0;
  if (!paths.empty()) seconds += write_outputs(paths, scratch, &bytes);
  std::printf("seconds=%.6f statements=%ld rows=%ld bytes=%llu\n", seconds, tally.statements,
              tally.rows, static_cast<unsigned long long>(bytes));
  // Kept, so that no read of a value is left out as unused.
  [[maybe_unused]] static volatile uint64_t read_values = 0;
  read_values = tally.checksum;
  return 0;
}
