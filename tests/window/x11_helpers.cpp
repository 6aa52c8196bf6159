#include "window/x11_helpers.hpp"

#include <X11/Xlib.h>

namespace kaldir::testing {

bool AskWindowToClose(const std::string& display, unsigned long windowId) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = windowId;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(x, windowId, False, NoEventMask, &event);
  XSync(x, False);
  XCloseDisplay(x);
  return sent != 0;
}

bool MapKeySymbol(const std::string& display, const std::string& keySymbolName) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  const KeySym symbol = XStringToKeysym(keySymbolName.c_str());
  int lowest = 0;
  int highest = 0;
  XDisplayKeycodes(x, &lowest, &highest);
  int perCode = 0;
  KeySym* map =
      XGetKeyboardMapping(x, static_cast<KeyCode>(lowest), highest - lowest + 1, &perCode);
  bool mapped = false;
  // The highest keycode that has no symbol at all is free to take.
  for (int code = highest; symbol != NoSymbol && map != nullptr && code >= lowest && !mapped;
       --code) {
    bool empty = true;
    for (int i = 0; i < perCode; ++i)
      empty = empty && map[(code - lowest) * perCode + i] == NoSymbol;
    if (!empty) continue;
    KeySym symbols[2] = {symbol, symbol};
    XChangeKeyboardMapping(x, code, 2, symbols, 1);
    mapped = true;
  }
  if (map != nullptr) XFree(map);
  XSync(x, False);
  XCloseDisplay(x);
  return mapped;
}

bool KeyRepeatOff(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XAutoRepeatOff(x);
  XSync(x, False);
  XCloseDisplay(x);
  return true;
}

}  // namespace kaldir::testing
