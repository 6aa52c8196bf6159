#pragma once

#include <string>

// Xlib calls the window tests need, kept apart from them because Xlib's macros clash with
// ordinary names.
namespace kaldir::testing {

// Asks a window to close the way a window manager's close button does (a WM_DELETE_WINDOW
// message).
bool AskWindowToClose(const std::string& display, unsigned long windowId);

// Puts a character's key symbol (an X name such as "oslash") on a keycode of its own in the
// display's keyboard map, so that xdotool presses a key that stays mapped: a key it maps only
// for the moment of the press may be gone before the program looks it up.
bool MapKeySymbol(const std::string& display, const std::string& keySymbolName);

// Turns the display's key repeat off: on a busy machine the release of a typed key may come
// late enough for the server to repeat the key.
bool KeyRepeatOff(const std::string& display);

// A mapped top-level window that stands for `windowId` (its WM_TRANSIENT_FOR), as a dialog of
// that window does, with its title in `title`; 0 when there is none.
unsigned long TransientWindowOf(const std::string& display, unsigned long windowId,
                                std::string& title);

}  // namespace kaldir::testing
