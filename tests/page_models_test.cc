// The report's bookkeeping of finished pages: their models on disk
// (PageModels) and the names of their pictures (PageQueue), neither of
// which grows in memory with the pages of a run.
#include "platform/report/page_models.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "platform/report/page_queue.h"
#include "tests/support/fixture.h"

namespace {

using platform::PageModels;
using platform::PageQueue;
using testing_support::TempDir;

// A model of page n: its number and a size that differs from page to page.
std::string model_of(int n) { return std::to_string(n) + std::string(n % 97, 'x') + ";"; }

TEST(PageModelsTest, EveryPageReadsBackAcrossBlocksOfEnds) {
  TempDir dir;
  PageModels models;
  ASSERT_TRUE(models.create(dir.path()).ok());
  constexpr int kPages = 1300;  // ends written out twice, the rest in memory
  for (int n = 1; n <= kPages; ++n) ASSERT_TRUE(models.append(model_of(n)).ok()) << n;
  EXPECT_EQ(models.count(), kPages);
  std::string bytes;
  for (int n : {kPages, 1, 512, 513, 1024, 1025, 700, 2}) {
    ASSERT_TRUE(models.read(n, &bytes).ok()) << n;
    EXPECT_EQ(bytes, model_of(n));
  }
  for (int n : {0, kPages + 1}) {
    EXPECT_EQ(models.read(n, &bytes).text(),
              "no page " + std::to_string(n) + " in " + dir.path() + "/pages");
  }
}

TEST(PageModelsTest, AFolderThatCannotTakeThemIsNamed) {
  TempDir dir;
  PageModels models;
  const std::string folder = dir.file("missing");
  EXPECT_EQ(models.create(folder).text(),
            "cannot write the page file " + folder + "/pages: No such file or directory");
  EXPECT_FALSE(models.is_open());
}

// A file-size limit with SIGXFSZ ignored: writes past it fail with EFBIG, as
// on a full disk. The page that did not fit is lost; those after it that fit
// are whole.
TEST(PageModelsTest, APageThatCouldNotBeWrittenIsLostAndTheNextOnesAreWhole) {
  TempDir dir;
  PageModels models;
  ASSERT_TRUE(models.create(dir.path()).ok());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit limit = saved;
  limit.rlim_cur = 3000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string first(1000, 'a'), big(5000, 'b'), third(1500, 'c');
  const bool first_ok = models.append(first).ok();
  const std::string failure = models.append(big).text();
  const bool third_ok = models.append(third).ok();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_TRUE(first_ok);
  const std::string expected =
      "cannot write the page file " + dir.path() + "/pages: File too large";
  EXPECT_EQ(failure, expected);
  EXPECT_TRUE(third_ok);
  std::string bytes;
  ASSERT_TRUE(models.read(1, &bytes).ok());
  EXPECT_EQ(bytes, first);
  EXPECT_EQ(models.read(2, &bytes).text(), "page 2 could not be kept: " + expected);
  ASSERT_TRUE(models.read(3, &bytes).ok());
  EXPECT_EQ(bytes, third);
}

TEST(PageQueueTest, NamesAreMadeFromTheirPrefixAndNumber) {
  PageQueue queue;
  for (int n = 1; n <= 10001; ++n) queue.push_numbered("/tmp/f/page", 4, n);
  queue.push_back({"/elsewhere/own.wmf"});
  queue.push_numbered("/out/T.tmp-7-", 6, 3);
  queue.push_numbered("/out/T.tmp-7-", 6, 4);
  queue.push_numbered("/out/T.tmp-7-", 6, 9);  // not the next number
  ASSERT_EQ(queue.size(), 10005u);
  const std::vector<std::pair<size_t, std::string>> cases = {
      {0, "/tmp/f/page0001.wmf"},         {9998, "/tmp/f/page9999.wmf"},
      {10000, "/tmp/f/page10001.wmf"},    {10001, "/elsewhere/own.wmf"},
      {10002, "/out/T.tmp-7-000003.wmf"}, {10003, "/out/T.tmp-7-000004.wmf"},
      {10004, "/out/T.tmp-7-000009.wmf"},
  };
  for (const auto& [i, name] : cases) EXPECT_EQ(queue[i].FILENAME, name) << i;
  queue.clear();
  EXPECT_TRUE(queue.empty());
}

}  // namespace
