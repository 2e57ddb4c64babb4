// What a user does to the programs' windows on the test display, sent through the X server:
// closing a window as a window manager asks for it, moving the pointer, pressing, and typing.
// Include after the project's headers: Xlib's macros clash with names in them.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

#include "platform/gui/xwin.h"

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

// Types plain ASCII text into the window under the pointer and ends it with Return.
inline void TypeText(const std::string& text) {
  Display* d = xwin::Connection();
  for (char c : text) {
    KeyCode k = XKeysymToKeycode(d, KeySym(c));
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
  }
  KeyCode ret = XKeysymToKeycode(d, XK_Return);
  XTestFakeKeyEvent(d, ret, True, 0);
  XTestFakeKeyEvent(d, ret, False, 0);
  XFlush(d);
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

}  // namespace xinput
