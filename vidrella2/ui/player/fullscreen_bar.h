// The full-screen player's control bar: the main window's bottom bar as the skin draws it (its
// strip, the seek bar with the loaded and played parts, the volume, the status line in the
// user's language, the seven player icons and play or pause) in a window of its own that
// slides in over the picture.
#pragma once

#include <vector>

namespace v2::ui {

struct FullScreenBarLayout {
  int width = 550, height = 75;
  struct Place {
    int slot = -1;  // a ButtonSlot of the main window
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<Place> buttons;  // the seven player icons, play and pause
};

// The bar for the current skin: at least 550 pixels wide, wider when the skin's icons lie
// further out, as high as the skin's bottom bar. Icons, play and pause sit where the bottom
// bar has them for a window of the bar's width.
FullScreenBarLayout LayoutFullScreenBar();

// The button under (x, y) of the bar, -1 for none. Hidden and disabled buttons take no clicks.
int FullScreenBarButtonAt(const FullScreenBarLayout& layout, int x, int y);

// Paints the bar into `image` (made at the layout's size when 0) with the main window's
// control bar state; `hovered` and `held` are button slots (-1 none) for the buttons' looks.
void PaintFullScreenBar(int& image, const FullScreenBarLayout& layout, int hovered, int held);

}  // namespace v2::ui
