/*
 * Runs the full-screen player and holds the geometry and timing rules it uses. PlayerWindowLoop
 * borrows the player window: it notes its parent and place, moves it into a topmost black window
 * with a separate bar window above, and stays in its own loop until a key, click, button or close
 * request ends it. The player window then goes back before the temporary windows close, and a
 * chosen download or web page follows after that. g_fullScreen is set throughout and blocks a
 * second start from within the loop.
 */
#include "vidrella2/ui/player_window.h"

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
#include "vidrella2/core/main_loop.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/category_popup.h"
#include "vidrella2/ui/control_bar.h"
#include "vidrella2/ui/player_page.h"

namespace v2 {

namespace {

bool g_controlsEnabled = false;
bool g_fullScreen = false;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int Nearest(double v) { return int(std::lround(v)); }

}  // namespace

// With glow, a 200 x 113 clip gives a player of 130 x 73, since 73.45 is rounded.
PlayerRect PlayerWindowPlace(int containerX, int containerY, const PlayerRect& clip, bool glow) {
  if (!glow) return {containerX + clip.x, containerY + clip.y, clip.width, clip.height};
  return {containerX + clip.x + 5, containerY + clip.y + 5, Nearest(clip.width * 0.65), Nearest(clip.height * 0.65)};
}

// v, f and a are the width-to-height ratios of the video, the area and the starting window. A
// window narrower in shape than the video has bands above and below the picture; it is enlarged
// past the area's edges so that these bands fall outside and the picture itself fills the height
// or the width. In the other cases the window simply takes the whole area.
bool FitPlayerToVideo(int videoWidth, int videoHeight, int areaWidth, int areaHeight, int startWidth,
                      int startHeight, PlayerRect& out) {
  if (videoWidth == 0 || videoHeight == 0) return false;
  if (areaWidth <= 0 || areaHeight <= 0) return false;
  const double v = double(videoWidth) / videoHeight;
  const double f = double(areaWidth) / areaHeight;
  // A window that had no size yet when full screen began has no shape of its own: the
  // video's shape stands in for it.
  double a = startWidth > 0 && startHeight > 0 ? double(startWidth) / startHeight : v;
  // Whole pixels seldom give the exact ratio: 640 x 361 has 1.773 against 1.778 for 16:9 and must
  // still count as the same shape.
  if (std::fabs(a - v) < 0.01) a = v;
  if (a >= f || v <= a) {
    out = {0, 0, areaWidth, areaHeight};
  } else if (v < f) {
    // Area 1920 x 1080, video 4:3, square window: height = 1.333 * 1080 = 1440 and width = 1440,
    // placed at 240, -180. The picture inside is 1440 x 1080, exactly the area's height.
    int height = Nearest(v / a * areaHeight);
    int width = Nearest(a * height);
    out = {Nearest(-(width - areaWidth) * 0.5), Nearest(-(height - areaHeight) * 0.5), width, height};
  } else {
    // Area 1920 x 1080, video 1920 x 800, window 4:3: height = 1920 / 1.333 = 1440, placed at 0,
    // -180. The picture has the full width and stays centred.
    int height = Nearest(areaWidth / a);
    out = {0, Nearest(-(height - areaHeight) * 0.5), areaWidth, height};
  }
  return true;
}

// Right and bottom edges are exclusive, so a centre on the border of two adjoining monitors
// belongs to one of them: with monitors at 0 and 1920, each 1920 wide, cx = 1920 gives the second.
int MonitorForWindow(const std::vector<PlayerRect>& monitors, const PlayerRect& window) {
  if (monitors.empty()) return -1;
  const double cx = window.x + window.width * 0.5, cy = window.y + window.height * 0.5;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const PlayerRect& m = monitors[i];
    if (cx >= m.x && cy >= m.y && cx < m.x + m.width && cy < m.y + m.height) return int(i);
  }
  return int(monitors.size()) - 1;
}

// Activity is noted before the idle times are tested, so a move keeps a visible bar up. Once the
// bar is hidden, a move higher up shows only the cursor. With a full height of 80 in an area of
// 1080, the bottom zone begins above mouseY 1000.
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
  // A quarter of the remaining way per pass, so the slide slows towards its end: 80, 60, 45, 34,
  // 26 and so on. The minimum of 1 is needed because the division gives 0 for the last three
  // pixels and the bar would never arrive.
  int step = std::max(1, std::abs(target - barShownHeight) / 4);
  barShownHeight += target > barShownHeight ? step : -step;
  return true;
}

