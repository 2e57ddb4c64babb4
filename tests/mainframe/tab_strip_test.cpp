// The tab strip's mouse work frame by frame with an injected pointer: selection, the close box,
// the new-tab button, dragging with the neighbour swap at half a tab, and the scroll limits.
#include <gtest/gtest.h>

#include <vector>

#include "vidrella2/ui/frame/tab_strip.h"

using namespace v2::ui;

namespace {

struct Log {
  std::vector<int> selected, closed;
  int newTabs = 0;
  int modalOn = 0, modalOff = 0;
};

TabStrip MakeStrip(int tabs, int width, Log& log) {
  TabStrip s;
  s.top = 102;
  s.width = width;
  for (int i = 1; i <= tabs; ++i) AddStripTab(s, i, 0, u"t");
  s.hooks.select = [&log](int n) { log.selected.push_back(n); };
  s.hooks.close = [&log](int n) { log.closed.push_back(n); };
  s.hooks.newTab = [&log] { ++log.newTabs; };
  s.hooks.beginModal = [&log](bool on) { ++(on ? log.modalOn : log.modalOff); };
  return s;
}

void Frame(TabStrip& s, int x, int y, bool left, double wheel = 0, bool closeClick = false) {
  TabStripInput in;
  in.mouseX = x;
  in.mouseY = y;
  in.leftDown = left;
  in.wheelNotches = wheel;
  in.closeClick = closeClick;
  TabStripMouse(s, in);
}

// Lets the tabs ease into place with the pointer away from the strip.
void Settle(TabStrip& s) {
  for (int i = 0; i < 200; ++i) Frame(s, 400, 500, false);
}

std::vector<int> Order(const TabStrip& s) {
  std::vector<int> v;
  for (const StripTab& t : s.tabs) v.push_back(t.number);
  return v;
}

constexpr int kY = 112;  // inside the strip's band

TEST(TabStrip, NewTabsStandSideBySideAndTheFirstIsSelected) {
  TabStrip s;
  for (int i = 1; i <= 3; ++i) AddStripTab(s, i, 0, u"t");
  EXPECT_EQ(s.tabs[0].x, 4);
  EXPECT_EQ(s.tabs[0].target, 4);
  EXPECT_EQ(s.tabs[2].x, 314);
  EXPECT_EQ(s.selected, 1);
  EXPECT_EQ(Order(s), std::vector<int>({1, 2, 3}));
  // A tab placed after another stands in its follower's place; the tabs behind it move on.
  AddStripTab(s, 4, 1, u"", 1);
  EXPECT_EQ(Order(s), std::vector<int>({1, 4, 2, 3}));
  EXPECT_EQ(s.tabs[1].x, 159);
  EXPECT_EQ(s.tabs[2].x, 159);  // eases from where it stood
  EXPECT_EQ(s.tabs[2].target, 314);
  EXPECT_EQ(s.tabs[3].target, 469);
  AddStripTab(s, 5, 1, u"", 3);
  AddStripTab(s, 6, 1, u"", 99);  // not in the row: at the end
  EXPECT_EQ(Order(s), std::vector<int>({1, 4, 2, 3, 5, 6}));
  EXPECT_EQ(s.selected, 1);
}

TEST(TabStrip, OneTabNeitherClosesNorDrags) {
  Log log;
  TabStrip s = MakeStrip(1, 1000, log);
  // A press on where the close box would be, then a drag.
  Frame(s, 4 + 140, 102 + 8, true);
  Frame(s, 300, kY, true);
  Frame(s, 300, kY, false);
  Frame(s, 100, kY, false, 0, true);
  EXPECT_EQ(s.closeState, 0);
  EXPECT_EQ(s.dragState, 0);
  EXPECT_TRUE(log.closed.empty());
  EXPECT_EQ(log.modalOn, 0);
  ASSERT_EQ(s.tabs.size(), 1u);
}

TEST(TabStrip, PressSelectsAndCloseBoxClosesTheSelectedTab) {
  Log log;
  TabStrip s = MakeStrip(3, 1000, log);
  EXPECT_EQ(s.selected, 1);
  Frame(s, 159 + 20, kY, true);  // tab 2
  Frame(s, 159 + 20, kY, false);
  ASSERT_EQ(log.selected, std::vector<int>({2}));
  EXPECT_EQ(s.selected, 2);
  // Hover, press and release on its close box at x + 138, y + 6.
  Frame(s, 159 + 140, 102 + 9, false);
  EXPECT_EQ(s.closeState, 1);
  Frame(s, 159 + 140, 102 + 9, true);
  EXPECT_EQ(s.closeState, 2);
  EXPECT_EQ(log.modalOn, 1);
  Frame(s, 159 + 140, 102 + 9, false);
  EXPECT_EQ(log.closed, std::vector<int>({2}));
  EXPECT_EQ(log.modalOff, 1);
  // The follower of the closed tab is selected.
  EXPECT_EQ(s.selected, 3);
  EXPECT_EQ(Order(s), std::vector<int>({1, 3}));
}

// A click shorter than a pass reaches the strip as two steps, its press and its release at
// the place of the press, before the pass's own step with the pointer already elsewhere: each
// part of the strip answers it as a click.
TEST(TabStrip, AClickShorterThanAPassActsAtItsPlace) {
  const struct {
    const char* name;
    int x, y;
    std::vector<int> selected, closed;
    int newTabs;
  } cases[] = {
      {"a tab", 159 + 20, kY, {2}, {}, 0},
      {"the chosen tab's close box", 4 + 140, 102 + 9, {}, {1}, 0},
      {"the new-tab button", 159 + 152 + 5, kY, {}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    TabStrip s = MakeStrip(2, 1000, log);
    Frame(s, c.x, c.y, true);
    Frame(s, c.x, c.y, false);
    Frame(s, 600, 500, false);
    EXPECT_EQ(log.selected, c.selected);
    EXPECT_EQ(log.closed, c.closed);
    EXPECT_EQ(log.newTabs, c.newTabs);
    EXPECT_EQ(log.modalOn, log.modalOff);
  }
}

TEST(TabStrip, CloseBoxPressLetGoElsewhereKeepsTheTab) {
  Log log;
  TabStrip s = MakeStrip(2, 1000, log);
  Frame(s, 4 + 140, 102 + 9, true);
  Frame(s, 600, 400, true);
  Frame(s, 600, 400, false);
  EXPECT_TRUE(log.closed.empty());
  EXPECT_EQ(log.modalOn, log.modalOff);
}

TEST(TabStrip, CloseGestureClosesAtMostOneTabPerFrame) {
  Log log;
  TabStrip s = MakeStrip(3, 1000, log);
  Frame(s, 314 + 20, kY, false, 0, true);  // over tab 3
  EXPECT_EQ(log.closed, std::vector<int>({3}));
  EXPECT_EQ(Order(s), std::vector<int>({1, 2}));
  // Down to one tab: the last one is never closed this way.
  Frame(s, 4 + 20, kY, false, 0, true);
  Frame(s, 4 + 20, kY, false, 0, true);
  EXPECT_EQ(log.closed.size(), 2u);
  EXPECT_EQ(s.tabs.size(), 1u);
}

TEST(TabStrip, RemovingChoosesTheNextSelection) {
  struct Case {
    int remove;
    int selectedBefore;
    int expected;
  };
  for (Case c : {Case{2, 2, 3}, Case{3, 3, 2}, Case{1, 1, 2}, Case{2, 1, 0}}) {
    Log log;
    TabStrip s = MakeStrip(3, 1000, log);
    s.selected = c.selectedBefore;
    EXPECT_EQ(RemoveStripTab(s, c.remove), c.expected) << c.remove;
    EXPECT_EQ(s.selected, c.expected ? c.expected : c.selectedBefore) << c.remove;
  }
}

TEST(TabStrip, DragSwapsPastHalfATabAndSettles) {
  for (int travel : {77, 79}) {
    Log log;
    TabStrip s = MakeStrip(3, 1000, log);
    Frame(s, 50, kY, true);
    Frame(s, 50 + travel, kY, true);
    EXPECT_EQ(s.dragState, 1) << travel;
    EXPECT_EQ(Order(s), travel == 79 ? std::vector<int>({2, 1, 3}) : std::vector<int>({1, 2, 3})) << travel;
    Frame(s, 50 + travel, kY, false);
    EXPECT_EQ(s.dragState, 2) << travel;
    Settle(s);
    EXPECT_EQ(s.dragState, 0) << travel;
    EXPECT_EQ(s.armed, 0);
    EXPECT_EQ(log.modalOn, 1);
    EXPECT_EQ(log.modalOff, 1);
    for (size_t i = 0; i < s.tabs.size(); ++i) EXPECT_EQ(s.tabs[i].x, double(i) * 155 + 4);
  }
}

TEST(TabStrip, ScrollStaysWithinTheRow) {
  Log log;
  // Wider than 3 x 155 + 34: wheel and edge scrolling keep the offset at 0.
  TabStrip s = MakeStrip(3, 3 * 155 + 35, log);
  Frame(s, 200, kY, false, 3);
  Frame(s, s.width - 5, kY, false);
  Frame(s, 5, kY, false, 2);
  EXPECT_EQ(s.offset, 0);
  // Ten tabs on 800 pixels: the row's end never moves left of the strip's end.
  TabStrip w = MakeStrip(10, 800, log);
  for (int i = 0; i < 40; ++i) Frame(w, 400, kY, false, 1);
  EXPECT_EQ(w.offset, 800 - (10 * 155 + 30) + 4);
  for (int i = 0; i < 40; ++i) Frame(w, 10, kY, false);
  EXPECT_EQ(w.offset, 0);
  // Outside the band nothing scrolls.
  Frame(w, 400, 300, false, 1);
  EXPECT_EQ(w.offset, 0);
}

TEST(TabStrip, NewTabButtonActsOnRelease) {
  Log log;
  TabStrip s = MakeStrip(2, 1000, log);
  int x = 159 + 152 + 5;
  Frame(s, x, kY, false);
  EXPECT_EQ(s.newTabState, 1);
  Frame(s, x, kY, true);
  EXPECT_EQ(s.newTabState, 2);
  EXPECT_EQ(log.newTabs, 0);
  Frame(s, x, kY, false);
  EXPECT_EQ(log.newTabs, 1);
  // Let go away from the button: nothing.
  Frame(s, x, kY, true);
  Frame(s, x + 100, kY, true);
  Frame(s, x + 100, kY, false);
  EXPECT_EQ(log.newTabs, 1);
  EXPECT_EQ(log.modalOn, log.modalOff);
}

TEST(TabTitle, CutWithDotsBelowTheLimit) {
  auto perChar = [](txt::View v) { return int(v.size()); };
  EXPECT_EQ(CutTitle(txt::Text(127, u'a'), 127, true, perChar), txt::Text(127, u'a'));
  txt::Text cut = CutTitle(txt::Text(128, u'a'), 127, true, perChar);
  EXPECT_EQ(cut, txt::Text(124, u'a') + u"...");
  // Blanks before the dots go with trimming, stay without.
  txt::Text spaced = txt::Text(123, u'a') + u" bbbbbbbb";
  EXPECT_EQ(CutTitle(spaced, 127, true, perChar), txt::Text(123, u'a') + u"...");
  EXPECT_EQ(CutTitle(spaced, 127, false, perChar), txt::Text(123, u'a') + u" ...");
  EXPECT_EQ(CutTitle(txt::Text(200, u'a'), 190, false, perChar), txt::Text(187, u'a') + u"...");
  // A font in which the dots alone are too wide still ends.
  EXPECT_EQ(CutTitle(u"abcdef", 2, true, [](txt::View v) { return int(v.size()) * 100; }), u"...");
}

}  // namespace
