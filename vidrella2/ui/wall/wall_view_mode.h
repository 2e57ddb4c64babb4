// The wall's two view modes, the search results and the My Videos categories, each with a
// camera of its own: going from one to the other parks the camera of the mode left and takes
// up the other's where the user left it.
#pragma once

namespace wall {

// The camera values of the mode not shown.
struct ParkedCamera {
  float scrollX = 0, scrollY = 0;
  float zoomDepth = 170, zoomTarget = 170;
  float targetX = 0, targetY = 0;
  bool placed = false;
};
ParkedCamera& ParkedViewCamera();

// Shows mode 0 (results) or 1 (categories): the cameras of the two modes change places and the
// focused tile is let go. The mode already shown changes nothing.
void SwapViewMode(int mode);

}  // namespace wall
