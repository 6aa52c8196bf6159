#pragma once

namespace kaldir {

// On X11, SDL wakes its own wait for events by sending a message to the window over a second
// connection to the display. When the window is destroyed (the program leaves graphics mode)
// before the server has handled that message, the server answers BadWindow, and Xlib's default
// handler ends the process with exit code 1. This makes Xlib ignore exactly that error (a
// BadWindow answer to a SendEvent request); every other error goes to the handler that was in
// place. Called before SDL starts, so that SDL, which puts a handler of its own in front and
// the one it found back when it ends, keeps this one to the end. Does nothing in a build
// without Xlib.
void IgnoreStrayWakeupErrors();

}  // namespace kaldir
