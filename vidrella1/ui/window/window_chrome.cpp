/*
 * Moves and resizes windows in loops that hold the caller until the left button is up. Both loops
 * note the window's rectangle and the press position once, then on each turn queue pending events
 * and derive the new rectangle from that start plus the whole mouse movement. The arithmetic sits
 * in `DraggedRect` and `ResizedRect`, which touch no window. The main window shows its resize as
 * an outline from `DrawFocusFrame`, whose toggling behaviour the loop depends on.
 * `GrabWindowImage` stands apart and copies screen pixels into an image.
 */
#include "vidrella1/ui/window/window_chrome.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/gfx/images.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/event_queue.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/window/main_window.h"

namespace v1 {

namespace {

// Both ends of the band count in `BorderZone`, so positions 0 to 8 belong to the left or top
// border.
constexpr int kZone = 8;

// A scale of zero or less becomes 1.0, which also keeps the division in `ResizeWindowByBorder`
// valid.
double DisplayScale() { return P().settings.displayScale > 0 ? P().settings.displayScale : 1.0; }

// The lowest the top edge of a window may go: 10 pixels above the work area's bottom.
int LowestTop(int window) {
  const gui::Rect area = gui::WorkArea(gui::WindowMonitor(window));
  return area.y + area.height - 10;
}

gui::Rect WindowRect(int window) {
  return {gui::WindowX(window), gui::WindowY(window), gui::WindowWidth(window), gui::WindowHeight(window)};
}

// The events that arrive while the button is held (a click of the second press of a double
// click, a drop, a close) are kept for the main loop, which handles them once the move or
// resize has ended.
void Pump() {
  while (WaitAndQueueEvent(1) != 0) {
  }
}

// One pixel wide frame of four thin windows kept above everything (drawing into the root
// window does not show under a compositor).
struct Outline {
  // Window numbers owned by this struct and closed with it; 0 marks a side that is not open, which
  // `Show` opens, while an open one is moved.
  int side[4] = {0, 0, 0, 0};
  ~Outline() {
    for (int w : side)
      if (w) gui::CloseWindow(w);
  }
  void Show(const gui::Rect& r) {
    const int t = 1;
    // Top, bottom, left, right, all inside `r`: for {10, 20, 100, 50} the bottom line lies at y 69
    // and the right one at x 109.
    const gui::Rect parts[4] = {{r.x, r.y, r.width, t},
                                {r.x, r.y + r.height - t, r.width, t},
                                {r.x, r.y, t, r.height},
                                {r.x + r.width - t, r.y, t, r.height}};
    for (int i = 0; i < 4; ++i) {
      if (!side[i]) {
        side[i] = gui::OpenWindow(gui::kAny, parts[i].x, parts[i].y, std::max(1, parts[i].width),
                                  std::max(1, parts[i].height), u"",
                                  gui::kWindowBorderless | gui::kWindowTopmost | gui::kWindowNoTaskbar);
        if (side[i]) gui::SetWindowColor(side[i], 0x808080);
      } else {
        gui::ResizeWindow(side[i], parts[i].x, parts[i].y, std::max(1, parts[i].width), std::max(1, parts[i].height));
      }
    }
  }
};

}  // namespace

int RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
  auto normalise = [](int& pos, int& size) {
    // Position 10 with size -4 becomes position 6 with size 4, the same span.
    if (size < 0) {
      pos += size;
      size = -size;
    }
  };
  normalise(x1, w1);
  normalise(y1, h1);
  normalise(x2, w2);
  normalise(y2, h2);
  // The strict comparisons let a shared edge count: spans 0 to 10 and 10 to 20 are not apart.
  if (x1 + w1 < x2 || x2 + w2 < x1 || y1 + h1 < y2 || y2 + h2 < y1) return 0;
  return 1;
}

// 2.6 gives 3, 2.5 gives 2 and -2.5 gives -3, since a tie takes the floor below zero too.
int RoundToNearest(double value) {
  const double low = std::floor(value), high = std::ceil(value);
  return static_cast<int>(std::fabs(high - value) < std::fabs(low - value) ? high : low);
}

