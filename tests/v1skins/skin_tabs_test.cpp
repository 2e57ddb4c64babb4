// The search-tab strip's layout, caption fitting and the main tab pictures.
#include <gtest/gtest.h>

#include "tests/v1skins/v1skin_support.h"
#include "vidrella1/ui/skin/skin_tabs.h"

using namespace v1skins;

namespace {

// Each row feeds PlanSearchTabs one set of inputs and compares the whole plan. With width 715 and
// border 6, 703 pixels remain; five tabs share 703 - 29 = 674, about 135 each. Ten tabs scroll:
// the six visible ones fill 29 to 645, which is 616 pixels at 102 or 103 each.
TEST(TabStrip, LayoutTable) {
  struct Case {
    const char* what;
    // Inputs of the call. In the two-tab row the last tab gets 203 rather than 200, so that the
    // tabs end at 444 - 2 * 6 - 29 = 403.
    int n, width, border;
    bool keepLast;
    // Scroll position before the call: with ten tabs and six visible, the last valid one is 4, so
    // 8 becomes 4 while 2 stays.
    int firstBefore;
    int scrolling, first, visible;
    std::vector<std::pair<int, int>> places;  // left, width of each visible tab
  } cases[] = {
      {"one tab in a wide window", 1, 1000, 6, false, 0, 0, 0, 1, {{0, 200}}},
      {"the gap after the last tab is closed", 2, 444, 6, false, 0, 0, 0, 2, {{0, 200}, {200, 203}}},
      {"fits shared evenly", 5, 715, 6, false, 0, 0, 0, 5, {{0, 135}, {135, 135}, {270, 134}, {404, 135}, {539, 135}}},
      {"too many: scrolls and keeps the last visible", 10, 715, 6, true, 0, 1, 4, 6,
       {{29, 103}, {132, 102}, {234, 103}, {337, 103}, {440, 102}, {542, 103}}},
      {"a scroll position past the end is pulled back", 10, 715, 6, false, 8, 1, 4, 6,
       {{29, 103}, {132, 102}, {234, 103}, {337, 103}, {440, 102}, {542, 103}}},
      {"scroll position kept", 10, 715, 6, false, 2, 1, 2, 6,
       {{29, 103}, {132, 102}, {234, 103}, {337, 103}, {440, 102}, {542, 103}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const v1::StripLayout L = v1::PlanSearchTabs(c.n, c.width, c.border, c.keepLast, c.firstBefore);
    EXPECT_EQ(L.scrolling, c.scrolling);
    EXPECT_EQ(L.firstVisible, c.first);
    EXPECT_EQ(L.visibleTabs, c.visible);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(L.places.size(), c.places.size());
    for (size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(L.places[i].index, c.first + int(i));
      EXPECT_EQ(L.places[i].left, c.places[i].first) << i;
      EXPECT_EQ(L.places[i].width, c.places[i].second) << i;
    }
    EXPECT_GE(L.tabWidth, v1::kMinTabWidth);
    EXPECT_LE(L.tabWidth, v1::kMaxTabWidth);
    // Holds for rows that do not scroll as well: 715 gives 674.
    EXPECT_EQ(L.rightScrollX, c.width - 2 * c.border - 29);
    EXPECT_EQ(L.closeMarks, c.n > 1);
  }
  EXPECT_TRUE(v1::PlanSearchTabs(0, 715, 6, false, 0).places.empty());  // no tabs, no division
}

TEST(TabPictures, RenderedForTheWidthAndOnlyAgainWhenItChanges) {
  v1::SetSkinRoot(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR)));
  // The skin has to be loaded first: the expected picture height is read from it below.
  ASSERT_EQ(v1::LoadSkin(u"black"), 1);
  EXPECT_TRUE(v1::RenderTabButtons(900, 0));
  EXPECT_EQ(v1::MainTabs().tabWidth, 150);
  for (const auto& tab : v1::MainTabs().pictures)
    for (int picture : tab) {
      EXPECT_EQ(gfx::ImageWidth(picture), 150);
      EXPECT_EQ(gfx::ImageHeight(picture), v1::Skin().tabButtonHeight);
    }
  // The same arguments again render nothing and return false; changing the second argument alone
  // is enough to render anew.
  EXPECT_FALSE(v1::RenderTabButtons(900, 0));
  EXPECT_TRUE(v1::RenderTabButtons(900, 1));
  // A search tab's two pictures, with the strip behind them, and the add-tab control.
  v1::SearchTab tab;
  tab.caption = u"A caption far too long to fit on one narrow tab of the strip";
  v1::RenderSearchTabCaption(&tab, 120, 110, true);
  const v1::TabPictures& p = v1::PicturesOf(&tab);
  EXPECT_EQ(gfx::ImageWidth(p.normal), 110);
  EXPECT_EQ(gfx::ImageHeight(p.active), 29);
  // Sampled at the middle column of the 110 pixel wide pictures, to show that the two states are
  // drawn differently.
  EXPECT_NE(Pixel(p.normal, 55, 20), Pixel(p.active, 55, 20));
  const auto add = v1::RenderAddTabPictures(1500);
  EXPECT_EQ(gfx::ImageWidth(add[0]), 29);
  EXPECT_NE(Pixel(add[0], 14, 14), Pixel(add[1], 14, 14));
  // The add-tab pictures are handed to the caller, which frees them itself.
  for (int a : add) gfx::FreeImage(a);
  v1::FreeTabPictures();
  v1::FreeSkinImages();
  // The skin root outlives the test, so it is reset for whichever test runs next.
  v1::SetSkinRoot(u"");
}

}  // namespace
