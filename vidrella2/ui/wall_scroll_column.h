// The vertical scroll column at the wall's right edge: a strip in the background colour with the
// skin's runner showing where the view stands among the wall's rows, and the skin's up and down
// buttons at its ends. The buttons move the view a step per frame while held; the runner can be
// dragged, and the view follows it in proportion.
#pragma once

namespace wall {

struct ScrollColumn {
  float thumbY = 0;      // the runner's place, 0 at the top of its travel
  bool needed = false;   // the rows reach beyond the wall's height
  enum Part { kNone, kUp, kDown, kThumb };
  Part held = kNone;     // the part the left button holds
  Part hovered = kNone;
  int grabY = 0;         // the pointer's y when the runner was taken
  float grabThumb = 0;   // the runner's place then
};
ScrollColumn& WallScrollColumn();

// The column's mouse work of one frame, before the wall's own: a press on a button or on the
// runner takes hold of it (true: the press is the column's and no tile's); while held, the
// view moves. Only while no tile is focused, when nothing else holds the camera.
bool ScrollColumnMouse(int mouseX, int mouseY, bool leftPressed, bool leftDown);
// The runner's place for the rows of the current view, eased towards it; sets the wall's
// redraw flag while it moves.
void StepWallScrollColumn();
// Draws the column and, when needed, the runner and the buttons (after the wall's frame,
// outside its 3D pass).
void DrawWallScrollColumn();

}  // namespace wall