int BorderZone(int x, int y, int w, int h) {
  const bool left = x >= 0 && x <= kZone, right = x >= w - kZone && x <= w;
  const bool top = y >= 0 && y <= kZone, bottom = y >= h - kZone && y <= h;
  const bool middleX = x >= kZone && x <= w - kZone, middleY = y >= kZone && y <= h - kZone;
  // The first match wins, so the order matters where areas meet: (3, 8) satisfies both the left
  // side and the top-left corner and gives 0, while (3, 5) gives 4.
  if (left && middleY) return 0;
  if (right && middleY) return 1;
  if (left && top) return 4;
  if (right && top) return 5;
  if (left && bottom) return 6;
  if (right && bottom) return 7;
  if (middleX && top) return 2;
  if (middleX && bottom) return 3;
  return -1;
}

gui::Rect ResizedRect(const gui::Rect& start, int dx, int dy, int zone, const SizeLimits& limits) {
  // `std::clamp` needs its lower bound not to exceed the upper. On a desktop narrower than the
  // minimum, say 800 against 1000, the minimum drops to 800.
  const int minW = std::min(limits.minWidth, limits.maxWidth), minH = std::min(limits.minHeight, limits.maxHeight);
  auto width = [&](int w) { return std::clamp(w, minW, limits.maxWidth); };
  auto height = [&](int h) { return std::clamp(h, minH, limits.maxHeight); };
  gui::Rect r = start;
  const int right = start.x + start.width, bottom = start.y + start.height;
  if (zone == 0 || zone == 4 || zone == 6) {
    // The right edge stays put and `x` follows from the clamped width. With x 100, width 400 and a
    // minimum of 300, a `dx` of 450 asks for -50, gets 300 and puts `x` at 200.
    r.width = width(right - (start.x + dx));
    r.x = right - r.width;
  }
  if (zone == 1 || zone == 5 || zone == 7) r.width = width(start.width + dx);
  if (zone == 2 || zone == 4 || zone == 5) {
    r.height = height(bottom - (start.y + dy));
    r.y = bottom - r.height;
    // The top is pulled back up and the height refilled down to the fixed bottom: bottom 1000,
    // minimum 50 and `maxTop` 900 give y 900 and height 100. If that space is less than the
    // minimum height, the minimum wins and the bottom moves down.
    if (r.y > limits.maxTop) {
      r.y = limits.maxTop;
      r.height = std::max(minH, bottom - r.y);
    }
  }
  if (zone == 3 || zone == 6 || zone == 7) r.height = height(start.height + dy);
  // Catches the zones that leave the top alone, for a window that began below the limit; its
  // height is kept.
  if (r.y > limits.maxTop) r.y = limits.maxTop;
  return r;
}

gui::Rect DraggedRect(const gui::Rect& start, int dx, int dy, int maxTop) {
  gui::Rect r = start;
  r.x += dx;
  r.y = std::min(start.y + dy, maxTop);
  return r;
}

void DrawFocusFrame(int x, int y, int width, int height) {
  // The screen cannot be drawn on in exclusive-or under a compositor: the frames are thin
  // windows, kept until the same frame is asked for again.
  struct Shown {
    gui::Rect rect;
    std::unique_ptr<Outline> outer, inner;
  };
  // One frame at most is up at a time, shared by all callers.
  static Shown shown;
  const double s = DisplayScale();
  const int left = RoundToNearest(x * s), top = RoundToNearest(y * s);
  // Edges are rounded rather than sizes, so neighbouring frames meet. At scale 1.5, x 1 and width
  // 1 run from 1 to 3, whereas rounding the width by itself would give 1.
  const int right = RoundToNearest((x + width) * s), bottom = RoundToNearest((y + height) * s);
  const gui::Rect r{left, top, right - left, bottom - top};
  // Must be worked out before the resets, because it needs the old outline to still exist.
  const bool same = shown.outer && shown.rect.x == r.x && shown.rect.y == r.y && shown.rect.width == r.width &&
                    shown.rect.height == r.height;
  shown.outer.reset();
  shown.inner.reset();
  // The old frame is gone by now in any case; a rectangle of 2 pixels or less has no room for the
  // inner frame.
  if (same || r.width <= 2 || r.height <= 2) return;
  shown.rect = r;
  shown.outer = std::make_unique<Outline>();
  shown.outer->Show(r);
  shown.inner = std::make_unique<Outline>();
  shown.inner->Show({r.x + 1, r.y + 1, r.width - 2, r.height - 2});
}

