// The examples that the README and the manual page give run as written: each
// README code block's `fmdeo` commands in order in an empty folder, and the
// manual's examples in a folder that holds the README's sample. Where an
// example names the system's PostgreSQL server, it runs on a database of
// its own on the test cluster (FMDEO_PG_URI) instead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

using testing_support::read_file;
using testing_support::run_command;
using testing_support::shell_quote;
using testing_support::TempDir;

// How the examples name the system's server.
constexpr char kSystemServer[] = "postgresql:///nomina?host=/var/run/postgresql";

struct Example {
  std::string where;    // the file and line it comes from
  std::string command;  // as a shell reads it
};

// The README's code blocks (lines indented by four blanks), each as its
// commands that begin with "fmdeo "; a line ending in "\" goes on on the
// next. A command with "..." in it is a pattern to complete, not an example.
std::vector<std::vector<Example>> readme_blocks(const std::string& text) {
  std::vector<std::vector<Example>> blocks;
  std::vector<Example> block;
  const std::vector<std::string> lines = testing_support::split_lines(text, "\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("    ", 0) != 0) {
      if (!block.empty() && !line.empty()) blocks.push_back(std::move(block)), block.clear();
      continue;
    }
    if (line.rfind("    fmdeo ", 0) != 0) continue;
    Example e{"README.md:" + std::to_string(i + 1), line.substr(4)};
    while (!e.command.empty() && e.command.back() == '\\' && i + 1 < lines.size()) {
      e.command += "\n" + lines[++i];
    }
    if (e.command.find("...") == std::string::npos) block.push_back(e);
  }
  if (!block.empty()) blocks.push_back(std::move(block));
  return blocks;
}

// The manual's examples: each ".B" line of the section [EXAMPLES], its
// roff escapes undone.
std::vector<Example> manual_examples(const std::string& text) {
  std::vector<Example> examples;
  const std::vector<std::string> lines = testing_support::split_lines(text, "\n");
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("[", 0) == 0) inside = line == "[EXAMPLES]";
    if (!inside || line.rfind(".B fmdeo ", 0) != 0) continue;
    std::string command;
    for (size_t at = 3; at < line.size(); ++at) {
      if (line.compare(at, 2, "\\-") == 0) {
        command += '-';
        ++at;
      } else if (line.compare(at, 4, "\\(dq") == 0) {
        command += '"';
        at += 3;
      } else if (line.compare(at, 2, "\\&") == 0) {
        ++at;
      } else {
        command += line[at];
      }
    }
    examples.push_back({"host/fmdeo.h2m.in:" + std::to_string(i + 1), command});
  }
  return examples;
}

// A database of its own on the test cluster, dropped at the end; empty
// without a cluster.
class ServerDatabase {
 public:
  explicit ServerDatabase(int number) {
    const char* admin = std::getenv("FMDEO_PG_URI");
    if (!admin || !*admin) return;
    admin_ = admin;
    name_ = "fmdeo_examples_" + std::to_string(getpid()) + "_" + std::to_string(number);
    std::string error;
    auto db = testing_support::open_db(admin_, &error);
    if (!db) {
      ADD_FAILURE() << error;
      return;
    }
    EXPECT_TRUE(db->execute_script("DROP DATABASE IF EXISTS " + name_).ok());
    EXPECT_TRUE(db->execute_script("CREATE DATABASE " + name_ + " TEMPLATE template0").ok());
    const size_t slash = admin_.find(":///");
    const size_t query = admin_.find('?');
    uri_ = admin_.substr(0, slash + 4) + name_ + admin_.substr(query);
  }
  ~ServerDatabase() {
    std::string error;
    if (auto db = uri_.empty() ? nullptr : testing_support::open_db(admin_, &error)) {
      (void)db->execute_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
  }
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;
  const std::string& uri() const { return uri_; }

 private:
  std::string admin_, name_, uri_;
};

// Runs the example in `folder` with the program of this build first on
// PATH and the system's server replaced by `server` (empty: none, and such
// an example is left out). Returns false when it was left out.
bool run_example(const Example& e, const std::string& folder, const std::string& server) {
  std::string command = e.command;
  for (size_t at; (at = command.find(kSystemServer)) != std::string::npos;) {
    if (server.empty()) return false;
    command.replace(at, sizeof kSystemServer - 1, server);
  }
  const std::string bin = std::string(FMDEO_BIN).substr(0, std::string(FMDEO_BIN).rfind('/'));
  const auto r = run_command("cd " + shell_quote(folder) + " && PATH=" + shell_quote(bin) +
                             ":\"$PATH\" && " + command + "\n");
  EXPECT_EQ(r.status, 0) << e.where << ": " << e.command << "\n" << r.err;
  return true;
}

TEST(ExamplesTest, EveryReadmeExampleRunsAsWritten) {
  const auto blocks = readme_blocks(read_file(FMDEO_SOURCE_DIR "/README.md"));
  ASSERT_GE(blocks.size(), 3u);
  int ran = 0, left_out = 0, number = 0;
  for (const std::vector<Example>& block : blocks) {
    TempDir folder;
    ServerDatabase server(++number);
    for (const Example& e : block) {
      SCOPED_TRACE(e.where);
      (run_example(e, folder.path(), server.uri()) ? ran : left_out) += 1;
    }
  }
  EXPECT_GE(ran, 8);
  if (left_out > 0) std::cout << left_out << " examples need FMDEO_PG_URI: left out\n";
}

TEST(ExamplesTest, EveryManualExampleRunsOnTheReadmeSample) {
  const auto examples = manual_examples(read_file(FMDEO_SOURCE_DIR "/host/fmdeo.h2m.in"));
  ASSERT_GE(examples.size(), 5u);
  // The first example writes the sample that the others use; the server
  // gets the same one.
  ASSERT_EQ(examples[0].command.rfind("fmdeo sample nomina.db", 0), 0u) << examples[0].command;
  TempDir folder;
  ServerDatabase server(0);
  if (!server.uri().empty()) {
    Example sample = examples[0];
    sample.command.replace(sample.command.find("nomina.db"), 9, shell_quote(server.uri()));
    run_example(sample, folder.path(), "");
  }
  for (const Example& e : examples) {
    SCOPED_TRACE(e.where);
    run_example(e, folder.path(), server.uri());
  }
  // What the examples say they write is there.
  for (const char* file : {"LQ.qxt", "LQ001.wmf", "LQ.wqx", "todos.qxt"}) {
    EXPECT_TRUE(testing_support::file_exists(folder.file(file))) << file;
  }
  if (!server.uri().empty()) {
    const auto pdf = run_command("pdfinfo " + shell_quote(folder.file("LQ.pdf")));
    EXPECT_THAT(pdf.out, testing::HasSubstr("Pages:")) << pdf.err;
  }
}

}  // namespace
