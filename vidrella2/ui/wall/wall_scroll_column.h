// The vertical scroll column at the wall's right edge: a strip in the background colour with the
// skin's runner showing where the view stands, and the skin's up and down buttons at its ends.
// The buttons move the view a step per frame while held; the runner can be dragged, and the
// view follows it in proportion. The view it serves is the wall's rows, the playlist panel's
// list while that panel is open beside it, or the page (settings, about) that covers the wall.
#pragma once

#include <functional>

namespace wall {

struct ScrollColumn {
  float thumbY = 0;      // the runner's place, 0 at the top of its travel
  bool needed = false;   // the served view's content reaches beyond it
  int serves = 0;        // the kind of view it served last (ColumnView::Kind)
  bool hidden = false;   // a page covers the wall and has nothing to scroll: no column over it
  enum Part { kNone, kUp, kDown, kThumb };
  Part held = kNone;     // the part the left button holds
  Part hovered = kNone;
  int grabY = 0;         // the pointer's y when the runner was taken
  float grabThumb = 0;   // the runner's place then
};
ScrollColumn& WallScrollColumn();

// A view as the column sees it: how far its content reaches beyond it and how far it has
// moved into that, in the view's own units, and how the column moves it.
struct ColumnView {
  enum Kind { kWallRows, kList, kPage };
  Kind kind = kWallRows;
  float overflow = 0;      // above 0 only while the content is longer than the view
  float offset = 0;        // 0 at the content's start, overflow at its end
  bool takesMouse = true;  // false while something else holds the view
  std::function<void(float offset)> moveTo;  // kept within 0 .. overflow by the view
  std::function<void(int direction)> step;   // one held button's step: -1 up, 1 down
};

// The column's mouse work of one frame, before the wall's own: a press on a button or on the
// runner takes hold of it (true: the press is the column's and no tile's); while held, the
// view moves. The wall's rows only while no tile is focused, when nothing else holds the
// camera.
bool ScrollColumnMouse(int mouseX, int mouseY, bool leftPressed, bool leftDown);
// The runner's place for the served view, eased towards it; sets the wall's redraw flag while
// it moves.
void StepWallScrollColumn();
// Draws the column and, when needed, the runner and the buttons (after the wall's frame,
// outside its 3D pass).
void DrawWallScrollColumn();

}  // namespace wall
