/*
 * Lets the user drag a result tile or a favourites entry onto a player's playlist or a category
 * row. A press only records a pending drag, phase 1; EntryDragStep, called repeatedly, turns it
 * into phase 2 once the pointer has moved far enough, then moves the preview, marks the target and
 * drops on release. There is one shared EntryDrag, and phase 0 means idle. It holds plain pointers
 * to records owned elsewhere, so each step checks that they are still listed before using them.
 * Every ending goes through CancelEntryDrag, which also frees the preview.
 */
#include "vidrella1/ui/myvideos/entry_drag.h"

#include <cstdlib>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/player/playlist_view.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/window/main_window.h"

namespace v1 {

namespace {

constexpr int kDragAlpha = 150;

// The top left of a gadget of the main window on the desktop, through its containers.
bool MainGadgetOrigin(int gadget, int parent, int& x, int& y) {
  const MainWindow& m = Main();
  if (!gui::IsWindow(m.window) || !gui::IsGadget(gadget) || gui::GadgetHidden(gadget)) return false;
  x = gui::WindowX(m.window) + gui::GadgetX(gadget);
  // Coordinates may already be written when a hidden parent makes the result false, so callers use
  // them only on true.
  y = gui::WindowY(m.window) + gui::GadgetY(gadget);
  if (!parent) return true;
  if (!gui::IsGadget(parent) || gui::GadgetHidden(parent)) return false;
  x += gui::GadgetX(parent);
  y += gui::GadgetY(parent);
  return true;
}

// A new search frees the old tiles and a removed entry may be gone: the drop takes only a
// record that is still listed.
bool StillListed(const EntryDrag& d) {
  // Only addresses are compared; the held pointer is not followed, since its record may be gone.
  // An entry still in the list but marked removed also ends the drag.
  if (d.entry) {
    for (auto& e : Favs().entries)
      if (e.get() == d.entry) return !e->removed;
    return false;
  }
  for (auto& item : P().results)
    if (item.get() == d.item) return true;
  return false;
}

void OpenDragWindow(EntryDrag& d) {
  d.image = gfx::CreateImage(gfx::kAny, kDragWindowWidth, kDragWindowHeight, 0);
  if (d.image && gfx::StartDrawing(gfx::ImageOutput(d.image))) {
    DrawListLine(d.item, 0, 0, false);
    const gfx::Colour frame = SkinLoaded() ? Skin().videoBorderSel : gfx::Rgb(255, 255, 255);
    // Three outlines, each a pixel inside the next and so 2 smaller both ways, make a frame 3
    // pixels thick around 108 x 103.
    gfx::OutlineBox(2, 2, 104, 99, frame);
    gfx::OutlineBox(1, 1, 106, 101, frame);
    gfx::OutlineBox(0, 0, 108, 103, frame);
    gfx::StopDrawing();
  }
  // Opened invisible and shown only after its picture and opacity are set, so it never appears as
  // a bare window.
  d.window = gui::OpenWindow(gui::kAny, d.x, d.y, kDragWindowWidth, kDragWindowHeight, u"Preview",
                             gui::kWindowBorderless | gui::kWindowInvisible | gui::kWindowTopmost |
                                 gui::kWindowNoTaskbar);
  if (!d.window) return;
  if (d.image) gui::SetWindowBackground(d.window, d.image, false);
  gui::SetWindowOpacity(d.window, kDragAlpha);
  gui::HideWindow(d.window, false);
  gui::StickyWindow(d.window, true);
}

void CloseDragWindow(EntryDrag& d) {
  // The window goes before the image it uses as background. Both numbers are then zeroed, so a
  // second call does nothing.
  if (d.window && gui::IsWindow(d.window)) gui::CloseWindow(d.window);
  if (d.image && gfx::IsImage(d.image)) gfx::FreeImage(d.image);
  d.window = d.image = 0;
}

PlayerWindow* PlayerAt(int x, int y, int& row) {
  for (auto& w : P().players) {
    if (!gui::IsWindow(w->window) || !gui::WindowVisible(w->window)) continue;
    const int wx = gui::WindowX(w->window), wy = gui::WindowY(w->window);
    if (x < wx || y < wy || x >= wx + gui::WindowWidth(w->window) || y >= wy + gui::WindowHeight(w->window)) continue;
    row = PlaylistDropRow(*w, x - wx, y - wy);
    // The first visible player that contains the point decides. Off its playlist rows the answer
    // is null, and later players are not tried. `row` stays as passed in when no player is hit, so
    // callers start it at 0.
    return row > 0 ? w.get() : nullptr;
  }
  return nullptr;
}

}  // namespace

EntryDrag& Drag() {
  static EntryDrag d;
  return d;
}

void RecordPendingDrag(ResultItem* item, int source, int tileX, int tileY, int x, int y) {
  EntryDrag& d = Drag();
  // A drag already pending or running is left alone; a second press cannot replace its item.
  if (!item || d.phase != 0) return;
  d = EntryDrag{};
  d.item = item;
  d.source = source;
  d.startX = gui::DesktopMouseX();
  d.startY = gui::DesktopMouseY();
  // The tile keeps its place under the pointer while it follows it.
  d.tileX = d.startX - (x - tileX);
  // With the tile's top at 10, a press at 60 and the pointer at 500 on the desktop, the tile's top
  // is 500 - (60 - 10) = 450.
  d.tileY = d.startY - (y - tileY);
  d.phase = 1;
}

void RecordPendingEntryDrag(FavouriteEntry* entry, int window) {
  // The phase is tested here too, because RecordPendingDrag would refuse silently and the entry
  // would then be attached to another item's drag.
  if (!entry || Drag().phase != 0 || !gui::IsWindow(window)) return;
  // The copy of the row is held by its middle.
  RecordPendingDrag(entry, window, 0, 0, kDragWindowWidth / 2, kDragWindowHeight / 2);
  // Set last, since recording the drag clears the whole record.
  Drag().entry = entry;
}

bool PressOnResultTile(int gadget, int x, int y) {
  const MainWindow& m = Main();
  int tileX = 0, tileY = 0;
  ResultItem* item = nullptr;
  // The enlarged list needs both tile coordinates looked up. In a strip only x varies and the
  // tiles' top is 1, and while one portal is enlarged the other portals' strips are ignored.
  if (Portal* enlarged = EnlargedPortal(); enlarged && gadget == m.enlargedList) {
    item = EnlargedTileAt(x, y, &tileX, &tileY);
  } else {
    for (auto& portal : P().portals)
      if (gadget == portal->stripGadget && (!enlarged || portal.get() == enlarged)) {
        item = TileAt(*portal, x, y, &tileX);
        tileY = 1;
      }
  }
  if (!item) return false;
  RecordPendingDrag(item, gadget, tileX, tileY, x, y);
  return true;
}

void CancelEntryDrag() {
  EntryDrag& d = Drag();
  // Closed before the reset, which would lose the numbers of the window and its image.
  CloseDragWindow(d);
  d = EntryDrag{};
  SetCategoryDropTarget(nullptr);
}

FavouriteCategory* CategoryRowAt(int x, int y) {
  const CategoryListView& v = CategoryView();
  const MainWindow& m = Main();
  if (!v.container || m.currentMainTab != kTabMyVideos) return nullptr;
  int cx = 0, cy = 0;
  if (!MainGadgetOrigin(v.container, v.parent, cx, cy)) return nullptr;
  // The list's own area is tested first, because rows scrolled out of it still have positions and
  // could match points above or below the list.
  if (x < cx || y < cy || x >= cx + gui::GadgetWidth(v.container) || y >= cy + gui::GadgetHeight(v.container))
    return nullptr;
  for (auto& category : Favs().categories) {
    const int row = category->rowGadget;
    if (!row || !gui::IsGadget(row)) continue;
    const int rx = cx + gui::GadgetX(row), ry = cy + gui::GadgetY(row);
    if (x >= rx && y >= ry && x < rx + gui::GadgetWidth(row) && y < ry + gui::GadgetHeight(row)) return category.get();
  }
  return nullptr;
}

int DropItemAt(ResultItem& item, int x, int y, FavouriteEntry* entry) {
  int row = 0;
  // Players come before categories, as a player window may lie over the main window.
  if (PlayerWindow* w = PlayerAt(x, y, row)) {
    // An entry dropped on the playlist of its own category changes place there and is not inserted
    // a second time. Other items, and result tiles, whose entry is null, are inserted.
    if (entry && entry->category == PlaylistOf(*w).category)
      return MoveWithinPlaylist(*w, row, *entry) ? kMovedInPlaylist : kDroppedNowhere;
    InsertItemIntoPlaylist(*w, row, item);
    return kDroppedOnPlaylist;
  }
  if (FavouriteCategory* category = CategoryRowAt(x, y)) {
    AddItemToCategory(category, item);
    RenderCategoryList(0);
    return kDroppedOnCategory;
  }
  return kDroppedNowhere;
}

void EntryDragStep() {
  EntryDrag& d = Drag();
  if (d.phase == 0) return;
  const Program& p = P();
  const int mx = gui::DesktopMouseX(), my = gui::DesktopMouseY();
  // Tested ahead of the release, so that a vanished record is never dropped and the right button
  // gives the drag up without a drop.
  if (p.rightButton || !StillListed(d)) {
    CancelEntryDrag();
    return;
  }
  if (!p.leftButton) {
    // Let go while still pending, the press was a plain click and nothing is dropped.
    if (d.phase == 2) DropItemAt(*d.item, mx, my, d.entry);
    CancelEntryDrag();
    return;
  }
  // Movement along either axis is enough. Once the phase is 2, coming back near the start no
  // longer stops the drag.
  if (d.phase == 1 && std::abs(mx - d.startX) < kDragThreshold && std::abs(my - d.startY) < kDragThreshold) return;
  d.phase = 2;
  // Follows the total movement since the press, so rounding cannot add up: a tile at 450, pressed
  // at 500, stands at 480 when the pointer reaches 530.
  d.x = d.tileX + (mx - d.startX);
  d.y = d.tileY + (my - d.startY);
  if (!d.window) OpenDragWindow(d);
  else gui::ResizeWindow(d.window, d.x, d.y, -1, -1);
  // Resting over the favourites tab opens its page, so that a category row can take the tile.
  const MainWindow& m = Main();
  const int tab = m.mainTabs[kTabMyVideos].gadget;
  int tx = 0, ty = 0;
  // The second way of finding the tab is tried only when the first fails; if both fail, the page
  // is not switched.
  const bool placed = tab && (ControlDesktopOrigin(tab, tx, ty) || MainGadgetOrigin(tab, 0, tx, ty));
  if (m.currentMainTab != kTabMyVideos && placed && mx >= tx && my >= ty &&
      mx < tx + gui::GadgetWidth(tab) && my < ty + gui::GadgetHeight(tab))
    SwitchMainTab(kTabMyVideos);
  int row = 0;
  PlayerAt(mx, my, row);
  // Both targets are worked out afresh on each step, with -1 for none, so leaving a row clears it.
  d.playlistTarget = row > 0 ? row : -1;
  d.categoryTarget = -1;
  int index = 0;
  FavouriteCategory* over = CategoryRowAt(mx, my);
  for (auto& category : Favs().categories) {
    if (category.get() == over) d.categoryTarget = index;
    ++index;
  }
  // The row under the pointer lights up as the place the tile would go.
  SetCategoryDropTarget(over);
}

}  // namespace v1
