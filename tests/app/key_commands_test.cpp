/*
 * A binding is first tested on single key presses, then the two command tables are tested as a
 * whole. EveryKey lists the possible presses, and BoundKeys runs each one against all rows of a
 * table, collecting the keys with one row and failing on a key with more. The collected list is
 * compared with an exact expectation, so adding, removing or rebinding a command in either table
 * requires a change here too.
 */
#include "app/key_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/glyph_editor.hpp"
#include "app/main_loop.hpp"

namespace kaldir {
namespace {

TEST(KeyBindingTest, MatchesLettersInBothCasesAndExtendedKeysByScanCode) {
  struct Case {
    const char* Name;
    KeyBinding Binding;
    KeyPress Key;
    bool Matches;
  };
  // A press has either a character with scan code 0, or character 0 with a scan code. The value 72
  // is both 'H' and the scan code of Up, so a binding that compared one field alone would confuse
  // the two. Letter accepts both cases, while Char matches its exact value.
  const Case cases[] = {
      {"upper-case letter", KeyBinding::Letter('L'), {'L', 0}, true},
      {"lower-case letter", KeyBinding::Letter('L'), {'l', 0}, true},
      {"another letter", KeyBinding::Letter('L'), {'M', 0}, false},
      {"the extended key with the letter's code", KeyBinding::Letter('H'), {0, 'H'}, false},
      {"Esc", KeyBinding::Char(27), {27, 0}, true},
      {"a character key has no lower case", KeyBinding::Char('A'), {'a', 0}, false},
      {"arrow", KeyBinding::Extended(72), {0, 72}, true},
      {"another extended key", KeyBinding::Extended(72), {0, 80}, false},
      // A plain H is character 72, the code Up has as its scan code.
      {"the character with the arrow's scan code", KeyBinding::Extended(72), {72, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Binding.Matches(c.Key), c.Matches);
  }
}

// Every key a keyboard can give: each character with scan code 0, and every extended key.
std::vector<KeyPress> EveryKey() {
  // Character 0 marks an extended key, so the first loop starts at 1 and leaves (0, 0) to the
  // second. That gives 255 + 256 = 511 different presses.
  std::vector<KeyPress> keys;
  for (int code = 1; code < 256; ++code) keys.push_back({static_cast<uint8_t>(code), 0});
  for (int scanCode = 0; scanCode < 256; ++scanCode)
    keys.push_back({0, static_cast<uint8_t>(scanCode)});
  return keys;
}

// The keys that have a row, in the table's order; a key that two rows claim is a failure, as
// the second row could never run.
template <typename Session>
::testing::AssertionResult BoundKeys(std::span<const KeyCommand<Session>> table,
                                     std::vector<KeyPress>& bound) {
  // The order of the result follows EveryKey: characters by rising code, so upper case comes
  // before lower case, then scan codes. Expected lists have to be written in that order.
  for (const KeyPress& key : EveryKey()) {
    int rows = 0;
    for (const KeyCommand<Session>& row : table) rows += row.Key.Matches(key) ? 1 : 0;
    if (rows > 1) {
      // Returning here leaves bound incomplete, which is why callers assert the result before they
      // compare the list.
      return ::testing::AssertionFailure() << "key (" << int(key.Character) << ", " << int(key.Scan)
                                           << ") has " << rows << " rows";
    }
    if (rows == 1) bound.push_back(key);
  }
  return ::testing::AssertionSuccess();
}

TEST(KeyCommandTablesTest, EachKeyHasAtMostOneCommand) {
  // Kept in rising scan code order and appended last, to match the order in which BoundKeys
  // collects.
  const std::vector<KeyPress> arrows = {{0, 72}, {0, 75}, {0, 77}, {0, 80}};
  auto withArrows = [&](std::vector<KeyPress> keys) {
    keys.insert(keys.end(), arrows.begin(), arrows.end());
    return keys;
  };

  std::vector<KeyPress> main;
  // A Letter row shows up as two entries, such as 'B' and 'b', and a Char row as one.
  ASSERT_TRUE(BoundKeys(MainCommands(), main));
  EXPECT_EQ(main, withArrows({{25, 0},
                              {26, 0},
                              {27, 0},
                              {'B', 0},
                              {'C', 0},
                              {'E', 0},
                              {'L', 0},
                              {'R', 0},
                              {'S', 0},
                              {'V', 0},
                              {'b', 0},
                              {'c', 0},
                              {'e', 0},
                              {'l', 0},
                              {'r', 0},
                              {'s', 0},
                              {'v', 0}}));

  std::vector<KeyPress> edit;
  ASSERT_TRUE(BoundKeys(EditCommands(), edit));
  // L, S, V, B and E have no row while editing, so loading, saving or opening another view cannot
  // start in the middle of an edit. Tab (9), Enter (13) and Space (32) are bound here but not in
  // the main table.
  EXPECT_EQ(edit, withArrows({{9, 0},
                              {13, 0},
                              {25, 0},
                              {26, 0},
                              {27, 0},
                              {32, 0},
                              {'C', 0},
                              {'I', 0},
                              {'R', 0},
                              {'W', 0},
                              {'c', 0},
                              {'i', 0},
                              {'r', 0},
                              {'w', 0}}));
}

}  // namespace
}  // namespace kaldir
