#include "vidrella2/ui/player/player_window.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/menus/category_popup.h"
#include "vidrella2/ui/player/control_bar.h"
#include "vidrella2/ui/player/player_page.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/player/fullscreen_bar.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/main_wall_work.h"
#include "vidrella2/ui/player/player_icons.h"
#include "vidrella2/ui/player/status_line.h"

namespace v2 {

namespace {

bool g_controlsEnabled = false;
bool g_fullScreen = false;

int Nearest(double v) { return int(std::lround(v)); }

}  // namespace

PlayerRect PlayerWindowPlace(int containerX, int containerY, const PlayerRect& clip, bool glow) {
  if (!glow) return {containerX + clip.x, containerY + clip.y, clip.width, clip.height};
  return {containerX + clip.x + 5, containerY + clip.y + 5, Nearest(clip.width * 0.65), Nearest(clip.height * 0.65)};
}

PlayerRect PlayerShownPart(const PlayerRect& player, const PlayerRect& wall, int coverLeft) {
  const int left = std::max(player.x, wall.x), top = std::max(player.y, wall.y);
  const int right = std::min({player.x + player.width, wall.x + wall.width, coverLeft});
  const int bottom = std::min(player.y + player.height, wall.y + wall.height);
  if (right <= left || bottom <= top) return {};
  return {left - player.x, top - player.y, right - left, bottom - top};
}

bool FitPlayerToVideo(int videoWidth, int videoHeight, int areaWidth, int areaHeight, int startWidth,
                      int startHeight, PlayerRect& out) {
  if (videoWidth == 0 || videoHeight == 0) return false;
  if (areaWidth <= 0 || areaHeight <= 0) return false;
  const double v = double(videoWidth) / videoHeight;
  const double f = double(areaWidth) / areaHeight;
  // A window that had no size yet when full screen began has no shape of its own: the
  // video's shape stands in for it.
  double a = startWidth > 0 && startHeight > 0 ? double(startWidth) / startHeight : v;
  if (std::fabs(a - v) < 0.01) a = v;
  if (a >= f || v <= a) {
    out = {0, 0, areaWidth, areaHeight};
  } else if (v < f) {
    int height = Nearest(v / a * areaHeight);
    int width = Nearest(a * height);
    out = {Nearest(-(width - areaWidth) * 0.5), Nearest(-(height - areaHeight) * 0.5), width, height};
  } else {
    int height = Nearest(areaWidth / a);
    out = {0, Nearest(-(height - areaHeight) * 0.5), areaWidth, height};
  }
  return true;
}

int MonitorForWindow(const std::vector<PlayerRect>& monitors, const PlayerRect& window) {
  if (monitors.empty()) return -1;
  const double cx = window.x + window.width * 0.5, cy = window.y + window.height * 0.5;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const PlayerRect& m = monitors[i];
    if (cx >= m.x && cy >= m.y && cx < m.x + m.width && cy < m.y + m.height) return int(i);
  }
  return int(monitors.size()) - 1;
}

bool FullScreenIdle::Step(int64_t now, bool moved, bool pressed, bool clickOnPlayerOrBar, int mouseY,
                          int areaHeight) {
  if (moved || pressed) {
    activityTick = now;
    cursorHidden = false;
  } else if (!cursorHidden && now - activityTick > kCursorIdleMs) {
    cursorHidden = true;
  }
  if (barVisible && now - activityTick > kBarIdleMs) barVisible = false;
  if ((moved && mouseY > areaHeight - barFullHeight) || clickOnPlayerOrBar) {
    barVisible = true;
    activityTick = now;
  }
  const int target = barVisible ? barFullHeight : 0;
  if (barShownHeight == target) return false;
  int step = std::max(1, std::abs(target - barShownHeight) / 4);
  barShownHeight += target > barShownHeight ? step : -step;
  return true;
}

bool AltEnterLatch::Step(bool altDown, bool enterDown) {
  if (!(altDown && enterDown)) {
    latched = false;
    return false;
  }
  if (latched) return false;
  latched = true;
  return true;
}

void EnablePlayerControls(MainDispatcher& d, bool enable) {
  g_controlsEnabled = enable;
  ui::EnablePlayerButtons(enable);
  if (d.hooks.enablePlayButton) d.hooks.enablePlayButton(enable);
  if (d.hooks.redrawPlayerBar) d.hooks.redrawPlayerBar();
}

