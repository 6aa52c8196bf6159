#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/keys.hpp"

namespace kaldir {

// What the page passes on of one keydown event of the browser.
struct BrowserKeyDown {
  std::string_view Key;  // KeyboardEvent.key in UTF-8: "ArrowUp", "F1", "Enter", "a", "ø", ...
  bool Ctrl = false;
  bool Alt = false;
  bool Meta = false;
  bool AltGraph = false;  // getModifierState("AltGraph")
  bool Shift = false;
};

// The PC keys one keydown of the page stands for, made as the SDL window makes them: Esc,
// Enter, Tab and Backspace as their character codes; the arrows, Home, End, PgUp, PgDn, Ins,
// Del and F1 to F10 as extended keys with their scan codes (the keypad without Num Lock
// arrives as these names already); a typed character through code page 865. Nothing when the
// key is none of the program's, so that the browser keeps it: a modifier or dead key alone,
// F11 and up, a character the code page lacks, and every key held with Ctrl, Alt or Meta
// (the browser's shortcuts), except a character typed with AltGr, which some systems report
// as Ctrl and Alt together; Shift+Tab, which the program ignores (it is an extended key on a
// PC) and the page keeps for moving the focus out of the canvas. Ctrl+Z (code 26, undo),
// Ctrl+Y and Ctrl+Shift+Z (code 25, redo) are the program's: the PC's control codes of its
// undo and redo.
std::vector<KeyPress> PcKeysOfBrowserKey(const BrowserKeyDown& event);

// The name a file copied onto drive C: from the user's disk takes there: its name upper-cased
// as the program's prompt upper-cases a typed name (a to z and the national small letters),
// in UTF-8 as the drive's folder holds names. Nothing when the name is empty, "." or "..",
// holds a slash, a backslash or a control character, or holds a character the PC character
// set lacks (a name the prompt could never reach).
std::optional<std::string> DriveNameOfUpload(std::string_view utf8Name);

// The most characters the file prompt takes: its field is 50 cells and the last stays free.
inline constexpr std::size_t kPromptNameLength = 49;

// The name an upload takes on drive C: so that the file prompt can reach it, and why it is not
// simply DriveNameOfUpload's: a name without a dot, which the prompt would give ".FNT", gets
// ".FNT" itself; a name longer than the prompt takes keeps its extension and as much of the
// rest as fits.
struct ReachableName {
  enum class Change { None, DotAdded, Shortened };
  std::string DriveName;  // UTF-8
  Change Why = Change::None;
  friend bool operator==(const ReachableName&, const ReachableName&) = default;
};
std::optional<ReachableName> ReachableUploadName(std::string_view utf8Name);

}  // namespace kaldir
