#pragma once

#include "dos/keys.hpp"

namespace kaldir::testing {

// The key one character of a test's key string stands for: `U D L R` the arrow keys, `<`
// Backspace, `\n` Enter, any other character itself (`\x1B` Esc, `\x1A` and `\x19` Ctrl+Z and
// Ctrl+Y).
inline KeyPress ScriptKey(char ch) {
  switch (ch) {
    case 'U':
      return KeyPress{0, scan::kUp};
    case 'D':
      return KeyPress{0, scan::kDown};
    case 'L':
      return KeyPress{0, scan::kLeft};
    case 'R':
      return KeyPress{0, scan::kRight};
    case '<':
      return KeyPress{key::kBackspace, 0};
    case '\n':
      return KeyPress{key::kEnter, 0};
    default:
      return KeyPress{static_cast<uint8_t>(ch), 0};
  }
}

}  // namespace kaldir::testing
