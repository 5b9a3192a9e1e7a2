/*
 * Gives the suites temporary folders, file access, command runs and database opening. run_fmdeo
 * and turn_tracing_on build a command line and hand it to run_command, which sends the output to
 * files in a TempDir and reads them back before that folder is removed. run_command passes its
 * text to the shell as it is, so single arguments go through shell_quote first.
 */
#include "tests/support/fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/fmdeo-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a null
  // byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> split_lines(const std::string& text, const std::string& eol) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line end adds no empty line: "a\nb\n" split at "\n" gives "a" and "b".
  while (start < text.size()) {
    size_t pos = text.find(eol, start);
    if (pos == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, pos - start));
    start = pos + eol.size();
  }
  return lines;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // A quote closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

CommandResult run_command(const std::string& command) {
  TempDir dir;
  std::string out = dir.file("out"), err = dir.file("err");
  // The parentheses make the redirections cover the whole command, even one of several statements.
  std::string full = "(" + command + ") </dev/null >" + shell_quote(out) + " 2>" + shell_quote(err);
  int raw = std::system(full.c_str());
  CommandResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

const char kTracingOn[] = "UPDATE VQX SET VALOR = '1' WHERE VARIABLE = 'Fmdeo:debug'";

CommandResult turn_tracing_on(const std::string& sqlite_file) {
  return run_command("sqlite3 " + shell_quote(sqlite_file) + " \"" + kTracingOn + "\"");
}

CommandResult run_fmdeo(const std::vector<std::string>& args) {
  std::string command = shell_quote(FMDEO_BIN);
  for (const std::string& a : args) command += " " + shell_quote(a);
  return run_command(command);
}

std::string cell_text(const platform::Cell& c) {
  using platform::Cell;
  switch (c.kind) {
    case Cell::kNull:
      return "NULL";
    case Cell::kInt:
      return std::to_string(c.i);
    case Cell::kReal:
      return std::to_string(c.r);
    case Cell::kText:
      return "'" + c.s + "'";
    case Cell::kDate:
      return "day " + std::to_string(c.i);
  }
  return "?";
}

std::unique_ptr<platform::Connection> open_db(std::string_view uri, std::string* error,
                                              bool create) {
  std::unique_ptr<platform::Connection> db;
  platform::Status st = platform::open_connection(uri, create, &db);
  if (!st.ok()) *error = st.text();
  return db;
}

}  // namespace testing_support
