// Waiting for another process to change a window, on a connection of its own: the events it
// selects there leave every selection of the program's own connection as it is, and nothing
// else ever reads them.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/gui/xwin.h"

namespace xwin {
namespace {

struct Watched {
  unsigned long long changes = 0;  // events for the window so far
  unsigned long long seen = 0;     // changes when the last wait for it returned
};

struct ChangeWatch {
  Display* display = nullptr;
  bool failed = false;  // no connection could be had: waits are plain sleeps
  std::map<Window, Watched> windows;
};

ChangeWatch& W() {
  static ChangeWatch w;
  return w;
}

// A window that went away before it was selected is no fault of anybody's; errors of other
// connections go where they went before.
XErrorHandler gOuter = nullptr;
int QuietErrors(Display* d, XErrorEvent* e) {
  if (d == W().display) return 0;
  return gOuter ? gOuter(d, e) : 0;
}
struct QuietScope {
  XErrorHandler before;
  QuietScope() : before(XSetErrorHandler(QuietErrors)) {
    if (before != QuietErrors) gOuter = before;
  }
  ~QuietScope() { XSetErrorHandler(before == QuietErrors ? gOuter : before); }
};

// Takes every event read or readable without waiting, counting it for its window.
void TakeEvents(ChangeWatch& w) {
  while (XEventsQueued(w.display, QueuedAfterReading) > 0) {
    XEvent e;
    XNextEvent(w.display, &e);
    auto it = w.windows.find(e.xany.window);
    if (it == w.windows.end()) continue;
    // A window that went is forgotten (its waiter returns): its id may come back for another.
    if (e.type == DestroyNotify) w.windows.erase(it);
    else ++it->second.changes;
  }
}

}  // namespace

bool WaitForWindowChange(WindowId window, int milliseconds) {
  ChangeWatch& w = W();
  if (!w.display && !w.failed) {
    Display* main = Connection();
    w.display = main ? XOpenDisplay(DisplayString(main)) : nullptr;
    w.failed = !w.display;
  }
  if (!w.display) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return true;
  }
  QuietScope quiet;
  auto it = w.windows.find(window);
  if (it == w.windows.end()) {
    XSelectInput(w.display, window, PropertyChangeMask | StructureNotifyMask);
    // In force before the caller looks at the window again.
    XSync(w.display, False);
    TakeEvents(w);
    w.windows[window] = Watched{};
    return true;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    TakeEvents(w);
    it = w.windows.find(window);
    if (it == w.windows.end()) return true;
    if (it->second.changes != it->second.seen) {
      it->second.seen = it->second.changes;
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(w.display), POLLIN, 0};
    poll(&p, 1, int(left.count()) + 1);
  }
}

}  // namespace xwin
