// The list of favourites categories on the "My Videos" page: one 220 x 28 row per category,
// the shown one highlighted with its two buttons (the category menu and play as a playlist),
// scrolled by resting the mouse near the list's top or bottom edge.
#pragma once

#include "vidrella1/core/favourites.h"

namespace v1 {

struct CategoryListView {
  int container = 0;       // the list window's gadget; 0 while no page shows the list
  int parent = 0;          // the page that holds it
  int capturedRow = 0;     // a row gadget the left button went down on
  int pressedButton = 0;   // 1 menu button, 2 play button, while the left button holds it
  bool leftWasDown = false;
  // The row a dragged tile would be let go on: drawn with the shown row's background and
  // text colour (without its buttons) while the drag rests over it.
  FavouriteCategory* dropTarget = nullptr;
};
CategoryListView& CategoryView();
// Marks the row a drag hovers (null: none) and draws the list again when that changed.
void SetCategoryDropTarget(FavouriteCategory* category);

// Creates the list window at (x, y) inside `parentGadget`, `height` pixels high, and draws it.
void AttachCategoryList(int parentGadget, int x, int y, int height);
// Draws every row and places its gadget; `smooth` 1 moves rows without a flicker (scrolling).
void RenderCategoryList(int smooth);
// Once per pass of the main loop: scrolling, the row the user presses, and the buttons of the
// shown row. `clickedGadget` names a row gadget clicked since the last pass (0: the row under
// the mouse when the left button went down counts as clicked).
void UpdateCategoryPanel(int clickedGadget = 0);

// What the mouse is over in a row: 1 the menu button, 2 the play button, 0 neither
// (`x`, `y` inside the row).
int CategoryRowButtonAt(int x, int y);

}  // namespace v1
