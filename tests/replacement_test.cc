// The replacement journal on its own, in a folder of the test's: what a
// replacement left at each point it can stop is put back (or finished) by
// recover(), and a journal that was never written whole changes nothing.
#include "platform/files/replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/child.h"
#include "tests/support/fixture.h"

namespace {

using platform::Replacement;
using testing_support::folder_contents;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

using Contents = std::map<std::string, std::string>;

class ReplacementTest : public ::testing::Test {
 protected:
  // An earlier set: two pages and the index; the new one has three pages.
  void SetUp() override {
    write_file(base_ + "001.wmf", "old 1");
    write_file(base_ + "002.wmf", "old 2");
    write_file(base_ + ".wqx", "old index");
    earlier_ = folder_contents(dir_.path());
    for (int n = 1; n <= 3; ++n) write_file(dir_.file("new" + std::to_string(n)), "new page");
  }
  // The replacement as the page set's copy declares it.
  void declare(Replacement& r) {
    r.add_file(base_ + ".wqx", true);
    r.add_pages(3, {true, true, false});
  }
  // Page n of the new set takes its name; the earlier one steps aside.
  void move_page(Replacement& r, int n) {
    ASSERT_OK(r.put_aside_page(n));
    ASSERT_OK(r.move_in(dir_.file("new" + std::to_string(n)), platform::page_file_name(base_, n)));
  }
  // The folder without the new pictures that never took a name.
  Contents left() {
    Contents c = folder_contents(dir_.path());
    for (int n = 1; n <= 3; ++n) c.erase("new" + std::to_string(n));
    return c;
  }

  TempDir dir_;
  std::string base_ = dir_.file("LQ");
  Contents earlier_;
};

// Wherever a replacement stops short of its commit (a failure, a cancel),
// it is undone: the earlier set under its names, nothing of the new one.
TEST_F(ReplacementTest, AReplacementNotCommittedIsUndoneWhereverItStopped) {
  for (int moved = 0; moved <= 3; ++moved) {
    SCOPED_TRACE(std::to_string(moved) + " pages moved in");
    {
      Replacement r(base_);
      declare(r);
      ASSERT_OK(r.begin());
      ASSERT_OK(r.put_aside_file(0));
      for (int n = 1; n <= moved; ++n) move_page(r, n);
      if (moved == 3) write_file(base_ + ".wqx", "new index");
    }
    EXPECT_TRUE(left() == earlier_);
    for (int n = 1; n <= 3; ++n) write_file(dir_.file("new" + std::to_string(n)), "new page");
  }
}

// A process killed in the middle leaves its journal; the next run of T,
// however it spells T, puts the earlier set back.
TEST_F(ReplacementTest, RecoverUndoesWhatAKilledProcessLeft) {
  TempDir killed;
  {
    Replacement r(base_);
    declare(r);
    ASSERT_OK(r.begin());
    ASSERT_OK(r.put_aside_file(0));
    move_page(r, 1);
    move_page(r, 2);
    // The folder as the process left it when it was killed here.
    std::filesystem::copy(dir_.path(), killed.path(), std::filesystem::copy_options::recursive);
  }
  bool found = false;
  ASSERT_OK(Replacement::recover(killed.path() + "/./LQ", &found));
  EXPECT_TRUE(found);
  Contents after = folder_contents(killed.path());
  for (int n = 1; n <= 3; ++n) after.erase("new" + std::to_string(n));
  EXPECT_TRUE(after == earlier_);
}

// Killed after its commit, a replacement leaves the finished journal and
// the earlier files aside: the next run removes them, the new set stays.
TEST_F(ReplacementTest, AFinishedJournalsAsidesGoAndTheNewSetStays) {
  for (const char* name : {"LQ.wqx", "LQ001.wmf", "LQ002.wmf"}) {
    std::filesystem::rename(dir_.file(name), dir_.file(std::string(".") + name + ".aside"));
  }
  write_file(base_ + ".wqx", "new index");
  for (int n = 1; n <= 3; ++n) {
    std::filesystem::rename(dir_.file("new" + std::to_string(n)),
                            platform::page_file_name(base_, n));
  }
  write_file(platform::finished_journal_name(base_), "fmdeo replacement journal 1\nbase " + base_ +
                                                         "\nfile " + base_ +
                                                         ".wqx 1\npages 3 1-2\nend\n");
  bool found = true;
  ASSERT_OK(Replacement::recover(base_, &found));
  EXPECT_FALSE(found);
  const Contents expected = {{"LQ.wqx", "new index"},
                             {"LQ001.wmf", "new page"},
                             {"LQ002.wmf", "new page"},
                             {"LQ003.wmf", "new page"}};
  EXPECT_TRUE(folder_contents(dir_.path()) == expected);
}

TEST_F(ReplacementTest, AJournalNotWrittenWholeChangesNothing) {
  write_file(platform::journal_name(base_),
             "fmdeo replacement journal 1\nbase " + base_ + "\nfile " + base_ + ".wqx 1\n");
  write_file(base_ + "003.wmf", "a page no journal names");
  bool found = false;
  ASSERT_OK(Replacement::recover(base_, &found));
  EXPECT_TRUE(found);
  Contents expected = earlier_;
  expected["LQ003.wmf"] = "a page no journal names";
  EXPECT_TRUE(left() == expected);
}

}  // namespace
