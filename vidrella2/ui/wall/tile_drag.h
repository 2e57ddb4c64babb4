// Dragging a tile off the wall: a press on a tile arms the drag, moving the pointer with the
// button held starts it, and letting go ends it where the drop rules place the tile. While it
// runs a small translucent window with the tile's picture follows the pointer.
#pragma once

#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

struct TileDrag {
  WallItem* item = nullptr;  // the tile pressed on
  int startX = 0, startY = 0;  // desktop pointer at the press
  bool running = false;
};
TileDrag& CurrentTileDrag();
// Pixels the pointer must travel with the button held before a press becomes a drag.
inline constexpr int kDragStartDistance = 5;

// One frame with the desktop pointer: a press on `hover` arms, travel starts the drag, the
// release ends it. The tile whose drag ended in this frame, else null. A tile that left the
// wall under the drag ends it without a drop.
WallItem* StepTileDrag(TileDrag& d, WallItem* hover, bool leftPressed, bool leftDown, int desktopX, int desktopY);

// Where a picture of w x h goes in the preview's 100 x 75: the full width when it is wider than
// the box, else the full height, keeping its shape.
struct PreviewSize {
  int width = 0, height = 0;
  bool operator==(const PreviewSize&) const = default;
};
PreviewSize FitDragPreview(int pictureWidth, int pictureHeight);
// The preview's alpha one frame later: rising towards 150, never above.
inline constexpr int kDragPreviewAlpha = 150, kDragPreviewAlphaStep = 15;
int NextDragPreviewAlpha(int alpha);

struct DragPreview {
  int window = 0;
  int picture = 0;          // the fitted copy of the tile's picture
  const WallItem* shownFor = nullptr;
  int alpha = 0;
  bool shown = false;
};
DragPreview& CurrentDragPreview();
// One frame: shown at the pointer less (50, 37) while a drag runs and the pointer left the
// place of the press; hidden with its alpha back at 0 when the drag ends.
void UpdateDragPreview(const TileDrag& d, int desktopX, int desktopY);
void CloseDragPreview();

}  // namespace wall
