// The wall under the user's hands in the running program: the wheel over the wall zooms it and
// the wall stays in view, a click on another window lying over the wall leaves the wall alone,
// short clicks count, arrow keys typed into another program do not, and the switch to "My Videos" turns the page.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
#include "vidrella2/core/playlist_files.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

TEST(WallHandling, WheelZoomsOnlyClicksThatReachTheWallCountAndMyVideosTurnsThePage) {
  HarbourWall w;
  auto& [f, server, r] = w;
  // The clips' stream pages never answer: a focused tile keeps its focus until the user drops it.
  testsrv::SilentPort streams;
  ASSERT_TRUE(w.Start(streams.HostPort()));
  Display* d = xwin::Connection();

  // The wheel over an empty part of the wall: away from the user zooms in, towards the user out;
  // at rest, tiles still stand in the view.
  MovePointer(r.wallX + r.wallW / 2, r.wallY + r.wallH - 30);
  const int z0 = Number(f, "zoom");
  // (The toolkit may take the very first notch of the test's pointer device for its start.)
  Wheel(5, 3);
  EXPECT_TRUE(f.WaitFor([&] { return Number(f, "zoom") >= z0 + 150; }, 20000)) << ReadAll(f.dump + "/wall.txt");
  Wheel(4, 6);
  EXPECT_TRUE(f.WaitFor([&] { return Number(f, "zoom") <= z0 - 250; }, 20000)) << ReadAll(f.dump + "/wall.txt");
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "moving") == "0"; }, 20000));
  {
    std::istringstream span(f.Value("wall.txt", "tiles-x"));
    int left = 0, right = 0;
    span >> left >> right;
    EXPECT_LT(left, r.wallW) << ReadAll(f.dump + "/wall.txt");
    EXPECT_GT(right, 0) << ReadAll(f.dump + "/wall.txt");
  }
  Wheel(5, 4);
  ASSERT_TRUE(f.WaitFor([&] { return Number(f, "zoom") >= z0 - 100 && f.Value("wall.txt", "moving") == "0"; }, 20000))
      << ReadAll(f.dump + "/wall.txt");

  // Another program's window over a tile: a click on it does not reach the wall.
  const TilePlace solid = TileOnScreen(f, r, "Solid harbour");
  ASSERT_GE(solid.x, 0) << ReadAll(f.dump + "/wall.txt");
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0x303030;
  Window popup = XCreateWindow(d, DefaultRootWindow(d), solid.x - 60, solid.y - 60, 120, 120, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XSelectInput(d, popup, ButtonPressMask | ButtonReleaseMask);
  XMapRaised(d, popup);
  XSync(d, False);
  ASSERT_TRUE(f.WaitFor([&] {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(popup);
    return g && g->mapped;
  }, 5000));
  const int focusesBefore = Number(f, "focused");
  Click(solid.x, solid.y);
  ASSERT_TRUE(FramesPass(f, 20));
  EXPECT_EQ(Number(f, "focused"), focusesBefore) << "the press on the other window reached the wall";
  XDestroyWindow(d, popup);
  XSync(d, False);

  // With the window gone, the same click focuses the tile, even a click whose press and release
  // fall between two frames of the wall.
  auto tapKey = [d](KeySym k) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), False, 0);
    XFlush(d);
  };
  // The wall's record of focuses taken shows that this click counted, not an earlier one.
  auto focusesTaken = [&] { return Number(f, "focused"); };
  auto shortClick = [&] {
    MovePointer(solid.x, solid.y);
    EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == "Solid harbour"; }, 10000));
    const int before = focusesTaken();
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    EXPECT_TRUE(f.WaitFor([&] {
      const std::string v = f.Value("wall.txt", "focused");
      return !v.empty() && std::stoi(v) > before && v.substr(v.find(' ') + 1) == "Solid harbour";
    }, 10000)) << ReadAll(f.dump + "/wall.txt");
  };

  // Arrow keys typed into another program's window, with the pointer over the wall, leave the
  // wall's focus where it is.
  Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 60, 60, 0, 0, 0x404040);
  XMapRaised(d, other);
  XSync(d, False);
  ASSERT_TRUE(f.WaitFor([&] {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(other);
    return g && g->mapped;
  }, 5000));
  XSetInputFocus(d, other, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  shortClick();
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "keyboard") == "- other"; }, 10000))
      << ReadAll(f.dump + "/wall.txt");
  tapKey(XK_Up);
  bool moved = false;
  for (int i = 0; i < 4 && FramesPass(f, 10); ++i) {
    const std::string v = f.Value("wall.txt", "focused");
    moved = moved || v.substr(v.find(' ') + 1) == "Green harbour";
  }
  EXPECT_FALSE(moved) << "a key of another program moved the wall";
  XDestroyWindow(d, other);
  XSync(d, False);

  // A press at the wall's right edge drops the focus; focused again and dropped by a right
  // click as short.
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  Click(r.wallX + r.wallW - 5, r.wallY + r.wallH / 2);
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "focus") == "-"; }, 10000)) << ReadAll(f.dump + "/wall.txt");
  shortClick();
  // A right click as short drops the focus.
  XTestFakeButtonEvent(d, 3, True, 0);
  XTestFakeButtonEvent(d, 3, False, 0);
  XFlush(d);
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "focus") == "-"; }, 10000));

  // "My Videos" in the header: the result page turns away over a number of frames.
  EXPECT_TRUE(OpenMyVideos(f, 10000)) << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(f.WaitFor([&] { return Number(f, "turned") >= 5 && Number(f, "turn") == 0; }, 10000))
      << ReadAll(f.dump + "/wall.txt");

  Quit(r);
}

}  // namespace
