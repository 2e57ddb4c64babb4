// The "My Videos" page: the category list on the left, the shown category's entries as a page
// of tiles beside it with a paging picture at each side, and the buttons that make a new
// category, import a playlist file and add video files of this computer.
#pragma once

#include <cstdint>

#include "vidrella1/core/favourites.h"
#include "vidrella1/ui/window/main_window.h"

namespace v1 {

struct MyVideosView {
  int backdrop = 0, backdropImage = 0;  // the list window's background
  int list = 0, image = 0;              // the picture of the entries and what it shows
  PictureControl back, more;
  int first = 0;                        // index of the page's first entry in its category
  const FavouriteCategory* category = nullptr;  // the category the page was drawn for
  FavouriteEntry* hover = nullptr;      // the entry under the resting mouse
  size_t drawn = 0;                     // what the picture shows, to draw only on a change
  int64_t heldSince = 0;                // when a paging picture was pressed, for the held repeat
};
MyVideosView& MyVideos();

// Builds the page's gadgets in the page container `page`, whose gadget list is open and is
// closed on return.
void BuildMyVideosPage(MainWindow& m, int page);
// Places the gadgets and makes the pictures again for the layout's sizes.
void PlaceMyVideosPage(MainWindow& m);

// Tiles per page, and the entry under (x, y) of the list picture with its tile's top left.
int MyVideosPerPage();
FavouriteEntry* MyVideosEntryAt(int x, int y, int* tileX = nullptr, int* tileY = nullptr);
// Where a gadget of the page starts in the main window's client area; false for another one.
bool MyVideosOrigin(int gadget, int& x, int& y);

// Draws the page of the shown category's entries and starts their preview loaders.
void DrawMyVideosPage();
// One page on (+1) or back (-1); nothing when there is nothing that way.
void StepMyVideosPage(int direction);
bool MyVideosCanPage(int direction);

// Events of the main window that concern the page: a press on a paging picture takes the
// mouse (true when it was one), its release over it pages, and the list's own clicks (a
// click marks an entry and may start its drag, a double click plays it, a right click offers
// its menu).
bool MyVideosPressed(MainWindow& m, int event, int gadget);
bool MyVideosReleased(int pressed, int gadget);
void MyVideosListEvent(int type, int x, int y);

// Main loop, each pass while the page shows: the entry under the mouse, the paging pictures
// (a paging picture held down pages on by itself after a while), and the picture drawn again
// when the category, its entries or their previews changed.
void MyVideosStep();

}  // namespace v1
