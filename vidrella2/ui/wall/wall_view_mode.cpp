#include "vidrella2/ui/wall/wall_view_mode.h"

#include <utility>

#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/wall/wall_zoom.h"

namespace wall {

ParkedCamera& ParkedViewCamera() {
  static ParkedCamera parked;
  return parked;
}

void SwapViewMode(int mode) {
  WallState& w = Wall();
  if (mode == w.view) return;
  WallCamera& cam = Camera();
  ParkedCamera& p = ParkedViewCamera();
  std::swap(w.scrollX, p.scrollX);
  std::swap(w.scrollY, p.scrollY);
  std::swap(w.zoomDepth, p.zoomDepth);
  std::swap(w.zoomTarget, p.zoomTarget);
  std::swap(cam.targetX, p.targetX);
  std::swap(cam.targetY, p.targetY);
  std::swap(cam.placed, p.placed);
  // A tile of the other mode is no selection in this one; letting it go brings the camera
  // back to this mode's place, not to where the other mode was before its tile was focused.
  if (w.focused) {
    DropFocus();
    w.savedScrollX = cam.placed ? cam.targetX : w.scrollX;
    w.savedScrollY = cam.placed ? cam.targetY : w.scrollY;
    cam.savedZoomTarget = w.zoomTarget;
  }
  w.hover = nullptr;
  w.view = mode;
  w.redraw = 1;
}

}  // namespace wall
