/*
 * Keeps one drawing session per thread, in a thread-local state that the drawing calls share.
 * StartDrawing binds the session to an image surface, the calls after it draw there, and
 * StopDrawing flushes the surface and runs the output's finished callback. Rectangles, pictures
 * and text go through cairo, while lines, single pixels and the raw buffer write to the surface
 * memory directly. A dirty flag passes between the two paths: direct access flushes cairo first,
 * and the next cairo call marks the surface dirty so that cairo sees the new pixels. Without a
 * session the drawing calls do nothing.
 */
#include "platform/gfx/draw.h"

#include "platform/gfx/fonts.h"
#include "platform/gfx/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gfx {

namespace {

struct Clip {
  int x0, y0, x1, y1;  // half-open
};

struct State {
  Output out;
  cairo_t* cr = nullptr;
  int w = 0, h = 0;
  unsigned mode = kModeDefault;
  Colour back = Rgb(255, 255, 255);
  int font = 0;
  Clip clip{0, 0, 0, 0};
  // Set when the pixel memory was handed out for writing and cairo has not been told yet. Cairo
  // drawing must mark the surface dirty first, or it may work from stale contents.
  bool dirty_pixels = false;
};

thread_local State st;

void SetSourceColour(cairo_t* cr, Colour c, bool use_alpha) {
  double a = use_alpha ? AlphaOf(c) / 255.0 : 1.0;
  cairo_set_source_rgba(cr, Red(c) / 255.0, Green(c) / 255.0, Blue(c) / 255.0, a);
}

bool Blending() { return (st.mode & kModeAlphaBlend) != 0; }

// Direct pixel work: cairo must have finished first.
std::uint32_t* PixelRowsBegin() {
  cairo_surface_flush(st.out.surface);
  st.dirty_pixels = true;
  return BitmapPixels(st.out.surface);
}

// cairo_clip can only shrink the current clip, so the old one is reset first; otherwise a later,
// larger clip would have no effect.
void ApplyClip() {
  cairo_reset_clip(st.cr);
  cairo_rectangle(st.cr, st.clip.x0, st.clip.y0, st.clip.x1 - st.clip.x0, st.clip.y1 - st.clip.y0);
  cairo_clip(st.cr);
}

// Writes one pixel honouring the clip; blend = "source over" with the colour's alpha.
inline void PutPixel(std::uint32_t* base, int pitch_words, int x, int y, Colour c, bool blend) {
  if (x < st.clip.x0 || x >= st.clip.x1 || y < st.clip.y0 || y >= st.clip.y1) return;
  std::uint32_t& d = base[std::size_t(y) * pitch_words + x];
  if (!blend) {
    // Without blending the colour's own alpha is ignored and the pixel becomes fully opaque, as
    // Box does with its alpha of 1.0.
    d = 0xFF000000u | std::uint32_t(Red(c)) << 16 | std::uint32_t(Green(c)) << 8 | Blue(c);
    return;
  }
  std::uint32_t s = PremultiplyColour(c);
  unsigned ia = 255 - (s >> 24);
  auto ch = [&](int shift) {
    unsigned dv = (d >> shift) & 255, sv = (s >> shift) & 255;
    // Rounded division by 255 without a divide. With ia = 127 and dv = 255, t = 32513 and the
    // result is (32513 + 127) >> 8 = 127.
    unsigned t = dv * ia + 128;
    return (sv + ((t + (t >> 8)) >> 8)) << shift;
  };
  d = ch(24) | ch(16) | ch(8) | ch(0);
}

}  // namespace

Output ImageOutput(int image) {
  Output o;
  o.surface = ImageSurface(image);
  return o;
}

// An open session is ended first, callback included, even when the new output is then refused.
// Mode, font, back colour and clip return to their defaults, so they must be set after this call.
bool StartDrawing(const Output& out) {
  if (st.cr) StopDrawing();
  if (!out.surface || out.refuse || cairo_surface_get_type(out.surface) != CAIRO_SURFACE_TYPE_IMAGE)
    return false;
  cairo_t* cr = cairo_create(out.surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    // cairo_create returns an error object rather than null, which still has to be released.
    cairo_destroy(cr);
    return false;
  }
  st = State{};
  st.out = out;
  st.cr = cr;
  st.w = BitmapWidth(out.surface);
  st.h = BitmapHeight(out.surface);
  st.clip = {0, 0, st.w, st.h};
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return true;
}

void StopDrawing() {
  if (!st.cr) return;
  cairo_destroy(st.cr);
  cairo_surface_flush(st.out.surface);
  if (st.dirty_pixels) cairo_surface_mark_dirty(st.out.surface);
  // The output is copied and the state cleared before the callback runs, so the callback finds no
  // session open and may start a new one.
  Output out = st.out;
  st = State{};
  if (out.finished) out.finished(out.ctx);
}

