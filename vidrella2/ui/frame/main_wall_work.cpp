#include "vidrella2/ui/frame/main_wall_work.h"

#include <X11/keysym.h>

#include <cstdint>
#include <optional>

#include "platform/gui/read_mark.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/player/control_bar.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/player/player_window.h"
#include "vidrella2/ui/frame/tab_strip.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/wall/wall_scrollbar.h"

namespace v2 {

namespace {
// The video manager draws a wall frame at most every 30 ms.
constexpr int64_t kBarFrameMs = 30;
}  // namespace

void FullScreenFocusPass() {
  // The full-screen window holds the keyboard: the video manager hears that the search field
  // lost it, and the mouse state stays current for the return.
  const bool searchFocused = gui::GetActiveWindow() == kMainWindow && gui::GetActiveGadget() == kSearchField;
  wall::SendFocusState(wall::MainFocusState(), gui::DesktopMouseX(), gui::DesktopMouseY(), searchFocused,
                       Channel().videoManagerWindow != 0, [](txt::View record) { SendCommand(record, 0); });
}

void RunMainWallWork(MainDispatcher& d) {
  if (!gui::IsWindow(kMainWindow)) return;
  CommandChannel& ch = Channel();
  const int desktopX = gui::DesktopMouseX(), desktopY = gui::DesktopMouseY();
  // The window's place, the manager's window and the view state are asked of the server again
  // only when the display sent something since: they all come with events (a window manager
  // that moves our frame tells the window so), and a new manager's window with its handshake.
  static xwin::ReadMark mark;
  static std::optional<xwin::Geometry> g;
  static bool connected = false;
  static txt::Text viewState;
  if (xwin::ReadAgain(mark, xwin::kUntilAnEvent, ch.videoManagerWindow)) {
    g = xwin::GetGeometry(gui::WindowID(kMainWindow));
    connected = ch.videoManagerWindow && xwin::IsWindow(ch.videoManagerWindow);
    viewState = ch.mainViewStateEdit ? xwin::GetText(ch.mainViewStateEdit).value_or(txt::Text()) : txt::Text();
  }
  const int mx = desktopX - (g ? g->rootX : gui::WindowX(kMainWindow));
  const int my = desktopY - (g ? g->rootY : gui::WindowY(kMainWindow));
  const bool left = gui::MouseButtonDown(1);
  auto send = [](txt::View record) { SendCommand(record, 0); };

  // Focus of the search field, told to the video manager once per change.
  const bool searchFocused = gui::GetActiveWindow() == kMainWindow && gui::GetActiveGadget() == kSearchField;
  // The video manager's window lies in the child host panel once it runs.
  const int host = gui::IsGadget(kChildHostPanel) ? kChildHostPanel : kScreenContainer;
  wall::SendFocusState(wall::MainFocusState(), desktopX, desktopY, searchFocused, connected, send);
  // A click on the wall takes the keyboard from the search field, as a click on any window
  // does: the arrow keys then move the wall's focus instead of the field's caret. The wall is
  // the video manager's window, so its presses reach us as another program's, at their place.
  // The scroll bar below takes the last press on the main window itself, at its place.
  static gui::PressReader presses;
  bool wallPressed = false;
  std::optional<gui::Press> barPress;
  for (gui::Press press; gui::NextPress(presses, press);) {
    if (!press.down || press.button != 1 || (press.window && press.window != kMainWindow)) continue;
    if (press.window == kMainWindow) barPress = press;
    if (!gui::IsGadget(host)) continue;
    const int px = press.x - (g ? g->rootX : gui::WindowX(kMainWindow)) - gui::GadgetX(host);
    const int py = press.y - (g ? g->rootY : gui::WindowY(kMainWindow)) - gui::GadgetY(host);
    // A later press on the main window itself (into the search field) has already put the
    // keyboard where the user wants it.
    const bool onWall = px >= 0 && py >= 0 && px < gui::GadgetWidth(host) && py < gui::GadgetHeight(host);
    wallPressed = onWall || (wallPressed && !press.window);
  }
  if (searchFocused && wallPressed) gui::SetActiveGadget(host);

  // The wall's scroll bar. A section switch marks the bar as not placed.
  wall::ScrollBar& bar = wall::MainScrollBar();
  if (d.easing[0] <= wall::kNotPlaced) wall::ResetScrollBarPlacement(bar);
  if (!left) bar.drag = false;
  wall::ScrollBarInput in;
  in.width = gui::WindowWidth(kMainWindow);
  in.height = gui::WindowHeight(kMainWindow);
  in.viewState = viewState;
  in.section = d.section;
  in.wallActive = d.wallActive;
  in.leftPressed = barPress.has_value();
  in.mouseX = barPress ? barPress->x - (g ? g->rootX : gui::WindowX(kMainWindow)) : mx;
  in.mouseY = barPress ? barPress->y - (g ? g->rootY : gui::WindowY(kMainWindow)) : my;
  for (const ui::StripTab& t : ui::MainTabStrip().tabs) in.tabOrder.push_back(t.number);
  if (wall::UpdateWallScrollBar(bar, in, connected ? std::function<void(txt::View)>(send) : nullptr))
    TestDumpLine("main.log", u"sent scrollview");
  d.easing[0] = bar.barCurrent;
  d.easing[1] = bar.turnCurrent;
  // The bar eases on every pass of the loop, a thousand a second while the wall moves; its
  // picture follows at the wall's own frame pace: each repaint sends the whole frame to the
  // display, which would otherwise cost the X server and this process more than the wall.
  static int64_t lastBarPaint = 0;
  const int64_t now = ClockMilliseconds();
  if (bar.redraw && (now - lastBarPaint >= kBarFrameMs || now < lastBarPaint)) {
    // The bar is drawn into the overview strip of the bottom bar.
    bar.redraw = false;
    lastBarPaint = now;
    ui::Frame().flags.overview = true;
    if (d.hooks.requestRedraw) d.hooks.requestRedraw();
  }

  RunMainControlBar(d);

  // Left Alt + Enter on the main window plays the clip full screen.
  if (!d.hooks.fullScreen) d.hooks.fullScreen = InFullScreen;
  if (!d.hooks.enablePlayerControls) d.hooks.enablePlayerControls = [&d](bool on) { EnablePlayerControls(d, on); };
  const bool altEnter = FullScreenAltEnter().Step(xwin::KeyDown(XK_Alt_L), xwin::KeyDown(XK_Return));
  if (altEnter && d.player.st.playerState == 2 && gui::GetActiveWindow() == kMainWindow) PlayerWindowLoop(d);
}

}  // namespace v2
