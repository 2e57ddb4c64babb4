#include "platform/screen/screen.h"

#include "platform/screen/screen_internal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

namespace screen {

namespace {

struct ScreenState {
  gfx::Bitmap back;
  unsigned long host = 0;
  detail::Presenter* presenter = nullptr;
  int flips = 0;
  bool touched = true;  // drawn on (or handed out to draw on) since last shown
  std::string capture;
  int limit_w = 0, limit_h = 0;
  bool lost = false;
  bool recording = false;
  std::vector<DrawRecord> records;
  // The back buffer's first fill. A 2,000-square buffer is 16 MB of memory touched for the
  // first time, which costs the start a good part of a second on a busy machine: it is filled
  // beside the start, and everything that reads or draws the buffer waits for it (Settled).
  std::thread filler;
  // A screen shown in a window is made as large as the largest window it may ever fill, and
  // most of it is never seen. Its memory is only taken where it is used: the rows below
  // `blackRows` still hold the blank (all zero) pixels the buffer came with, and become black
  // once the window shows them or something reads them (Blacken).
  int blackRows = 0;
  int shownRows = 0;  // the host window's height when last seen

  ~ScreenState() {
    if (filler.joinable()) filler.join();
  }
};

ScreenState& S() {
  static ScreenState s;
  return s;
}

// The back buffer's rows up to `rows` made what they would be had they been black from the
// start: a blank pixel turns opaque black, and one drawn over blank keeps its (premultiplied)
// colour and turns opaque, as it would have over black.
void Blacken(ScreenState& s, int rows) {
  rows = std::min(rows, gfx::BitmapHeight(s.back.surface));
  if (rows <= s.blackRows) return;
  cairo_surface_flush(s.back.surface);
  std::uint32_t* base = gfx::BitmapPixels(s.back.surface);
  const std::size_t pitch = std::size_t(gfx::BitmapPitch(s.back.surface)) / 4;
  const int w = gfx::BitmapWidth(s.back.surface);
  for (int y = s.blackRows; y < rows; ++y)
    for (std::uint32_t *p = base + y * pitch, *end = p + w; p < end; ++p)
      *p |= 0xFF000000u;
  cairo_surface_mark_dirty(s.back.surface);
  s.blackRows = rows;
}

// The state, with the back buffer's first fill finished and the rows the window shows black.
ScreenState& Settled() {
  ScreenState& s = S();
  if (s.filler.joinable()) {
    s.filler.join();
    cairo_surface_mark_dirty(s.back.surface);
  }
  if (s.back) Blacken(s, s.shownRows);
  return s;
}

}  // namespace

namespace detail {
cairo_surface_t* BackBuffer() {
  Settled().touched = true;
  return S().back.surface;
}
void Record(const DrawRecord& r) {
  if (S().recording) S().records.push_back(r);
}
}  // namespace detail

bool DisplayAvailable() { return detail::ProbeDisplay(); }

bool OpenScreen(unsigned long host, int w, int h) {
  ScreenState& s = S();
  if (s.back || w <= 0 || h <= 0) return false;
  if ((s.limit_w > 0 && w > s.limit_w) || (s.limit_h > 0 && h > s.limit_h)) return false;
  detail::Presenter* p = nullptr;
  if (host) {
    p = detail::OpenPresenter(host);
    if (!p) return false;
  }
  // Shown in a window: black as far down as the window reaches now, the rest when it grows.
  const int rows = p ? std::clamp(detail::HostHeight(p), 0, h) : h;
  gfx::Bitmap back = rows < h ? gfx::NewBlankBitmap(w, h) : gfx::Bitmap();
  s.blackRows = back ? rows : h;
  s.shownRows = rows;
  if (!back) back = gfx::NewUnfilledBitmap(w, h);
  if (!back) {
    detail::ClosePresenter(p);
    return false;
  }
  std::uint32_t* pixels = gfx::BitmapPixels(back.surface);
  const int pitch = gfx::BitmapPitch(back.surface);
  auto fill = [pixels, pitch, w, h = s.blackRows] { gfx::FillPixels(pixels, pitch, w, h, gfx::Rgba(0, 0, 0, 255)); };
  try {
    s.filler = std::thread(fill);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "screen: filling the back buffer in place (%s)\n", e.what());
    fill();
    cairo_surface_mark_dirty(back.surface);
  }
  s.back = std::move(back);
  s.touched = true;
  s.host = host;
  s.presenter = p;
  s.flips = 0;
  return true;
}

