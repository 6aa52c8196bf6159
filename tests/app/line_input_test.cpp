#include "app/line_input.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/load_save_fixture.hpp"

namespace kaldir {
namespace {

using testing::EditorRun;
using testing::Fill;
using testing::Repeat;
using testing::Untouched;

const KeyPress kBackspace{8, 0};
const KeyPress kEnter{13, 0};
const KeyPress kEsc{27, 0};

KeyPress Extended(uint8_t scanCode) { return KeyPress{0, scanCode}; }

std::vector<KeyPress> Typed(const std::string& pcBytes) {
  std::vector<KeyPress> keys;
  for (char ch : pcBytes) keys.push_back(KeyPress{static_cast<uint8_t>(ch), 0});
  return keys;
}

std::vector<KeyPress> Keys(std::initializer_list<std::vector<KeyPress>> parts) {
  std::vector<KeyPress> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

TEST(LineInputTest, EditsAppendAndEraseAtTheEnd) {
  struct Case {
    const char* Name;
    uint8_t X;
    uint8_t Row;
    uint8_t Width;
    std::string Initial;
    std::vector<KeyPress> Keys;
    std::string Result;
    bool Aborted;
    std::string Cells;  // what the cells from x on show afterwards
    std::size_t KeysLeft = 0;
  };
  const std::string letters49 = Repeat(49, 'x');
  const std::string abc60 = Repeat(20, 'a') + Repeat(20, 'b') + Repeat(20, 'c');
  const Case cases[] = {
      {"empty field, Enter", 184, 60, 50, "", {kEnter}, "", false, Fill(50) + Untouched(2)},
      {"A typed into an empty field", 184, 60, 50, "", Keys({Typed("A"), {kEnter}}), "A", false,
       "A" + Fill(49) + Untouched(1)},
      {"A, then two Backspaces", 184, 60, 50, "",
       Keys({Typed("A"), {kBackspace, kBackspace}, {kEnter}}), "", false, Fill(50) + Untouched(1)},
      {"49 characters leave no room", 184, 60, 50, letters49, Keys({Typed("Z"), {kEnter}}),
       letters49, false, letters49 + Fill(1) + Untouched(1)},
      {"an erased character makes room for one", 184, 60, 50, letters49,
       Keys({{kBackspace}, Typed("ZQ"), {kEnter}}), Repeat(48, 'x') + "Z", false,
       Repeat(48, 'x') + "Z" + Fill(1) + Untouched(1)},
      {"60 typed, 49 taken", 184, 60, 50, "", Keys({Typed(abc60), {kEnter}}), abc60.substr(0, 49),
       false, abc60.substr(0, 49) + Fill(1) + Untouched(1)},
      {"Esc after typing and erasing", 184, 60, 50, "AB",
       Keys({Typed("CD"), {kBackspace, kBackspace, kBackspace, kEsc}}), "AB", true,
       "A" + Fill(49) + Untouched(1)},
      {"Enter at once returns the initial text", 184, 60, 50, "AB", Keys({{kEnter}, Typed("Q")}),
       "AB", false, "AB" + Fill(48) + Untouched(1), 1},
      {"Enter after erasing everything",
       184,
       60,
       50,
       "AB",
       {kBackspace, kBackspace, kBackspace, kEnter},
       "",
       false,
       Fill(50)},
      {"national letters and block graphics", 184, 60, 50, "",
       Keys({Typed("\x9B\x91\xDB\xFF\x80 ~"), {kEnter}}), "\x9B\x91\xDB\xFF\x80 ~", false,
       "\x9B\x91\xDB\xFF\x80 ~" + Fill(43)},
      {"extended keys and control codes", 184, 60, 50, "AB",
       Keys(
           {{Extended(scan::kUp), Extended(scan::kLeft), Extended(scan::kF1), Extended(scan::kDel)},
            Typed("\x01\x09\x0A\x1F\x7F"),
            {kEnter}}),
       "AB\x7F", false, "AB\x7F" + Fill(47) + Untouched(1)},
      {"initial text longer than the field",
       184,
       60,
       10,
       "ABCDEFGHIJKLMN",
       {kEnter},
       "ABCDEFGHIJKLMN",
       false,
       "ABCDEFGHIJ" + Untouched(5)},
      {"Backspace beyond the field's end", 184, 60, 10, "ABCDEFGHIJKLMN",
       Keys({{kBackspace}, Typed("Z"), {kEnter}}), "ABCDEFGHIJKLM", false,
       "ABCDEFGHIJ" + Untouched(3) + Fill(1) + Untouched(1)},
      {"small field elsewhere, typed as given", 8, 200, 3, "", Keys({Typed("abc"), {kEnter}}), "ab",
       false, "ab" + Fill(1) + Untouched(1)},
      {"one-cell field takes nothing", 8, 200, 1, "", Keys({Typed("a"), {kEnter}}), "", false,
       Fill(1) + Untouched(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorRun run(true);
    for (const KeyPress& key : c.Keys) run.Keys().Keys.push_back(key);
    bool aborted = !c.Aborted;
    const Text result = LineInput(run.Ed(), c.X, c.Row, c.Width, 1, 14, Text(c.Initial), aborted);
    EXPECT_EQ(result.Str(), c.Result);
    EXPECT_EQ(aborted, c.Aborted);
    EXPECT_EQ(run.Keys().Keys.size(), c.KeysLeft);
    EXPECT_TRUE(testing::CellsShow(run.Adapter(), c.X, c.Row, c.Cells, 1, 14));
    // The lines just above and below the field stay untouched.
    for (int column = c.X; column < c.X + 8 * static_cast<int>(c.Cells.size()) && column < 640;
         ++column) {
      ASSERT_EQ(run.PixelAtRow(column, c.Row - 1), 0) << column;
      ASSERT_EQ(run.PixelAtRow(column, c.Row + 8), 0) << column;
    }
  }
}

}  // namespace
}  // namespace kaldir
