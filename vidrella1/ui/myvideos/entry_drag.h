// Dragging a result tile: a press on a tile records a pending drag; once the pointer moves
// with the left button held, a translucent copy of the tile follows it, and letting go drops
// the tile on what lies under the pointer: the playlist of an open player window takes it at
// the row there, a favourites category row takes it into that category. An entry of a
// player window's playlist is dragged the same way: let go over another row of its own
// playlist it moves there.
#pragma once

#include "vidrella1/core/favourites.h"

namespace v1 {

constexpr int kDragWindowWidth = 108;
constexpr int kDragWindowHeight = 103;
// How far the pointer goes with the button held before a press becomes a drag.
constexpr int kDragThreshold = 4;

struct EntryDrag {
  ResultItem* item = nullptr;
  FavouriteEntry* entry = nullptr;  // set when the drag started on a playlist row
  int source = 0;                 // the gadget the press was on
  int startX = 0, startY = 0;     // the pointer on the desktop at the press
  int tileX = 0, tileY = 0;       // the tile's top left on the desktop at the press
  int phase = 0;                  // 0 none, 1 pressed, 2 moving
  int window = 0, image = 0;      // the drag window and its picture while it shows
  int x = 0, y = 0;               // where the drag window stands
  int categoryTarget = -1;        // the category row under the pointer, -1 none
  int playlistTarget = -1;        // the playlist row under the pointer, -1 none
};
EntryDrag& Drag();

// A press on `item`, whose tile stands at (tileX, tileY) of the gadget `source`, with the
// pointer at (x, y) of that gadget. Nothing happens for a null item or while a drag runs.
void RecordPendingDrag(ResultItem* item, int source, int tileX, int tileY, int x, int y);
// A press on a playlist row of `entry`, in the player window `window`.
void RecordPendingEntryDrag(FavouriteEntry* entry, int window);
// A press on a result picture (a portal strip or the enlarged view) records a drag of the tile
// under (x, y); false when the press is on no tile.
bool PressOnResultTile(int gadget, int x, int y);
// Once per pass, after the buttons were read: moves the drag window with the pointer, and
// drops or gives up the drag when the left button is let go or the right one pressed.
void EntryDragStep();
// Ends the drag without dropping.
void CancelEntryDrag();

enum DropTarget { kDroppedNowhere = 0, kDroppedOnCategory = 1, kDroppedOnPlaylist = 2, kMovedInPlaylist = 3 };
// Drops `item` at the desktop point (x, y); an `entry` (the same record) let go over its own
// playlist moves within it instead of being copied.
int DropItemAt(ResultItem& item, int x, int y, FavouriteEntry* entry = nullptr);
// The category whose row shows at the desktop point, null when none shows there.
FavouriteCategory* CategoryRowAt(int x, int y);

}  // namespace v1
