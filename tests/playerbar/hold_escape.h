// Escape held for the full-screen loop, which polls the keyboard, typed through the X server on
// the given connection.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The window `w` lies in, 0 when the server cannot say.
inline Window ParentOf(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  if (children) XFree(children);
  return parent;
}

// Once full screen has taken `player` out of `home` (waited for up to 20 s), Escape is held
// until the test's thread says the full-screen loop has ended (up to 10 s), however late that
// loop comes to look at the key. False when full screen never began.
inline bool LeaveFullScreenWithEscape(Display* d, Window player, Window home, const std::atomic<bool>& ended) {
  using Clock = std::chrono::steady_clock;
  auto until = Clock::now() + std::chrono::seconds(20);
  while (ParentOf(d, player) == home && !ended && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ParentOf(d, player) == home) return false;
  KeyCode esc = XKeysymToKeycode(d, XK_Escape);
  XTestFakeKeyEvent(d, esc, True, 0);
  XFlush(d);
  until = Clock::now() + std::chrono::seconds(10);
  while (!ended && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  XTestFakeKeyEvent(d, esc, False, 0);
  XFlush(d);
  return true;
}
