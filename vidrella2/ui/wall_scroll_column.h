// The vertical scroll column at the wall's right edge: a strip in the background colour with the
// skin's runner showing where the view stands among the wall's rows.
#pragma once

namespace wall {

struct ScrollColumn {
  float thumbY = 0;      // the runner's place, 0 at the top of its travel
  bool needed = false;   // the rows reach beyond the wall's height
};
ScrollColumn& WallScrollColumn();

// The runner's place for the rows of the current view, eased towards it; sets the wall's
// redraw flag while it moves.
void StepWallScrollColumn();
// Draws the column and, when needed, the runner (after the wall's frame, outside its 3D pass).
void DrawWallScrollColumn();

}  // namespace wall
