// The windows of the first-generation program have no system frame: moving and resizing
// them is done here with modal loops on the physical mouse button, together with the small
// geometry helpers the windows share.
#pragma once

#include <climits>

#include "platform/gui/gui.h"

namespace v1 {

// 1 when the two rectangles touch or overlap (a shared edge counts); negative sizes extend
// a rectangle to the left of or above its corner.
int RectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);
// The floor or the ceiling, whichever is nearer; a tie goes to the floor.
int RoundToNearest(double value);

// The border zone of a point in a w x h window: 0 left, 1 right, 2 top, 3 bottom, 4 top-left,
// 5 top-right, 6 bottom-left, 7 bottom-right (corners take the 8 x 8 squares), -1 elsewhere.
int BorderZone(int x, int y, int w, int h);

struct SizeLimits {
  int minWidth = 0, minHeight = 0;
  int maxWidth = 1 << 20, maxHeight = 1 << 20;
  int maxTop = 1 << 20;  // the top edge stays at or above this
};
// The rectangle `start` after the mouse moved by (dx, dy) with the edges of `zone` following
// it; an edge that would break a limit stops where the limit holds.
gui::Rect ResizedRect(const gui::Rect& start, int dx, int dy, int zone, const SizeLimits& limits);
// Where a window dragged by (dx, dy) from `start` goes: its top held at `maxTop`.
gui::Rect DraggedRect(const gui::Rect& start, int dx, int dy, int maxTop);

// Where the press that starts a move or resize was, on the desktop: the pointer may have gone
// on before the loop begins. kPointerNow takes the pointer's place when the loop begins.
constexpr int kPointerNow = INT_MIN;
// Moves `window` with the mouse until the left button is released; `other` (0 for none) is
// disabled meanwhile. Returns 0.
int DragWindowLoop(int window, int other, int pressX = kPointerNow, int pressY = kPointerNow);
// Resizes `window` by the border `zone` until the left button is released: the main window
// as an outline laid out once at the end, a player window live. Returns 0.
int ResizeWindowByBorder(int window, int zone, int pressX = kPointerNow, int pressY = kPointerNow);
// A new image holding the area (x, y, width, height) of the window's client area as it is on
// the screen (windows over it included); 0 when the window does not exist or the area is empty.
int GrabWindowImage(int window, int x, int y, int width, int height);

// Two nested frames around (x, y, width, height) scaled by the display scale, on the
// screen above every window; drawing the same frame again removes it.
void DrawFocusFrame(int x, int y, int width, int height);

// The tick count of the last move's end (the main loop keeps clicks right after it apart).
int64_t& LastMoveEnd();

}  // namespace v1