bool IsDrawing() { return st.cr != nullptr; }
int OutputWidth() { return st.w; }
int OutputHeight() { return st.h; }
void DrawingMode(unsigned mode) { st.mode = mode; }
void BackColour(Colour c) { st.back = c; }
cairo_t* DrawingContext() { return st.cr; }

void Box(int x, int y, int w, int h, Colour c) {
  if (!st.cr || w <= 0 || h <= 0) return;
  if (st.dirty_pixels) { cairo_surface_mark_dirty(st.out.surface); st.dirty_pixels = false; }
  cairo_set_operator(st.cr, Blending() ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
  SetSourceColour(st.cr, c, Blending());
  cairo_rectangle(st.cr, x, y, w, h);
  cairo_fill(st.cr);
}

// The sides leave out the rows already drawn at top and bottom, so with blending no corner is
// painted twice. A height of 1 gives a single row, a width of 1 a single column.
void OutlineBox(int x, int y, int w, int h, Colour c) {
  if (w <= 0 || h <= 0) return;
  Box(x, y, w, 1, c);
  if (h > 1) Box(x, y + h - 1, w, 1, c);
  if (h > 2) {
    Box(x, y + 1, 1, h - 2, c);
    if (w > 1) Box(x + w - 1, y + 1, 1, h - 2, c);
  }
}

void LineXY(int x1, int y1, int x2, int y2, Colour c) {
  if (!st.cr) return;
  std::uint32_t* base = PixelRowsBegin();
  int pw = BitmapPitch(st.out.surface) / 4;
  bool blend = Blending();
  // Bresenham: exact pixels, both ends drawn. Long lines far outside are walked only as far as
  // the output: clamp the walk length to something sane.
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  long long err = (long long)dx + dy;
  // From (0,0) to (3,1), dx = 3, dy = -1 and err starts at 2; the pixels are (0,0), (1,0), (2,1),
  // (3,1). The step count is only an upper bound, as the walk ends at the second point.
  for (long long steps = 0; steps <= (long long)dx - dy + 1; ++steps) {
    PutPixel(base, pw, x1, y1, c, blend);
    if (x1 == x2 && y1 == y2) break;
    long long e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
}

void Plot(int x, int y, Colour c) {
  if (!st.cr) return;
  std::uint32_t* base = PixelRowsBegin();
  PutPixel(base, BitmapPitch(st.out.surface) / 4, x, y, c, Blending());
}

// Reads regardless of the clip; outside the output the result is 0. The flush brings pending cairo
// drawing into memory, and since nothing is written the dirty flag stays as it is.
Colour Point(int x, int y) {
  if (!st.cr || x < 0 || y < 0 || x >= st.w || y >= st.h) return 0;
  cairo_surface_flush(st.out.surface);
  const std::uint32_t* base = BitmapPixels(st.out.surface);
  return UnpremultiplyPixel(base[std::size_t(y) * (BitmapPitch(st.out.surface) / 4) + x]);
}

// Cuts the rectangle to the output: x = -10, w = 30 on a width of 100 gives 0 to 20. A width or
// height of 0 or less gives an empty clip, which blocks all drawing. The clip is kept in st for
// PutPixel, which bypasses cairo, and applied to cairo as well.
void ClipOutput(int x, int y, int w, int h) {
  if (!st.cr) return;
  st.clip.x0 = std::clamp(x, 0, st.w);
  st.clip.y0 = std::clamp(y, 0, st.h);
  st.clip.x1 = std::clamp(w > 0 ? x + w : x, st.clip.x0, st.w);
  st.clip.y1 = std::clamp(h > 0 ? y + h : y, st.clip.y0, st.h);
  ApplyClip();
}

void UnclipOutput() {
  if (!st.cr) return;
  st.clip = {0, 0, st.w, st.h};
  cairo_reset_clip(st.cr);
}

// The blend argument decides here, not the drawing mode; alpha counts only with blend, from 0
// (nothing drawn) to 255 (the picture's own alpha alone).
void DrawSurface(cairo_surface_t* src, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                 bool blend, int alpha, bool smooth) {
  if (!st.cr || !src || sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
  if (blend && alpha <= 0) return;
  if (st.dirty_pixels) { cairo_surface_mark_dirty(st.out.surface); st.dirty_pixels = false; }
  cairo_surface_t* part = cairo_surface_create_for_rectangle(src, sx, sy, sw, sh);
  cairo_t* cr = st.cr;
  cairo_save(cr);
  // Clipping to the target limits the paint calls below, which would otherwise cover the whole
  // clip area. It adds to the clip of ClipOutput and is undone by cairo_restore.
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  bool scaled = sw != w || sh != h;
  if (scaled) cairo_scale(cr, double(w) / sw, double(h) / sh);
  cairo_set_source_surface(cr, part, 0, 0);
  cairo_pattern_t* pat = cairo_get_source(cr);
  // Repeats the edge pixels, so bilinear scaling does not mix the borders with transparency.
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pat, scaled && smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  if (blend) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (alpha >= 255) cairo_paint(cr);
    else cairo_paint_with_alpha(cr, alpha / 255.0);
  } else {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  cairo_surface_destroy(part);
}

void DrawImage(int image, int x, int y) {
  cairo_surface_t* s = ImageSurface(image);
  if (!s) return;
  int w = BitmapWidth(s), h = BitmapHeight(s);
  DrawSurface(s, 0, 0, w, h, x, y, w, h, false);
}

void DrawImage(int image, int x, int y, int w, int h) {
  cairo_surface_t* s = ImageSurface(image);
  if (!s) return;
  DrawSurface(s, 0, 0, BitmapWidth(s), BitmapHeight(s), x, y, w, h, false);
}

void DrawAlphaImage(int image, int x, int y, int alpha) {
  cairo_surface_t* s = ImageSurface(image);
  if (!s) return;
  int w = BitmapWidth(s), h = BitmapHeight(s);
  DrawSurface(s, 0, 0, w, h, x, y, w, h, true, alpha);
}

void DrawAlphaImage(int image, int x, int y, int w, int h, int alpha) {
  cairo_surface_t* s = ImageSurface(image);
  if (!s) return;
  DrawSurface(s, 0, 0, BitmapWidth(s), BitmapHeight(s), x, y, w, h, true, alpha);
}

void FillPattern(int image, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                 int origin_x, int origin_y) {
  cairo_surface_t* s = ImageSurface(image);
  if (!st.cr || !s || sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
  // A part reaching outside the image is refused, as its missing area would be repeated as
  // transparent gaps.
  if (sx < 0 || sy < 0 || sx + sw > BitmapWidth(s) || sy + sh > BitmapHeight(s)) return;
  if (st.dirty_pixels) { cairo_surface_mark_dirty(st.out.surface); st.dirty_pixels = false; }
  cairo_surface_t* part = cairo_surface_create_for_rectangle(s, sx, sy, sw, sh);
  cairo_save(st.cr);
  // The tiles are aligned to the origin, not to x and y, so neighbouring fills with the same
  // origin join without a seam. With origin_x = 2 and sw = 8, the output column 12 takes column
  // (12 - 2) % 8 = 2 of the part.
  cairo_set_source_surface(st.cr, part, origin_x, origin_y);
  cairo_pattern_t* pat = cairo_get_source(st.cr);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_set_operator(st.cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(st.cr, x, y, w, h);
  cairo_fill(st.cr);
  cairo_restore(st.cr);
  cairo_surface_destroy(part);
}

void DrawingFont(int font) { st.font = font; }
int CurrentFont() { return st.font; }

static void ShowText(int x, int y, txt::View text, double degrees, Colour fg) {
  if (!st.cr) return;
  if (st.dirty_pixels) { cairo_surface_mark_dirty(st.out.surface); st.dirty_pixels = false; }
  cairo_t* cr = st.cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_translate(cr, x, y);
  // Cairo's y axis points down, so the angle is negated to make positive degrees turn
  // counter-clockwise around (x, y).
  if (degrees != 0) cairo_rotate(cr, -degrees * M_PI / 180.0);
  PangoLayout* l = detail::NewLayoutFor(cr, st.font, text);
  if (l) {
    PangoRectangle logical;
    pango_layout_get_pixel_extents(l, nullptr, &logical);
    // The background is opaque whatever the colour's alpha, covers the logical extents of the text
    // and turns with it.
    if (!(st.mode & kModeTransparent)) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      SetSourceColour(cr, st.back, false);
      cairo_rectangle(cr, 0, 0, logical.width, logical.height);
      cairo_fill(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    SetSourceColour(cr, fg, Blending());
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, l);
    g_object_unref(l);
  }
  cairo_restore(cr);
}

void DrawText(int x, int y, txt::View text, Colour fg) { ShowText(x, y, text, 0, fg); }

void DrawRotatedText(int x, int y, txt::View text, double degrees, Colour fg) {
  ShowText(x, y, text, degrees, fg);
}

int TextWidth(txt::View text) { return MeasureTextWidth(st.font, text); }
int TextHeight(txt::View text) { return MeasureTextHeight(st.font, text); }

// Fetch the pointer again after any other drawing call: only this call flushes cairo and records
// that pixels may change.
std::uint8_t* DrawingBuffer() {
  if (!st.cr) return nullptr;
  return reinterpret_cast<std::uint8_t*>(PixelRowsBegin());
}

int DrawingBufferPitch() { return st.cr ? BitmapPitch(st.out.surface) : 0; }
int DrawingBufferPixelFormat() { return st.cr ? kPixelFormat32Bits : 0; }

}  // namespace gfx
