#include "frontend/sdl_keys.hpp"

namespace kaldir {

// Keys without a text of their own. Letters, digits, Space and the other printable keys
// arrive as text input instead, already composed with Shift and the keyboard layout. With
// Ctrl, the letters the program uses give the PC's control codes: Ctrl+Z 26 (undo), Ctrl+Y and
// Ctrl+Shift+Z 25 (redo); a Ctrl letter brings no text input.
std::optional<KeyPress> KeyOfKeyDown(SDL_Keycode key, uint16_t modifiers) {
  if ((modifiers & KMOD_CTRL) != 0 && (modifiers & (KMOD_ALT | KMOD_GUI)) == 0) {
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    if (key == SDLK_z) return KeyPress{shift ? key::kCtrlY : key::kCtrlZ, 0};
    if (key == SDLK_y) return KeyPress{key::kCtrlY, 0};
  }
  switch (key) {
    case SDLK_ESCAPE:
      return KeyPress{27, 0};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyPress{13, 0};
    case SDLK_TAB:
      return KeyPress{9, 0};
    case SDLK_BACKSPACE:
      return KeyPress{8, 0};
    case SDLK_UP:
      return KeyPress{0, scan::kUp};
    case SDLK_DOWN:
      return KeyPress{0, scan::kDown};
    case SDLK_LEFT:
      return KeyPress{0, scan::kLeft};
    case SDLK_RIGHT:
      return KeyPress{0, scan::kRight};
    case SDLK_HOME:
      return KeyPress{0, scan::kHome};
    case SDLK_END:
      return KeyPress{0, scan::kEnd};
    case SDLK_PAGEUP:
      return KeyPress{0, scan::kPgUp};
    case SDLK_PAGEDOWN:
      return KeyPress{0, scan::kPgDn};
    case SDLK_INSERT:
      return KeyPress{0, scan::kIns};
    case SDLK_DELETE:
      return KeyPress{0, scan::kDel};
    default:
      break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    return KeyPress{0, static_cast<uint8_t>(scan::kF1 + (key - SDLK_F1))};
  }
  // Without Num Lock the keypad is a second set of cursor keys, as on a PC.
  if ((modifiers & KMOD_NUM) == 0) {
    switch (key) {
      case SDLK_KP_8:
        return KeyPress{0, scan::kUp};
      case SDLK_KP_2:
        return KeyPress{0, scan::kDown};
      case SDLK_KP_4:
        return KeyPress{0, scan::kLeft};
      case SDLK_KP_6:
        return KeyPress{0, scan::kRight};
      case SDLK_KP_7:
        return KeyPress{0, scan::kHome};
      case SDLK_KP_1:
        return KeyPress{0, scan::kEnd};
      case SDLK_KP_9:
        return KeyPress{0, scan::kPgUp};
      case SDLK_KP_3:
        return KeyPress{0, scan::kPgDn};
      case SDLK_KP_0:
        return KeyPress{0, scan::kIns};
      case SDLK_KP_PERIOD:
        return KeyPress{0, scan::kDel};
      default:
        break;
    }
  }
  return std::nullopt;
}

bool IsAltEnter(const SDL_KeyboardEvent& key) {
  return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) &&
         (key.keysym.mod & KMOD_ALT) != 0;
}

bool IsScreenPictureKey(const SDL_KeyboardEvent& key) {
  return key.keysym.sym == SDLK_F12 && (key.keysym.mod & KMOD_CTRL) != 0;
}

}  // namespace kaldir
