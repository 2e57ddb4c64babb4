// Geometry rules of the first-generation windows, without a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gfx/images.h"
#include "platform/gfx/draw.h"
#include "platform/text/text.h"
#include "vidrella1/ui/main_window.h"
#include "vidrella1/ui/player_window.h"
#include "vidrella1/ui/skinned_dialogs.h"
#include "vidrella1/ui/window_chrome.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowRules, RectanglesOverlapWhenTheyTouchAndNegativeSizesNormalise) {
  struct Case {
    int r[8];
    int want;
  } cases[] = {
      {{0, 0, 10, 10, 5, 5, 10, 10}, 1},     // plain overlap
      {{0, 0, 10, 10, 10, 0, 10, 10}, 1},    // shared vertical edge
      {{0, 0, 10, 10, 0, 10, 10, 10}, 1},    // shared horizontal edge
      {{0, 0, 10, 10, 11, 0, 10, 10}, 0},    // one pixel apart
      {{0, 0, 10, 10, 0, 11, 10, 10}, 0},
      {{20, 0, -10, 10, 10, 0, 5, 5}, 1},    // negative width: spans 10..20
      {{20, 0, -10, 10, 0, 0, 9, 5}, 0},     // ends at 9, the normalised one starts at 10
      {{0, 20, 5, -10, 0, 0, 5, 9}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(v1::RectsOverlap(c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]), c.want)
        << c.r[0] << "," << c.r[1] << "," << c.r[2] << "," << c.r[3] << " / " << c.r[4] << "," << c.r[5];
}

TEST(WindowRules, RoundToNearestTakesTheFloorOnATie) {
  EXPECT_EQ(v1::RoundToNearest(2.5), 2);
  EXPECT_EQ(v1::RoundToNearest(2.6), 3);
  EXPECT_EQ(v1::RoundToNearest(2.4), 2);
  EXPECT_EQ(v1::RoundToNearest(-2.5), -3);
  EXPECT_EQ(v1::RoundToNearest(7.0), 7);
}

TEST(WindowRules, BorderZonesWithCornersFirst) {
  const int w = 400, h = 300;
  struct Case {
    int x, y, zone;
  } cases[] = {
      {0, 150, 0}, {8, 150, 0}, {400, 150, 1}, {392, 150, 1}, {200, 0, 2}, {200, 300, 3},
      {0, 0, 4},   {8, 8, 0},   {400, 0, 5},   {0, 300, 6},   {400, 300, 7}, {5, 295, 6},
      {200, 150, -1}, {9, 150, -1}, {200, 9, -1}, {391, 291, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(v1::BorderZone(c.x, c.y, w, h), c.zone) << c.x << "," << c.y;
}

TEST(WindowRules, ResizeStopsAtTheLimits) {
  v1::SizeLimits main;
  main.minWidth = 713;
  main.minHeight = 360;
  main.maxWidth = 1600;
  main.maxHeight = 1000;
  main.maxTop = 950;
  const gui::Rect start{100, 100, 800, 600};
  // Left edge dragged far right: the width stops at the design width, the right edge stays.
  gui::Rect r = v1::ResizedRect(start, 500, 0, 0, main);
  EXPECT_EQ(r.width, 713);
  EXPECT_EQ(r.x + r.width, 900);
  // Bottom edge dragged far up: the height stops at 360.
  r = v1::ResizedRect(start, 0, -500, 3, main);
  EXPECT_EQ(r.height, 360);
  EXPECT_EQ(r.y, 100);
  // Bottom-right corner outwards: both follow, capped at the desktop.
  r = v1::ResizedRect(start, 50, 40, 7, main);
  EXPECT_EQ(r.width, 850);
  EXPECT_EQ(r.height, 640);
  r = v1::ResizedRect(start, 5000, 5000, 7, main);
  EXPECT_EQ(r.width, 1600);
  EXPECT_EQ(r.height, 1000);
  // Top edge: follows the mouse, the bottom stays.
  r = v1::ResizedRect(start, 0, -30, 2, main);
  EXPECT_EQ(r.y, 70);
  EXPECT_EQ(r.y + r.height, 700);
  // Right edge only changes the width.
  r = v1::ResizedRect(start, -20, 99, 1, main);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 100);
  EXPECT_EQ(r.width, 780);
  EXPECT_EQ(r.height, 600);
}

TEST(WindowRules, DraggingDownStopsTenAboveTheWorkAreaBottom) {
  const gui::Rect start{100, 100, 500, 400};
  const int maxTop = 1000 - 10;
  EXPECT_EQ(v1::DraggedRect(start, 30, 40, maxTop).y, 140);
  EXPECT_EQ(v1::DraggedRect(start, 30, 40, maxTop).x, 130);
  EXPECT_EQ(v1::DraggedRect(start, 0, 5000, maxTop).y, maxTop);
}

TEST(WindowRules, MainLayoutFollowsTheWindowSize) {
  v1::MainSkinMetrics skin;
  skin.leftSlice = 7;
  skin.rightSlice = 8;  // (7 + 8) / 2 = 7.5 rounds to 8 (ties to even)
  v1::MainLayout l = v1::ComputeMainLayout(skin, 1000, 800);
  EXPECT_EQ(l.border, 8);
  EXPECT_EQ(l.designWidth, 719);
  EXPECT_EQ(l.panelWidth, 1000 - 11 - 6);
  EXPECT_EQ(l.panelHeight, 800 - 105 - 46);
  EXPECT_EQ(l.listHeight, 649 - 40);
  EXPECT_EQ(l.enlargedWidth, 983 - 33);
  EXPECT_EQ(l.enlargedPerRow, (950 - 94) / 113);
  EXPECT_EQ(l.rows, (609 - 60) / 115);
  EXPECT_EQ(l.portalColumns, (983 - 113) / 117);
  EXPECT_EQ(l.tabWidth, 167);
  // A short window still has a list 528 high.
  EXPECT_EQ(v1::ComputeMainLayout(skin, 719, 400).listHeight, 528);
  // Right-hand controls keep their distance to the right edge.
  EXPECT_EQ(v1::RightAnchored(600, 719, 719), 600);
  EXPECT_EQ(v1::RightAnchored(600, 1019, 719), 900);
}

TEST(WindowRules, QuestionBoxSizes) {
  v1::QuestionGeometry one = v1::QuestionBoxGeometry(1, 100, false);
  EXPECT_EQ(one.width, 300);
  EXPECT_EQ(one.height, 140);
  EXPECT_EQ(one.textX, 150 - 50);
  EXPECT_EQ(one.buttonY, 106);
  v1::QuestionGeometry two = v1::QuestionBoxGeometry(2, 400, true);
  EXPECT_EQ(two.width, 470);
  EXPECT_EQ(two.height, 175);
  EXPECT_EQ(two.checkY, 110);
  EXPECT_EQ(two.textY, 65);  // (155 - 75) / 2 - 15 + 40
  // Ties round to even: half of 101 is 50.5 -> 50.
  EXPECT_EQ(v1::QuestionBoxGeometry(1, 101, false).textX, 150 - 50);
}

TEST(WindowRules, HelpFallsBackToEnglishWhenThePageIsMissingOrEmpty) {
  const fs::path root = fs::temp_directory_path() / ("v1windows-help-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "lang/VDLH-en-us");
  fs::create_directories(root / "lang/VDLH-fr-fr");
  std::ofstream(root / "lang/VDLH-en-us/Settings.htm") << "<html></html>";
  std::ofstream(root / "lang/VDLH-fr-fr/Settings.htm") << "<html></html>";
  std::ofstream(root / "lang/VDLH-fr-fr/index.htm");  // empty
  const txt::Text folder = txt::FromUtf8(root.string() + "/");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"fr-fr", 2), folder + u"lang/VDLH-fr-fr/Settings.htm");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"de-de", 2), folder + u"lang/VDLH-en-us/Settings.htm");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"fr-fr", 3), folder + u"lang/VDLH-en-us/index.htm");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"fr-fr", 0), folder + u"lang/VDLH-en-us/OnlineVideo.htm");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"fr-fr", 1), folder + u"lang/VDLH-en-us/MyVideos.htm");
  fs::remove_all(root);
}

