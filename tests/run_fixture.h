// A run of FMDEO over a fixture database, for the tests that call the run's
// operations one by one: the database with its tables open as a run has
// them, the host's globals at a quiet default, the event log, and the report
// and progress window built as FMDEO builds them.
#ifndef TESTS_RUN_FIXTURE_H_
#define TESTS_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "form/form.h"
#include "host/nomdat.h"
#include "platform/day.h"
#include "platform/report/report.h"
#include "procedure/run.h"
#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"

namespace testing_support {

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events_ = db_.dir().file("events.jsonl");
    reset_host(events_);
  }

  // Binds the database and opens every host table (CTT, OBR, SBCT and SMR
  // too, as the run opens them), then makes the run.
  fmdeo::Run& start_run() {
    db_.bind();
    for (platform::Table* t : nomdat::thread().Files.all()) {
      if (t->access_mode() == 0) (void)t->open();
    }
    run_ = std::make_unique<fmdeo::Run>();
    return *run_;
  }

  // The report in preview mode and the progress window, as FMDEO has them.
  void open_report() {
    run_->report =
        std::make_unique<platform::Report>(fmdeo::settlement_form(run_->LOC, run_->SAV, run_->db));
    run_->progress = std::make_unique<platform::ProgressWindow>(fmdeo::progress_form());
    run_->report->open();
    run_->report->set_preview(&run_->queue);
  }

  // Every text printed on the finished pages (ends the page first).
  std::vector<std::string> printed_texts() {
    std::vector<std::string> texts;
    run_->report->end_page();
    std::vector<platform::Page> pages;
    EXPECT_OK(run_->report->load_pages(&pages));
    for (const platform::Page& page : pages) {
      for (const platform::TextItem& item : page.items) texts.push_back(item.text);
    }
    return texts;
  }

  // The trace rows written since the last mark_trace(), in order.
  std::vector<std::string> trace_rows() {
    EXPECT_OK(nomdat::thread().flush_trace());
    return db_.rows("SELECT TEXTO FROM RRU WHERE ID > " + std::to_string(trace_mark_) +
                    " ORDER BY ID");
  }
  void mark_trace() {
    EXPECT_OK(nomdat::thread().flush_trace());
    std::vector<std::string> last = db_.rows("SELECT coalesce(max(ID), 0) FROM RRU");
    trace_mark_ = last.empty() ? 0 : std::stoll(last[0]);
  }

  std::vector<nlohmann::json> events() {
    std::vector<nlohmann::json> events;
    for (const std::string& line : event_lines(events_)) {
      if (!line.empty()) events.push_back(nlohmann::json::parse(line));
    }
    return events;
  }
  // The texts of the events of one kind ("stop", "clipboard", "message").
  std::vector<std::string> event_texts(const std::string& kind) {
    std::vector<std::string> texts;
    for (const nlohmann::json& e : events()) {
      if (e["event"] == kind) texts.push_back(e["text"].get<std::string>());
    }
    return texts;
  }

  // Fetches the rest of LQE's pending statement: each row's CNS.
  std::vector<int> fetched_cns() {
    std::vector<int> cns;
    while (run_->db.Files.LQE.next()) cns.push_back(run_->db.LQE.CNS);
    return cns;
  }

  static int32_t day(int64_t yyyymmdd) { return platform::day_from_yyyymmdd(yyyymmdd); }

  FixtureDb db_;
  std::string events_;
  std::unique_ptr<fmdeo::Run> run_;
  long long trace_mark_ = 0;
};

}  // namespace testing_support

#endif  // TESTS_RUN_FIXTURE_H_
