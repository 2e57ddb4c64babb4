#include "vidrella2/ui/frame/tab_strip.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gui/gui.h"
#include "platform/screen/screen.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/ui/dispatch/main_tabs.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"

namespace v2::ui {

using txt::Text;
using txt::View;

namespace {

int Nearest(double v) { return int(std::lround(v)); }

bool Inside(int px, int py, int x, int y, int w, int h) { return px >= x && px < x + w && py >= y && py < y + h; }

void Modal(TabStrip& s, bool on) {
  if (s.hooks.beginModal) s.hooks.beginModal(on);
}

void SetTargets(TabStrip& s) {
  for (size_t i = 0; i < s.tabs.size(); ++i) s.tabs[i].target = double(i) * kTabPitch + s.offset + 4;
}

// Keeps the row from ending short of the strip's right end, and at 0 when it fits.
void CorrectOffset(TabStrip& s) {
  int total = int(s.tabs.size()) * kTabPitch + 30;
  if (total <= s.width - 4) s.offset = 0;
  else s.offset = std::max(s.offset, s.width + 4 - total);
}

}  // namespace

TabStrip& MainTabStrip() {
  static TabStrip s;
  return s;
}

int FindStripTab(const TabStrip& s, int number) {
  for (size_t i = 0; i < s.tabs.size(); ++i)
    if (s.tabs[i].number == number) return int(i);
  return -1;
}

void AddStripTab(TabStrip& s, int number, int kind, View title, int after) {
  StripTab t;
  t.number = number;
  t.kind = kind;
  t.title = Text(title);
  const int before = after ? FindStripTab(s, after) : -1;
  const size_t at = before >= 0 ? size_t(before) + 1 : s.tabs.size();
  t.x = t.target = double(at) * kTabPitch + s.offset + 4;
  s.tabs.insert(s.tabs.begin() + long(at), std::move(t));
  // The tabs behind it move on by one place.
  for (size_t i = at + 1; i < s.tabs.size(); ++i) s.tabs[i].target = double(i) * kTabPitch + s.offset + 4;
  if (!s.selected) s.selected = number;
  s.redraw = true;
}

void SetStripTabTitle(TabStrip& s, int number, View title) {
  int i = FindStripTab(s, number);
  if (i < 0) return;
  s.tabs[size_t(i)].title = Text(title);
  s.tabs[size_t(i)].kind = 0;
  s.redraw = true;
}

int RemoveStripTab(TabStrip& s, int number) {
  int i = FindStripTab(s, number);
  if (i < 0) return 0;
  bool wasSelected = s.selected == number;
  if (s.armed == number) {
    s.armed = 0;
    if (s.dragState == 1) Modal(s, false);
    s.dragState = 0;
  }
  s.tabs.erase(s.tabs.begin() + i);
  int chosen = 0;
  if (wasSelected) {
    s.selected = 0;
    if (!s.tabs.empty()) {
      size_t next = i == 0 ? 0 : std::min(size_t(i), s.tabs.size() - 1);
      chosen = s.selected = s.tabs[next].number;
    }
  }
  CorrectOffset(s);
  SetTargets(s);
  s.closeState = 0;
  s.redraw = true;
  return chosen;
}

namespace {
// Choosing the chosen tab again does nothing.
void ChooseTab(TabStrip& s, int number) {
  if (number == s.selected) return;
  s.selected = number;
  s.redraw = true;
  if (s.hooks.select) s.hooks.select(number);
}
}  // namespace

void TabStripMouse(TabStrip& s, const TabStripInput& in) {
  const int n = int(s.tabs.size());
  const bool pressed = in.leftDown && !s.leftWasDown;
  const bool released = !in.leftDown && s.leftWasDown;
  s.leftWasDown = in.leftDown;

  // Release of an armed tab: a drag drops the tab where it was let go and lets it settle.
  int armedIndex = s.armed ? FindStripTab(s, s.armed) : -1;
  if (s.armed && armedIndex < 0) s.armed = 0, s.dragState = 0;
  if (armedIndex >= 0 && !in.leftDown) {
    if (s.dragState == 1) {
      s.tabs[size_t(armedIndex)].x += in.mouseX - s.grabX;
      s.dragState = 2;
      Modal(s, false);
    } else if (s.dragState == 0) {
      s.armed = 0;
      armedIndex = -1;
    }
    if (s.dragState != 0) s.redraw = true;
  }

  // Scrolling: the wheel over the strip, or the pointer near its ends.
  int c = 0;
  bool overStrip = in.overWindow && in.mouseX >= 0 && in.mouseX <= s.width && in.mouseY >= s.top &&
                   in.mouseY < s.top + kTabHitHeight;
  if (overStrip) {
    c = -Nearest(in.wheelNotches * 50);
    if (c == 0 && in.mouseX < 30) c = 20;
    else if (c == 0 && in.mouseX > s.width - 30) c = -20;
  } else if (s.dragState == 1) {
    if (in.mouseX < 10) c = 30;
    else if (in.mouseX > s.width - 10) c = -30;
  }
  int before = s.offset;
  if (c < 0) {
    int total = n * kTabPitch + 30;
    if (s.width - 4 >= total) s.offset = 0;
    else s.offset = std::max(s.offset + c, s.width - total + 4);
  } else if (c > 0) {
    s.offset = std::min(0, s.offset + c);
  }
  bool scrolled = s.offset != before;
  if (scrolled) s.redraw = true;

  if (armedIndex >= 0 && s.dragState == 0 && in.leftDown && (in.mouseX != s.grabX || scrolled)) {
    s.dragState = 1;
    Modal(s, true);
  }

  if (s.dragState != 1) {
    SetTargets(s);
    int oldClose = s.closeState;
    s.closeState = 0;
    bool closedOne = false;
    if (n >= 2) {
      for (int i = 0; i < int(s.tabs.size()); ++i) {
        StripTab& t = s.tabs[size_t(i)];
        int tx = Nearest(t.x);
        if (!in.overWindow || !Inside(in.mouseX, in.mouseY, tx, s.top, kTabBodyWidth, kTabHitHeight + 1)) continue;
        bool inClose = false;
        if (t.number == s.selected) {
          s.closeX = tx + 138;
          inClose = Inside(in.mouseX, in.mouseY, s.closeX, s.top + 6, 9, 9);
          if (inClose && in.leftDown && (pressed || oldClose == 2)) {
            s.closeState = 2;
            if (oldClose != 2) Modal(s, true);
          } else if (inClose) {
            s.closeState = released && oldClose == 2 ? 0 : 1;
          }
          if (inClose && released && oldClose == 2) {
            Modal(s, false);
            oldClose = 0;
            int number = t.number;
            RemoveStripTab(s, number);
            if (s.hooks.close) s.hooks.close(number);
            closedOne = true;
            break;
          }
        }
        if (pressed && !inClose) {
          ChooseTab(s, t.number);
          if (!s.armed) {
            s.armed = t.number;
            s.grabX = in.mouseX;
          }
        }
        if (in.closeClick && !closedOne && s.closeState != 2) {
          int number = t.number;
          RemoveStripTab(s, number);
          if (s.hooks.close) s.hooks.close(number);
          closedOne = true;
        }
        break;
      }
    }
    // A press on the close box that is let go elsewhere ends without closing.
    if (oldClose == 2 && s.closeState != 2 && !closedOne) Modal(s, false);
    if (s.closeState != oldClose) s.redraw = true;
  } else if (armedIndex >= 0) {
    s.dragDx = in.mouseX - s.grabX;
    // Dragging: the tab changes places with a neighbour it has passed by more than half.
    StripTab& t = s.tabs[size_t(armedIndex)];
    int d = int(std::floor(t.x + (in.mouseX - s.grabX) + 0.5));
    if (armedIndex > 0 && d < s.tabs[size_t(armedIndex - 1)].target + 78) {
      std::swap(s.tabs[size_t(armedIndex)], s.tabs[size_t(armedIndex - 1)]);
      --armedIndex;
    } else if (armedIndex + 1 < int(s.tabs.size()) && s.tabs[size_t(armedIndex + 1)].target - 78 < d) {
      std::swap(s.tabs[size_t(armedIndex)], s.tabs[size_t(armedIndex + 1)]);
      ++armedIndex;
    }
    SetTargets(s);
    s.redraw = true;
  }

  // Easing towards the places; the dropped tab ends the drag once it has arrived.
  for (StripTab& t : s.tabs) {
    bool dragged = t.number == s.armed;
    if (dragged && s.dragState == 1) continue;
    if (t.x != t.target) {
      double next = (t.x * 5 + t.target) / 6;
      t.x = Nearest(next) == Nearest(t.x) ? t.target : next;
      s.redraw = true;
    }
    if (dragged && s.dragState == 2 && t.x == t.target) {
      s.dragState = 0;
      s.armed = 0;
    }
  }

  // The new-tab button after the last tab.
  if (s.dragState != 1) {
    int old = s.newTabState;
    s.newTabX = (s.tabs.empty() ? s.offset + 4 - kTabPitch : Nearest(s.tabs.back().x)) + 152;
    bool inside = in.overWindow && Inside(in.mouseX, in.mouseY, s.newTabX, s.top, 17, 25);
    if (inside && in.leftDown && (pressed || old == 2)) s.newTabState = 2;
    else s.newTabState = inside ? 1 : 0;
    if (s.newTabState == 2 && old != 2) Modal(s, true);
    if (old == 2 && s.newTabState != 2) {
      Modal(s, false);
      if (inside && released && s.hooks.newTab) s.hooks.newTab();
    }
    if (s.newTabState != old) s.redraw = true;
  }
}

Text CutTitle(View title, int limit, bool trim, const std::function<int(View)>& measure) {
  Text t(title);
  if (measure(t) <= limit) return t;
  // The loop ends at an empty title even when "..." alone does not fit.
  do {
    t.pop_back();
    if (trim) t = txt::Trim(t);
  } while (!t.empty() && measure(t + u"...") >= limit + 1);
  return t + u"...";
}

namespace {

// The part of the strip the user sees: the frame's borders, painted after the strip, cover its
// ends.
struct Shown {
  int left = 2, right = 0;
};
Shown ShownPart(const TabStrip& s) {
  const FrameState& fs = Frame();
  Shown v;
  v.left = std::max(2, fs.leftBorder ? gfx::ImageWidth(fs.leftBorder) : 0);
  v.right = s.width - std::max(2, fs.rightBorder ? gfx::ImageWidth(fs.rightBorder) : 0);
  return v;
}

// The title at its place in the tab, cut with "..." to fit. A tab that reaches under an end of
// the strip shows what fits of its title in its part on view, moved in from the end and cut
// with "...", so that no title ends at the strip's edge in the middle of a letter.
void DrawTabTitle(const Shown& v, int at, int top, View title, gfx::Colour colour) {
  constexpr int kGap = 2;
  const int from = std::max(at, v.left + kGap);
  const int limit = std::min(at + 127, v.right - kGap) - from;
  const Text shown = CutTitle(title, limit, true, [](View t) { return gfx::TextWidth(t); });
  // Dots alone say nothing of the tab.
  if (shown == u"..." && title != u"...") return;
  if (gfx::TextWidth(shown) > limit) return;
  gfx::DrawText(from, top, shown, colour);
}

void DrawTab(const TabStrip& s, const Shown& v, int x, const StripTab& t) {
  const skin::MainSkin& m = skin::Main();
  const Text title = t.kind != 0 && t.title.empty() ? lang::LocalString("VDL_Unnamed", u"(Unnamed)") : t.title;
  if (t.number == s.selected) {
    DrawImageAt(m.searchTabActive, x, s.top);
    DrawTabTitle(v, x + 7, s.top + 5, title, gfx::Rgb(173, 173, 173));
    if (s.tabs.size() > 1) {
      const gfx::SkinImage& box = s.closeState == 0 ? m.closeTabInactive
                                  : s.closeState == 1 ? m.closeTabOver
                                                      : m.closeTabActive;
      DrawImageAt(box, x + 138, s.top + 6);
    }
  } else {
    DrawImageAt(m.searchTabInactive, x, s.top);
    DrawTabTitle(v, x + 6, s.top + 5, title, gfx::Rgb(98, 98, 98));
  }
}

}  // namespace

void DrawTabStrip(TabStrip& s) {
  FrameState& fs = Frame();
  s.redraw = false;
  if (TheDispatcher().section != kSectionOnline) return;
  if (!gfx::StartDrawing(screen::ScreenOutput())) {
    fs.deviceOk = false;
    return;
  }
  const skin::MainSkin& m = skin::Main();
  gfx::DrawingMode(gfx::kModeTransparent);
  if (m.tabFont) gfx::DrawingFont(m.tabFont);
  // Drawn only where the borders leave it on view: a strip painted alone over them would show
  // the tabs' ends there until the next whole frame covers them again.
  const Shown v = ShownPart(s);
  gfx::ClipOutput(v.left, s.top - 1, v.right - v.left, 27);
  gfx::Box(v.left, s.top - 1, v.right - v.left, 27, m.background);
  if (m.searchTabBackground)
    for (int k = 0; k <= s.width / kTabPitch; ++k) gfx::DrawImage(m.searchTabBackground, k * kTabPitch + 1, s.top);
  int lastX = s.offset + 4 - kTabPitch;
  const StripTab* dragged = nullptr;
  for (const StripTab& t : s.tabs) {
    int x = Nearest(t.x);
    lastX = x;
    if (t.number == s.armed && s.dragState != 0) {
      dragged = &t;
      continue;
    }
    if (x >= -150 && x <= s.width) DrawTab(s, v, x, t);
  }
  if (dragged) {
    int x = Nearest(dragged->x);
    if (s.dragState == 1) x += s.dragDx;
    DrawTab(s, v, x, *dragged);
  }
  const gfx::SkinImage& add = s.newTabState == 0 ? m.addTabInactive : s.newTabState == 1 ? m.addTabOver : m.addTabActive;
  DrawImageAt(add, lastX + 152, s.top);
  gfx::UnclipOutput();
  gfx::StopDrawing();
}

// ---- the program's strip ---------------------------------------------------------------

namespace {

void InstallStrip(TabStrip& s) {
  s.hooks.select = [](int number) { SelectTab(number, true); };
  s.hooks.close = [](int number) {
    MainProcess& m = Main();
    m.tabs.erase(std::remove(m.tabs.begin(), m.tabs.end(), number), m.tabs.end());
    ForgetTab(number);
    SendCommand(CommandRecordText(u"closetab", {txt::Str(number)}), 0);
    TabStrip& strip = MainTabStrip();
    if (m.currentTab == number && strip.selected) {
      m.currentTabUsed = true;
      SelectTab(strip.selected, true);
    }
  };
  s.hooks.newTab = [] {
    AddTab(u"", true);
    gui::SetActiveWindow(kMainWindow);
    gui::SetActiveGadget(kSearchField);
  };
  s.hooks.beginModal = [](bool on) { BeginModal(on); };
  Frame().drawTabStrip = [] { DrawTabStrip(MainTabStrip()); };
}

// The strip follows the main process's tabs: new numbers are appended, closed ones dropped.
void SyncWithMainTabs(TabStrip& s) {
  const MainProcess& m = Main();
  for (int number : m.tabs)
    if (FindStripTab(s, number) < 0) AddStripTab(s, number, 1, u"");
  for (size_t i = s.tabs.size(); i-- > 0;) {
    int number = s.tabs[i].number;
    if (std::find(m.tabs.begin(), m.tabs.end(), number) == m.tabs.end()) RemoveStripTab(s, number);
  }
  if (m.currentTab && m.currentTab != s.selected && FindStripTab(s, m.currentTab) >= 0) {
    s.selected = m.currentTab;
    s.redraw = true;
  }
}

}  // namespace

void SetMainTabTitle(int number, View title) {
  // A tab opened in this pass of the loop is not on the strip yet.
  SyncWithMainTabs(MainTabStrip());
  SetStripTabTitle(MainTabStrip(), number, title);
}

bool TabStripTakesWheel(int x, int y, int delta) {
  const TabStrip& s = MainTabStrip();
  if (TheDispatcher().section != kSectionOnline || y < s.top || y >= s.top + kTabHitHeight || x < 0 || x > s.width)
    return false;
  MainWindowWheel(delta);
  return true;
}

namespace {

// The strip in step with the frame's size and the main process's tabs, its painter installed.
TabStrip& PreparedStrip() {
  TabStrip& s = MainTabStrip();
  static bool installed = false;
  if (!installed) {
    installed = true;
    InstallStrip(s);
  }
  s.top = skin::Main().sectionButtonsY;
  if (s.width != Frame().width) {
    s.width = Frame().width;
    s.redraw = true;
  }
  SyncWithMainTabs(s);
  return s;
}

}  // namespace

void ShowTabStripNow() {
  MainFrameState& f = MainFrame();
  if (!f.window || !gui::IsWindow(f.window)) return;
  if (PreparedStrip().redraw) Frame().flags.tabStrip = true;
  RedrawAllViews();
}

void MainTabStripPass() {
  MainFrameState& f = MainFrame();
  if (!f.window || !gui::IsWindow(f.window)) return;
  TabStrip& s = PreparedStrip();
  const bool shown = TheDispatcher().section == kSectionOnline && !gui::WindowMinimized(f.window);
  const int wx = gui::WindowX(f.window), wy = gui::WindowY(f.window);
  // Each press and release on the window is a step of its own at its place, however short the
  // click: the strip sees the button go down and up as the user made it. A press reached the
  // window, so the strip takes it whether or not the window is active yet.
  static gui::PressReader reader;
  static bool leftHeld = false;
  for (gui::Press press; gui::NextPress(reader, press);) {
    if (press.window != f.window || (press.button != 1 && !(press.button == 3 && press.down))) continue;
    TabStripInput at;
    at.mouseX = press.x - wx;
    at.mouseY = press.y - wy;
    at.overWindow = shown;
    if (press.button == 1) leftHeld = press.down;
    at.leftDown = leftHeld;
    at.closeClick = press.button == 3;
    TabStripMouse(s, at);
  }
  // A release the window never heard of (another program took the pointer) ends the press.
  if (!gui::MouseButtonDown(1)) leftHeld = false;
  TabStripInput in;
  in.mouseX = gui::DesktopMouseX() - wx;
  in.mouseY = gui::DesktopMouseY() - wy;
  in.leftDown = leftHeld;
  in.overWindow = shown && (gui::GetActiveWindow() == f.window || f.modal);
  in.wheelNotches = f.wheelNotches;
  f.wheelNotches = 0;
  TabStripMouse(s, in);
  if (s.redraw) Frame().flags.tabStrip = true;
}

}  // namespace v2::ui
