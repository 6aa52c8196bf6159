/*
 * One table of cases drives LineInput with queued keys and checks all it leaves behind: the
 * returned text, the abort flag, the unread keys and the cells on screen. The screen is checked
 * apart from the text because the two can differ, as after Esc or with a text longer than its
 * field. Expected cells are joined from characters, Fill for painted but empty cells and Untouched
 * for cells LineInput must not have drawn, which fixes how far its painting reaches.
 */
#include "app/line_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/load_save_fixture.hpp"

namespace kaldir {
namespace {

using testing::EditorRun;
using testing::Fill;
using testing::Repeat;
using testing::Untouched;

using testing::KeySequence;
// The expected cells start from string literals of std::string ("A"s), so that each + appends:
// a C string put in front of a temporary std::string makes GCC 12 at -O3 report an overlap.
using namespace std::string_literals;

TEST(LineInputTest, EditsAppendAndEraseAtTheEnd) {
  struct Case {
    const char* Name;
    uint8_t X;
    uint8_t Row;
    uint8_t Width;
    std::string Initial;
    KeySequence Keys;
    std::string Result;
    bool Aborted;
    std::string Cells;  // what the cells from x on show afterwards
    std::size_t KeysLeft = 0;
  };
  const std::string letters49 = Repeat(49, 'x');
  // Three different letters show which part of an overlong input is kept: the first 49 are 20 a,
  // 20 b and 9 c.
  const std::string abc60 = Repeat(20, 'a') + Repeat(20, 'b') + Repeat(20, 'c');
  // A field accepts typing up to Width - 1 characters: 49 for width 50, 2 for width 3 and none for
  // width 1. The limit applies to typing alone. An initial text of 14 in a field of 10 is returned
  // whole, though just ten cells are drawn. One Backspace then leaves 13 characters and clears the
  // cell of the fourteenth, outside the field, and Z is refused because 13 is still over 9. Codes
  // below 32 and extended keys are ignored, while 0x7F and above are taken. After Esc the initial
  // text comes back, but the cells still show the edit.
  const Case cases[] = {
      {"empty field, Enter", 184, 60, 50, "", KeySequence().Enter(), "", false,
       Fill(50) + Untouched(2)},
      {"A typed into an empty field", 184, 60, 50, "", KeySequence().Type("A").Enter(), "A", false,
       "A"s + Fill(49) + Untouched(1)},
      {"A, then two Backspaces", 184, 60, 50, "", KeySequence().Type("A").Backspace(2).Enter(), "",
       false, Fill(50) + Untouched(1)},
      {"49 characters leave no room", 184, 60, 50, letters49, KeySequence().Type("Z").Enter(),
       letters49, false, letters49 + Fill(1) + Untouched(1)},
      {"an erased character makes room for one", 184, 60, 50, letters49,
       KeySequence().Backspace().Type("ZQ").Enter(), Repeat(48, 'x') + "Z", false,
       Repeat(48, 'x') + "Z" + Fill(1) + Untouched(1)},
      {"60 typed, 49 taken", 184, 60, 50, "", KeySequence().Type(abc60).Enter(),
       abc60.substr(0, 49), false, abc60.substr(0, 49) + Fill(1) + Untouched(1)},
      {"Esc after typing and erasing", 184, 60, 50, "AB",
       KeySequence().Type("CD").Backspace(3).Esc(), "AB", true, "A"s + Fill(49) + Untouched(1)},
      {"Enter at once returns the initial text", 184, 60, 50, "AB", KeySequence().Enter().Type("Q"),
       "AB", false, "AB"s + Fill(48) + Untouched(1), 1},
      {"Enter after erasing everything", 184, 60, 50, "AB", KeySequence().Backspace(3).Enter(), "",
       false, Fill(50)},
      {"national letters and block graphics", 184, 60, 50, "",
       KeySequence().Type("\x9B\x91\xDB\xFF\x80 ~").Enter(), "\x9B\x91\xDB\xFF\x80 ~", false,
       "\x9B\x91\xDB\xFF\x80 ~"s + Fill(43)},
      {"extended keys and control codes", 184, 60, 50, "AB",
       KeySequence()
           .Up()
           .Left()
           .Extended(scan::kF1)
           .Extended(scan::kDel)
           .Type("\x01\x09\x0A\x1F\x7F")
           .Enter(),
       "AB\x7F", false, "AB\x7F"s + Fill(47) + Untouched(1)},
      {"initial text longer than the field", 184, 60, 10, "ABCDEFGHIJKLMN", KeySequence().Enter(),
       "ABCDEFGHIJKLMN", false, "ABCDEFGHIJ"s + Untouched(5)},
      {"Backspace beyond the field's end", 184, 60, 10, "ABCDEFGHIJKLMN",
       KeySequence().Backspace().Type("Z").Enter(), "ABCDEFGHIJKLM", false,
       "ABCDEFGHIJ"s + Untouched(3) + Fill(1) + Untouched(1)},
      {"small field elsewhere, typed as given", 8, 200, 3, "", KeySequence().Type("abc").Enter(),
       "ab", false, "ab"s + Fill(1) + Untouched(1)},
      {"one-cell field takes nothing", 8, 200, 1, "", KeySequence().Type("a").Enter(), "", false,
       Fill(1) + Untouched(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run(true);
    run.Keys().Then(c.Keys);
    // Starts as the opposite of the expected value, so the check passes only if LineInput writes
    // the flag on Enter as well as on Esc.
    bool aborted = !c.Aborted;
    const Text result = LineInput(run.Ed(), c.X, c.Row, c.Width, 1, 14, Text(c.Initial), aborted);
    EXPECT_EQ(result.Str(), c.Result);
    EXPECT_EQ(aborted, c.Aborted);
    // Input must stop at the closing key. In the case with a Q after Enter, that one key has to
    // remain for the next reader.
    EXPECT_EQ(run.Keys().Keys.size(), c.KeysLeft);
    EXPECT_TRUE(testing::CellsShow(run.Adapter(), c.X, c.Row, c.Cells, 1, 14));
    // The lines just above and below the field stay untouched.
    for (int column = c.X; column < c.X + 8 * static_cast<int>(c.Cells.size()) && column < 640;
         ++column) {
      // A cell is 8 rows high, so these are the rows directly touching it. ASSERT ends the test at
      // the first stray pixel instead of reporting each column, and the streamed column tells
      // where it is.
      ASSERT_EQ(run.PixelAtRow(column, c.Row - 1), 0) << column;
      ASSERT_EQ(run.PixelAtRow(column, c.Row + 8), 0) << column;
    }
  }
}

}  // namespace
}  // namespace kaldir