int64_t& LastMoveEnd() {
  static int64_t t = 0;
  return t;
}

int DragWindowLoop(int window, int other, int pressX, int pressY) {
  if (!gui::IsWindow(window)) return 0;
  // Used throughout the loop, which relies on `Pump` queueing a close instead of carrying it out.
  PlayerWindow* player = FindPlayerWindow(window);
  const int startX = pressX == kPointerNow ? gui::DesktopMouseX() : pressX;
  const int startY = pressY == kPointerNow ? gui::DesktopMouseY() : pressY;
  // Positions come from this fixed start, not from the last step, so after the pointer overshoots
  // the lower limit and comes back, the window is under it again as before.
  const gui::Rect start = WindowRect(window);
  // Taken once, from the monitor the window is on at the press.
  const int maxTop = LowestTop(window);
  gui::SetActiveWindow(window);
  // The raised player would cover its own info bar.
  if (player) FollowPlayerInfoBar(*player, true);
  gui::CaptureMouse(window);
  if (other && gui::IsWindow(other)) gui::DisableWindow(other, true);
  int lastX = startX, lastY = startY;
  // The physical button decides: a release outside our windows still ends the loop.
  while (gui::MouseButtonDown(1)) {
    Pump();
    const int mx = gui::DesktopMouseX(), my = gui::DesktopMouseY();
    if (mx != lastX || my != lastY) {
      lastX = mx;
      lastY = my;
      const gui::Rect r = DraggedRect(start, mx - startX, my - startY, maxTop);
      gui::ResizeWindow(window, r.x, r.y, -1, -1);
      if (player) {
        player->x = r.x;
        player->y = r.y;
        FollowPlayerInfoBar(*player);
      }
    }
    sys::Delay(1);
  }
  // Collects the last events while `other` is still disabled.
  Pump();
  if (other && gui::IsWindow(other)) gui::DisableWindow(other, false);
  gui::RedrawWindow(window);
  gui::ReleaseMouse();
  LastMoveEnd() = sys::ElapsedMilliseconds();
  // The place is read back from the window itself, then kept in the settings.
  if (window == P().mainWindow) {
    Main().x = gui::WindowX(window);
    Main().y = gui::WindowY(window);
    KeepPlacementInSettings(Main());
  }
  gui::SetActiveWindow(window);
  if (player) FollowPlayerInfoBar(*player, true);
  return 0;
}

