// Where the player window goes: over the zoomed tile, fitted to the video in full screen, on
// the monitor that holds the main window, and when its cursor and control bar hide.
#include <gtest/gtest.h>

#include "vidrella2/ui/player/player_window.h"

using namespace v2;

namespace {

TEST(PlayerWindow, PlacedOverTheClipAndInsetWithTheGlow) {
  EXPECT_EQ(PlayerWindowPlace(10, 20, {100, 50, 400, 300}, false), (PlayerRect{110, 70, 400, 300}));
  EXPECT_EQ(PlayerWindowPlace(10, 20, {100, 50, 401, 301}, true), (PlayerRect{115, 75, 261, 196}));
}

TEST(PlayerWindow, ThePictureIsCutWhereTheWallAndItsPanelCutTheFrame) {
  const PlayerRect wall{8, 50, 784, 500};
  struct Case {
    PlayerRect player;
    int coverLeft;
    PlayerRect want;  // in the player window's own coordinates
  } cases[] = {
      // Inside the wall, nothing over it: whole.
      {{100, 100, 400, 300}, 792, {0, 0, 400, 300}},
      // Reaching under the panel: cut at its left edge.
      {{152, 154, 479, 360}, 581, {0, 0, 429, 360}},
      // Past the wall's left and top edges (a tile half out of the wall).
      {{-250, 20, 400, 300}, 792, {258, 30, 142, 270}},
      // Below the wall and beyond its right edge with no panel.
      {{600, 400, 400, 300}, 792, {0, 0, 192, 150}},
      // Wholly under the panel, or outside the wall: nothing shows.
      {{600, 100, 150, 100}, 581, {}},
      {{900, 100, 150, 100}, 792, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlayerShownPart(c.player, wall, c.coverLeft), c.want) << c.player.x << "," << c.player.y;
}

TEST(PlayerWindow, FitKeepsTheAspectRatio) {
  struct Case {
    int vw, vh, aw, ah, sw, sh;
    PlayerRect want;
  } cases[] = {
      // The clip's shape equals the area's: the whole area, no offsets.
      {1920, 1080, 1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
      // The same clip in a window of another shape: grown to the window's shape, centred.
      {1280, 720, 1920, 1080, 800, 600, {0, -180, 1920, 1440}},
      // A window wider than the area (a >= f): the whole area.
      {640, 480, 1280, 1024, 1600, 900, {0, 0, 1280, 1024}},
      // A narrow window, a video between it and the area: grown and centred.
      {1600, 1000, 1920, 1080, 800, 600, {96, -108, 1728, 1296}},
      // A narrow window, a video wider than the area.
      {2560, 1080, 1920, 1080, 800, 600, {0, -180, 1920, 1440}},
      // A window that had no size yet takes the video's shape.
      {1600, 1000, 1920, 1080, 0, 0, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    PlayerRect out{-1, -1, -1, -1};
    ASSERT_TRUE(FitPlayerToVideo(c.vw, c.vh, c.aw, c.ah, c.sw, c.sh, out)) << c.vw << "x" << c.vh;
    EXPECT_EQ(out, c.want) << c.vw << "x" << c.vh << " start " << c.sw << "x" << c.sh;
  }
  PlayerRect untouched{1, 2, 3, 4};
  EXPECT_FALSE(FitPlayerToVideo(0, 480, 1920, 1080, 800, 600, untouched));
  EXPECT_FALSE(FitPlayerToVideo(640, 0, 1920, 1080, 800, 600, untouched));
  EXPECT_EQ(untouched, (PlayerRect{1, 2, 3, 4}));
}

TEST(PlayerWindow, FullScreenGoesToTheMonitorHoldingTheWindowCentre) {
  std::vector<PlayerRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // Straddling both, most of it on the first, but the centre on the second.
  EXPECT_EQ(MonitorForWindow(monitors, {1000, 100, 1900, 600}), 1);
  EXPECT_EQ(MonitorForWindow(monitors, {100, 100, 800, 600}), 0);
  // Off every monitor: the last one.
  EXPECT_EQ(MonitorForWindow(monitors, {-3000, -3000, 100, 100}), 1);
  EXPECT_EQ(MonitorForWindow({}, {0, 0, 10, 10}), -1);
}

TEST(PlayerWindow, CursorAndBarHideWhenTheMouseRests) {
  FullScreenIdle idle;
  idle.activityTick = 0;
  idle.barFullHeight = idle.barShownHeight = 80;
  const int area = 1080;
  int64_t t = 0;
  for (; t <= 2000; t += 100) idle.Step(t, false, false, false, 500, area);
  EXPECT_TRUE(idle.barVisible);
  idle.Step(2001, false, false, false, 500, area);
  EXPECT_FALSE(idle.barVisible);
  EXPECT_FALSE(idle.cursorHidden);
  // The bar slides out over the next passes.
  for (t = 2002; t < 2100; ++t) idle.Step(t, false, false, false, 500, area);
  EXPECT_EQ(idle.barShownHeight, 0);
  idle.Step(5000, false, false, false, 500, area);
  EXPECT_FALSE(idle.cursorHidden);
  idle.Step(5001, false, false, false, 500, area);
  EXPECT_TRUE(idle.cursorHidden);
  // A move in the middle shows the cursor but not the bar; a move at the bottom shows both.
  idle.Step(6000, true, false, false, 500, area);
  EXPECT_FALSE(idle.cursorHidden);
  EXPECT_FALSE(idle.barVisible);
  idle.Step(6010, true, false, false, area - 10, area);
  EXPECT_TRUE(idle.barVisible);
  for (t = 6020; t < 6100; ++t) idle.Step(t, false, false, false, area - 10, area);
  EXPECT_EQ(idle.barShownHeight, 80);
  // A click on the player brings it back after it hid again.
  idle.Step(9000, false, false, false, 500, area);
  EXPECT_FALSE(idle.barVisible);
  idle.Step(9001, false, true, true, 500, area);
  EXPECT_TRUE(idle.barVisible);
}

TEST(PlayerWindow, AltEnterLeavesOncePerPress) {
  AltEnterLatch latch;
  EXPECT_FALSE(latch.Step(true, false));
  EXPECT_TRUE(latch.Step(true, true));
  // Held: the next full screen is not left until the keys are released.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(latch.Step(true, true));
  EXPECT_FALSE(latch.Step(false, true));
  EXPECT_TRUE(latch.Step(true, true));
}

}  // namespace
