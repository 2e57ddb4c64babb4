// The internet button's menu: row layout with separators, the hot row under the pointer, its
// picture remade only for a new height, and the band fill of unstretched strips.
#include <gtest/gtest.h>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/menus/internet_menu.h"

using namespace v2::ui;

namespace {

MenuRow Item(const char16_t* text, int id = 1) {
  MenuRow r;
  r.text = text;
  r.id = id;
  return r;
}

TEST(InternetMenu, RowsSeparatorsAndHeight) {
  InternetMenu m;
  ResetButtonRows(m);
  EXPECT_EQ(m.lastRow, -1);
  EXPECT_EQ(m.height, 13);
  m.items = {Item(u"Updates"), Item(u"News"), Item(u""), Item(u"Help")};
  ResetButtonRows(m);
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.rows[0].y, 9);
  EXPECT_EQ(m.rows[1].y, 28);
  EXPECT_TRUE(m.rows[1].separatorAfter);
  EXPECT_FALSE(m.rows[0].separatorAfter);
  EXPECT_EQ(m.rows[2].y, 57);
  EXPECT_EQ(m.lastRow, 2);
  EXPECT_EQ(m.height, 57 + 19 + 4);
  // Hot: x 27 .. 236, 10 high at the row's y.
  EXPECT_TRUE(HoverButtonRow(m, 30, 30));
  EXPECT_TRUE(m.rows[1].hot);
  EXPECT_FALSE(HoverButtonRow(m, 200, 37));
  EXPECT_TRUE(HoverButtonRow(m, 26, 30));
  EXPECT_FALSE(m.rows[1].hot);
}

// The library's items as the menu takes them, group by group (-1 ends a group): each id once,
// one line between groups that bring items, none for the library's own blank entries.
TEST(InternetMenu, GroupsAreSeparatedAndEachIdListedOnce) {
  InternetMenu m;
  AddInternetMenuItem(m, 0, 1, u"One");
  AddInternetMenuItem(m, 0, 0, u"");
  AddInternetMenuItem(m, 0, 2, u"Two");
  AddInternetMenuItem(m, -1, 0, u"");
  AddInternetMenuItem(m, -1, 0, u"");       // an empty group adds no second line
  AddInternetMenuItem(m, 2, 2, u"Two again");  // an id already listed is left out
  AddInternetMenuItem(m, 2, 3, u"Three");
  AddInternetMenuItem(m, -1, 0, u"");       // no line after the last group
  ResetButtonRows(m);
  ASSERT_EQ(m.items.size(), 4u);
  EXPECT_EQ(m.items[0].text, u"One");
  EXPECT_EQ(m.items[1].text, u"Two");
  EXPECT_EQ(m.items[2].text, u"");
  EXPECT_EQ(m.items[3].text, u"Three");
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_TRUE(m.rows[1].separatorAfter);
  // A library without the menu functions gives an empty menu.
  LoadInternetMenuItems(m, sys::Library{});
  EXPECT_TRUE(m.items.empty());
  EXPECT_EQ(m.height, 13);
}

TEST(InternetMenu, PictureFollowsTheHeight) {
  InternetMenu m;
  ResetButtonRows(m);
  DrawInternetMenu(m, false);
  ASSERT_NE(m.picture, 0);
  EXPECT_EQ(gfx::ImageHeight(m.picture), 13);
  int first = m.picture;
  m.redraw = false;
  DrawInternetMenu(m, true);
  EXPECT_EQ(m.picture, first);
  m.items = {Item(u"A"), Item(u"B")};
  ResetButtonRows(m);
  DrawInternetMenu(m, false);
  EXPECT_EQ(gfx::ImageHeight(m.picture), 9 + 2 * 19 + 4);
  gfx::FreeImage(m.picture);
}

TEST(ClippedImage, BandFilledWithCopiesCutAtItsEnd) {
  // A 30-pixel picture over a band of 30: stretched to 75 the step is 12 (2.5 steps in the
  // band), stretched to 90 it is 10 (exactly 3).
  int picture = gfx::CreateImage(gfx::kAny, 30, 4, gfx::Rgb(10, 200, 10));
  int target = gfx::CreateImage(gfx::kAny, 100, 4, gfx::Rgb(0, 0, 0));
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(target)));
  // Three copies, the third cut at the band's end.
  EXPECT_EQ(DrawClippedImage(picture, 0, 0, 75, 4, 10, 0, 30, 4), 3);
  // Three whole copies; a fourth would start at the band's end and is skipped.
  EXPECT_EQ(DrawClippedImage(picture, 0, 0, 90, 4, 10, 0, 30, 4), 3);
  // Nothing outside the band [10, 40).
  EXPECT_EQ(gfx::Point(9, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(gfx::Point(40, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(gfx::Point(39, 1) & 0xFFFFFF, gfx::Rgb(10, 200, 10) & 0xFFFFFF);
  gfx::StopDrawing();
  gfx::FreeImage(picture);
  gfx::FreeImage(target);
}

}  // namespace
