// Images addressed by numbers the program chooses, and the pixel store shared by images,
// sprites and screens.
//
// Pixels are cairo ARGB32: one 32-bit word per pixel, native endian 0xAARRGGBB, so the bytes in
// memory are B, G, R, A; colour channels are premultiplied by alpha. Every image, sprite and
// screen uses this one format, so any of them can be drawn onto any other without conversion.
//
// Colours passed to the drawing calls are Colour values: red in the low byte, then green, blue,
// and alpha in the top byte (the layout of Rgb(r, g, b) + alpha x 2^24 that the programs build).
// Unless a call says otherwise, the alpha byte of a Colour is ignored and the colour is opaque.
//
// The image registry is thread-safe: worker threads may decode into new images while the user
// interface thread draws others. An image must not be freed while another thread still draws it.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace gfx {

using Colour = std::uint32_t;

constexpr Colour Rgb(int r, int g, int b) {
  return Colour(r & 255) | Colour(g & 255) << 8 | Colour(b & 255) << 16;
}
constexpr Colour Rgba(int r, int g, int b, int a) { return Rgb(r, g, b) | Colour(a & 255) << 24; }
constexpr int Red(Colour c) { return int(c & 255); }
constexpr int Green(Colour c) { return int(c >> 8 & 255); }
constexpr int Blue(Colour c) { return int(c >> 16 & 255); }
constexpr int AlphaOf(Colour c) { return int(c >> 24 & 255); }

// Pass as an image (or sprite, font) number to let the registry choose a free one.
constexpr int kAny = -1;

// A move-only owner of one ARGB32 cairo image surface (an empty Bitmap holds none).
struct Bitmap {
  cairo_surface_t* surface = nullptr;

  Bitmap() = default;
  explicit Bitmap(cairo_surface_t* s) : surface(s) {}
  Bitmap(Bitmap&& o) noexcept : surface(o.surface) { o.surface = nullptr; }
  Bitmap& operator=(Bitmap&& o) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();

  explicit operator bool() const { return surface != nullptr; }
  cairo_surface_t* Release() { auto* s = surface; surface = nullptr; return s; }
};

// Largest sides and area accepted for any bitmap; bigger requests fail cleanly.
constexpr int kMaxSide = 16384;
constexpr std::int64_t kMaxArea = 64ll * 1024 * 1024;

// New bitmap of w x h filled with `fill`; empty on bad sizes or when memory runs out.
// Fills: colours made with Rgb (alpha byte 0) are opaque; 0 itself, Rgba(0, 0, 0, 0), makes the
// bitmap fully transparent; any other alpha byte is used as it is.
Bitmap NewBitmap(int w, int h, Colour fill = Rgba(0, 0, 0, 255));
// A bitmap whose pixels are not set yet; the caller fills them (FillPixels) before any use.
Bitmap NewUnfilledBitmap(int w, int h);
// A fully transparent bitmap (every pixel 0) whose memory the system hands out only where it
// is written or read: a large picture of which only a part is ever used costs only that part.
Bitmap NewBlankBitmap(int w, int h);
// Sets w x h pixels at `pixels` (rows `pitch` bytes apart) to `fill`, by NewBitmap's rule. It
// touches no cairo state, so it may run on another thread while the owner leaves the bitmap
// alone; the owner marks the surface dirty afterwards.
void FillPixels(std::uint32_t* pixels, int pitch, int w, int h, Colour fill);
int BitmapWidth(cairo_surface_t* s);
int BitmapHeight(cairo_surface_t* s);
// Word-addressed pixel access; pitch is in bytes. Call cairo_surface_flush before reading
// pixels that cairo drew, and cairo_surface_mark_dirty after writing them directly.
std::uint32_t* BitmapPixels(cairo_surface_t* s);
int BitmapPitch(cairo_surface_t* s);
// A copy of the part (x, y, w, h); parts outside the source come out transparent.
Bitmap CopyBitmap(cairo_surface_t* s, int x, int y, int w, int h);
// A copy stretched to w x h; smooth = bilinear, else nearest pixel.
Bitmap ScaleBitmap(cairo_surface_t* s, int w, int h, bool smooth = true);

// Premultiplied pixel word <-> straight Colour (alpha in the top byte).
std::uint32_t PremultiplyColour(Colour c);
Colour UnpremultiplyPixel(std::uint32_t p);

// ---- The image registry ----------------------------------------------------------------
// Numbers are chosen by the program (any value >= 1) or by the registry (kAny). Calls that
// make an image return its number, or 0 on failure; creating with a number in use frees the
// image that had it. Numbers the registry chooses start at 1,000,000.

// The fill follows NewBitmap's rule: Rgb colours are opaque, Rgba(0, 0, 0, 0) is transparent.
int CreateImage(int id, int w, int h, Colour fill = Rgba(0, 0, 0, 255));
// Takes ownership of the bitmap (released on failure too).
int AdoptImage(int id, Bitmap&& bitmap);
void FreeImage(int id);
bool IsImage(int id);
int ImageWidth(int id);   // 0 when there is no such image
int ImageHeight(int id);
// A copy of image `src` under number `id`.
int CopyImage(int src, int id);
// A new image `id` made of the part (x, y, w, h) of image `src`; the part must lie inside it.
int GrabImage(int src, int id, int x, int y, int w, int h);
// Stretches image `id` in place to w x h; false when it does not exist or the size is bad.
bool ResizeImage(int id, int w, int h, bool smooth = true);
// The image's surface, owned by the registry (for painting it in a window). Null when none.
cairo_surface_t* ImageSurface(int id);
// Frees every image (end of program; tests).
void FreeAllImages();
int ImageCount();

}  // namespace gfx