int ResizeWindowByBorder(int window, int zone, int pressX, int pressY) {
  // Also turns away the -1 that `BorderZone` gives for a point off the border.
  if (!gui::IsWindow(window) || zone < 0 || zone > 7) return 0;
  Program& p = P();
  PlayerWindow* player = FindPlayerWindow(window);
  const bool isMain = window == p.mainWindow;
  const int startX = pressX == kPointerNow ? gui::DesktopMouseX() : pressX;
  const int startY = pressY == kPointerNow ? gui::DesktopMouseY() : pressY;
  const gui::Rect start = WindowRect(window);
  const gui::Rect desk = gui::DesktopRect(gui::WindowMonitor(window));
  // A window that is neither the main one nor a player keeps the default minimum of 0.
  SizeLimits limits;
  limits.maxWidth = desk.width;
  limits.maxHeight = desk.height;
  limits.maxTop = LowestTop(window);
  if (isMain) {
    limits.minWidth = MainDesignWidth();
    limits.minHeight = 360;
  } else if (player) {
    limits.minWidth = PlayerFixedWidth(*player) + 425;
    limits.minHeight = 400;
  }
  gui::CaptureMouse(window);
  // Paired with the enabling after the loop; a return added in between would leave the main window
  // disabled.
  if (player && p.mainWindow) gui::DisableWindow(p.mainWindow, true);
  // The outline is drawn in the program's units, which the display scale turns into pixels.
  const double scale = DisplayScale();
  // `DrawFocusFrame` multiplies by the scale, so pixels are divided by it first: at scale 2, 300
  // goes in as 150 and is drawn at 300.
  auto frame = [scale](const gui::Rect& r) {
    DrawFocusFrame(RoundToNearest(r.x / scale), RoundToNearest(r.y / scale), RoundToNearest(r.width / scale),
                   RoundToNearest(r.height / scale));
  };
  bool framed = false;
  gui::Rect current = start;
  while (gui::MouseButtonDown(1)) {
    Pump();
    SetBusyCursor(window, zone);
    const gui::Rect r =
        ResizedRect(start, gui::DesktopMouseX() - startX, gui::DesktopMouseY() - startY, zone, limits);
    // An unchanged rectangle must be skipped: asking for the outline a second time would take it
    // away.
    if (r.x != current.x || r.y != current.y || r.width != current.width || r.height != current.height) {
      current = r;
      if (isMain) {
        frame(r);
        framed = true;
      }
      else if (player) LayoutPlayerWindow(*player, r.x, r.y, r.width, r.height);
      else gui::ResizeWindow(window, r.x, r.y, r.width, r.height);
    }
    sys::Delay(1);
  }
  Pump();
  // Drawing the last frame again takes it away.
  if (framed) frame(current);
  // Runs even if the mouse did not move; `current` is then the starting rectangle.
  if (isMain) LayoutMainWindow(current.x, current.y, current.width, current.height);
  gui::ReleaseMouse();
  if (player && p.mainWindow) gui::DisableWindow(p.mainWindow, false);
  gui::SetWindowCursor(window, gui::kCursorDefault);
  return 0;
}

int GrabWindowImage(int window, int x, int y, int width, int height) {
  if (!gui::IsWindow(window) || width <= 0 || height <= 0) return 0;
  Display* d = xwin::Connection();
  if (!d) return 0;
  // Read from the root window, so that what covers the area (the hover preview's player)
  // is part of the picture, as it is on the screen.
  const int sx = gui::WindowX(window) + x, sy = gui::WindowY(window) + y;
  const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
  // Clipped to the screen because `XGetImage` fails with an X error for an area reaching outside
  // the root window.
  const int left = std::max(0, sx), top = std::max(0, sy);
  const int right = std::min(screenW, sx + width), bottom = std::min(screenH, sy + height);
  // Has the full requested size and starts black, so parts off the screen stay black. From here on
  // the image is returned even if no pixels could be read.
  const int image = gfx::CreateImage(gfx::kAny, width, height, gfx::Rgb(0, 0, 0));
  if (!image || right <= left || bottom <= top) return image;
  XImage* xi = XGetImage(d, DefaultRootWindow(d), left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes,
                         ZPixmap);
  if (!xi) return image;
  cairo_surface_t* s = gfx::ImageSurface(image);
  // Cairo needs a flush before its pixels are written directly and `cairo_surface_mark_dirty`
  // afterwards.
  cairo_surface_flush(s);
  uint32_t* px = gfx::BitmapPixels(s);
  const int pitch = gfx::BitmapPitch(s) / 4;
  for (int row = 0; row < bottom - top; ++row)
    for (int col = 0; col < right - left; ++col) {
      const unsigned long v = XGetPixel(xi, col, row);
      // The mask's trailing zeros give the shift: with a red mask of 0xff0000, 0x336699 yields
      // 0x330000 >> 16 = 0x33. An empty mask is replaced by 1, since counting the trailing zeros
      // of 0 is undefined.
      const uint32_t r = (v & xi->red_mask) >> __builtin_ctzl(xi->red_mask ? xi->red_mask : 1);
      const uint32_t g = (v & xi->green_mask) >> __builtin_ctzl(xi->green_mask ? xi->green_mask : 1);
      const uint32_t b = (v & xi->blue_mask) >> __builtin_ctzl(xi->blue_mask ? xi->blue_mask : 1);
      // Shifts by what was clipped: with `sx` -20 and `left` 0, the first column read lands in
      // image column 20.
      px[(row + top - sy) * pitch + (col + left - sx)] = 0xff000000u | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
    }
  cairo_surface_mark_dirty(s);
  XDestroyImage(xi);
  return image;
}

}  // namespace v1
