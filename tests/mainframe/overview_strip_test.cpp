// The wall's scroll bar picture in the bottom bar: marks per two entries, the visible range
// centred under the bar's middle, and nothing without entries or without the wall.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/images.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/overview_strip.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/wall/wall_scrollbar.h"

using namespace v2::ui;

namespace {

class OverviewStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    Gadgets().bottomImage = gfx::CreateImage(gfx::kAny, 800, 65);
    Frame().overviewMade = false;
  }
  void TearDown() override {
    gfx::FreeImage(Gadgets().bottomImage);
    Gadgets().bottomImage = 0;
    Frame().overviewImage = 0;
    Frame().overviewMade = false;
  }
  // The bar as the main process eases it, for a wall of the given counts, settled.
  wall::ScrollBar Bar(std::vector<int> counts, float position = 0) {
    wall::ViewState v;
    v.kind = 0;
    v.position = position;
    v.depth = 577;
    v.jump = 1;
    v.rowHeight = 4;
    v.counts = std::move(counts);
    wall::ScrollBarInput in;
    in.width = 1000;
    in.height = 700;
    in.viewState = wall::ViewStateText(v);
    wall::ScrollBar bar;
    for (int i = 0; i < 5; ++i) wall::UpdateWallScrollBar(bar, in, nullptr);
    return bar;
  }
};

TEST_F(OverviewStrip, OneMarkPerTwoEntriesAndTheRangeCentred) {
  for (float position : {0.0f, -700.0f}) {
    wall::ScrollBar bar = Bar({1, 2, 3, 0}, position);
    OverviewMarks marks;
    DrawOverviewStrip(false, bar, {1000, 0, true}, &marks);
    ASSERT_EQ(marks.entries.size(), 4u);
    int bx = int(std::lround(bar.barCurrent));
    EXPECT_EQ(marks.entries[0], std::make_pair(bx + 12, 4));
    EXPECT_EQ(marks.entries[1].second, int(std::lround(10 * 4 / 3.0 + 4)));
    EXPECT_EQ(marks.entries[3], std::make_pair(bx + 17, int(std::lround(2 * 10 * 4 / 3.0 + 4))));
    EXPECT_TRUE(marks.background);
    // Settled, the visible range starts at m - columns x 5 / 2 + 7 with m = 1000 / 2 - 70,
    // wherever the wall stands.
    ASSERT_EQ(int(marks.range.size()), bar.columns + 1);
    EXPECT_NEAR(marks.range[0].first, 430 - bar.columns * 5 / 2.0 + 7, 1.0) << position;
    EXPECT_TRUE(Frame().overviewMade);
    EXPECT_EQ(Frame().overviewImage, Gadgets().bottomImage);
  }
}

TEST_F(OverviewStrip, ATabOfThousandsDrawsOnlyTheMarksInsideThePicture) {
  // Scrolling redraws the strip every frame: its cost must not grow with the results.
  for (float position : {0.0f, -20000.0f, -80000.0f}) {
    OverviewMarks marks;
    DrawOverviewStrip(false, Bar({6000}, position), {1000, 0, true}, &marks);
    ASSERT_FALSE(marks.entries.empty()) << position;
    EXPECT_LE(marks.entries.size(), 800u / 5 + 2) << position;
    for (size_t i = 0; i < marks.entries.size(); ++i) {
      EXPECT_GT(marks.entries[i].first, -5) << position;
      EXPECT_LT(marks.entries[i].first, 800) << position;
      if (i) {
        EXPECT_EQ(marks.entries[i].first - marks.entries[i - 1].first, 5) << "a gap in the marks";
      }
    }
    // The marks reach the picture's right edge: the tab goes on beyond it.
    EXPECT_GE(marks.entries.back().first, 800 - 5) << position;
  }
}

TEST_F(OverviewStrip, EveryTabsRowStaysInsideThePicture) {
  // Marks of the skin's size: up to four tabs keep the wall's pitch, more close up so that the
  // last row still shows whole, in the tabs' order.
  int& mark = v2::skin::Main().scrollVideoVisible.image;
  const int kept = mark;
  mark = gfx::CreateImage(gfx::kAny, 16, 16);
  for (size_t tabs : {2u, 4u, 5u, 9u, 40u}) {
    OverviewMarks marks;
    DrawOverviewStrip(false, Bar(std::vector<int>(tabs, 2)), {1000, 0, true}, &marks);
    ASSERT_EQ(marks.entries.size(), tabs);
    if (tabs <= 4) {
      EXPECT_EQ(marks.entries[1].second, int(std::lround(10 * 4 / 3.0 + 4))) << tabs;
    }
    EXPECT_EQ(marks.entries[0].second, 4) << tabs;
    EXPECT_LE(marks.entries.back().second + 16, 65) << tabs << " tabs: the last row runs past the picture";
    for (size_t j = 1; j < tabs; ++j) EXPECT_GE(marks.entries[j].second, marks.entries[j - 1].second) << tabs;
  }
  gfx::FreeImage(mark);
  mark = kept;
}

TEST_F(OverviewStrip, NoEntriesOrNoWallDrawNoMarks) {
  OverviewMarks marks;
  DrawOverviewStrip(false, Bar({0, 0}), {1000, 0, true}, &marks);
  EXPECT_TRUE(marks.entries.empty());
  EXPECT_TRUE(marks.range.empty());
  EXPECT_FALSE(marks.background);
  EXPECT_TRUE(Frame().overviewMade);
  Frame().overviewMade = false;
  DrawOverviewStrip(true, Bar({5}), {1000, 0, false}, &marks);
  EXPECT_FALSE(Frame().overviewMade);
  EXPECT_TRUE(marks.entries.empty());
}

}  // namespace
