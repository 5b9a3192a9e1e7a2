// The plain-text file: lines ended by CR LF, size, copy, remove, and the
// share modes kept as advisory locks between two openers.
#include "platform/textfile.h"

#include <gtest/gtest.h>

#include "platform/table.h"
#include "tests/support/fixture.h"

namespace {

using platform::TextFile;
using testing_support::ReadFile;
using testing_support::TempDir;

TEST(TextFileTest, AddsLinesEndedByCrLf) {
  TempDir dir;
  TextFile f;
  f.SetName(dir.File("x.qxt"));
  ASSERT_TRUE(f.Create());
  ASSERT_TRUE(f.Open(platform::kOpenReadWrite));
  for (const char* line : {"Contratista,", "", "Peña,Núñez,"}) {
    f.STRING = line;
    ASSERT_TRUE(f.Add());
  }
  EXPECT_EQ(f.Bytes(), 32);
  f.Close();
  EXPECT_EQ(ReadFile(dir.File("x.qxt")), "Contratista,\r\n\r\nPeña,Núñez,\r\n");
  ASSERT_TRUE(f.Copy(dir.File("y.qxt")));
  EXPECT_EQ(ReadFile(dir.File("y.qxt")), ReadFile(dir.File("x.qxt")));
  ASSERT_TRUE(f.Remove());
  EXPECT_FALSE(testing_support::FileExists(dir.File("x.qxt")));
  EXPECT_TRUE(f.Remove());  // nothing to remove is no error
}

TEST(TextFileTest, ShareModesKeepOthersOut) {
  TempDir dir;
  TextFile writer, other;
  writer.SetName(dir.File("x.wqx"));
  other.SetName(dir.File("x.wqx"));
  ASSERT_TRUE(writer.Create());
  ASSERT_TRUE(writer.Open(platform::kOpenReadWrite));  // others denied writing
  EXPECT_FALSE(other.Open(platform::kReadOnly | platform::kDenyAll));
  EXPECT_EQ(platform::ErrorCode(), platform::kDriverError);
  EXPECT_NE(platform::FileErrorText().find("in use"), std::string::npos);
  writer.Close();
  EXPECT_TRUE(other.Open(platform::kReadOnly | platform::kDenyAll));
  EXPECT_EQ(other.Bytes(), 0);
}

TEST(TextFileTest, FailuresSayWhy) {
  TempDir dir;
  TextFile f;
  f.SetName(dir.File("missing/x.qxt"));
  EXPECT_FALSE(f.Open(platform::kOpenReadWrite));
  EXPECT_NE(platform::FileErrorText().find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(f.Create());
  f.STRING = "line";
  EXPECT_FALSE(f.Add());
  EXPECT_EQ(f.Bytes(), -1);
}

}  // namespace
