// Screen shots of the test display and their comparison with expected pictures.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/support/test_time.h"

namespace shot {

// The part (x, y, w, h) of the screen as an RGB24 cairo surface (caller destroys it).
inline cairo_surface_t* Grab(int x, int y, int w, int h) {
  Display* d = xwin::Connection();
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int j = 0; j < h; ++j) {
    auto* row = reinterpret_cast<uint32_t*>(data + j * stride);
    for (int i = 0; i < w; ++i) row[i] = uint32_t(XGetPixel(img, i, j)) & 0xffffff;
  }
  cairo_surface_mark_dirty(s);
  XDestroyImage(img);
  return s;
}

inline uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  auto* data = cairo_image_surface_get_data(s);
  return reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] & 0xffffff;
}

inline uint32_t ScreenPixel(int x, int y) {
  cairo_surface_t* s = Grab(x, y, 1, 1);
  if (!s) return 0xffffffffu;
  uint32_t p = Pixel(s, 0, 0);
  cairo_surface_destroy(s);
  return p;
}

// A hash of what the screen shows in the part (x, y, w, h); 0 when it cannot be read. Two
// looks with one hash saw the same picture.
inline uint64_t AreaHash(int x, int y, int w, int h) {
  XSync(xwin::Connection(), False);
  cairo_surface_t* s = Grab(x, y, w, h);
  if (!s) return 0;
  uint64_t hash = 1469598103934665603ull;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) hash = (hash ^ Pixel(s, i, j)) * 1099511628211ull;
  cairo_surface_destroy(s);
  return hash;
}

// What `look` (an area's hash) shows once the picture holds still: a program draws a changed
// page over a few passes, so the same hash seen `looks` times in a row, `everyMs` apart, is the
// finished picture. 0 when it never held still within `ms`.
template <typename Look>
uint64_t SteadyHash(Look look, int ms = 10000, int looks = 5, int everyMs = 40) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  uint64_t last = look();
  for (int same = 1; std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    const uint64_t now = look();
    same = now == last ? same + 1 : 1;
    last = now;
    if (same >= looks && now != 0) return now;
  }
  return 0;
}

// Share of pixels whose channels all differ by at most `tolerance`; 0 when sizes differ.
inline double Match(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b) || w * h == 0) return 0;
  long good = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = Pixel(a, x, y), q = Pixel(b, x, y);
      bool ok = true;
      for (int c = 0; c < 24; c += 8) {
        if (std::abs(int((p >> c) & 255) - int((q >> c) & 255)) > tolerance) ok = false;
      }
      good += ok;
    }
  }
  return double(good) / (double(w) * h);
}

}  // namespace shot
