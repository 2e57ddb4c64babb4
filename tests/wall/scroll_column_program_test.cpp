// The scroll column at the wall's right edge while it serves the wall's rows, in the running
// program: its up and down buttons, clicked as quick as a hand can, move the rows a step each;
// held, they move them to the end of the rows; the runner dragged moves the rows with it.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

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

// The column as the wall dumps it ("column <needed> <serves> <thumb y> <held>").
struct Column {
  std::string needed, serves, held;
  int thumb = -1;
};
Column ReadColumn(const Folder& f) {
  Column c;
  std::istringstream in(f.Value("wall.txt", "column"));
  in >> c.needed >> c.serves >> c.thumb >> c.held;
  return c;
}

// The screen line of the first tile's middle on the wall, -100000 while the wall shows none.
int FirstTileY(const Folder& f) {
  std::istringstream in(f.Value("wall.txt", "tile0"));
  int x = 0, y = -100000;
  in >> x >> y;
  return y;
}

TEST(ScrollColumnProgram, ButtonsAndRunnerMoveTheWallRows) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  // Three rows, more than the wall shows at once.
  Running r;
  static_cast<staged::Running&>(r) = StartThreePortals(f, server);
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  struct End {
    Running& r;
    ~End() { Quit(r); }
  } end{r};
  // The whole window on the screen, where the column's both ends can be clicked.
  std::optional<xwin::Geometry> g = WholeWindowOnScreen(f, r);
  ASSERT_TRUE(g) << "the window did not grow";
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  Display* d = xwin::Connection();
  ASSERT_TRUE(FramesPass(f, 10));
  MovePointer(0, 0);
  xinput::TypeText("harbour");
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "tiles") == "6" && f.Value("wall.txt", "arrived") == "6"; }, 60000))
      << ReadAll(f.dump + "/wall.txt");
  g = xwin::GetGeometry(r.vmWindow);
  ASSERT_TRUE(g);
  r.wallX = g->rootX;
  r.wallY = g->rootY;
  r.wallW = g->width;
  r.wallH = g->height;
  // The wall follows the smaller window: its foot, with the down button, stands above the
  // window's bottom bar (75 high in the red skin).
  const std::optional<xwin::Geometry> mg = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(mg);
  ASSERT_LE(r.wallY + r.wallH, mg->rootY + mg->height - 75) << "the wall reaches under the bottom bar";
  // At rest, the rows from their top: the runner at the top of its travel.
  ASSERT_TRUE(f.WaitFor([&] {
    const Column c = ReadColumn(f);
    return f.Value("wall.txt", "moving") == "0" && c.needed == "1" && c.serves == "wall" && c.thumb >= 0 && c.thumb <= 8;
  }, 30000)) << "the column does not serve the wall's rows: " << f.Value("wall.txt", "column");
  const int topY = FirstTileY(f);
  const int columnX = r.wallX + r.wallW - 5;
  const int downY = r.wallY + r.wallH - 5, upY = r.wallY + 5;
  // Once the rows stand still again, where the first tile stands.
  auto settled = [&] {
    int y = -100000;
    f.WaitFor([&] {
      const int before = FirstTileY(f);
      FramesPass(f, 3);
      y = FirstTileY(f);
      return f.Value("wall.txt", "moving") == "0" && y == before;
    }, 20000);
    return y;
  };

  // Quick clicks on the down button: each moves the rows up a step; none reaches a tile.
  for (int i = 0; i < 3; ++i) Tap(columnX, downY);
  FramesPass(f, 2);
  MovePointer(columnX, r.wallY + r.wallH / 2);
  const int afterDown = settled();
  EXPECT_LT(afterDown, topY - 5) << "the down button did not move the rows: " << f.Value("wall.txt", "column")
                                 << "\n" << ReadAll(f.dump + "/wall.txt");
  EXPECT_EQ(f.Value("wall.txt", "focus"), "-") << "a click on the column went on to a tile";
  // And on the up button: back to the top, and no further.
  for (int i = 0; i < 6; ++i) Tap(columnX, upY);
  FramesPass(f, 2);
  MovePointer(columnX, r.wallY + r.wallH / 2);
  EXPECT_NEAR(settled(), topY, 2) << f.Value("wall.txt", "column");

  // The down button held: the rows move to their end, the runner to the foot of its travel.
  MovePointer(columnX, downY);
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  ASSERT_TRUE(f.WaitFor([&] { return ReadColumn(f).held == "down"; }, 20000)) << f.Value("wall.txt", "column");
  int endThumb = -1;
  EXPECT_TRUE(f.WaitFor([&] {
    const int before = ReadColumn(f).thumb;
    FramesPass(f, 5);
    endThumb = ReadColumn(f).thumb;
    return endThumb > 20 && endThumb == before;
  }, 20000)) << f.Value("wall.txt", "column");
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  const int atEnd = settled();
  EXPECT_LT(atEnd, afterDown) << f.Value("wall.txt", "column");

  // The runner taken at its middle and dragged to the top of the column: the rows follow back
  // to their top.
  const int grabY = r.wallY + 15 + endThumb + 10;
  MovePointer(columnX - 2, grabY);
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  ASSERT_TRUE(f.WaitFor([&] { return ReadColumn(f).held == "runner"; }, 20000)) << f.Value("wall.txt", "column");
  for (int k = 1; k <= 10; ++k) {
    MovePointer(columnX - 2, grabY - (endThumb + 20) * k / 10);
    FramesPass(f, 1);
  }
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  MovePointer(columnX, r.wallY + r.wallH / 2);
  EXPECT_NEAR(settled(), topY, 2) << f.Value("wall.txt", "column");
  EXPECT_TRUE(f.WaitFor([&] { return ReadColumn(f).thumb <= 8 && ReadColumn(f).held == "-"; }, 20000))
      << f.Value("wall.txt", "column");
}

}  // namespace
