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

#include "host/nomdat.h"
#include "output/form.h"
#include "platform/day.h"
#include "platform/report.h"
#include "procedure/run.h"
#include "tests/support/fixture_db.h"

namespace testing_support {

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events_ = db_.dir().File("events.jsonl");
    ResetHost(events_);
  }

  // Binds the database and opens every host table (CTT, OBR, SBCT and SMR
  // too, as the run opens them), then makes the run.
  fmdeo::Run& StartRun() {
    db_.Bind();
    for (platform::Table* t : nomdat::Thread().Files.all()) {
      if (t->AccessMode() == 0) t->Open();
    }
    run_ = std::make_unique<fmdeo::Run>();
    return *run_;
  }

  // The report in preview mode and the progress window, as FMDEO has them.
  void OpenReport() {
    run_->report = std::make_unique<platform::Report>(fmdeo::SettlementForm(*run_));
    run_->progress = std::make_unique<platform::ProgressWindow>(fmdeo::ProgressForm());
    run_->report->Open();
    run_->report->SetPreview(&run_->queue);
  }

  // Every text printed on the finished pages (ends the page first).
  std::vector<std::string> PrintedTexts() {
    std::vector<std::string> texts;
    run_->report->EndPage();
    std::vector<platform::Page> pages;
    std::string error;
    EXPECT_TRUE(run_->report->LoadPages(&pages, &error)) << error;
    for (const platform::Page& page : pages) {
      for (const platform::TextItem& item : page.items) texts.push_back(item.text);
    }
    return texts;
  }

  // The trace rows written since the last MarkTrace(), in order.
  std::vector<std::string> Trace() {
    return db_.Rows("SELECT TEXTO FROM RRU WHERE ID > " + std::to_string(trace_mark_) +
                    " ORDER BY ID");
  }
  void MarkTrace() {
    std::vector<std::string> last = db_.Rows("SELECT coalesce(max(ID), 0) FROM RRU");
    trace_mark_ = last.empty() ? 0 : std::stoll(last[0]);
  }

  std::vector<nlohmann::json> Events() {
    std::vector<nlohmann::json> events;
    for (const std::string& line : EventLines(events_)) {
      if (!line.empty()) events.push_back(nlohmann::json::parse(line));
    }
    return events;
  }
  // The texts of the events of one kind ("stop", "clipboard", "message").
  std::vector<std::string> EventTexts(const std::string& kind) {
    std::vector<std::string> texts;
    for (const nlohmann::json& e : Events()) {
      if (e["event"] == kind) texts.push_back(e["text"].get<std::string>());
    }
    return texts;
  }

  // Fetches the rest of LQE's pending statement: each row's CNS.
  std::vector<int> FetchedCns() {
    std::vector<int> cns;
    while (run_->db.Files.LQE.Next()) cns.push_back(run_->db.LQE.CNS);
    return cns;
  }

  static int32_t Day(int64_t yyyymmdd) { return platform::DayFromYyyymmdd(yyyymmdd); }

  FixtureDb db_;
  std::string events_;
  std::unique_ptr<fmdeo::Run> run_;
  long long trace_mark_ = 0;
};

}  // namespace testing_support

#endif  // TESTS_RUN_FIXTURE_H_