bool OpenOffscreen(int w, int h) { return OpenScreen(0, w, h); }

bool OpenScreenStepping(unsigned long host, int w, int h, int step_w, int step_h, int min_w, int min_h) {
  if (step_w < 0 || step_h < 0 || (step_w == 0 && step_h == 0)) return OpenScreen(host, w, h);
  while (w >= min_w && h >= min_h && w > 0 && h > 0) {
    if (OpenScreen(host, w, h)) return true;
    w -= step_w;
    h -= step_h;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void CloseScreen() {
  ScreenState& s = Settled();
  if (gfx::IsDrawing() && gfx::DrawingContext() && cairo_get_target(gfx::DrawingContext()) == s.back.surface)
    gfx::StopDrawing();
  detail::ClosePresenter(s.presenter);
  s.presenter = nullptr;
  s.back = gfx::Bitmap();
  s.host = 0;
}

bool IsScreenOpen() { return S().back.surface != nullptr; }
int ScreenWidth() { return gfx::BitmapWidth(S().back.surface); }
int ScreenHeight() { return gfx::BitmapHeight(S().back.surface); }
unsigned long ScreenHostWindow() { return S().host; }

void PresentScreen() {
  ScreenState& s = Settled();
  if (!s.back) return;
  cairo_surface_flush(s.back.surface);
  if (s.presenter)
    detail::Present(s.presenter, s.back.surface, [](int rows) {
      ScreenState& shown = S();
      shown.shownRows = std::max(shown.shownRows, rows);
      Blacken(shown, rows);
    });
  s.touched = false;
}

bool BackBufferTouched() { return S().touched; }

void FlipBuffers() {
  ScreenState& s = S();
  if (!s.back) return;
  PresentScreen();
  ++s.flips;
  if (!s.capture.empty()) SaveScreenPng(s.capture);
}

int FlipCount() { return S().flips; }

void ClearScreen(gfx::Colour c) {
  ScreenState& s = Settled();
  if (!s.back) return;
  s.touched = true;
  cairo_surface_flush(s.back.surface);
  std::uint32_t px = 0xFF000000u | std::uint32_t(gfx::Red(c)) << 16 | std::uint32_t(gfx::Green(c)) << 8 |
                     std::uint32_t(gfx::Blue(c));
  int w = ScreenWidth(), h = ScreenHeight(), pw = gfx::BitmapPitch(s.back.surface) / 4;
  std::uint32_t* base = gfx::BitmapPixels(s.back.surface);
  for (int y = 0; y < h; ++y) std::fill(base + std::size_t(y) * pw, base + std::size_t(y) * pw + w, px);
  cairo_surface_mark_dirty(s.back.surface);
  s.blackRows = h;
}

gfx::Output ScreenOutput() {
  Settled().touched = true;
  gfx::Output o;
  o.surface = S().back.surface;
  o.refuse = S().lost;
  return o;
}

bool SaveScreenPng(const std::string& path) {
  ScreenState& s = Settled();
  if (!s.back) return false;
  Blacken(s, ScreenHeight());
  cairo_surface_flush(s.back.surface);
  return cairo_surface_write_to_png(s.back.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void SetFlipCapture(const std::string& path) { S().capture = path; }

gfx::Colour ScreenPixel(int x, int y) {
  ScreenState& s = Settled();
  if (!s.back || x < 0 || y < 0 || x >= ScreenWidth() || y >= ScreenHeight()) return 0;
  cairo_surface_flush(s.back.surface);
  const std::uint32_t px = gfx::BitmapPixels(s.back.surface)[std::size_t(y) * (gfx::BitmapPitch(s.back.surface) / 4) + x];
  // Below the black rows a pixel reads as what it turns into once shown.
  return gfx::UnpremultiplyPixel(y >= s.blackRows ? px | 0xFF000000u : px);
}

long long AvailableTextureMemory() { return 1ll << 40; }

void SetScreenSizeLimit(int max_w, int max_h) {
  S().limit_w = max_w;
  S().limit_h = max_h;
}

void SetDeviceLost(bool lost) { S().lost = lost; }
bool IsDeviceLost() { return S().lost; }

void StartRecording() {
  S().records.clear();
  S().recording = true;
}

std::vector<DrawRecord> StopRecording() {
  S().recording = false;
  return std::move(S().records);
}

bool IsRecording() { return S().recording; }

}  // namespace screen