bool PlayerControlsEnabled() { return g_controlsEnabled; }

bool InFullScreen() { return g_fullScreen; }

bool PlayerWindowVisibleWide() {
  return gui::IsWindow(kPlayerWindow) && gui::WindowVisible(kPlayerWindow) && gui::WindowWidth(kPlayerWindow) > 1;
}

// The video manager's window shares the main window with the player; its embedding and every
// resize of its host panel may stack it over the picture. The player draws its picture into a
// window of its own, which the server exposes when it comes to the front, so nothing needs to
// be painted here. In full screen the player lies in the full-screen window, under its bar.
void KeepPlayerWindowInFront() {
  if (g_fullScreen || !PlayerWindowVisibleWide()) return;
  xwin::Raise(gui::WindowID(kPlayerWindow));
}

namespace {

bool g_refitFullScreen = false;

PlayerRect MainWindowRect() {
  return {gui::WindowX(kMainWindow), gui::WindowY(kMainWindow), gui::WindowWidth(kMainWindow),
          gui::WindowHeight(kMainWindow)};
}

void Send(MainDispatcher& d, txt::View word, txt::View argument = u"") {
  if (d.hooks.send) d.hooks.send(txt::Text(word) + kWordSeparator + txt::Text(argument));
}

// The presses on the picture, in the window and in full screen alike, from one reader: what
// full screen took (the double click that ends it) is not taken again once the picture is back
// in the window.
gui::PressReader& PlayerPresses() {
  static gui::PressReader reader;
  return reader;
}
gui::ClickPairing& PlayerPairing() {
  static gui::ClickPairing pairing;
  return pairing;
}

}  // namespace

void ShowFullScreenPlayer() {
  if (!g_fullScreen) return;
  // The next clip fills the full-screen window again once its video size is known.
  g_refitFullScreen = true;
  if (gui::IsWindow(kPlayerWindow)) gui::HideWindow(kPlayerWindow, false);
}

