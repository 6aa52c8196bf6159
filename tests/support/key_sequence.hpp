#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "dos/keys.hpp"

namespace kaldir::testing {

// The keys of one test, built in the order they are pressed. Characters are PC codes.
class KeySequence {
 public:
  KeySequence& Char(uint8_t character, int times = 1) {
    for (int i = 0; i < times; ++i) Keys.push_back(KeyPress{character, 0});
    return *this;
  }
  // Each byte typed as one key.
  KeySequence& Type(std::string_view pcBytes) {
    for (char ch : pcBytes) Char(static_cast<uint8_t>(ch));
    return *this;
  }
  KeySequence& Extended(uint8_t scanCode, int times = 1) {
    for (int i = 0; i < times; ++i) Keys.push_back(KeyPress{0, scanCode});
    return *this;
  }
  KeySequence& Up(int times = 1) { return Extended(scan::kUp, times); }
  KeySequence& Down(int times = 1) { return Extended(scan::kDown, times); }
  KeySequence& Left(int times = 1) { return Extended(scan::kLeft, times); }
  KeySequence& Right(int times = 1) { return Extended(scan::kRight, times); }
  KeySequence& Backspace(int times = 1) { return Char(key::kBackspace, times); }
  KeySequence& Tab() { return Char(key::kTab); }
  KeySequence& Enter() { return Char(key::kEnter); }
  KeySequence& Esc() { return Char(key::kEsc); }
  KeySequence& Space() { return Char(key::kSpace); }
  // Ctrl+Z and Ctrl+Y: undo and redo.
  KeySequence& Undo(int times = 1) { return Char(key::kCtrlZ, times); }
  KeySequence& Redo(int times = 1) { return Char(key::kCtrlY, times); }
  // The keys of `more`, after these.
  KeySequence& Then(const KeySequence& more) {
    Keys.insert(Keys.end(), more.Keys.begin(), more.Keys.end());
    return *this;
  }

  std::deque<KeyPress> Keys;
};

}  // namespace kaldir::testing
