// A search shows the wall's rows from their top in the running program, in a window larger than
// at the start: the first row's label stands whole below the wall's top edge, and the scroll
// column's runner stands at the top of its travel; a second search after the rows were scrolled
// down shows them from the top again. A start without a search shows them so too.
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

// The column's runner as the wall dumps it ("column <needed> <serves> <thumb y> <held>").
int RunnerY(const Folder& f) {
  std::istringstream in(f.Value("wall.txt", "column"));
  std::string needed, serves;
  int y = -1;
  in >> needed >> serves >> y;
  return needed == "1" ? y : -1;
}

// The first screen line, from the wall's top down, where the first row's label (a badge in the
// first portal's colour at the wall's left) shows; -1 when it does not within `depth` lines.
int LabelTop(const Running& r, int depth) {
  const std::vector<uint32_t> px = Grab(r.wallX + 52, r.wallY, 8, depth);
  for (int y = 0; y < depth; ++y) {
    const uint32_t c = px[size_t(y) * 8 + 4];
    if ((c >> 16 & 255) > 170 && (c >> 8 & 255) < 90 && (c & 255) < 90) return y;
  }
  return -1;
}

// The wall as the program shows it now: the first row's label whole below the wall's top and
// the runner at its top, with a picture of the wall under `png` for a look when it is not.
void ExpectRowsFromTop(Running& r, const Folder& f, const std::string& png) {
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(r.vmWindow);
  ASSERT_TRUE(g);
  r.wallX = g->rootX;
  r.wallY = g->rootY;
  r.wallW = g->width;
  r.wallH = g->height;
  const bool atTop = f.WaitFor([&] { return RunnerY(f) >= 0 && RunnerY(f) <= 8; }, 10000);
  SavePng(Grab(r.wallX, r.wallY, r.wallW, r.wallH), r.wallW, r.wallH, VIDRELLA_TEST_BIN_DIR "/" + png);
  EXPECT_GE(LabelTop(r, 200), 20) << "the first row's label is cut at the wall's top; see " << png;
  EXPECT_TRUE(atTop) << "the runner stands away from its top: " << f.Value("wall.txt", "column");
}

TEST(RowsTopProgram, ASearchShowsTheRowsFromTheirTopWithTheRunnerAtItsTop) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  Running r;
  static_cast<staged::Running&>(r) = StartThreePortals(f, server);
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  struct End {
    Running& r;
    ~End() { Quit(r); }
  } end{r};
  // A window as large as the screen allows, where the rows' rest line lies higher on the wall.
  std::optional<xwin::Geometry> g = WholeWindowOnScreen(f, r);
  ASSERT_TRUE(g) << "the window did not grow";
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  r.wallX = g->rootX;
  r.wallY = g->rootY;
  r.wallW = g->width;
  r.wallH = g->height;
  ASSERT_TRUE(FramesPass(f, 10));
  // The runner at its top (within a pixel of the rows' place, which its travel magnifies): the
  // rows' ease may still be under way.
  auto runnerAtTop = [&] { return f.WaitFor([&] { return RunnerY(f) >= 0 && RunnerY(f) <= 8; }, 10000); };

  // A search typed into the field, as a hand does; once its six tiles stand still.
  auto search = [&](const std::string& text) {
    const size_t before = f.Lines("main.log", "search ");
    const std::optional<xwin::Geometry> mg = xwin::GetGeometry(mainWindow);
    Click(mg->rootX + mg->width / 2, mg->rootY + 35);
    xinput::ReplaceText(text);
    MovePointer(r.wallX + r.wallW / 2, r.wallY + r.wallH + 30);
    return f.WaitFor([&] { return f.Lines("main.log", "search ") > before; }, 20000) &&
           f.WaitFor([&] { return f.Value("wall.txt", "tiles") == "6" && f.Value("wall.txt", "arrived") == "6"; }, 60000) &&
           f.WaitFor([&] { return f.Value("wall.txt", "moving") == "0"; }, 30000) && FramesPass(f, 30);
  };
  auto look = [&](const std::string& name) {
    g = xwin::GetGeometry(r.vmWindow);
    r.wallX = g->rootX;
    r.wallY = g->rootY;
    r.wallW = g->width;
    r.wallH = g->height;
    SavePng(Grab(r.wallX, r.wallY, r.wallW, r.wallH), r.wallW, r.wallH, VIDRELLA_TEST_BIN_DIR "/" + name);
  };
  ASSERT_TRUE(search("harbour")) << ReadAll(f.dump + "/wall.txt");
  const bool firstAtTop = runnerAtTop();
  look("rows-top-first.png");
  // Whole: the badge starts well below the wall's top, its rule above it.
  EXPECT_GE(LabelTop(r, 200), 20) << "the first row's label is cut at the wall's top; see rows-top-first.png";
  EXPECT_TRUE(firstAtTop) << "the runner stands away from its top: " << f.Value("wall.txt", "column");

  // Typed in a tab that holds a search, the search opens a tab of its own.
  ASSERT_TRUE(search("harbour")) << ReadAll(f.dump + "/wall.txt");
  const bool secondAtTop = runnerAtTop();
  look("rows-top-second.png");
  EXPECT_GE(LabelTop(r, 200), 20) << "see rows-top-second.png";
  EXPECT_TRUE(secondAtTop) << f.Value("wall.txt", "column");
}

// A start without a search shows the rows as a search does: the first row's label whole below
// the wall's top, the runner at its top.
TEST(RowsTopProgram, AStartWithoutASearchShowsTheRowsFromTheirTop) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  MovePointer(0, 0);
  Running r;
  static_cast<staged::Running&>(r) = StartThreePortals(f, server);
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  struct End {
    Running& r;
    ~End() { Quit(r); }
  } end{r};
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "moving") == "0"; }, 30000) && FramesPass(f, 10))
      << ReadAll(f.dump + "/wall.txt");
  ExpectRowsFromTop(r, f, "rows-top-no-search.png");
  EXPECT_EQ("0", f.Value("wall.txt", "tiles"));
}

// A search named on the command line runs before the wall has drawn a frame (no pointer over it
// wakes the video manager): its rows show from their top all the same.
TEST(RowsTopProgram, ASearchNamedAtTheStartShowsTheRowsFromTheirTop) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  // The pointer away from the window, as after a start from a terminal.
  MovePointer(0, 0);
  Running r;
  static_cast<staged::Running&>(r) = StartThreePortals(f, server, {u"harbour"});
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  struct End {
    Running& r;
    ~End() { Quit(r); }
  } end{r};
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "tiles") == "6" && f.Value("wall.txt", "arrived") == "6"; }, 60000))
      << ReadAll(f.dump + "/wall.txt");
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "moving") == "0"; }, 30000) && FramesPass(f, 30));
  ExpectRowsFromTop(r, f, "rows-top-at-start.png");
}

}  // namespace
