// The main window resized while a clip plays, in the running program on a bare display and under
// a window manager (which sizes the window on the program's behalf): the wall's centre moves and
// every tile with it, and the playing tile and its player come back whole inside the wall, wider
// and narrower alike, also when the wall grows too low for the tile's size.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/dispatcher/program_folder.h"
#include "tests/support/test_server.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "tests/support/window_manager.h"
#include "tests/wall/program_support.h"
#include "tests/dispatcher/clip_playing.h"

using namespace wallprog;

namespace {

// The tile's place the main process last gave its player ("player placed x y width height", in
// the wall's own coordinates).
struct Placed {
  int x = 0, y = 0, width = 0, height = 0;
  bool ok = false;
};
Placed LastPlaced(const Folder& f) {
  std::istringstream in(f.Entry("main.log", "player placed"));
  std::string player, placed;
  Placed p;
  p.ok = static_cast<bool>(in >> player >> placed >> p.x >> p.y >> p.width >> p.height);
  return p;
}

bool Inside(const Placed& p, int wallW, int wallH) {
  return p.ok && p.x >= 0 && p.y >= 0 && p.x + p.width <= wallW && p.y + p.height <= wallH && p.width > 20;
}

std::string Describe(const Placed& p, int wallW, int wallH) {
  return "placed " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.width) + "x" +
         std::to_string(p.height) + " in a wall of " + std::to_string(wallW) + "x" + std::to_string(wallH);
}

class ResizedDuringPlay : public ::testing::TestWithParam<bool> {};

TEST_P(ResizedDuringPlay, ThePlayingTileAndItsPlayerComeBackInsideTheWall) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  std::optional<testwm::WindowManager> wm;
  ASSERT_TRUE(testwm::ManageIf(wm, GetParam())) << "openbox did not take over the display";
  HarbourWall w;
  auto& [f, server, r] = w;
  testsrv::Server service{{.tls = true}};
  // A clip plays over its tile, at rest.
  const std::string title = "Green harbour";
  clipplay::Playing playing;
  ASSERT_TRUE(clipplay::StartWithClipPlaying(w, service, title, playing));
  const xwin::WindowId player = playing.player;
  const xwin::Geometry before = playing.at;
  // Out of the way of the hover and the bottom bar.
  MovePointer(0, 0);
  ASSERT_TRUE(Inside(LastPlaced(f), r.wallW, r.wallH)) << Describe(LastPlaced(f), r.wallW, r.wallH);

  const xwin::WindowId frame = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  const std::optional<xwin::Geometry> start = xwin::GetGeometry(frame);
  ASSERT_TRUE(start);
  // The frame's parts around the wall: the borders beside it, the header and tab strip above,
  // the bottom bar below.
  const int besideWall = start->width - r.wallW, aroundWall = start->height - r.wallH;
  struct Size {
    const char* name;
    int width, height;
  };
  // Wider; then narrower and lower than at the start, the wall lower than the tile stood tall.
  const Size sizes[] = {
      {"wider", start->width + 300, start->height},
      {"narrower and lower", start->width - 200, before.height * 3 / 4 + aroundWall},
  };
  Display* d = xwin::Connection();
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    const size_t placedBefore = f.Lines("main.log", "player placed");
    // A request as any client makes it: a window manager carries it out for the program.
    XResizeWindow(d, frame, unsigned(size.width), unsigned(size.height));
    XFlush(d);
    std::optional<xwin::Geometry> wall;
    ASSERT_TRUE(f.WaitFor([&] {
      wall = xwin::GetGeometry(r.vmWindow);
      return wall && wall->width == size.width - besideWall && wall->height == size.height - aroundWall;
    }, 20000)) << "the wall did not take the new size: " << (wall ? wall->width : 0) << "x" << (wall ? wall->height : 0);
    r.wallX = wall->rootX;
    r.wallY = wall->rootY;
    r.wallW = wall->width;
    r.wallH = wall->height;
    // The player was placed anew for the moved tile, and both rest.
    ASSERT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "player placed") > placedBefore; }, 20000))
        << "the player was not placed again\n" << ReadAll(f.dump + "/main.log");
    xwin::Geometry after;
    ASSERT_TRUE(clipplay::PlayerRests(f, player, after)) << ReadAll(f.dump + "/main.log");
    SavePng(Grab(r.wallX, r.wallY, r.wallW, r.wallH), r.wallW, r.wallH,
            std::string(VIDRELLA_TEST_BIN_DIR) + "/resized-play-" + (GetParam() ? "wm-" : "bare-") +
                (size.width > start->width ? "wider" : "narrower") + ".png");
    const Placed placed = LastPlaced(f);
    EXPECT_TRUE(Inside(placed, r.wallW, r.wallH)) << Describe(placed, r.wallW, r.wallH) << "\n"
                                                   << ReadAll(f.dump + "/wall.txt");
    // On the screen: the player's window inside the wall, on its tile.
    const std::string at = "player " + std::to_string(after.rootX) + "," + std::to_string(after.rootY) + " " +
                           std::to_string(after.width) + "x" + std::to_string(after.height) + ", wall " +
                           std::to_string(r.wallX) + "," + std::to_string(r.wallY) + " " + std::to_string(r.wallW) +
                           "x" + std::to_string(r.wallH);
    EXPECT_GE(after.rootX, r.wallX) << at;
    EXPECT_GE(after.rootY, r.wallY) << at;
    EXPECT_LE(after.rootX + after.width, r.wallX + r.wallW) << at;
    EXPECT_LE(after.rootY + after.height, r.wallY + r.wallH) << at;
    const TilePlace rest = TileOnScreen(f, r, title);
    EXPECT_NEAR(after.rootX + after.width / 2, rest.x, after.width / 4 + 2) << at;
    EXPECT_NEAR(after.rootY + after.height / 2, rest.y, after.height / 4 + 2) << at;
  }
  // Still the clip that played: the resize neither stopped nor replaced it.
  EXPECT_EQ(f.Lines("main.log", "command stopclip"), 0u) << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(f.Lines("main.log", "command playclip"), 1u) << ReadAll(f.dump + "/main.log");
  Quit(r);
}

INSTANTIATE_TEST_SUITE_P(Display, ResizedDuringPlay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "UnderOpenbox" : "BareDisplay");
                         });

}  // namespace
