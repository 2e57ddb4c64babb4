// Boxes stretched from a skin picture whose corners keep their size (the tab backgrounds), and
// the three-slice stretch of the frame strips.
#pragma once

#include "platform/gfx/draw.h"

namespace v2::ui {

// Draws image `image` into the current drawing output as a w x h box at (0, 0): the corners of
// cx x cy pixels at their own size, the edges and the middle stretched. The box is filled
// white first. A box without a middle band (w <= 2 cx or h <= 2 cy), or a picture without one
// (iw <= 2 cx or ih <= 2 cy), gets its corners and edges only where they have a size: the
// stretched pieces that would divide by zero are left out.
void DrawNineSliceBoxHere(int image, int w, int h, int cx, int cy);
// The same into a sprite (starts and stops drawing on it). False when drawing cannot start.
bool DrawNineSliceBox(int sprite, int image, int w, int h, int cx, int cy);

// Three-slice stretch of picture `image` (width pw) into the current output, across a strip of
// width `stripW` starting at (x, y): the part [0, a) unchanged at the left, [a + b, pw) at the
// right end, and what lies between filled from the band [a, a + b): stretched with the filtered
// draw when `stretch` (a colour transition), else tiled with copies of the band unscaled, so a
// pattern keeps its pixels. Pictures with alpha keep it.
void DrawThreeSlice(int image, int x, int y, int stripW, int a, int b, bool stretch);

}  // namespace v2::ui