void PlayerWindowLoop(MainDispatcher& d) {
  if (g_fullScreen || !gui::IsWindow(kPlayerWindow)) return;
  g_fullScreen = true;
  MainPlayer& p = d.player;
  // 1.
  const bool panelShown = gui::IsGadget(kChildHostPanel);
  if (panelShown) gui::HideGadget(kChildHostPanel, true);
  Send(d, u"startfullscreen");
  // 2. The monitor that holds the main window's centre; its work area is the player's area.
  std::vector<PlayerRect> monitors;
  for (int i = 0, n = gui::ExamineDesktops(); i < n; ++i) {
    gui::Rect r = gui::DesktopRect(i);
    monitors.push_back({r.x, r.y, r.width, r.height});
  }
  PlayerRect area = {0, 0, 1024, 768};
  int monitor = MonitorForWindow(monitors, MainWindowRect());
  if (monitor >= 0) {
    gui::Rect work = gui::WorkArea(monitor);
    area = work.width > 0 && work.height > 0 ? PlayerRect{work.x, work.y, work.width, work.height} : monitors[size_t(monitor)];
  }
  const PlayerRect old = {gui::WindowX(kPlayerWindow), gui::WindowY(kPlayerWindow), gui::WindowWidth(kPlayerWindow),
                          gui::WindowHeight(kPlayerWindow)};
  const bool wasShown = gui::WindowVisible(kPlayerWindow);
  // 3, 4.
  const ui::FullScreenBarLayout layout = ui::LayoutFullScreenBar();
  const int barW = layout.width, barH = layout.height;
  const txt::Text title = State().productTitle + u" Player";
  const int window = gui::OpenWindow(gui::kAny, area.x, area.y, area.width, area.height, title,
                                     gui::kWindowBorderless | gui::kWindowTopmost);
  const int barWindow = window ? gui::OpenWindow(gui::kAny, area.x + area.width / 2 - barW / 2,
                                                 area.y + area.height - barH, barW, barH, title,
                                                 gui::kWindowBorderless | gui::kWindowTopmost | gui::kWindowNoTaskbar)
                               : 0;
  bool leave = !window || !barWindow;
  bool quitAfter = false;
  bool closed = false;  // the clip was closed from the bar: the player stays hidden
  enum Request { kNone, kDownload, kBrowser } request = kNone;
  int barImage = 0;
  if (!leave) {
    gui::SetWindowColor(window, gfx::Rgb(0, 0, 0));
    gui::StickyWindow(window, true);
    gui::StickyWindow(barWindow, true);
    gui::SetWindowShapeRoundRect(barWindow, 10, 10);
    // The player's own window moves into the full-screen window: what plays into it goes on
    // playing, and it keeps its mouse events.
    leave = !gui::MoveChildWindow(kPlayerWindow, window, 0, 0);
    if (!leave) {
      // Nothing covers the picture here: the cut the wall gave it goes.
      gui::ClearWindowShape(kPlayerWindow);
      gui::ResizeWindow(kPlayerWindow, 0, 0, area.width, area.height);
      gui::HideWindow(kPlayerWindow, false);
      // A window manager stacks keep-above windows among themselves: the bar is tied to the
      // full-screen window so that it stays in front of the picture.
      gui::KeepWindowAbove(barWindow, window);
    }
  }
  // 5, 6.
  FullScreenIdle idle;
  idle.barFullHeight = idle.barShownHeight = barH;
  idle.activityTick = ClockMilliseconds();
  bool fitted = false, leftWasDown = gui::MouseButtonDown(1), leftHeld = leftWasDown;
  // The presses before the full screen are not its concern.
  gui::PressReader& presses = PlayerPresses();
  gui::SkipPresses(presses);
  PlayerPairing() = {};
  xwin::PointerState last = xwin::QueryPointer();
  int64_t lastPaint = 0;
  int shownCursor = -1;
  int hovered = -1, held = -1, paintedHover = -2, paintedHeld = -2;
  int64_t passes = 0, lastMeasure = idle.activityTick;
  g_refitFullScreen = false;
  while (!leave) {
    const int64_t now = ClockMilliseconds();
    FullScreenFocusPass();
    DispatchChildCommands(d);
    // The animations keep their pace: milliseconds per pass, measured every fifth pass.
    if (++passes % 5 == 0) {
      MainProcess& m = Main();
      m.speedFactor = std::clamp(NextSpeedFactor(m.speedFactor, now - lastMeasure), 0.1, 10.0);
      lastMeasure = now;
    }
    if (g_refitFullScreen) {
      g_refitFullScreen = false;
      fitted = false;
      gui::ResizeWindow(kPlayerWindow, 0, 0, area.width, area.height);
    }
    if (!fitted) {
      PlayerRect r;
      fitted = FitPlayerToVideo(p.st.videoWidth, p.st.videoHeight, area.width, area.height, old.width, old.height, r);
      if (fitted) gui::ResizeWindow(kPlayerWindow, r.x, r.y, r.width, r.height);
    }
    xwin::PointerState ptr = xwin::QueryPointer();
    // The left button's presses and releases on our windows, one a pass at its place, so that a
    // click shorter than a pass is still a press and then a release.
    bool stepped = false, doubled = false;
    for (gui::Press e; !stepped && gui::NextPress(presses, e);) {
      const bool twice = gui::PairClick(PlayerPairing(), e);
      if (e.button != 1 || !e.window) continue;
      // A double click on the picture or the black around it, not on the bar.
      doubled = twice && (e.window == window || e.window == kPlayerWindow);
      leftHeld = e.down;
      ptr.x = e.x;
      ptr.y = e.y;
      stepped = true;
    }
    // A release no window of ours heard of (another program took the pointer) ends the press.
    if (!stepped && !ptr.left) leftHeld = false;
    const bool moved = ptr.x != last.x || ptr.y != last.y;
    const bool down = leftHeld;
    const bool press = down && !leftWasDown;
    const bool release = !down && leftWasDown;
    last = ptr;
    leftWasDown = down;
    const int barX = area.x + area.width / 2 - barW / 2;
    const int barY = area.y + area.height - idle.barShownHeight;
    const bool overBar = ptr.x >= barX && ptr.x < barX + barW && ptr.y >= barY && ptr.y < barY + barH &&
                         idle.barShownHeight > 0;
    const bool onArea = ptr.x >= area.x && ptr.y >= area.y && ptr.x < area.x + area.width && ptr.y < area.y + area.height;
    const bool wasVisible = idle.barVisible;
    if (idle.Step(now, moved, press, press && onArea, ptr.y - area.y, area.height)) {
      gui::ResizeWindow(barWindow, barX, area.y + area.height - idle.barShownHeight, -1, -1);
    }
    // Brought to the front again whenever it comes back.
    if (idle.barVisible && !wasVisible) gui::KeepWindowAbove(barWindow, window);
    const int cursor = idle.cursorHidden ? gui::kCursorHidden : gui::kCursorDefault;
    if (cursor != shownCursor) {
      gui::SetWindowCursor(window, cursor);
      gui::SetWindowCursor(kPlayerWindow, cursor);
      shownCursor = cursor;
    }
    // The category chooser takes the clicks while it is open.
    ui::CategoryPopup& chooser = ui::TheCategoryPopup();
    const bool chooserOpen = chooser.open;
    ui::CategoryPopupPass(chooser, Main().speedFactor > 0 ? std::clamp(Main().speedFactor, 0.1, 10.0) : 1.0);
    // The control bar works in its own window's coordinates.
    hovered = overBar && !chooserOpen ? ui::FullScreenBarButtonAt(layout, ptr.x - barX, ptr.y - barY) : -1;
    if (press) held = hovered;
    if (idle.barVisible && !chooserOpen) {
      ControlBarInput in;
      in.width = barW;
      in.height = barH;
      in.mouseX = ptr.x - barX;
      in.mouseY = ptr.y - barY;
      in.leftClick = press && overBar;
      in.leftHeld = down;
      PlayerControlBar(d, MainControlBar(), in);
    }
    ui::MainStatusPass(hovered);
    FeedPlayerBar(p.st, MainControlBar(), ui::Frame());
    // 8. A released button that is still under the pointer acts.
    if (release) {
      const int acted = held >= 0 && held == hovered ? held : -1;
      held = -1;
      if (acted == ui::kButtonPlay || acted == ui::kButtonPause) {
        SetPlaying(p.st, p.record, MakePlayerHooks(d), acted == ui::kButtonPlay, true);
      }
      switch (acted - int(ui::kButtonIcon0)) {
        case skin::kIconOverview:
          Send(d, u"stopplayview");
          closed = true;
          leave = true;
          break;
        case skin::kIconFullscreen:
          leave = true;
          break;
        case skin::kIconDownloadManager:
          if (!p.pageUrl.empty()) request = kDownload;
          leave = request == kDownload;
          break;
        case skin::kIconCopyUrl:
          gui::SetClipboardText(p.pageUrl);
          break;
        case skin::kIconOpenWebsite:
          request = kBrowser;
          leave = true;
          break;
        case skin::kIconInfo:
          ui::SetClipInformation(d, !d.clipInfos);
          break;
        case skin::kIconFavourite: {
          // Above the button, over the full-screen window.
          const ui::FullScreenBarLayout::Place& b = layout.buttons[size_t(skin::kIconFavourite)];
          chooser.take = [&d, window, barWindow](int entry) {
            // Entry 0 asks for a new category's name: its dialog must not open under the
            // full-screen windows, which otherwise stay above everything.
            const bool asks = entry == 0;
            if (asks) {
              gui::StickyWindow(window, false);
              gui::StickyWindow(barWindow, false);
            }
            ui::AddToCategoryEntry(d, wall::CategoryPopupList(), entry);
            if (asks) {
              gui::StickyWindow(window, true);
              gui::StickyWindow(barWindow, true);
            }
          };
          // The wall is paused for the whole of full screen: closing the chooser must not let
          // it run behind the player.
          chooser.tell = nullptr;
          ui::OpenCategoryPopup(chooser, 3, barX + b.x, barY + b.y - 2, d.categories, window);
          break;
        }
        default:
          break;
      }
    }
    // A double click on the picture ends full screen.
    if (doubled && !overBar && !MainControlBar().seekDrag && !MainControlBar().volumeDrag) leave = true;
    // Window events: a close request ends full screen. What other windows receive meanwhile
    // waits for the main loop.
    for (int event = gui::WindowEvent(); event != 0; event = gui::WindowEvent()) {
      const int from = gui::EventWindow();
      if (event == gui::kEventClose) {
        leave = true;
        // The main window's close request is not lost: the program quits once the windows
        // are back in their places.
        if (from == kMainWindow) quitAfter = true;
      } else if (from != window && from != barWindow && from != kPlayerWindow) {
        gui::KeepEvent();
      }
    }
    if (xwin::KeyDown(XK_Escape)) leave = true;
    if (FullScreenAltEnter().Step(xwin::KeyDown(XK_Alt_L), xwin::KeyDown(XK_Return))) leave = true;
    const bool looksChanged = hovered != paintedHover || held != paintedHeld || ui::Frame().flags.controlBar ||
                              ui::Frame().flags.button;
    if (idle.barVisible && (looksChanged || now - lastPaint >= 250)) {
      lastPaint = now;
      paintedHover = hovered;
      paintedHeld = held;
      ui::PaintFullScreenBar(barImage, layout, hovered, held);
      if (barImage) gui::SetWindowBackground(barWindow, barImage, false);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // 7. Everything back where it was, also when the full-screen window could not be opened.
  ui::CloseCategoryPopup(ui::TheCategoryPopup());
  if (barWindow) gui::CloseWindow(barWindow);
  gui::HideWindow(kPlayerWindow, true);
  gui::MoveChildWindow(kPlayerWindow, kMainWindow, old.x, old.y);
  gui::ResizeWindow(kPlayerWindow, old.x, old.y, old.width, old.height);
  gui::SetWindowCursor(kPlayerWindow, gui::kCursorDefault);
  if (window) gui::CloseWindow(window);
  if (barImage) gfx::FreeImage(barImage);
  if (panelShown) gui::HideGadget(kChildHostPanel, false);
  if (p.st.playerState == 2 && (wasShown || p.windowPlaced) && !closed) {
    if (p.windowPlaced) PlacePlayer(d);
    else gui::HideWindow(kPlayerWindow, false);
  }
  // The main window's painters run again over everything the full-screen windows covered.
  ui::SetAllRedrawFlags();
  Send(d, u"stopfullscreen");
  // 8.
  if (request == kBrowser && !p.pageUrl.empty()) gui::OpenWithShell(p.pageUrl);
  if (request == kDownload) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SendClipDownload(d);
  }
  // 9. A click in the window right after does not pair with the last one in full screen.
  PlayerPairing() = {};
  g_fullScreen = false;
  gui::ReturnKeptEvents();
  if (quitAfter) QuitMainProcess(0, 1);
}

bool HandlePlayerWindowEvent(MainDispatcher& d, int event) {
  if (gui::EventWindow() != kPlayerWindow || g_fullScreen || event != gui::kEventWheel) return false;
  // The list is busy while a drag or menu of the wall runs; a minimised window has no wall.
  if (gui::IsWindow(kMainWindow) && !gui::WindowMinimized(kMainWindow)) {
    Send(d, u"scrollz", txt::StrF(double(gui::EventWheelDelta())));
  }
  return true;
}

void TakePlayerWindowPresses(MainDispatcher& d) {
  gui::PressReader& reader = PlayerPresses();
  for (gui::Press press; gui::NextPress(reader, press);) {
    // Every press goes through the pairing: one elsewhere parts two on the picture.
    const bool twice = gui::PairClick(PlayerPairing(), press);
    if (!press.down || press.window != kPlayerWindow || press.disabled || g_fullScreen) continue;
    if (press.button == 2) {
      Send(d, u"stopplayview");
    } else if (press.button == 1 && twice) {
      PlayerWindowLoop(d);
    } else if (press.button == 1) {
      Send(d, u"PlayerLeftClick");
    }
  }
}

void SendClipDownload(MainDispatcher& d) {
  if (!DownloadProgramReady(d, false)) return;
  const MainPlayer& p = d.player;
  const txt::Text fields = p.pageUrl + kFieldSeparator + p.st.title + kFieldSeparator + p.thirdText;
  if (d.hooks.sendClipManager) d.hooks.sendClipManager(u"download" + txt::Text(1, kWordSeparator) + fields);
  Send(d, u"adddownload", fields);
}

void TogglePlaylistPanel(MainDispatcher& d) {
  ui::SkinButton& button = ui::Buttons()[ui::kButtonPlaylist];
  button.marked = !button.marked;
  // The picture of a playing clip is cut at the panel as its tile's frame is, or shown whole again.
  if (d.player.windowPlaced && d.player.st.playerState == 2 && !g_fullScreen) PlacePlayer(d);
  if (!button.marked) {
    Send(d, u"hideplaylist");
    return;
  }
  const xwin::WindowId player = gui::IsWindow(kPlayerWindow) ? gui::WindowID(kPlayerWindow) : 0;
  Send(d, u"showplaylist", txt::Str(int64_t(player)));
}

AltEnterLatch& FullScreenAltEnter() {
  static AltEnterLatch latch;
  return latch;
}

}  // namespace v2
