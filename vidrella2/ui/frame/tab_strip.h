// The result tab strip of the main window: one tab per search or opened address, drawn on the
// main process's screen under the section buttons. The mouse work (hover and press of the close
// box and of the new-tab button, selection, wheel and edge scrolling, dragging a tab to another
// place while the others slide aside) runs every pass of the main loop; what it decides goes
// out through the hooks, so the same code runs in the program and in tests.
#pragma once

#include <functional>
#include <vector>

#include "platform/text/text.h"

namespace v2::ui {

inline constexpr int kTabPitch = 155;       // one tab and its gap
inline constexpr int kTabBodyWidth = 150;
inline constexpr int kTabHitHeight = 25;
inline constexpr int kTabStripBand = 26;    // the strip's height in the frame's layout

struct StripTab {
  int number = 0;       // the number the video manager knows the tab by
  int kind = 1;         // 0: a search or address tab with its own title; other: untitled
  txt::Text title;
  double x = 0;         // where it is drawn now
  double target = 0;    // where it belongs
};

struct TabStripInput {
  int mouseX = -1, mouseY = -1;  // client coordinates of the main window
  bool leftDown = false;
  bool overWindow = true;        // the pointer is over the main window (not another one above it)
  double wheelNotches = 0;       // taken by the strip when the pointer is over it
  bool closeClick = false;       // the frame's close gesture on a tab (a middle click)
};

struct TabStripHooks {
  std::function<void(int number)> select;
  std::function<void(int number)> close;  // the strip has already dropped the tab
  std::function<void()> newTab;
  std::function<void(bool on)> beginModal;
};

struct TabStrip {
  std::vector<StripTab> tabs;  // display order
  int selected = 0;            // tab number, 0 none
  int offset = 0;              // scroll offset, 0 or negative
  int top = 102;
  int width = 800;
  int dragState = 0;           // 0 none, 1 dragging, 2 settling after the drop
  int armed = 0;               // number of the tab pressed last, 0 none
  int grabX = 0;
  int closeState = 0;          // close box of the selected tab: 0 none, 1 hover, 2 pressed
  int closeX = 0;
  int newTabState = 0;         // 0 none, 1 hover, 2 pressed
  int newTabX = 0;
  bool redraw = true;
  bool leftWasDown = false;
  int dragDx = 0;              // pointer travel since the grab, while dragging
  TabStripHooks hooks;
};
TabStrip& MainTabStrip();

int FindStripTab(const TabStrip& s, int number);  // index, -1 when absent
// Adds a tab to the row: directly after the tab numbered `after`, or at the end when `after`
// is 0 or not in the row. The first tab becomes the selected one.
void AddStripTab(TabStrip& s, int number, int kind, txt::View title, int after = 0);
void SetStripTabTitle(TabStrip& s, int number, txt::View title);
// Drops a tab and, when it was the selected one, selects its follower (or the one before it);
// the offset is corrected so the row never ends short of the strip's right end.
// Returns the number of the tab selected instead, 0 when the selection stayed.
int RemoveStripTab(TabStrip& s, int number);

// One frame of the strip's mouse work.
void TabStripMouse(TabStrip& s, const TabStripInput& in);

// The title as a tab shows it: cut with "..." so that it stays narrower than `limit` + 1
// pixels under `measure`; with `trim`, blanks before the "..." are dropped too.
txt::Text CutTitle(txt::View title, int limit, bool trim, const std::function<int(txt::View)>& measure);

// Draws the strip on the main window's screen (the frame's tab-strip painter).
void DrawTabStrip(TabStrip& s);

// The program's strip: keeps MainTabStrip() in step with the main process's tabs and runs the
// mouse work for this pass (main loop); the painter is installed in the frame on first use.
void MainTabStripPass();
// Draws the strip as the main process's tabs stand now, with whatever else of the frame waits
// for its painter: a dialog about to hold the loop up leaves the window behind it whole.
void ShowTabStripNow();
// A search or address opened in a tab: it becomes the tab's title.
void SetMainTabTitle(int number, txt::View title);
// A wheel turn at a window point: true when the strip lies there and keeps the notches for its
// next pass.
bool TabStripTakesWheel(int x, int y, int delta);

}  // namespace v2::ui
