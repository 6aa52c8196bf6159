#include "frontend/x11_errors.hpp"

#ifdef KALDIR_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace kaldir {

#ifdef KALDIR_HAVE_X11

namespace {

// Xlib's error handler is one per process and takes no data of the caller's, so the handler it
// replaced has to be kept where the new one finds it.
XErrorHandler& PreviousHandler() {
  static XErrorHandler previous = nullptr;
  return previous;
}

int IgnoreWakeupToAGoneWindow(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  const XErrorHandler previous = PreviousHandler();
  return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

void IgnoreStrayWakeupErrors() {
  const XErrorHandler replaced = XSetErrorHandler(IgnoreWakeupToAGoneWindow);
  if (replaced != IgnoreWakeupToAGoneWindow) PreviousHandler() = replaced;
}

#else

void IgnoreStrayWakeupErrors() {}

#endif

}  // namespace kaldir
