// The plain-text file: lines ended by CR LF, size, copy, remove, and the
// share modes kept as advisory locks between two openers.
#include "platform/files/textfile.h"

#include <gtest/gtest.h>

#include "platform/db/table.h"
#include "tests/support/fixture.h"

namespace {

using platform::TextFile;
using testing_support::read_file;
using testing_support::TempDir;

TEST(TextFileTest, AddsLinesEndedByCrLf) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("x.qxt"));
  ASSERT_TRUE(f.create().ok());
  ASSERT_TRUE(f.open(platform::kOpenReadWrite).ok());
  for (const char* line : {"Contratista,", "", "Peña,Núñez,"}) {
    f.STRING = line;
    ASSERT_TRUE(f.add().ok());
  }
  EXPECT_EQ(f.bytes(), 32);
  f.close();
  EXPECT_EQ(read_file(dir.file("x.qxt")), "Contratista,\r\n\r\nPeña,Núñez,\r\n");
  ASSERT_TRUE(f.copy(dir.file("y.qxt")).ok());
  EXPECT_EQ(read_file(dir.file("y.qxt")), read_file(dir.file("x.qxt")));
  ASSERT_TRUE(f.remove().ok());
  EXPECT_FALSE(testing_support::file_exists(dir.file("x.qxt")));
  EXPECT_TRUE(f.remove().ok());  // nothing to remove is no error
}

// A page file may be empty; its copy is then empty too, replaces what stood
// under the name, and leaves no earlier failure's reason behind.
TEST(TextFileTest, CopiesAnEmptyFileOverAnOlderOne) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("empty.wmf"));
  ASSERT_TRUE(f.create().ok());
  testing_support::write_file(dir.file("old.wmf"), "older contents");
  EXPECT_FALSE(f.copy(dir.file("missing/x.wmf")).ok());
  ASSERT_TRUE(f.copy(dir.file("old.wmf")).ok()) << platform::file_error_text();
  EXPECT_EQ(platform::error_code(), platform::kNoError);
  EXPECT_EQ(platform::file_error_text(), "");
  EXPECT_TRUE(testing_support::file_exists(dir.file("old.wmf")));
  EXPECT_EQ(read_file(dir.file("old.wmf")), "");
}

TEST(TextFileTest, FailedCopySaysWhichFilesAndWhy) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("x.wmf"));
  struct Case {
    std::string from, to, reason;
  };
  ASSERT_TRUE(f.create().ok());
  const Case cases[] = {
      {dir.file("x.wmf"), dir.file("missing/y.wmf"), "No such file or directory"},
      {dir.file("none.wmf"), dir.file("y.wmf"), "No such file or directory"},
  };
  for (const Case& c : cases) {
    f.set_name(c.from);
    EXPECT_FALSE(f.copy(c.to).ok()) << c.from;
    EXPECT_EQ(platform::error_code(), platform::kDriverError);
    EXPECT_EQ(platform::file_error_text(),
              "cannot copy " + c.from + " to " + c.to + ": " + c.reason);
  }
  EXPECT_FALSE(testing_support::file_exists(dir.file("y.wmf")));
}

TEST(TextFileTest, ShareModesKeepOthersOut) {
  TempDir dir;
  TextFile writer, other;
  writer.set_name(dir.file("x.wqx"));
  other.set_name(dir.file("x.wqx"));
  ASSERT_TRUE(writer.create().ok());
  ASSERT_TRUE(writer.open(platform::kOpenReadWrite).ok());  // others denied writing
  EXPECT_FALSE(other.open(platform::kReadOnly | platform::kDenyAll).ok());
  EXPECT_EQ(platform::error_code(), platform::kDriverError);
  EXPECT_NE(platform::file_error_text().find("in use"), std::string::npos);
  writer.close();
  EXPECT_TRUE(other.open(platform::kReadOnly | platform::kDenyAll).ok());
  EXPECT_EQ(other.bytes(), 0);
}

TEST(TextFileTest, FailuresSayWhy) {
  TempDir dir;
  TextFile f;
  f.set_name(dir.file("missing/x.qxt"));
  EXPECT_FALSE(f.open(platform::kOpenReadWrite).ok());
  EXPECT_NE(platform::file_error_text().find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(f.create().ok());
  f.STRING = "line";
  EXPECT_FALSE(f.add().ok());
  EXPECT_EQ(f.bytes(), -1);
}

}  // namespace
