// Window backgrounds: a picture tiled over a window's client area, or a solid colour, painted
// by the widget layer before the window's own content so skinned windows do not flicker.
// One table entry per window ever given a background; entries are never removed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/images.h"

namespace v2::ui {

struct BackgroundEntry {
  int window = 0;
  bool attached = false;  // the window paints the entry's picture
  int image = 0;          // gfx image
  bool owned = false;     // made here (solid colour) and freed here
  int width = 0, height = 0;
};
const std::vector<BackgroundEntry>& BackgroundTable();

// Gives `window` a 100 x 100 picture of `colour`, owned by the table. The table index, or -1
// on failure.
int SetWindowBackColor(int window, gfx::Colour colour);
// Attaches a picture the caller keeps; index + 1, or 0 on failure.
int SetWindowBackImage(int window, int image);
// Index + 1, or 0 when the window or the picture is 0 or the picture's size cannot be read;
// on failure the window keeps the background it had.
int AttachWindowBackBitmap(int window, int image, bool redraw);
// The entry of `window`, appended when `create` is set; -1 when there is none.
int FindWindowShapeEntry(int window, bool create);
// Frees every owned picture (end of program). The entries stay.
void FreeWindowShapes();

}  // namespace v2::ui
