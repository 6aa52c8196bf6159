/*
 * Each function opens its own connection to the named display, does one job on the server and
 * closes the connection again, so they share no state here and need no order of calls. A display
 * that can't be opened gives false or 0. The functions that change something call XSync before
 * closing, which waits until the server has handled the requests.
 */
#include "window/x11_helpers.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kaldir::testing {

bool AskWindowToClose(const std::string& display, unsigned long windowId) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = windowId;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // Format 32 data is passed as longs, even where a long has 64 bits.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. A nonzero
  // result means only that it was sent, not that the window closed.
  const Status sent = XSendEvent(x, windowId, False, NoEventMask, &event);
  XSync(x, False);
  XCloseDisplay(x);
  return sent != 0;
}

bool MapKeySymbol(const std::string& display, const std::string& keySymbolName) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  // An unknown name gives NoSymbol, which keeps the loop below from running, so the result is
  // false.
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
    // The map is flat, with perCode entries per keycode: if lowest is 8 and perCode is 7, keycode
    // 10 owns entries 14 to 20.
    for (int i = 0; i < perCode; ++i)
      empty = empty && map[(code - lowest) * perCode + i] == NoSymbol;
    if (!empty) continue;
    // The same symbol fills the plain and the shifted position, so Shift doesn't change it.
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
  // This setting belongs to the server and outlasts the connection.
  XAutoRepeatOff(x);
  XSync(x, False);
  XCloseDisplay(x);
  return true;
}

unsigned long TransientWindowOf(const std::string& display, unsigned long windowId,
                                std::string& title) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return 0;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  unsigned long found = 0;
  // Only direct children of the root window are searched, not windows nested deeper.
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      Window owner = 0;
      XWindowAttributes attributes{};
      if (XGetTransientForHint(x, children[i], &owner) == 0 || owner != windowId) continue;
      if (XGetWindowAttributes(x, children[i], &attributes) == 0 ||
          attributes.map_state != IsViewable) {
        continue;
      }
      found = children[i];
      // The name as its bytes, whatever type of text the window gave it.
      XTextProperty name{};
      // Cleared only on a match, so the caller's title stays untouched when 0 is returned.
      title.clear();
      if (XGetWMName(x, children[i], &name) != 0 && name.value != nullptr) {
        title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        XFree(name.value);
      }
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(x);
  return found;
}

}  // namespace kaldir::testing
