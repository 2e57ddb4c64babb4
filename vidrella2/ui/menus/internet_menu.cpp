/*
 * Turns the menu entries that a loaded library reports into a borderless popup window and runs the
 * library's action for the row that is pressed. OpenInternetMenu loads the items, which lays them
 * out as rows and fixes the height, then opens, draws and fades in the window. From then on
 * InternetMenuPass moves the hover, redraws on a change and reads presses, until
 * ResumeWhenRestored closes the menu. They share one InternetMenu object, whose open flag tells
 * the pass whether there is work to do.
 */
#include "vidrella2/ui/menus/internet_menu.h"

#include <algorithm>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/header_buttons.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"

namespace v2::ui {

using txt::Text;

InternetMenu& TheInternetMenu() {
  static InternetMenu m;
  return m;
}

void AddInternetMenuItem(InternetMenu& m, int group, int id, txt::View text) {
  // An end mark after an empty group leaves separatorDue as it was, so a line owed by an earlier
  // group is still drawn, once, before the next item that is really added.
  if (group < 0) {
    if (m.addedSinceMark > 0) m.separatorDue = true;
    m.addedSinceMark = 0;
    return;
  }
  // The library's own blank entries are not items: the groups bring their lines.
  if (text.empty()) return;
  // Separators are stored with id 0 as well; without the test for an empty text, a real item with
  // id 0 would be taken for a duplicate.
  for (const MenuRow& r : m.items) {
    if (!r.text.empty() && r.id == id) return;
  }
  // The line is added here and not at the end mark, so neither a last group nor a group of nothing
  // but duplicates leaves a stray separator.
  if (m.separatorDue) {
    m.items.push_back(MenuRow{});
    m.separatorDue = false;
  }
  MenuRow r;
  r.group = group;
  r.id = id;
  r.text = Text(text);
  m.items.push_back(std::move(r));
  ++m.addedSinceMark;
}

void LoadInternetMenuItems(InternetMenu& m, const sys::Library& library) {
  m.items.clear();
  m.separatorDue = false;
  m.addedSinceMark = 0;
  for (int group = 0; group < 3; ++group) {
    // The count comes from outside the program: a negative one gives no items, a huge one stops at
    // 100.
    int n = std::clamp(sys::CallByName<int>(library, "tinet_GetMenuItemsCount", group), 0, 100);
    for (int i = 0; i < n; ++i) {
      const int id = sys::CallByName<int>(library, "tinet_GetMenuItemsID", group, i);
      const char16_t* text = sys::CallByName<const char16_t*>(library, "tinet_GetMenuItemsText", group, i);
      // A null text becomes an empty one, which AddInternetMenuItem drops.
      AddInternetMenuItem(m, group, id, text ? Text(text) : Text());
    }
    AddInternetMenuItem(m, -1, 0, u"");
  }
  ResetButtonRows(m);
}

void ResetButtonRows(InternetMenu& m) {
  m.rows.clear();
  int y = 9;
  // Items A, B, separator, C give A at 9 and B at 28; the separator moves y from 47 to 57, so C
  // stands at 57 and the height is 76 + 4 = 80. With no items the height is 13.
  for (const MenuRow& item : m.items) {
    if (item.text.empty()) {
      if (!m.rows.empty()) m.rows.back().separatorAfter = true;
      y += 10;
      continue;
    }
    MenuRow r = item;
    r.y = y;
    r.hot = false;
    m.rows.push_back(std::move(r));
    y += 19;
  }
  m.lastRow = int(m.rows.size()) - 1;
  m.height = y + 4;
  m.redraw = true;
}

bool HoverButtonRow(InternetMenu& m, int x, int y) {
  bool changed = false;
  // The loop runs through to the end, because the row that was hot before has to be cleared as
  // well as the new one set. Rows are at least 19 apart and 10 high, so no two can be hot
  // together.
  for (MenuRow& r : m.rows) {
    bool hot = x >= 27 && x < 27 + 210 && y >= r.y && y < r.y + 10;
    if (hot != r.hot) {
      r.hot = hot;
      changed = true;
    }
  }
  if (changed) m.redraw = true;
  return changed;
}

void DrawInternetMenu(InternetMenu& m, bool force) {
  if (!m.redraw && !force) return;
  m.redraw = false;
  const skin::MainSkin& s = skin::Main();
  int w = s.internetMenu ? gfx::ImageWidth(s.internetMenu) : 250, h = m.height;
  // The picture has to match the menu's height exactly; dropping it here leads to the branch
  // below, which also fits the window and the gadget to the new size.
  if (m.picture && gfx::ImageHeight(m.picture) != h) {
    gfx::FreeImage(m.picture);
    m.picture = 0;
  }
  if (!m.picture) {
    m.picture = gfx::CreateImage(gfx::kAny, w, h);
    if (m.window && gui::IsWindow(m.window)) gui::ResizeWindow(m.window, -1, -1, w, h);
    if (m.gadget && gui::IsGadget(m.gadget)) gui::ResizeGadget(m.gadget, 0, 0, w, h);
  }
  if (!m.picture || !gfx::StartDrawing(gfx::ImageOutput(m.picture))) return;
  gfx::Box(0, 0, w, h, s.background);
  gfx::DrawingMode(gfx::kModeTransparent);
  if (s.internetMenu) {
    gfx::DrawAlphaImage(s.internetMenu, 0, 0);
    gfx::DrawAlphaImage(s.internetMenu, 0, h - gfx::ImageHeight(s.internetMenu));
    DrawClippedImageAt(s.internetMenu, 0, 0, w, h, 1, 1, w - 2, h - 2);
  }
  if (int font = Frame().font8Bold) gfx::DrawingFont(font);
  // With no rows lastRow is -1 and the loop doesn't run.
  for (int i = 0; i <= m.lastRow; ++i) {
    const MenuRow& r = m.rows[size_t(i)];
    gfx::DrawText(22, r.y, r.text, r.hot ? s.internetActive : s.internetNormal);
    if (r.separatorAfter && s.menuLine) gfx::DrawAlphaImage(s.menuLine, 22, r.y + 19);
    if (s.menuPoint) gfx::DrawAlphaImage(s.menuPoint, 8, r.y + 4);
  }
  gfx::StopDrawing();
  if (m.gadget && gui::IsGadget(m.gadget)) gui::SetGadgetImage(m.gadget, m.picture);
  if (m.window && gui::IsWindow(m.window)) gui::RedrawWindow(m.window);
}

namespace {

void HideInternetMenu(InternetMenu& m) {
  if (m.window && gui::IsWindow(m.window)) gui::CloseWindow(m.window);
  // Zeroed handles and a false open flag make the next InternetMenuPass return at once.
  m.window = m.gadget = 0;
  m.open = false;
  EndHeaderModal(Frame().headerButtons, MainHeader());
  Frame().flags.sectionButton = true;
}

// The library's action of a row; its answers 1 and 7 end the program (7 to start it again).
void ClipActionByIndex(const MenuRow& row) {
  MainFrameState& f = MainFrame();
  using Process = int (*)(intptr_t, int);
  auto fn = reinterpret_cast<Process>(sys::LibrarySymbol(Main().internetLibrary, "tinet_ProcessMenuItem"));
  // A library without this function makes the row do nothing; the menu is closed by then all the
  // same.
  if (!fn) return;
  int r = fn(intptr_t(gui::WindowID(f.window)), row.id);
  if (r == 1) QuitMainProcess(0, 1);
  if (r == 7) QuitMainProcess(2, 1);
}

}  // namespace

void ResumeWhenRestored(InternetMenu& m, const std::function<void(const MenuRow&)>& action) {
  if (!m.open) return;
  const MenuRow* hot = nullptr;
  for (const MenuRow& r : m.rows)
    if (r.hot) hot = &r;
  // The row is copied, so the action works on its own data whatever happens to m.rows meanwhile.
  // The menu is hidden before the action runs, because the action may end the program.
  const MenuRow chosen = hot ? *hot : MenuRow{};
  HideInternetMenu(m);
  if (hot && action) action(chosen);
  for (MenuRow& r : m.rows) r.hot = false;
  m.redraw = true;
  if (MainFrame().tellManager) MainFrame().tellManager(u"resume");
}

void OpenInternetMenu(int x) {
  InternetMenu& m = TheInternetMenu();
  MainFrameState& f = MainFrame();
  if (!f.window) return;
  // Has to come before the window is opened: the layout done in here sets m.height, which the
  // window and the gadget take as their size.
  LoadInternetMenuItems(m, Main().internetLibrary);
  if (!Frame().font8Bold) Frame().font8Bold = gfx::LoadFont(gfx::kAny, u"Arial", 8, gfx::kFontBold);
  const skin::MainSkin& s = skin::Main();
  int w = s.internetMenu ? gfx::ImageWidth(s.internetMenu) : 250;
  const int left = gui::WindowX(f.window) + x, top = gui::WindowY(f.window) + 98;
  m.window = gui::OpenWindow(gui::kAny, left, top, w, m.height, u"",
                             gui::kWindowBorderless | gui::kWindowInvisible | gui::kWindowNoTaskbar | gui::kWindowTopmost);
  // The open flag isn't set on this path, so ResumeWhenRestored won't run for this menu; the
  // header's modal state has to be ended here instead.
  if (!m.window) {
    EndHeaderModal(Frame().headerButtons, MainHeader());
    return;
  }
  gui::UseGadgetList(m.window);
  // A picture left from the last opening would keep DrawInternetMenu from making a new one when
  // the height is unchanged, even if the skin's width differs.
  if (m.picture) gfx::FreeImage(m.picture);
  m.picture = 0;
  m.gadget = gui::ImageGadget(gui::kAny, 0, 0, w, m.height, 0);
  DrawInternetMenu(m, true);
  m.alpha = 0;
  // The press that opened the menu is not one on it; any after it, made while the menu fades
  // in, are.
  gui::SkipPresses(m.presses);
  FadeWindow(m.window, left, top, w, m.height, f.tellManager);
  m.open = true;
}

void InternetMenuPass() {
  InternetMenu& m = TheInternetMenu();
  if (!m.open) return;
  if (!m.window || !gui::IsWindow(m.window)) {
    // The window is gone without a choice: clearing the hover first, and passing no action, closes
    // the menu without running a row.
    for (MenuRow& r : m.rows) r.hot = false;
    ResumeWhenRestored(m, nullptr);
    return;
  }
  int x = gui::DesktopMouseX() - gui::WindowX(m.window), y = gui::DesktopMouseY() - gui::WindowY(m.window);
  bool inside = x >= 0 && y >= 0 && x < gui::WindowWidth(m.window) && y < gui::WindowHeight(m.window);
  HoverButtonRow(m, x, y);
  DrawInternetMenu(m, false);
  if (m.alpha < 255) {
    m.alpha = FadeStep(m.alpha, kMenuFadeStep, 255);
    SetWindowAlpha(m.window, int(m.alpha));
    if (m.alpha >= 255) gui::SetWindowCursor(m.window, gui::kCursorDefault);
  }
  // A left press anywhere on the display, also on the wall (another process's window), at its
  // place however short: on a row it chooses that row, between rows the menu stays, elsewhere
  // it closes.
  for (gui::Press press; gui::NextPress(m.presses, press);) {
    if (!press.down || press.button != 1) continue;
    x = press.x - gui::WindowX(m.window);
    y = press.y - gui::WindowY(m.window);
    inside = press.window == m.window && x >= 0 && y >= 0 && x < gui::WindowWidth(m.window) &&
             y < gui::WindowHeight(m.window);
    // The hover is worked out again at the place of the press, since the pointer may have moved
    // since. A press outside is passed as -1, -1, which lies on no row and so clears them all.
    HoverButtonRow(m, inside ? x : -1, inside ? y : -1);
    const bool hot = std::any_of(m.rows.begin(), m.rows.end(), [](const MenuRow& r) { return r.hot; });
    if (inside && !hot) continue;  // between rows: the menu stays
    ResumeWhenRestored(m, ClipActionByIndex);
    // The menu's window is closed now, so later presses must not be measured against it.
    return;
  }
}

}  // namespace v2::ui
