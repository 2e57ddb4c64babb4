// Screen shots of the player window for the tests on the test display: what the screen shows
// in the window's rectangle, with a PNG to look at.
//
// The player draws through a display connection of its own, so a frame appears some time after
// the window has been shown or moved, and nothing orders the test's reads after the player's
// writes. A single shot can therefore catch the bare (black) window; WaitForPicture takes shots
// until one shows a picture or its time is up, and ShowsMovingVideo asks for two pictures that
// differ, which a still frame or a painted background cannot give.
#pragma once

#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/support/test_time.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testshot {

struct Shot {
  int colours = 0;   // distinct colours, 4 bits a channel
  int nonBlack = 0;  // pixels with some channel above 31
  int pixels = 0;
  uint64_t hash = 0;

  // The test clips are colour patterns over the whole picture: many colours, little black.
  bool ShowsPicture() const { return pixels > 0 && colours > 8 && nonBlack > pixels / 2; }
};

inline Shot TakeShot(xwin::WindowId window, const std::string& png) {
  Shot shot;
  std::optional<xwin::Geometry> g = xwin::GetGeometry(window);
  if (!g || !g->mapped || g->width < 2 || g->height < 2) return shot;
  Display* d = xwin::Connection();
  XSync(d, False);
  // Only what lies on the screen can be read: a window partly beyond its edge (while it moves
  // to or from full screen) would make the server refuse the whole request.
  const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
  if (g->rootX < 0 || g->rootY < 0 || g->rootX + g->width > screenW || g->rootY + g->height > screenH) return shot;
  XImage* img = XGetImage(d, DefaultRootWindow(d), g->rootX, g->rootY, unsigned(g->width), unsigned(g->height),
                          AllPlanes, ZPixmap);
  if (!img) return shot;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g->width, g->height);
  std::set<uint32_t> colours;
  uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < g->height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < g->width; ++x) {
      uint32_t p = uint32_t(XGetPixel(img, x, y)) & 0xffffff;
      row[x] = p;
      colours.insert(p & 0xf0f0f0);
      if ((p & 0xe0e0e0) != 0) ++shot.nonBlack;
      hash = (hash ^ p) * 1099511628211ull;
    }
  }
  XDestroyImage(img);
  cairo_surface_mark_dirty(s);
  if (!png.empty()) cairo_surface_write_to_png(s, png.c_str());
  cairo_surface_destroy(s);
  shot.colours = static_cast<int>(colours.size());
  shot.pixels = g->width * g->height;
  shot.hash = hash;
  return shot;
}

// Shots every 50 ms until one shows a picture, for at most `ms`; `idle` runs between shots
// (the caller's event and player work). The last shot is written to `png`.
inline Shot WaitForPicture(xwin::WindowId window, const std::string& png, int ms,
                           const std::function<void(int ms)>& idle) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  for (;;) {
    Shot shot = TakeShot(window, png);
    if (shot.ShowsPicture() || std::chrono::steady_clock::now() >= end) return shot;
    idle(50);
  }
}

// Two pictures at least 200 ms apart that differ: the window shows a playing video.
inline bool ShowsMovingVideo(xwin::WindowId window, const std::string& png, const std::function<void(int ms)>& idle,
                             Shot* first = nullptr) {
  Shot a = WaitForPicture(window, png, 3000, idle);
  if (first) *first = a;
  if (!a.ShowsPicture()) return false;
  idle(200);
  for (int i = 0; i < 10; ++i) {
    Shot b = WaitForPicture(window, "", 1000, idle);
    if (b.ShowsPicture() && b.hash != a.hash) return true;
    idle(50);
  }
  return false;
}

}  // namespace testshot
