// The popups that pause the wall while they are open: the category chooser's rows, scroll and
// picture, what its entries send, and that closing either popup runs the hot row's action once
// and lets the wall go on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "vidrella2/ui/menus/category_popup.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/menus/internet_menu.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"

using namespace v2;
using namespace v2::ui;
using txt::Text;

namespace {

std::vector<Text> Names(int n) {
  std::vector<Text> out;
  for (int i = 0; i < n; ++i) out.push_back(u"Cat" + txt::Str(i));
  return out;
}

TEST(CategoryPopup, RowsAreHotInTheirOwnHeightShiftedByTheScroll) {
  wall::EntryList& list = wall::CategoryPopupList();
  wall::LayoutEntryList(0, 3, Names(3), u"New category");  // rows at 12, 42, 67, 92
  for (auto& e : list.entries) e.textHeight = 14;
  struct Case {
    int x, y;
    float scroll;
    int hot;
  } cases[] = {
      {100, 12, 0, 0}, {100, 25, 0, 0}, {100, 26, 0, -1}, {100, 42, 0, 1}, {199, 70, 0, 2}, {200, 70, 0, -1},
      {-1, 70, 0, -1}, {100, 22, 30, 1}, {100, 70, 30, 3}, {100, 11, 0, -1},
  };
  for (const Case& c : cases) {
    HoverPopupRows(list, c.scroll, c.x, c.y);
    EXPECT_EQ(HotPopupRow(list), c.hot) << c.x << "," << c.y << " scroll " << c.scroll;
  }
  EXPECT_TRUE(HoverPopupRows(list, 30, 100, 70));
  EXPECT_FALSE(HoverPopupRows(list, 30, 100, 70));  // nothing changed
  EXPECT_TRUE(HoverPopupRows(list, 30, -1, -1));
  EXPECT_EQ(HotPopupRow(list), -1);
}

TEST(CategoryPopup, LongListsScrollByThePointerNearTheEdgesAndStopAtTheEnd) {
  wall::EntryList& list = wall::CategoryPopupList();
  const int h = wall::LayoutEntryList(0, 3, Names(10), u"New category");
  EXPECT_EQ(h, 222);
  EXPECT_FLOAT_EQ(PopupScrollLimit(list, h), 25 * 10 + 49 - 222);
  EXPECT_FLOAT_EQ(PopupScrollLimit(list, wall::LayoutEntryList(0, 1, Names(2), u"")), 0);

  CategoryPopup p;
  EXPECT_FALSE(StepPopupScroll(p, 77, 100, true, 1.0));  // the middle does not scroll
  EXPECT_FALSE(StepPopupScroll(p, 77, 5, true, 1.0));    // already at the top
  for (int i = 0; i < 200; ++i) StepPopupScroll(p, 77, 210, true, 1.0);
  EXPECT_FLOAT_EQ(p.scroll, 77);
  EXPECT_FALSE(StepPopupScroll(p, 77, 210, false, 1.0));  // outside the popup nothing moves
  EXPECT_TRUE(StepPopupScroll(p, 77, 5, true, 1.0));
  EXPECT_LT(p.scroll, 77);
}

int CountColour(int image, int top, int bottom, gfx::Colour c) {
  int n = 0;
  if (!gfx::StartDrawing(gfx::ImageOutput(image))) return -1;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < gfx::ImageWidth(image); ++x)
      if ((gfx::Point(x, y) & 0xFFFFFF) == c) ++n;
  gfx::StopDrawing();
  return n;
}

