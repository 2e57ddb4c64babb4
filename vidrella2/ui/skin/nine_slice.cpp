#include "vidrella2/ui/skin/nine_slice.h"

#include <cmath>

#include "platform/screen/sprite.h"
#include "vidrella2/ui/frame/frame_paint.h"

namespace v2::ui {

namespace {

int Nearest(double v) { return int(std::lround(v)); }

// The image stretched to (dw, dh) at (x, y), drawn only inside the clip (cx0, cy0)..(cx1, cy1).
void Piece(cairo_surface_t* s, int iw, int ih, double x, double y, double dw, double dh, int cx0, int cy0,
           int cx1, int cy1) {
  if (cx1 <= cx0 || cy1 <= cy0) return;
  gfx::ClipOutput(cx0, cy0, cx1 - cx0, cy1 - cy0);
  int w = Nearest(dw), h = Nearest(dh);
  if (w > 0 && h > 0) gfx::DrawSurface(s, 0, 0, iw, ih, Nearest(x), Nearest(y), w, h, false, 255, false);
  gfx::UnclipOutput();
}

}  // namespace

void DrawNineSliceBoxHere(int image, int w, int h, int cx, int cy) {
  cairo_surface_t* s = gfx::ImageSurface(image);
  if (w <= 0 || h <= 0) return;
  gfx::Box(0, 0, w, h, gfx::Rgb(255, 255, 255));
  if (!s) return;
  int iw = gfx::BitmapWidth(s), ih = gfx::BitmapHeight(s);
  // Corners at the image's own size.
  Piece(s, iw, ih, w - iw, 0, iw, ih, w - cx, 0, w, cy);
  Piece(s, iw, ih, 0, 0, iw, ih, 0, 0, cx, cy);
  Piece(s, iw, ih, 0, h - ih, iw, ih, 0, h - cy, cx, h);
  Piece(s, iw, ih, w - iw, h - ih, iw, ih, w - cx, h - cy, w, h);
  bool bandX = w > 2 * cx && iw > 2 * cx;
  bool bandY = h > 2 * cy && ih > 2 * cy;
  double sx = bandX ? double(iw - 2 * cx) / (w - 2 * cx) : 1.0;
  double sy = bandY ? double(ih - 2 * cy) / (h - 2 * cy) : 1.0;
  if (bandX) {
    Piece(s, iw, ih, cx - cx / sx, 0, iw / sx, ih, cx, 0, w - cx, cy);
    Piece(s, iw, ih, cx - cx / sx, h - ih, iw / sx, ih, cx, h - cy, w - cx, h);
  }
  if (bandY) {
    Piece(s, iw, ih, 0, cy - cy / sy, iw, ih / sy, 0, cy, cx, h - cy);
    Piece(s, iw, ih, w - iw, cy - cy / sy, iw, ih / sy, w - cx, cy, w, h - cy);
  }
  if (bandX && bandY) Piece(s, iw, ih, cx - cx / sx, cy - cy / sy, iw / sx, ih / sy, cx, cy, w - cx, h - cy);
}

bool DrawNineSliceBox(int sprite, int image, int w, int h, int cx, int cy) {
  if (!gfx::StartDrawing(screen::SpriteOutput(sprite))) return false;
  DrawNineSliceBoxHere(image, w, h, cx, cy);
  gfx::StopDrawing();
  return true;
}

void DrawThreeSlice(int image, int x, int y, int stripW, int a, int b, bool stretch) {
  cairo_surface_t* s = gfx::ImageSurface(image);
  if (!s || stripW <= 0) return;
  int pw = gfx::BitmapWidth(s), ph = gfx::BitmapHeight(s);
  if (b <= 0 || a < 0 || a + b > pw) {
    // A resize area outside the picture: the picture is stretched as a whole.
    gfx::DrawSurface(s, 0, 0, pw, ph, x, y, stripW, ph, true, 255, stretch);
    return;
  }
  int band = stripW - pw + b;  // width the band must fill
  gfx::ClipOutput(x, y, std::min(a, stripW), ph);
  gfx::DrawSurface(s, 0, 0, pw, ph, x, y, pw, ph, true);
  gfx::UnclipOutput();
  if (band > 0 && stretch) {
    // The picture's band stretched onto [a, a + band), smoothly: a colour transition.
    gfx::ClipOutput(x + a, y, band, ph);
    gfx::DrawSurface(s, a, 0, b, ph, x + a, y, band, ph, true, 255, true);
    gfx::UnclipOutput();
  } else if (band > 0) {
    // A pattern keeps its pixels: the band is filled with copies of itself side by side.
    const double f = double(band) / b;
    DrawClippedImage(image, x + int(std::lround(a - a * f)), y, int(std::lround(pw * f)), ph, x + a, y, band, ph);
  }
  int right = pw - a - b;
  if (right > 0) {
    int rx = x + stripW - right;
    gfx::ClipOutput(std::max(rx, x), y, std::min(right, stripW), ph);
    gfx::DrawSurface(s, a + b, 0, right, ph, rx, y, right, ph, true);
    gfx::UnclipOutput();
  }
}

}  // namespace v2::ui