TEST(WindowRules, PlaylistStepsWrapAround) {
  EXPECT_EQ(v1::StepPlaylistIndex(1, 5, -1), 5);
  EXPECT_EQ(v1::StepPlaylistIndex(5, 5, 1), 1);
  EXPECT_EQ(v1::StepPlaylistIndex(3, 5, 1), 4);
  EXPECT_EQ(v1::StepPlaylistIndex(3, 5, -1), 2);
  EXPECT_EQ(v1::StepPlaylistIndex(1, 0, 1), 0);
}

TEST(WindowRules, RegionRunsOfAMaskPicture) {
  const int img = gfx::CreateImage(gfx::kAny, 6, 3, gfx::Rgb(255, 0, 255));
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(img)));
  gfx::Box(1, 0, 2, 1, gfx::Rgb(10, 10, 10));   // row 0: run 1..2
  gfx::Box(4, 0, 2, 1, gfx::Rgb(20, 20, 20));   // row 0: run 4..5 reaching the row's end
  gfx::Box(0, 2, 6, 1, gfx::Rgb(30, 30, 30));   // row 2: the whole row
  gfx::StopDrawing();
  const std::vector<gui::Rect> runs = v1::RegionFromBitmapMask(img, 0, 1);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].x, 1);
  EXPECT_EQ(runs[0].width, 2);
  EXPECT_EQ(runs[1].x, 4);
  EXPECT_EQ(runs[1].width, 2);
  EXPECT_EQ(runs[2].y, 2);
  EXPECT_EQ(runs[2].width, 6);
  // Every pixel the key colour, or no picture at all: no region.
  const int flat = gfx::CreateImage(gfx::kAny, 4, 4, gfx::Rgb(255, 0, 255));
  EXPECT_TRUE(v1::RegionFromBitmapMask(flat, 0, 0).empty());
  EXPECT_TRUE(v1::RegionFromBitmapMask(987654, 0, 0).empty());
  gfx::FreeImage(img);
  gfx::FreeImage(flat);
}

}  // namespace
