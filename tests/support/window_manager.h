// A window manager on the test's own display, for the tests that must see the program as a user
// of a desktop does: its windows framed and stacked by the manager. Ended with the object.
// Include after the project's headers: Xlib's macros clash with names in them.
#pragma once

#include <chrono>
#include <optional>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_time.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testwm {

struct WindowManager {
  sys::Process process;
  bool managing = false;  // the manager has taken over the display

  WindowManager() {
    Display* d = xwin::Connection();
    if (!d) return;
    process = sys::Spawn(u"/usr/bin/openbox", {u"--sm-disable"}, {});
    if (process.pid <= 0) return;
    // The manager has taken over the display once it names its check window.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!managing && std::chrono::steady_clock::now() < until && sys::IsRunning(process)) {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      managing = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                    &after, &data) == Success && n == 1;
      if (data) XFree(data);
      if (!managing) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~WindowManager() {
    if (process.pid <= 0) return;
    sys::KillProcess(process);
    sys::WaitForExit(process, testtime::Ms(10000));
    // The manager's leave lets the root's property go with it: the next test meets a bare display.
    if (Display* d = xwin::Connection()) {
      XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
      XSync(d, False);
    }
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
};

// For a test run with and without a window manager: sets one going in `wm` when `wanted`.
// False when one was wanted and did not take over the display. Declare `wm` before the
// program, so that the manager outlives it.
inline bool ManageIf(std::optional<WindowManager>& wm, bool wanted) {
  if (!wanted) return true;
  wm.emplace();
  return wm->managing;
}

}  // namespace testwm
