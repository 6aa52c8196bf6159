/*
 * Checks with GoogleTest how a browser's keydown becomes PC key presses and how an uploaded file's
 * name becomes a name on the drive. The larger tests walk a table of labelled cases, and each case
 * makes one call to the function under test and compares the whole result. Keys and names go in as
 * UTF-8; typed characters come out as bytes of code page 865, while drive names come out as UTF-8
 * again. The cases share no state, so their order does not matter and new ones can go anywhere in
 * a table.
 */
#include "frontend/web_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kaldir {
namespace {

TEST(WebKeysTest, KeydownsBecomeThePcKeysOfTheWindow) {
  struct Case {
    const char* Name;
    // The fields after the key's name are, in order, Ctrl, Alt, Meta, AltGr and Shift; those left
    // out are not held. So {"Z", true, false, false, false, true} is Ctrl+Shift+Z.
    BrowserKeyDown Event;
    // A typed key has its character first and scan code 0; an extended key has character 0 and its
    // scan code second, as {0, 72} for Up. An empty list means that the keydown gives the program
    // nothing.
    std::vector<KeyPress> Keys;
  };
  // Modifiers decide before the key does: Ctrl with Alt counts as AltGr, so Ctrl+Alt+Z types z,
  // although Ctrl+Z alone gives 26. Control codes are the letter's place in the alphabet, Y being
  // 25 and Z 26, and Ctrl+Shift+Z gives the 25 of Ctrl+Y.
  const Case cases[] = {
      {"Esc", {"Escape"}, {{27, 0}}},
      {"Enter, also of the keypad", {"Enter"}, {{13, 0}}},
      {"Tab", {"Tab"}, {{9, 0}}},
      {"Backspace", {"Backspace"}, {{8, 0}}},
      {"Up", {"ArrowUp"}, {{0, 72}}},
      {"Down", {"ArrowDown"}, {{0, 80}}},
      {"Left", {"ArrowLeft"}, {{0, 75}}},
      {"Right", {"ArrowRight"}, {{0, 77}}},
      {"Home", {"Home"}, {{0, 71}}},
      {"End", {"End"}, {{0, 79}}},
      {"PgUp", {"PageUp"}, {{0, 73}}},
      {"PgDn", {"PageDown"}, {{0, 81}}},
      {"Ins", {"Insert"}, {{0, 82}}},
      {"Del", {"Delete"}, {{0, 83}}},
      {"F1", {"F1"}, {{0, 59}}},
      {"F5", {"F5"}, {{0, 63}}},
      {"F10", {"F10"}, {{0, 68}}},
      {"a letter", {"e"}, {{'e', 0}}},
      {"a capital", {"E"}, {{'E', 0}}},
      {"Space", {" "}, {{' ', 0}}},
      {"a Norwegian letter", {"ø"}, {{0x9B, 0}}},
      {"a Danish capital", {"Æ"}, {{0x92, 0}}},
      {"the currency sign of code page 865", {"¤"}, {{0xAF, 0}}},
      {"Shift alone", {"Shift"}, {}},
      {"a dead key", {"Dead"}, {}},
      {"F11 is the browser's", {"F11"}, {}},
      {"F12 is the browser's", {"F12"}, {}},
      {"a character outside the code page", {"€"}, {}},
      {"an unknown key", {"Unidentified"}, {}},
      {"Ctrl with a letter is a browser shortcut", {"r", true}, {}},
      {"Ctrl with an arrow too", {"ArrowLeft", true}, {}},
      {"Alt with an arrow (history)", {"ArrowLeft", false, true}, {}},
      {"Meta with a letter", {"c", false, false, true}, {}},
      {"AltGr types its character", {"@", false, false, false, true}, {{'@', 0}}},
      {"Ctrl and Alt together are AltGr on some systems", {"å", true, true}, {{0x86, 0}}},
      {"AltGr gives no named keys", {"ArrowUp", true, true}, {}},
      {"Shift+Tab moves the focus out: the browser's",
       {"Tab", false, false, false, false, true},
       {}},
      {"Shift with a letter types the capital",
       {"E", false, false, false, false, true},
       {{'E', 0}}},
      {"Shift with an arrow is the arrow",
       {"ArrowUp", false, false, false, false, true},
       {{0, 72}}},
      {"Ctrl+Z undoes", {"z", true}, {{26, 0}}},
      {"Ctrl+Z with Caps Lock", {"Z", true}, {{26, 0}}},
      {"Ctrl+Y redoes", {"y", true}, {{25, 0}}},
      {"Ctrl+Shift+Z redoes", {"Z", true, false, false, false, true}, {{25, 0}}},
      {"Ctrl+Shift+Y redoes", {"Y", true, false, false, false, true}, {{25, 0}}},
      {"Ctrl+Alt+Z is AltGr's, and types z", {"z", true, true}, {{'z', 0}}},
      {"Meta+Z is the browser's", {"z", false, false, true}, {}},
      {"Ctrl+Meta+Z too", {"z", true, false, true}, {}},
      {"Alt+Z too", {"z", false, true}, {}},
      {"Ctrl+X stays the browser's", {"x", true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Comparing whole vectors also catches a surplus key, which matters for the cases that expect
    // none.
    EXPECT_EQ(PcKeysOfBrowserKey(c.Event), c.Keys);
  }
}

TEST(WebKeysTest, InvalidUtf8TypesNothing) {
  // 0xC3 opens a two-byte UTF-8 sequence, so alone it is no character.
  EXPECT_TRUE(PcKeysOfBrowserKey({"\xC3"}).empty());
  EXPECT_TRUE(PcKeysOfBrowserKey({""}).empty());
}

TEST(WebKeysTest, UploadedFilesTakeTheNameThePromptWouldWrite) {
  struct Case {
    const char* Name;
    std::string Upload;
    // The upper-case name, or nullopt when the upload is refused. Length is no ground for refusal
    // here; ReachableUploadName does the shortening.
    std::optional<std::string> Drive;
  };
  const Case cases[] = {
      {"plain", "orbalon.fnt", "ORBALON.FNT"},
      {"already upper case", "MY.FNT", "MY.FNT"},
      {"national letters", "blå-øl.fnt", "BLÅ-ØL.FNT"},
      {"letters with a capital in the character set", "äöüéçñ.fnt", "ÄÖÜÉÇÑ.FNT"},
      {"no dot", "font", "FONT"},
      {"long names stay whole", "a-rather-long-font-name.fnt", "A-RATHER-LONG-FONT-NAME.FNT"},
      {"empty", "", std::nullopt},
      {"dot", ".", std::nullopt},
      {"dot dot", "..", std::nullopt},
      {"a slash", "a/b.fnt", std::nullopt},
      {"a backslash", "a\\b.fnt", std::nullopt},
      {"a control character", "a\tb.fnt", std::nullopt},
      {"a character outside the set", "€.fnt", std::nullopt},
      {"invalid UTF-8", "\xC3.fnt", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DriveNameOfUpload(c.Upload), c.Drive);
  }
}

// A name the file prompt cannot reach takes one it can: the prompt gives a name without a dot
// ".FNT", and takes at most 49 characters.
TEST(WebKeysTest, UploadedFilesTakeANameThePromptCanReach) {
  using Change = ReachableName::Change;
  struct Case {
    const char* Name;
    std::string Upload;
    // Holds the name together with what was done to it, so a right name with the wrong Change
    // fails too.
    std::optional<ReachableName> Reachable;
  };
  // 45 letters and the four characters of ".fnt" make exactly 49, the longest name that stays
  // whole.
  const std::string long45(45, 'a');
  // The case with five ø has 40 + 5 + 4 = 49 characters but 54 bytes, so a limit counted in UTF-8
  // bytes would wrongly shorten it. Sixty z without a dot need both changes, and Shortened is the
  // one reported: 45 letters are kept to leave room for ".FNT".
  const Case cases[] = {
      {"a name with a dot", "orbalon.fnt", ReachableName{"ORBALON.FNT", Change::None}},
      {"no dot", "myfont", ReachableName{"MYFONT.FNT", Change::DotAdded}},
      {"49 characters fit", long45 + ".fnt",
       ReachableName{"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.FNT", Change::None}},
      {"50 do not: the end of the name goes, the extension stays", long45 + "b.fnt",
       ReachableName{"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.FNT", Change::Shortened}},
      {"counted in PC characters",
       std::string(40, 'x') + "\xc3\xb8\xc3\xb8\xc3\xb8\xc3\xb8\xc3\xb8.fnt",
       ReachableName{std::string(40, 'X') + "\xc3\x98\xc3\x98\xc3\x98\xc3\x98\xc3\x98.FNT",
                     Change::None}},
      {"no dot and too long", std::string(60, 'z'),
       ReachableName{std::string(45, 'Z') + ".FNT", Change::Shortened}},
      {"unreachable whatever the length", "a/b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReachableUploadName(c.Upload), c.Reachable);
  }
}

}  // namespace
}  // namespace kaldir
