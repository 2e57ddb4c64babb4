// What a user does to the programs' windows on the test display, sent through the X server:
// closing a window as a window manager asks for it, moving the pointer, pressing, and typing.
// Include after the project's headers: Xlib's macros clash with names in them.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
// Xlib's macros after the project's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/test_time.h"

namespace xinput {

// The close request of a window manager (WM_DELETE_WINDOW), as the close box sends it.
inline void CloseWindow(xwin::WindowId w) {
  Display* d = xwin::Connection();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

// The pointer to a point of the desktop; the left button pressed or let go.
inline void MovePointer(int x, int y) {
  Display* d = xwin::Connection();
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XFlush(d);
}
inline void LeftButton(bool down) {
  Display* d = xwin::Connection();
  XTestFakeButtonEvent(d, 1, down, 0);
  XFlush(d);
}

// A left click at a point, held as a hand holds it: the programs look at the button's state
// once a pass, and a pass on a busy machine can take longer than a quick tap. The pointer rests
// `restMs` there before the press and after the release.
inline void Click(int x, int y, int restMs = 200, int holdMs = 200) {
  MovePointer(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(restMs));
  LeftButton(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  LeftButton(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(restMs));
}

// Whether keys typed now reach the top-level window `w`: the keyboard's focus lies in it, or,
// with no window manager to place the focus, follows the pointer, which stands over it.
inline bool KeysReach(xwin::WindowId w) {
  const xwin::WindowId focus = xwin::KeyboardFocusWindow();
  if (focus != 1) return focus != 0 && xwin::RootAncestor(focus) == xwin::RootAncestor(w);
  Display* d = xwin::Connection();
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask) && child != 0 &&
         xwin::RootAncestor(child) == xwin::RootAncestor(w);
}

// Types plain ASCII text into the window under the pointer; `thenReturn` ends it with Return
// in the same batch of keys.
inline void TypeKeys(const std::string& text, bool thenReturn = false) {
  Display* d = xwin::Connection();
  for (char c : text) {
    KeyCode k = XKeysymToKeycode(d, KeySym(c));
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
  }
  if (thenReturn) {
    KeyCode ret = XKeysymToKeycode(d, XK_Return);
    XTestFakeKeyEvent(d, ret, True, 0);
    XTestFakeKeyEvent(d, ret, False, 0);
  }
  XFlush(d);
}

// Types plain ASCII text into the window under the pointer and ends it with Return.
inline void TypeText(const std::string& text) { TypeKeys(text, true); }

// One key pressed and let go.
inline void PressKey(KeySym key) {
  Display* d = xwin::Connection();
  const KeyCode k = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, k, True, 0);
  XTestFakeKeyEvent(d, k, False, 0);
  XFlush(d);
}

// A key pressed while Control is held down, as for Ctrl+T.
inline void CtrlKey(KeySym key) {
  Display* d = xwin::Connection();
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), k = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, ctrl, True, 0);
  XTestFakeKeyEvent(d, k, True, 0);
  XTestFakeKeyEvent(d, k, False, 0);
  XTestFakeKeyEvent(d, ctrl, False, 0);
  XFlush(d);
}

// Replaces the text of the field under the pointer (Ctrl+A selects it all) and presses Return.
inline void ReplaceText(const std::string& text) {
  CtrlKey(XK_a);
  TypeText(text);
}

// Pointer, button and keys on a connection of its own, so that they reach the server while the
// user-interface thread sits in a modal loop on the shared one.
struct OwnConnection {
  Display* d = XOpenDisplay(nullptr);
  OwnConnection() = default;
  OwnConnection(const OwnConnection&) = delete;
  OwnConnection& operator=(const OwnConnection&) = delete;
  ~OwnConnection() {
    if (d) XCloseDisplay(d);
  }
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XFlush(d);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(d, 1, down, 0);
    XFlush(d);
  }
  void Key(KeySym k) {
    KeyCode c = XKeysymToKeycode(d, k);
    XTestFakeKeyEvent(d, c, True, 0);
    XTestFakeKeyEvent(d, c, False, 0);
    XFlush(d);
  }
};

// A window can go between two questions about it (a menu or a notice closing): the test asks
// on, where Xlib's default handler would end the test's process. Other errors go on to it.
inline XErrorHandler& OuterErrorHandler() {
  static XErrorHandler outer = nullptr;
  return outer;
}
inline int VanishedWindowsAllowed(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  const XErrorHandler outer = OuterErrorHandler();
  return outer ? outer(d, e) : 0;
}
inline void AllowVanishedWindows() {
  static const bool once = [] {
    OuterErrorHandler() = XSetErrorHandler(VanishedWindowsAllowed);
    return true;
  }();
  (void)once;
}

// The shown top-level window whose title holds `part`, 0 while there is none; on the caller's
// connection, so that a thread beside a modal loop can look without touching the shared one.
inline Window ShownTitled(Display* d, const std::string& part) {
  AllowVanishedWindows();
  Window root, parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned k = 0; k < n && !found; ++k) {
      char* name = nullptr;
      XWindowAttributes a{};
      if (XFetchName(d, children[k], &name) && name) {
        if (std::string(name).find(part) != std::string::npos && XGetWindowAttributes(d, children[k], &a) &&
            a.map_state == IsViewable)
          found = children[k];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

// True when the keyboard's focus lies in `window` or below it (on the caller's connection).
inline bool HoldsFocus(Display* d, Window window) {
  AllowVanishedWindows();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  for (int depth = 0; focus && focus != PointerRoot && depth < 64; ++depth) {
    if (focus == window) return true;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, focus, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    focus = parent;
  }
  return false;
}

// Waits up to `ms` for the shown window whose title holds `part` to take the keyboard: from
// then on it takes the user's keys. The window, or 0 when none did in time.
inline Window AwaitFocusedTitled(Display* d, const std::string& part, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  for (;;) {
    const Window w = ShownTitled(d, part);
    if (w && HoldsFocus(d, w)) return w;
    if (std::chrono::steady_clock::now() >= end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace xinput
