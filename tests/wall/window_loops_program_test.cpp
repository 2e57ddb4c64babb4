// The loops that hold the program while the user moves or resizes its window with the pointer:
// what arrives meanwhile is not lost but handled once the button is up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

// A close request made while the window follows the pointer: by its title area it moves,
// by its right edge it grows. The program quits once the button is up.
void CloseDuringDrag(bool resize) {
  HarbourWall h;
  ASSERT_TRUE(h.Start());
  Folder& f = h.f;
  Running& r = h.r;
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  const std::optional<xwin::Geometry> start = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(start);
  // The title area, left of the search field, moves the window; its right edge, below the
  // title, resizes it.
  const int x = resize ? start->rootX + start->width - 3 : start->rootX + 150;
  const int y = resize ? start->rootY + start->height / 2 : start->rootY + 10;
  MovePointer(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  xinput::LeftButton(true);
  // What follows the pointer: the window's left edge, or its right edge.
  auto windowX = [&] {
    const std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
    return g ? g->rootX + (resize ? g->width : 0) : -100000;
  };
  // The pointer goes right in small steps until the window follows it: the loop runs.
  int dx = 0;
  bool moving = false;
  while (!moving && dx < 200) {
    dx += 10;
    MovePointer(x + dx, y);
    moving = f.WaitFor([&] { return windowX() != start->rootX + (resize ? start->width : 0); }, 3000);
  }
  // The close box's request while the window follows the pointer; the window follows further
  // afterwards (more than the last step it may still lag behind), so the program has read past
  // the request.
  const int followed = windowX();
  xinput::CloseWindow(mainWindow);
  MovePointer(x + dx + 30, y);
  const bool movedAfter = f.WaitFor([&] { return windowX() >= followed + 30; }, 20000);
  xinput::LeftButton(false);
  ASSERT_TRUE(moving) << "the window did not follow the pointer";
  ASSERT_TRUE(movedAfter) << "the window stopped following the pointer";
  // The main loop takes the request once the button is up: the program quits.
  EXPECT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "quit") > 0; }, 30000))
      << "the close request made during the drag was lost\n" << ReadAll(f.dump + "/main.log");
  sys::WaitForExit(r.main, 30000);
  EXPECT_TRUE(r.main.ended);
}

TEST(WindowLoopsProgram, ACloseRequestDuringAMoveEndsTheProgramOnceTheButtonIsUp) { CloseDuringDrag(false); }

TEST(WindowLoopsProgram, ACloseRequestDuringAResizeEndsTheProgramOnceTheButtonIsUp) { CloseDuringDrag(true); }

}  // namespace
