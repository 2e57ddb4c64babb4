// Escape held long enough for a polling loop to see it, typed through the X server on the
// given connection.
#pragma once

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

inline void HoldEscape(Display* d) {
  KeyCode esc = XKeysymToKeycode(d, XK_Escape);
  XTestFakeKeyEvent(d, esc, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  XTestFakeKeyEvent(d, esc, False, 0);
  XFlush(d);
}
