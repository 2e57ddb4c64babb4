// A playing clip among the main window's other parts, in the running program on a bare display
// and under a window manager: its picture is cut where the playlist panel lies over the wall,
// as its tile's frame is, and shown whole again once the panel is closed; another section chosen
// while the clip plays leaves the bottom bar to the player's controls until the clip stops,
// without the wall's overview strip over them.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/dispatcher/program_folder.h"
#include "tests/support/test_server.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include "tests/support/window_manager.h"
#include "tests/wall/program_support.h"
#include "tests/dispatcher/clip_playing.h"

using namespace wallprog;

namespace {

// The right edge (root x) of what the window shows: its shape's rectangles, or all of it.
int ShownRight(xwin::WindowId window, const xwin::Geometry& g) {
  Display* d = xwin::Connection();
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(d, window, ShapeBounding, &count, &ordering);
  int right = -1;
  for (int i = 0; i < count; ++i) right = std::max(right, rects[i].x + int(rects[i].width));
  if (rects) XFree(rects);
  return g.rootX + (count > 0 ? right : 0);
}

// The main window's client area on the screen.
xwin::Geometry MainArea() {
  return xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD")).value_or(xwin::Geometry{});
}

// The bottom bar's band above the seek track, around the middle where the overview strip's
// marks stand when it is painted.
std::vector<uint32_t> BandAboveSeekTrack(const xwin::Geometry& g) {
  return Grab(g.rootX + g.width / 2 - 120, g.rootY + g.height - 71, 240, 8);
}

void PressSection(const xwin::Geometry& g, int index) {
  const int T = g.width / 6, x0 = int(std::lround((g.width - 6 * T) * 0.5));
  Click(g.rootX + x0 + index * T + T / 2, g.rootY + 83);
}

class PlayerBounds : public ::testing::TestWithParam<bool> {};

TEST_P(PlayerBounds, ThePictureIsCutAtThePanelAndTheStripStaysOffTheSeekTrack) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  std::optional<testwm::WindowManager> wm;
  ASSERT_TRUE(testwm::ManageIf(wm, GetParam())) << "openbox did not take over the display";
  HarbourWall w;
  auto& [f, server, r] = w;
  testsrv::Server service{{.tls = true}};
  // A clip plays over its tile, at rest.
  clipplay::Playing playing;
  ASSERT_TRUE(clipplay::StartWithClipPlaying(w, service, "Red harbour", playing));
  const xwin::WindowId player = playing.player;
  const xwin::Geometry at = playing.at;
  MovePointer(r.wallX + 5, r.wallY + r.wallH + 200);

  // The playlist panel lies over the wall's right part, where the player reaches.
  const xwin::Geometry p = xwin::GetGeometry(player).value_or(at);
  const int panelX = r.wallX + r.wallW - 211;
  ASSERT_GT(p.rootX + p.width, panelX + 20) << "the player does not reach the panel's place";
  ASSERT_GE(OpenPlaylistPanel(f, r, 20000).x, 0) << "no playlist panel";
  EXPECT_TRUE(f.WaitFor([&] { return ShownRight(player, p) <= panelX; }, 10000))
      << "the picture lies over the panel: shown to " << ShownRight(player, p) << ", panel at " << panelX;
  EXPECT_GT(ShownRight(player, p), p.rootX + p.width / 4) << "the picture is gone";
  ASSERT_TRUE(FramesPass(f, 20));
  SavePng(Grab(r.wallX, r.wallY, r.wallW, r.wallH), r.wallW, r.wallH, VIDRELLA_TEST_BIN_DIR "/player-bounds-panel.png");

  // The panel closed, the picture is whole again.
  const xwin::Geometry g = MainArea();
  ASSERT_GT(g.width, 0);
  Click(g.rootX + g.width - 35, g.rootY + g.height - 40);
  EXPECT_TRUE(f.WaitFor([&] { return ShownRight(player, p) >= std::min(p.rootX + p.width, r.wallX + r.wallW); }, 10000))
      << "the picture stayed cut: shown to " << ShownRight(player, p);

  // Another section chosen while the clip plays: until the video manager has stopped the clip,
  // the bottom bar holds the player's controls, without the overview strip's marks over them.
  // The video manager is held still for the look, so that its stop cannot come first.
  const std::vector<uint32_t> before = BandAboveSeekTrack(g);
  ASSERT_EQ(kill(r.vmPid, SIGSTOP), 0);
  PressSection(g, 1);
  const bool sent = f.WaitFor([&] { return !f.Entry("main.log", "sent myvideos").empty(); }, 10000);
  // The bar repaints in its own time: a strip painted over it shows within a few passes.
  const bool changed = f.WaitFor([&] { return BandAboveSeekTrack(g) != before; }, 3000);
  SavePng(Grab(g.rootX, g.rootY + g.height - 75, g.width, 75), g.width, 75,
          VIDRELLA_TEST_BIN_DIR "/player-bounds-bar.png");
  kill(r.vmPid, SIGCONT);
  ASSERT_TRUE(sent) << "My Videos was not chosen";
  EXPECT_FALSE(changed) << "the overview strip stands over the player's controls; see player-bounds-bar.png";
  Quit(r);
}

INSTANTIATE_TEST_SUITE_P(Display, PlayerBounds, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "UnderOpenbox" : "BareDisplay");
                         });

}  // namespace