// Letting go of either key arms the latch again; while both stay down, only the first call gives
// true.
bool AltEnterLatch::Step(bool altDown, bool enterDown) {
  if (!(altDown && enterDown)) {
    latched = false;
    return false;
  }
  if (latched) return false;
  latched = true;
  return true;
}

// The state is stored before the hooks run, so a redraw that asks PlayerControlsEnabled gets the
// new value.
void EnablePlayerControls(MainDispatcher& d, bool enable) {
  g_controlsEnabled = enable;
  if (d.hooks.enablePlayButton) d.hooks.enablePlayButton(enable);
  if (d.hooks.redrawPlayerBar) d.hooks.redrawPlayerBar();
}

bool PlayerControlsEnabled() { return g_controlsEnabled; }

bool InFullScreen() { return g_fullScreen; }

namespace {

// The full-screen control bar: the seek bar, mute and volume where the control bar has them in
// a client area of its size, and the player buttons around them.
constexpr int kBarWidth = 550, kBarHeight = 80;
enum BarButton {
  kNoButton = 0, kButtonPlay, kButtonClose, kButtonDownload, kButtonCopy, kButtonBrowser, kButtonLeave, kButtonCategory
};
struct BarButtonPlace {
  BarButton button;
  int x, y, w, h;
  const char16_t* label;
};
// PaintBar and ButtonAt share this table, so what is drawn is also what can be hit. The places are
// relative to the bar window. Play has no label here because PaintBar picks it from the paused
// state.
const BarButtonPlace kBarButtons[] = {
    {kButtonPlay, 10, 40, 36, 24, u""},       {kButtonClose, 52, 40, 44, 24, u"Stop"},
    {kButtonDownload, 102, 40, 44, 24, u"Save"}, {kButtonCopy, 152, 40, 44, 24, u"Copy"},
    {kButtonBrowser, 202, 40, 44, 24, u"Web"},   {kButtonCategory, 252, 40, 44, 24, u"Add"},
    {kButtonLeave, 500, 8, 40, 24, u"Exit"},
};

// Falls back on the first entry, so the reference is valid even for kNoButton.
const BarButtonPlace& PlaceOf(BarButton button) {
  for (const BarButtonPlace& b : kBarButtons)
    if (b.button == button) return b;
  return kBarButtons[0];
}

BarButton ButtonAt(int x, int y) {
  for (const BarButtonPlace& b : kBarButtons) {
    if (x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h) return b.button;
  }
  return kNoButton;
}

// The image is made on the first call and kept in the caller's variable for later ones;
// PlayerWindowLoop frees it after the loop. If it cannot be made or drawn on, the window keeps its
// former background.
void PaintBar(int window, int& image, int font, const MainDispatcher& d, const ControlBar& bar) {
  if (!image) image = gfx::CreateImage(gfx::kAny, kBarWidth, kBarHeight, gfx::Rgb(24, 24, 24));
  if (!image || !gfx::StartDrawing(gfx::ImageOutput(image))) return;
  const PlayerState& st = d.player.st;
  const ControlBarGeometry g = ControlBarLayout(kBarWidth, kBarHeight);
  const gfx::Colour back = gfx::Rgb(24, 24, 24), track = gfx::Rgb(70, 70, 70), fill = gfx::Rgb(200, 200, 200);
  gfx::Box(0, 0, kBarWidth, kBarHeight, back);
  if (font) gfx::DrawingFont(font);
  gfx::DrawingMode(gfx::kModeTransparent);
  // Seek bar: the loaded part, then the position.
  gfx::Box(g.seek.x, g.seek.y + 9, int(kSeekBarSpan), 6, track);
  if (st.total > 0) {
    // Nothing loaded gives startFraction, everything loaded gives the full span; the clamp keeps
    // odd reports inside the track.
    int loaded = int(std::lround((kSeekBarSpan - bar.startFraction) * st.loaded / st.total + bar.startFraction));
    gfx::Box(g.seek.x, g.seek.y + 9, std::clamp(loaded, 0, int(kSeekBarSpan)), 6, gfx::Rgb(110, 110, 110));
  }
  if (st.duration > 0) {
    int at = int(std::lround(std::clamp(st.position / st.duration, 0.0f, 1.0f) * kSeekBarSpan));
    gfx::Box(g.seek.x, g.seek.y + 9, at, 6, fill);
    gfx::Box(g.seek.x + at - 3, g.seek.y + 4, 7, 16, fill);
  }
  // Mute and volume.
  gfx::Box(g.mute.x + 4, g.mute.y + 8, 12, 8, bar.mute ? track : fill);
  gfx::Box(g.volume.x, g.volume.y + 10, 100, 4, track);
  // A negative bar volume counts as unset, and the player's own value is shown.
  const int volume = bar.volume < 0 ? st.volume : bar.volume;
  gfx::Box(g.volume.x, g.volume.y + 10, std::clamp(volume, 0, 100), 4, fill);
  for (const BarButtonPlace& b : kBarButtons) {
    gfx::Box(b.x, b.y, b.w, b.h, track);
    // The label shows what a press will do: ">" while paused, "||" while playing.
    txt::Text label = b.button == kButtonPlay ? txt::Text(st.paused ? u">" : u"||") : txt::Text(b.label);
    gfx::DrawText(b.x + 6, b.y + 4, label, fill);
  }
  gfx::StopDrawing();
  gui::SetWindowBackground(window, image, false);
}

PlayerRect MainWindowRect() {
  return {gui::WindowX(kMainWindow), gui::WindowY(kMainWindow), gui::WindowWidth(kMainWindow),
          gui::WindowHeight(kMainWindow)};
}

// The separator follows the word even when the argument is empty.
void Send(MainDispatcher& d, txt::View word, txt::View argument = u"") {
  if (d.hooks.send) d.hooks.send(txt::Text(word) + kWordSeparator + txt::Text(argument));
}

}  // namespace

