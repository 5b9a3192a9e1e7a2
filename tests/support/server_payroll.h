// A payroll of its own on the PostgreSQL test cluster, for the tests that
// run against the server.
#ifndef TESTS_SUPPORT_SERVER_PAYROLL_H_
#define TESTS_SUPPORT_SERVER_PAYROLL_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/driver.h"
#include "tests/support/fixture.h"

namespace testing_support {

// The first column of `sql`'s rows, as texts, in the database at `uri`
// (SQLite file or PostgreSQL).
inline std::vector<std::string> column_texts(const std::string& uri, const std::string& sql) {
  std::string error;
  std::vector<std::string> out;
  auto db = testing_support::open_db(uri, &error);
  if (!db) {
    ADD_FAILURE() << error;
    return out;
  }
  std::unique_ptr<platform::Cursor> rows;
  auto st = db->query(sql, {}, {}, &rows);
  EXPECT_TRUE(st.ok()) << st.text();
  if (!st.ok()) return out;
  while (rows->next()) out.push_back(rows->get(0).s);
  return out;
}

// The texts of the trace rows in the database at `uri`, in their order,
// which are then deleted.
inline std::vector<std::string> take_trace_texts(const std::string& uri) {
  std::vector<std::string> texts = column_texts(uri, "SELECT TEXTO FROM RRU ORDER BY ID");
  std::string error;
  auto db = testing_support::open_db(uri, &error);
  if (!db) {
    ADD_FAILURE() << error;
    return texts;
  }
  EXPECT_OK(db->execute_script("DELETE FROM RRU"));
  return texts;
}

class ServerPayroll {
 public:
  ServerPayroll(const std::string& admin_uri, const std::string& tag, int settlements)
      : name_("fmdeo_" + tag + "_" + std::to_string(getpid())) {
    const size_t slash = admin_uri.find(":///");
    const size_t query = admin_uri.find('?');
    if (slash == std::string::npos || query == std::string::npos) {
      error_ = "not a URI of a database on a socket: " + admin_uri;
      return;
    }
    uri_ = admin_uri.substr(0, slash + 4) + name_ + admin_uri.substr(query);
    server_ = testing_support::open_db(admin_uri, &error_);
    if (!server_) return;
    platform::Status st =
        server_->execute_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    if (st.ok()) {
      st = server_->execute_script("CREATE DATABASE " + name_ +
                                   " TEMPLATE template0 ENCODING 'UTF8'");
    }
    if (!st.ok()) {
      error_ = st.text();
      return;
    }
    const testing_support::CommandResult sample =
        testing_support::run_fmdeo({"sample", uri_, "--settlements", std::to_string(settlements)});
    if (sample.status != 0) {
      error_ = "fmdeo sample: " + sample.err;
      return;
    }
    auto db = testing_support::open_db(uri_, &error_);
    if (!db) return;
    if (st = db->execute_script(testing_support::kTracingOn); !st.ok()) {
      error_ = st.text();
      return;
    }
    ok_ = true;
  }
  ~ServerPayroll() {
    if (server_)
      EXPECT_OK(server_->execute_script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"));
  }
  ServerPayroll(const ServerPayroll&) = delete;
  ServerPayroll& operator=(const ServerPayroll&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& uri() const { return uri_; }
  const std::string& name() const { return name_; }
  platform::Connection& server() { return *server_; }
  // The rows of RRU, -1 when they cannot be counted.
  int64_t trace_rows() {
    std::string error;
    auto db = testing_support::open_db(uri_, &error);
    std::unique_ptr<platform::Cursor> rows;
    if (!db || !db->query("SELECT count(*) FROM RRU", {}, {}, &rows).ok() || !rows->next()) {
      return -1;
    }
    return rows->get(0).i;
  }
  // The texts of RRU in the order written; the rows are deleted after.
  std::vector<std::string> take_trace_texts() { return testing_support::take_trace_texts(uri_); }
  // Runs a script of statements on the payroll.
  platform::Status exec(const std::string& sql) {
    std::string error;
    auto db = testing_support::open_db(uri_, &error);
    if (!db) return platform::Status::database(error);
    return db->execute_script(sql);
  }

 private:
  std::string name_, uri_, error_;
  std::unique_ptr<platform::Connection> server_;
  bool ok_ = false;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SERVER_PAYROLL_H_
