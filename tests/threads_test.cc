// FMDEO called on other threads than the first: each thread binds its own
// tables and record buffers, and its outputs are byte for byte those of the
// same run on the main thread.
//
// The host's globals (GLO:, QXF:), the output dialog's answers, the printer
// and the UI settings are once per process, so the host starts one run at a
// time, as the host application does.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/nomdat.h"
#include "host/nomdev.h"
#include "platform/day.h"
#include "platform/db/table.h"
#include "procedure/fmdeo.h"
#include "tests/support/fixture.h"
#include "tests/support/fixture_db.h"

namespace {

using testing_support::file_exists;
using testing_support::FixtureDb;
using testing_support::read_file;

struct Outputs {
  std::string export_file, index;
  std::vector<std::string> pages;
};

class ThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.load_small_payroll();
    testing_support::reset_host();
    platform::set_fixed_clock(platform::FixedClock{platform::day_from_ymd(2024, 4, 10),
                                                   platform::time_from_hms(16, 5, 9)});
    nomdat::GLO.STRING = "Global";
    nomdat::GLO.USUARIO = "AUDITORA";
  }
  void TearDown() override { platform::set_fixed_clock(std::nullopt); }

  // One run on the calling thread, as the host makes it: its tables opened,
  // the dialog's answers, the call, the tables closed.
  void run_here(const std::string& dest, const std::string& base) {
    db_.bind();
    nomdev::DialogAnswers answers;
    answers.destino = dest;
    answers.tmpfile = base;
    nomdev::set_dialog_answers(answers);
    FMDEO();
    for (platform::Table* t : nomdat::thread().Files.all()) {
      while (t->access_mode() != 0) (void)t->close();
    }
  }
  // Both destinations; the base name is made relative in the index.
  Outputs run_on_thread(const std::string& tag, bool own_thread) {
    const std::string base = db_.dir().file(tag);
    auto both = [&] {
      run_here("Archivo", base);
      run_here("MetaFile", base);
    };
    if (own_thread) {
      std::thread t(both);
      t.join();
    } else {
      both();
    }
    return read_outputs(base);
  }
  Outputs read_outputs(const std::string& base) {
    Outputs o;
    o.export_file = read_file(base + ".qxt");
    o.index = read_file(base + ".wqx");
    for (size_t at; (at = o.index.find(base)) != std::string::npos;) {
      o.index.replace(at, base.size(), "T");
    }
    for (int n = 1; file_exists(base + "00" + std::to_string(n) + ".wmf"); ++n) {
      o.pages.push_back(read_file(base + "00" + std::to_string(n) + ".wmf"));
    }
    return o;
  }

  FixtureDb db_;
};

TEST_F(ThreadsTest, RunsOnOtherThreadsGiveTheMainThreadsOutputs) {
  const Outputs alone = run_on_thread("MAIN", false);
  ASSERT_EQ(alone.pages.size(), 3u);
  ASSERT_EQ(testing_support::split_lines(alone.export_file).size(), 1u + 7u + 3u);
  for (const char* tag : {"ONE", "TWO"}) {
    SCOPED_TRACE(tag);
    const Outputs o = run_on_thread(tag, true);
    EXPECT_EQ(o.export_file, alone.export_file);
    EXPECT_EQ(o.index, alone.index);
    EXPECT_TRUE(o.pages == alone.pages) << "page files differ";
  }
  // And once more on the main thread, after the others.
  const Outputs again = run_on_thread("AGAIN", false);
  EXPECT_EQ(again.export_file, alone.export_file);
  EXPECT_TRUE(again.pages == alone.pages);
}

}  // namespace