// The caller is held here until full screen ends, so each pass also handles the child commands,
// the category chooser and the window events, which would otherwise stand still.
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
  // Used only when no monitor is found. A monitor whose work area has no size gives its whole
  // rectangle instead.
  PlayerRect area = {0, 0, 1024, 768};
  int monitor = MonitorForWindow(monitors, MainWindowRect());
  if (monitor >= 0) {
    gui::Rect work = gui::WorkArea(monitor);
    area = work.width > 0 && work.height > 0 ? PlayerRect{work.x, work.y, work.width, work.height} : monitors[size_t(monitor)];
  }
  // Size, parent and place are read before the window is moved: afterwards they would describe the
  // full-screen state, and neither the fit nor the way back could be worked out.
  const int startWidth = gui::WindowWidth(kPlayerWindow), startHeight = gui::WindowHeight(kPlayerWindow);
  const xwin::WindowId player = gui::WindowID(kPlayerWindow);
  const xwin::WindowId oldParent = xwin::ParentWindow(player);
  const std::optional<xwin::Geometry> oldPlace = xwin::GetGeometry(player);
  // 3, 4.
  const txt::Text title = State().productTitle + u" Player";
  const int window = gui::OpenWindow(gui::kAny, area.x, area.y, area.width, area.height, title,
                                     gui::kWindowBorderless | gui::kWindowTopmost);
  const int barWindow = window ? gui::OpenWindow(gui::kAny, area.x + area.width / 2 - kBarWidth / 2,
                                                 area.y + area.height - kBarHeight, kBarWidth, kBarHeight, title,
                                                 gui::kWindowBorderless | gui::kWindowTopmost | gui::kWindowNoTaskbar)
                               : 0;
  // Without an old parent the player could not be put back, so it is not taken away at all.
  // Leaving at once skips the setup and the loop, but the clean-up below still runs.
  bool leave = !window || !barWindow || !oldParent;
  enum Request { kNone, kDownload, kBrowser } request = kNone;
  int barImage = 0;
  const int font = gfx::LoadFont(gfx::kAny, u"Arial", 9);
  if (!leave) {
    gui::SetWindowColor(window, gfx::Rgb(0, 0, 0));
    gui::StickyWindow(window, true);
    gui::StickyWindow(barWindow, true);
    gui::SetWindowShapeRoundRect(barWindow, 10, 10);
    xwin::Reparent(player, gui::WindowID(window), 0, 0);
    xwin::MoveResize(player, 0, 0, area.width, area.height);
    xwin::Show(player);
    // Raised after the player window is shown, so that the bar lies above the picture.
    xwin::Raise(gui::WindowID(barWindow));
  }
  // 5, 6.
  FullScreenIdle idle;
  idle.barFullHeight = idle.barShownHeight = kBarHeight;
  idle.activityTick = ClockMilliseconds();
  // Starts from the button's present state: the click that began full screen may still be held and
  // must not count as a new press in the first pass.
  bool fitted = false, leftWasDown = gui::MouseButtonDown(1);
  xwin::PointerState last = xwin::QueryPointer();
  int64_t lastPaint = 0;
  int shownCursor = -1;
  int64_t passes = 0, lastMeasure = idle.activityTick;
  while (!leave) {
    const int64_t now = ClockMilliseconds();
    DispatchChildCommands(d);
    // The animations keep their pace: milliseconds per pass, measured every fifth pass.
    if (++passes % 5 == 0) {
      MainProcess& m = Main();
      m.speedFactor = std::clamp(NextSpeedFactor(m.speedFactor, now - lastMeasure), 0.1, 10.0);
      lastMeasure = now;
    }
    // The video's size may arrive after full screen has begun, so the fit is tried in every pass
    // until it succeeds once. Until then the player fills the area.
    if (!fitted) {
      PlayerRect r;
      fitted = FitPlayerToVideo(p.st.videoWidth, p.st.videoHeight, area.width, area.height, startWidth, startHeight, r);
      if (fitted) xwin::MoveResize(player, r.x, r.y, r.width, r.height);
    }
    const xwin::PointerState ptr = xwin::QueryPointer();
    const bool moved = ptr.x != last.x || ptr.y != last.y;
    const bool held = ptr.left;
    const bool press = held && !leftWasDown;
    last = ptr;
    leftWasDown = held;
    const int barX = area.x + area.width / 2 - kBarWidth / 2;
    // The bar slides by moving, not by shrinking: with 20 of its 80 pixels shown in an area 1080
    // high, its top is at 1060 and the rest hangs below the edge.
    const int barY = area.y + area.height - idle.barShownHeight;
    const bool overBar = ptr.x >= barX && ptr.x < barX + kBarWidth && ptr.y >= barY && ptr.y < barY + kBarHeight &&
                         idle.barShownHeight > 0;
    const bool onArea = ptr.x >= area.x && ptr.y >= area.y && ptr.x < area.x + area.width && ptr.y < area.y + area.height;
    if (idle.Step(now, moved, press, press && onArea, ptr.y - area.y, area.height)) {
      gui::ResizeWindow(barWindow, barX, area.y + area.height - idle.barShownHeight, -1, -1);
    }
    const int cursor = idle.cursorHidden ? gui::kCursorHidden : gui::kCursorDefault;
    if (cursor != shownCursor) {
      gui::SetWindowCursor(window, cursor);
      shownCursor = cursor;
    }
    // The category chooser takes the clicks while it is open.
    ui::CategoryPopup& chooser = ui::TheCategoryPopup();
    // Read before the chooser's pass, so the click that closes it does not also press a bar button
    // beneath it.
    const bool chooserOpen = chooser.open;
    ui::CategoryPopupPass(chooser, Main().speedFactor > 0 ? std::clamp(Main().speedFactor, 0.1, 10.0) : 1.0);
    // The control bar works in its own window's coordinates.
    if (idle.barVisible && !chooserOpen) {
      ControlBarInput in;
      in.width = kBarWidth;
      in.height = kBarHeight;
      in.mouseX = ptr.x - barX;
      in.mouseY = ptr.y - barY;
      in.leftClick = press && overBar;
      in.leftHeld = held;
      PlayerControlBar(d, MainControlBar(), in);
      if (press && overBar) {
        switch (ButtonAt(in.mouseX, in.mouseY)) {
          // The paused state serves as the wanted play state, which makes this a toggle: a paused
          // clip plays, a playing one pauses.
          case kButtonPlay: SetPlaying(p.st, p.record, MakePlayerHooks(d), p.st.paused, true); break;
          case kButtonClose:
            Send(d, u"stopplayview");
            if (d.hooks.hidePlayerWindow) d.hooks.hidePlayerWindow();
            leave = true;
            break;
          case kButtonDownload:
            // Without a page address there is nothing to send, and the press leaves full screen
            // running.
            if (!p.pageUrl.empty()) request = kDownload;
            leave = request == kDownload;
            break;
          case kButtonCopy: gui::SetClipboardText(p.pageUrl); break;
          case kButtonBrowser:
            request = kBrowser;
            leave = true;
            break;
          case kButtonLeave: leave = true; break;
          case kButtonCategory: {
            // Above the button, over the full-screen window.
            const BarButtonPlace& b = PlaceOf(kButtonCategory);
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
          case kNoButton: break;
        }
      }
    }
    // Window events: a close request or a double click on the picture ends full screen.
    for (int event = gui::WindowEvent(); event != 0; event = gui::WindowEvent()) {
      if (event == gui::kEventClose && gui::EventWindow() == window) leave = true;
      // Quick double clicks on the bar, or while a slider is dragged, belong to the controls and
      // must not end full screen.
      if (event == gui::kEventLeftDouble && gui::EventWindow() != barWindow && !overBar && !MainControlBar().seekDrag &&
          !MainControlBar().volumeDrag) {
        leave = true;
      }
    }
    if (xwin::KeyDown(XK_Escape)) leave = true;
    if (FullScreenAltEnter().Step(xwin::KeyDown(XK_Alt_L), xwin::KeyDown(XK_Return))) leave = true;
    // The bar is repainted at most five times a second, although the loop passes far more often.
    if (idle.barVisible && now - lastPaint >= 200) {
      lastPaint = now;
      PaintBar(barWindow, barImage, font, d, MainControlBar());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // 7. Everything back where it was, also when the full-screen window could not be opened.
  ui::CloseCategoryPopup(ui::TheCategoryPopup());
  if (barWindow) gui::CloseWindow(barWindow);
  if (oldParent && window) {
    // This must come before the full-screen window is closed: X destroys a window's children with
    // it, and the player window would be lost. If only the bar window failed to open, the player
    // never moved and gets the place it already has.
    xwin::Reparent(player, oldParent, oldPlace ? oldPlace->x : 0, oldPlace ? oldPlace->y : 0);
    if (oldPlace) xwin::MoveResize(player, oldPlace->x, oldPlace->y, oldPlace->width, oldPlace->height);
  }
  if (window) gui::CloseWindow(window);
  if (barImage) gfx::FreeImage(barImage);
  if (font) gfx::FreeFont(font);
  if (panelShown) gui::HideGadget(kChildHostPanel, false);
  if (p.windowPlaced && p.st.playerState == 2) PlacePlayer(d);
  Send(d, u"stopfullscreen");
  // 8.
  if (request == kBrowser && !p.pageUrl.empty()) gui::OpenWithShell(p.pageUrl);
  if (request == kDownload) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SendClipDownload(d);
  }
  // 9.
  g_fullScreen = false;
}

// True means that the event is used up. The wheel counts as used even when the main window is
// minimised and nothing is sent. A double click returns only after full screen has ended, since
// PlayerWindowLoop runs inside this call.
bool HandlePlayerWindowEvent(MainDispatcher& d, int event) {
  if (gui::EventWindow() != kPlayerWindow || g_fullScreen) return false;
  switch (event) {
    case gui::kEventWheel:
      // The list is busy while a drag or menu of the wall runs; a minimised window has no wall.
      if (gui::IsWindow(kMainWindow) && !gui::WindowMinimized(kMainWindow)) {
        Send(d, u"scrollz", txt::StrF(double(gui::EventWheelDelta())));
      }
      return true;
    case gui::kEventRightDown:
      Send(d, u"stopplayview");
      return true;
    case gui::kEventLeftDouble:
      PlayerWindowLoop(d);
      return true;
    case gui::kEventLeftDown:
      Send(d, u"PlayerLeftClick");
      return true;
    default:
      return false;
  }
}

// Both receivers get the same three fields in the same order: page address, title, third text. If
// the download program is not ready, neither of them is told.
void SendClipDownload(MainDispatcher& d) {
  if (!DownloadProgramReady(d, false)) return;
  const MainPlayer& p = d.player;
  const txt::Text fields = p.pageUrl + kFieldSeparator + p.st.title + kFieldSeparator + p.thirdText;
  // The separator is wrapped in a text of one character because adding a bare character to a
  // literal would move the pointer instead of joining the two.
  if (d.hooks.sendClipManager) d.hooks.sendClipManager(u"download" + txt::Text(1, kWordSeparator) + fields);
  Send(d, u"adddownload", fields);
}

// The window's number travels as decimal text; 0 stands for no player window.
void RequestPlaylistPanel(MainDispatcher& d) {
  const xwin::WindowId player = gui::IsWindow(kPlayerWindow) ? gui::WindowID(kPlayerWindow) : 0;
  Send(d, u"showplaylist", txt::Str(int64_t(player)));
}

// Created on the first call and handed out by reference, so all callers work on the same latch.
AltEnterLatch& FullScreenAltEnter() {
  static AltEnterLatch latch;
  return latch;
}

}  // namespace v2
