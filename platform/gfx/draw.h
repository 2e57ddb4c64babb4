// 2D drawing on a current output: an image, a sprite or the screen.
//
// Drawing happens between StartDrawing and StopDrawing. The current output belongs to the
// calling thread, so a worker thread may draw into its own image while the user interface
// thread draws on the screen. Coordinates are whole pixels with (0, 0) at the top left; every
// call clips to the output and to the clip rectangle, so drawing partly or wholly outside is safe.
//
// Plain operations replace the pixels they cover (opaque colour, or the image's pixels as they
// are); the alpha operations blend "source over" with the source's own alpha.
#pragma once

#include "platform/gfx/images.h"
#include "platform/text/text.h"

#include <cstdint>

namespace gfx {

// Where drawing goes. `finished` (when set) runs at StopDrawing with `ctx`: sprites use it to
// let their 3D sprites pick up the new pixels.
struct Output {
  cairo_surface_t* surface = nullptr;
  void (*finished)(void* ctx) = nullptr;
  void* ctx = nullptr;
  // A failing output (a lost screen): StartDrawing refuses it.
  bool refuse = false;
};

Output ImageOutput(int image);

// False (and nothing current) when the output has no surface or refuses. Starting again while
// drawing ends the previous drawing first.
bool StartDrawing(const Output& out);
void StopDrawing();
bool IsDrawing();
int OutputWidth();
int OutputHeight();

// Drawing modes (flags). Default: text gets an opaque background box in the background colour.
enum DrawMode : unsigned {
  kModeDefault = 0,
  kModeTransparent = 1,  // text without background
  kModeAlphaBlend = 2,   // Box, Plot, Line and text blend with the alpha byte of their colour
};
void DrawingMode(unsigned mode);
void BackColour(Colour c);

// Filled box; OutlineBox draws its 1-pixel border only. Sizes <= 0 draw nothing.
void Box(int x, int y, int w, int h, Colour c);
void OutlineBox(int x, int y, int w, int h, Colour c);
// 1-pixel line from (x1, y1) to (x2, y2), both ends included.
void LineXY(int x1, int y1, int x2, int y2, Colour c);
void Plot(int x, int y, Colour c);
// The pixel as a straight colour with its alpha in the top byte; 0 outside the output.
Colour Point(int x, int y);

// Restricts drawing to (x, y, w, h) (intersected with the output); UnclipOutput lifts it.
void ClipOutput(int x, int y, int w, int h);
void UnclipOutput();

// Images: plain copy, stretched copy, and blended with their alpha times `alpha` (0..255).
void DrawImage(int image, int x, int y);
void DrawImage(int image, int x, int y, int w, int h);
void DrawAlphaImage(int image, int x, int y, int alpha = 255);
void DrawAlphaImage(int image, int x, int y, int w, int h, int alpha);
// The same from any surface (sprites, screens): the part (sx, sy, sw, sh) of `src` to
// (x, y, w, h), copied (blend false) or blended with `alpha`; smooth = bilinear when stretched.
void DrawSurface(cairo_surface_t* src, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                 bool blend, int alpha = 255, bool smooth = true);

// Pattern brush: fills (x, y, w, h) with the part (sx, sy, sw, sh) of `image` repeated, the
// pattern anchored at (origin_x, origin_y) of the output.
void FillPattern(int image, int sx, int sy, int sw, int sh, int x, int y, int w, int h,
                 int origin_x = 0, int origin_y = 0);

// Text in the current font (0 = none chosen: the default "Arial" 8 points). (x, y) is the top
// left of the text's line box. The colour's alpha counts only in kModeAlphaBlend.
void DrawingFont(int font);
int CurrentFont();
void DrawText(int x, int y, txt::View text, Colour fg);
// Text turned by `degrees` counter-clockwise about (x, y): at 90 it runs upwards from (x, y),
// its line box lying in x .. x + height, y - width .. y.
void DrawRotatedText(int x, int y, txt::View text, double degrees, Colour fg);
int TextWidth(txt::View text);
int TextHeight(txt::View text);

// Direct pixel access to the current output (flushes cairo's pending work; the output is marked
// changed at StopDrawing). Format: 32 bits per pixel, see images.h.
std::uint8_t* DrawingBuffer();
int DrawingBufferPitch();
constexpr int kPixelFormat32Bits = 7;  // 4 bytes per pixel, B, G, R, A in memory
int DrawingBufferPixelFormat();

// The cairo context of the current output, for painters that need more than the calls above.
cairo_t* DrawingContext();

}  // namespace gfx
