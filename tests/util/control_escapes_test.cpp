/*
 * Pins which bytes EscapeControls spells out as visible \x text and which it passes through
 * unchanged, by comparing whole strings.
 */
#include "util/control_escapes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kaldir {
namespace {

TEST(EscapeControlsTest, ShowsWhatATerminalWouldActOnAndKeepsTheRest) {
  struct Case {
    const char* Name;
    std::string Text;
    std::string Shown;
  };
  // The explicit length 9 keeps the NUL, where a plain literal would end. The CSI literal is split
  // because \x9b would otherwise swallow the digits 31. Lead byte 0xC2 alone decides nothing: C2
  // 9B is escaped, C2 A0 stays.
  const Case cases[] = {
      {"plain text and line feeds stay", "FontFile saved\nnext line\n",
       "FontFile saved\nnext line\n"},
      {"a window title sequence", "key:L \x1b]0;PWNED\x07", "key:L \\x1b]0;PWNED\\x07"},
      {"a carriage return, a tab, a backspace, NUL", std::string("a\rb\tc\bd\0e", 9),
       "a\\x0db\\x09c\\x08d\\x00e"},
      {"DEL", "x\x7fy", "x\\x7fy"},
      {"a C1 control written in UTF-8 (CSI)",
       "a\xc2\x9b"
       "31mb",
       "a\\xc2\\x9b31mb"},
      {"other characters of two bytes stay", "\xc3\xb8 \xc2\xa0 \xe2\x96\xa0",
       "\xc3\xb8 \xc2\xa0 \xe2\x96\xa0"},
      {"a lone lead byte at the end stays", "end\xc2", "end\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EscapeControls(c.Text), c.Shown);
  }
}

}  // namespace
}  // namespace kaldir
