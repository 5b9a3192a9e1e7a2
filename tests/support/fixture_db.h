// A fixture database: a new SQLite file with the host's schema, filled by the
// test with plain SQL, and bound as the host program binds its database.
#ifndef TESTS_SUPPORT_FIXTURE_DB_H_
#define TESTS_SUPPORT_FIXTURE_DB_H_

#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace testing_support {

class FixtureDb {
 public:
  FixtureDb();
  const std::string& path() const { return path_; }
  const TempDir& dir() const { return dir_; }

  // Runs SQL on a connection of its own; fails the test on error.
  void exec(const std::string& sql);
  // The rows of a query, each row's columns joined by "|".
  std::vector<std::string> rows(const std::string& sql);

  // Three settlements of three retirement dates (three groups, so three
  // pages), with their employees, contractor, work site, fund and concepts.
  void load_small_payroll();

  // Makes this the database of the calling thread and opens the host's
  // tables as the host does (CTT, OBR, SBCT and SMR stay closed).
  void bind();

 private:
  TempDir dir_;
  std::string path_;
};

// Resets the globals and the UI settings to a quiet default: no terminal,
// stops answered with continue, events into `events_path` when given.
void reset_host(const std::string& events_path = "");

// The event log's lines.
std::vector<std::string> event_lines(const std::string& events_path);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_FIXTURE_DB_H_
