// The wall at rest in the running program: once nothing moves, the video manager keeps looking
// at the pointer but sends no more frames to the display; the pointer over a tile brings the
// frames back at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;
using Clock = std::chrono::steady_clock;

TEST(WallAtRest, StillWallSendsNoFramesAndThePointerBringsThemBack) {
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());

  // The pointer away from the wall; whatever the last move started has ended after a few passes.
  MovePointer(0, 0);
  long passes = Number(f, "frames");
  ASSERT_TRUE(f.WaitFor([&] { return Number(f, "frames") >= passes + 10; }, 60000));

  // Twenty passes of the wall at rest (about one a second): what goes to the display is at most
  // the frame shown again now and then, not one per pass.
  passes = Number(f, "frames");
  const long shown = Number(f, "shown");
  const Clock::time_point from = Clock::now();
  ASSERT_TRUE(f.WaitFor([&] { return Number(f, "frames") >= passes + 20; }, 90000)) << ReadAll(f.dump + "/wall.txt");
  const long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - from).count());
  EXPECT_LE(Number(f, "shown") - shown, seconds + 2) << ReadAll(f.dump + "/wall.txt");

  // The pointer over a tile: it lights up, and the frames that show it go out.
  const TilePlace tile = TileOnScreen(f, r, "Solid harbour");
  ASSERT_GE(tile.x, 0) << ReadAll(f.dump + "/wall.txt");
  const long before = Number(f, "shown");
  MovePointer(tile.x, tile.y);
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == "Solid harbour"; }, 20000))
      << ReadAll(f.dump + "/wall.txt");
  EXPECT_TRUE(f.WaitFor([&] { return Number(f, "shown") >= before + 3; }, 20000)) << ReadAll(f.dump + "/wall.txt");
  Quit(r);
}

}  // namespace
