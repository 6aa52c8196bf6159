#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "dos/keys.hpp"

namespace kaldir {

// The window's keys: what an SDL key-down means to the program, or to the window itself.

// The PC key of a key-down without a text of its own (Esc, Enter, Tab, Backspace, the cursor
// and editing keys, F1 to F10, the keypad without Num Lock, and the Ctrl letters of undo and
// redo); nothing for a key that arrives as text input or means nothing to the program.
std::optional<KeyPress> KeyOfKeyDown(SDL_Keycode key, uint16_t modifiers);

// The window's own keys, which never reach the program: Alt+Enter (full screen on and off)
// and Ctrl+F12 (a picture of the screen).
bool IsAltEnter(const SDL_KeyboardEvent& key);
bool IsScreenPictureKey(const SDL_KeyboardEvent& key);

}  // namespace kaldir