TEST(CategoryPopup, PictureShowsTheHotEntryInTheActiveColourAndCutsRowsAboveTheList) {
  skin::MainSkin& s = skin::Main();
  s.background = gfx::Rgb(0, 0, 0);
  s.internetActive = gfx::Rgb(255, 0, 0);
  s.internetNormal = gfx::Rgb(0, 0, 255);
  wall::EntryList& list = wall::CategoryPopupList();
  CategoryPopup p;
  p.height = wall::LayoutEntryList(0, 3, Names(2), u"New category");  // rows at 12, 42, 67
  list.entries[1].selected = 1;
  DrawCategoryPopupList(p, list, true);
  ASSERT_TRUE(p.picture);
  EXPECT_FALSE(p.repaint);
  EXPECT_GT(list.entries[0].textWidth, 0);
  EXPECT_GT(list.entries[2].textHeight, 0);
  EXPECT_EQ(CountColour(p.picture, 42, 60, gfx::Rgb(0, 0, 255)), 0);
  EXPECT_GT(CountColour(p.picture, 42, 60, gfx::Rgb(255, 0, 0)), 0);
  EXPECT_GT(CountColour(p.picture, 12, 30, gfx::Rgb(0, 0, 255)), 0);
  // Scrolled by 20 the first entry starts above the list's top edge and is cut there.
  p.scroll = 20;
  DrawCategoryPopupList(p, list, false);  // not asked to
  EXPECT_GT(CountColour(p.picture, 12, 30, gfx::Rgb(0, 0, 255)), 0);
  DrawCategoryPopupList(p, list, true);
  for (gfx::Colour c : {gfx::Rgb(0, 0, 255), gfx::Rgb(255, 0, 0)}) EXPECT_EQ(CountColour(p.picture, 0, 12, c), 0);
  gfx::FreeImage(p.picture);
  list.entries[1].selected = 0;
}

TEST(CategoryChooser, EntriesSendTheCategoryOrANewOne) {
  MainDispatcher d;
  std::vector<Text> sent;
  Text answer;
  d.hooks.send = [&](txt::View r) { sent.emplace_back(r); };
  d.hooks.askText = [&](txt::View) { return answer; };
  d.categories = {u"Music", u"News"};
  wall::LayoutEntryList(0, 3, d.categories, u"New category");
  const wall::EntryList list = wall::CategoryPopupList();
  AddToCategoryEntry(d, list, 2);
  AddToCategoryEntry(d, list, 3);   // no such entry
  AddToCategoryEntry(d, list, -1);
  AddToCategoryEntry(d, list, 0);   // the new-category dialog cancelled
  answer = u" Mu\x02sic ";          // a taken name, with a channel separator typed in
  AddToCategoryEntry(d, list, 0);
  EXPECT_EQ(sent, (std::vector<Text>{u"addtocategory\x01News", u"addtocategory\x01Music (2)"}));
  EXPECT_EQ(d.categories.back(), u"Music (2)");
}

TEST(CategoryChooser, ClosingRunsTheHotEntryOnceClearsTheHoverAndResumes) {
  wall::EntryList& list = wall::CategoryPopupList();
  wall::LayoutEntryList(0, 3, Names(2), u"New category");
  std::vector<int> taken;
  std::vector<Text> told;
  CategoryPopup p;
  p.take = [&](int e) { taken.push_back(e); };
  p.tell = [&](txt::View w) { told.emplace_back(w); };
  p.open = true;
  list.entries[2].selected = 1;
  ResumeIfNotMinimized(p);
  ResumeIfNotMinimized(p);  // closed already
  EXPECT_EQ(taken, std::vector<int>{2});
  EXPECT_EQ(told, std::vector<Text>{u"resume"});
  EXPECT_EQ(HotPopupRow(list), -1);
  EXPECT_FALSE(p.open);
  // Closed without a choice (a right click, full screen ending): nothing is taken.
  p.open = true;
  list.entries[1].selected = 1;
  CloseCategoryPopup(p);
  EXPECT_EQ(taken, std::vector<int>{2});
  EXPECT_EQ(told.size(), 2u);
}

TEST(InternetMenuClose, TheHotRowActsOnceAndTheWallGoesOn) {
  InternetMenu m;
  m.items = {MenuRow{0, 7, u"Updates"}, MenuRow{0, 9, u"Help"}};
  ResetButtonRows(m);
  std::vector<Text> told;
  MainFrame().tellManager = [&](txt::View w) { told.emplace_back(w); };
  std::vector<int> acted;
  auto action = [&](const MenuRow& r) { acted.push_back(r.id); };
  m.open = true;
  HoverButtonRow(m, 30, m.rows[1].y + 2);
  ResumeWhenRestored(m, action);
  ResumeWhenRestored(m, action);
  EXPECT_EQ(acted, std::vector<int>{9});
  EXPECT_EQ(told, std::vector<Text>{u"resume"});
  EXPECT_FALSE(m.rows[1].hot);
  m.open = true;  // closed by a click outside every row
  ResumeWhenRestored(m, action);
  EXPECT_EQ(acted.size(), 1u);
  EXPECT_EQ(told.size(), 2u);
  MainFrame().tellManager = nullptr;
}

}  // namespace
