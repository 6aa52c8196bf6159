#pragma once

#include <cstdint>
#include <span>

#include "dos/keys.hpp"

namespace kaldir {

// The key a command is bound to: a command letter (upper or lower case), another key with a
// character (Enter, Tab, Space, Esc), or an extended key by its scan code.
class KeyBinding {
 public:
  // `upper` is the letter as upper case ('A' to 'Z'); its lower case matches too.
  static constexpr KeyBinding Letter(char upper) {
    return KeyBinding(static_cast<uint8_t>(upper), static_cast<uint8_t>(upper + ('a' - 'A')), 0);
  }
  static constexpr KeyBinding Char(uint8_t character) {
    return KeyBinding(character, character, 0);
  }
  static constexpr KeyBinding Extended(uint8_t scanCode) { return KeyBinding(0, 0, scanCode); }

  // A key with a character matches by its character alone; an extended key (character 0)
  // matches by its scan code.
  constexpr bool Matches(KeyPress key) const {
    if (key.Character == 0) return first_ == 0 && scan_ == key.Scan;
    return key.Character == first_ || key.Character == second_;
  }

 private:
  constexpr KeyBinding(uint8_t first, uint8_t second, uint8_t scan)
      : first_(first), second_(second), scan_(scan) {}

  uint8_t first_;
  uint8_t second_;
  uint8_t scan_;
};

// One row of a modal loop's command table: a key and what it does to the loop's session.
template <typename Session>
struct KeyCommand {
  KeyBinding Key;
  void (*Run)(Session& session);
};

// The row bound to `key`, or nothing when the key has no command (it is then ignored).
template <typename Session>
const KeyCommand<Session>* FindCommand(std::span<const KeyCommand<Session>> table, KeyPress key) {
  for (const KeyCommand<Session>& row : table) {
    if (row.Key.Matches(key)) return &row;
  }
  return nullptr;
}

}  // namespace kaldir
