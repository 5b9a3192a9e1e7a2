// Texts for a terminal: control characters shown as escapes, line feeds
// and tabs kept, everything else (UTF-8 included) unchanged.
#include "platform/face/terminal_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalTextTest, ControlCharactersBecomeEscapes) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"Peña\tNúñez\nlinea 2", "Peña\tNúñez\nlinea 2"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {"bell\x07 cr\r del\x7f nul" + std::string(1, '\0'), "bell\\x07 cr\\x0d del\\x7f nul\\x00"},
      {"csi \xc2\x9b"
       "31m",
       "csi \\u009b31m"},
      {"\xc2\xa0no-break", "\xc2\xa0no-break"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::escape_controls(c.text), c.shown) << c.shown;
}

}  // namespace
