/*
 * Helpers for start-up, the window code and the main loop, all working on shared state rather than
 * objects of their own. The splash keeps its window and picture in the `Program` record, so
 * showing and closing it can be repeated. `GetTaskbarInfo` runs in two steps: the gap between
 * desktop and work area gives a taskbar edge and band, and these give the rectangle stored behind
 * `CurrentWorkArea`. `SamplePass` overwrites one static sample, so its fields hold from one call
 * to the next.
 */
#include "vidrella1/ui/window/system_utils.h"

#include "platform/gfx/decode.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella1/core/language.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/start_pieces.h"
#include "vidrella2/ui/frame/window_utils.h"
#include "vidrella2/ui/skin/tiled_background.h"

namespace v1 {

// --- splash -------------------------------------------------------------------------------

int MakeSplashPicture() { return v2::MakeSplashImage(kVersion); }

void ShowSplashWindow() {
  Program& p = P();
  // A splash window that still exists is shown again instead of opening a second one.
  if (p.splashWindow && gui::IsWindow(p.splashWindow)) {
    gui::HideWindow(p.splashWindow, false);
    return;
  }
  if (!p.splashImage) p.splashImage = MakeSplashPicture();
  if (!p.splashImage) return;  // no picture, no splash
  // Opened invisible, so that the picture is in place as its background before the window appears.
  p.splashWindow = gui::OpenWindow(gui::kAny, 0, 0, gfx::ImageWidth(p.splashImage), gfx::ImageHeight(p.splashImage),
                                   kSplashTitle,
                                   gui::kWindowBorderless | gui::kWindowScreenCentred | gui::kWindowNoTaskbar |
                                       gui::kWindowInvisible);
  if (!p.splashWindow) return;
  v2::ui::SetWindowBackImage(p.splashWindow, p.splashImage);
  gui::HideWindow(p.splashWindow, false);
  gui::DisableWindow(p.splashWindow, true);
  gui::SetWindowCursor(p.splashWindow, gui::kCursorWait);
  // Handles waiting events so the splash can paint while start-up is busy; it stops at the first
  // empty answer, and after 100 events at the latest.
  for (int i = 0; i < 100 && gui::WindowEvent(); ++i) {
  }
}

void CloseSplashWindow() {
  Program& p = P();
  if (p.splashWindow && gui::IsWindow(p.splashWindow)) gui::CloseWindow(p.splashWindow);
  // Cleared even if the window was already gone, so the next show opens a new one; the picture
  // stays for reuse.
  p.splashWindow = 0;
}

// --- missing player -----------------------------------------------------------------------

void FlashMissingWindow() {
  Program& p = P();
  if (!gui::Initialised()) return;
  if (p.mainWindow) gui::DisableWindow(p.mainWindow, true);
  unsigned flags = gui::kWindowScreenCentred;
  if (p.settings.playersOnTop) flags |= gui::kWindowTopmost;
  const int window = gui::OpenWindow(gui::kAny, 0, 0, 790, 580, kMainWindowTitle, flags);
  if (window) {
    gui::UseGadgetList(window);
    // No web view here: the page is named and opened in the user's browser on a click.
    gui::TextGadget(gui::kAny, 20, 20, 750, 60, T("VDL_Plugin_missing") + u"\n" + T("VDL_Download_Plugin") + u":");
    gui::HyperLinkGadget(gui::kAny, 20, 90, 750, 20, kPlayerDownloadPage, kPlayerDownloadPage);
    gui::TextGadget(gui::kAny, 5, 562, 680, 18, kPlayerDownloadPage);
    const int close = gui::ImageGadget(gui::kAny, 690, 560, 100, 20, ButtonImage(T("VDL_Close"), 100, 20));
    for (;;) {
      const int event = gui::WaitWindowEvent(100);
      // A wait that runs out gives 0 and goes round again; events of other windows are taken here
      // and dropped.
      if (!event || gui::EventWindow() != window) continue;
      if (event == gui::kEventClose) break;
      if (event == gui::kEventGadget && gui::EventGadget() == close) break;
    }
    gui::CloseWindow(window);
  }
  // Stands outside the block above, so the main window is enabled again even when the notice could
  // not be opened.
  if (p.mainWindow) {
    gui::DisableWindow(p.mainWindow, false);
    gui::SetActiveWindow(p.mainWindow);
  }
}

// --- work area ----------------------------------------------------------------------------

ScreenRect WorkAreaBesideTaskbar(TaskbarEdge edge, const ScreenRect& t, int dw, int dh, const ScreenRect& current) {
  switch (edge) {
    case TaskbarEdge::Bottom: return {0, 0, dw, t.y};
    case TaskbarEdge::Top: return {0, t.y + t.height, dw, dh - (t.y + t.height)};
    case TaskbarEdge::Left: return {t.x + t.width, 0, dw - (t.x + t.width), dh};
    case TaskbarEdge::Right: return {0, 0, t.x, dh};
    case TaskbarEdge::None: break;
  }
  return current;
}

// The sides are tried in the order bottom, top, left, right, and the first gap wins. A 1920 x 1080
// desktop with a work area of 1920 x 1040 at (0, 0) has 1040 < 1080, so `t` becomes {0, 1040,
// 1920, 40} and the edge Bottom. `t` is left untouched when None is returned.
TaskbarEdge TaskbarFromWorkArea(const ScreenRect& d, const ScreenRect& w, ScreenRect& t) {
  if (w.width <= 0 || w.height <= 0) return TaskbarEdge::None;
  if (w.y + w.height < d.y + d.height) {
    t = {d.x, w.y + w.height, d.width, d.y + d.height - (w.y + w.height)};
    return TaskbarEdge::Bottom;
  }
  if (w.y > d.y) {
    t = {d.x, d.y, d.width, w.y - d.y};
    return TaskbarEdge::Top;
  }
  if (w.x > d.x) {
    t = {d.x, d.y, w.x - d.x, d.height};
    return TaskbarEdge::Left;
  }
  if (w.x + w.width < d.x + d.width) {
    t = {w.x + w.width, d.y, d.x + d.width - (w.x + w.width), d.height};
    return TaskbarEdge::Right;
  }
  return TaskbarEdge::None;
}

// Starts as all zeros; `GetTaskbarInfo` takes a width of 0 to mean that it was not set yet.
ScreenRect& CurrentWorkArea() {
  static ScreenRect area;
  return area;
}

void GetTaskbarInfo() {
  if (!gui::Initialised() || gui::ExamineDesktops() < 1) return;
  const gui::Rect desk = gui::DesktopRect(0), work = gui::WorkArea(0);
  const ScreenRect d{desk.x, desk.y, desk.width, desk.height};
  ScreenRect taskbar;
  const TaskbarEdge edge = TaskbarFromWorkArea(d, {work.x, work.y, work.width, work.height}, taskbar);
  ScreenRect& area = CurrentWorkArea();
  // Without a taskbar the whole desktop is the work area.
  if (edge == TaskbarEdge::None && area.width == 0) area = d;
  area = WorkAreaBesideTaskbar(edge, taskbar, desk.width, desk.height, area);
}

// --- icon ---------------------------------------------------------------------------------

int LoadProgramIcon() { return v2::MakeBuiltInImage(); }

// --- readers ------------------------------------------------------------------------------

Text GetSpecialFolder(int folderId) {
  if (folderId != 26) return {};
  Text f = sys::ApplicationDataFolder();
  if (f.empty()) return {};
  // Either kind of slash counts as the trailing separator; `back()` needs the empty case to have
  // returned above.
  if (f.back() != u'/' && f.back() != u'\\') f += u'/';
  return f;
}

// --- fonts ---------------------------------------------------------------------

int LoadSkinFont(View fontText) {
  const v2::FontSpec f = v2::FontFromSpec(fontText);
  return gfx::LoadFont(gfx::kAny, f.face, f.pointSize,
                       (f.bold ? gfx::kFontBold : gfx::kFontNormal) | (f.italic ? gfx::kFontItalic : gfx::kFontNormal));
}

// --- per-pass sampling ------------------------------------------------------------------

PassSample& Sample() {
  static PassSample s;
  return s;
}

void SamplePass() {
  PassSample& s = Sample();
  if (!gui::Initialised()) return;
  // Saved before `top` is overwritten below.
  s.previousTop = s.top;
  s.foreground = gui::GetActiveWindow();
  s.top = s.foreground;  // the program's windows are all top-level
  // The window under the cursor's previous place is the one the previous answer named: asking
  // the server for it again would cost a round trip on every pass.
  static xwin::WindowId previousChild = 0;
  const xwin::PointerState pointer = xwin::QueryPointer();
  // Takes the window found by the pass before, then stores this pass's for the next; the first
  // pass reports 0.
  s.underCursor = previousChild;
  previousChild = pointer.child;
  // The movement needs the old position, so it comes before `x` and `y` are replaced: from 100 to
  // 130 gives `dx` 30. The first sample measures from (0, 0).
  s.dx = pointer.x - s.x;
  s.dy = pointer.y - s.y;
  s.x = pointer.x;
  s.y = pointer.y;
}

}  // namespace v1
