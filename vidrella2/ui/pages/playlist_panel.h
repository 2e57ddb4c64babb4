// The playlist panel of the video manager: a borderless window of its own at the right of the
// wall, showing the entries of the playlist with their pictures, titles and lengths. It fades in
// when shown, follows the wall's size and takes the mouse over its entries.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/text/text.h"
#include "vidrella2/ui/wall/wall_scroll_column.h"

namespace tabs {
struct PlaylistEntry;
}
namespace wall {
struct WallItem;
}

namespace v2::ui {

inline constexpr int kPanelWidth = 200;
inline constexpr int kPanelRightInset = 211;  // from the wall's right edge to the panel's left
inline constexpr int kEntryPitch = 105;
inline constexpr int kEntryTop = 40;
// The button in the panel's header that opens the playlist's menu.
inline constexpr int kMenuButtonX = 189, kMenuButtonY = 3, kMenuButtonSize = 10;
// Items of the entry menu's category list: this base + the category's index.
inline constexpr int kCategoryItemBase = 1000;
inline constexpr int kWheelStep = 50;  // panel pixels per wheel notch
inline constexpr int kColumnStep = 15;  // panel pixels per frame while a button of the scroll column is held

struct PlaylistPanel {
  int window = 0;             // widget-layer number, 0 before the first show
  int gadget = 0;             // the image gadget that shows `picture`
  int picture = 0;            // gfx image, 200 x panel height
  int height = 0;             // the wall's height when the picture was made
  uint64_t parent = 0;        // the window the panel was last shown for
  float scroll = 0, scrollTarget = 0;
  bool fading = false;
  int64_t fadeStart = 0;
  float alpha = 0;
  int alphaTarget = 255;
  int hovered = -1;           // entry index under the mouse, -1 none
  // Presses come from the panel window's own events, with the place they fell on: the pass
  // that takes one may come after the button is up again and the pointer has moved on.
  int leftPresses = 0, rightPresses = 0;
  int leftPressX = 0, leftPressY = 0, rightPressX = 0, rightPressY = 0;
  const wall::WallItem* menuEntry = nullptr;  // the entry whose menu was opened last
  bool dragging = false;      // the list follows the mouse while the left button is held
  int dragGrabY = 0;
  float dragOrigin = 0;
};
PlaylistPanel& Panel();

// Where an entry's picture of w x h goes in the 100 x 75 box at (11, y); 0 x 0 pictures give
// the whole box.
struct PictureBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureBox&) const = default;
};
PictureBox FitEntryPicture(int pictureWidth, int pictureHeight, int y);

// The entry's title as the panel shows it: cut with "..." to stay narrower than 191 pixels.
txt::Text CutEntryTitle(txt::View title, const std::function<int(txt::View)>& measure);

// Redraws the panel picture when its redraw flag is set or when forced, and only while the
// panel window is open or when forced; the flag is cleared. True when it drew.
bool DrawListHeader(bool forced);
// One entry at y in the panel picture (the picture is the current drawing output).
void DrawListItemText(tabs::PlaylistEntry& entry, int index, int y);

// Creates the panel window inside the wall window, with its image gadget and its shortcuts.
bool CreatePlaylistWindow(uint64_t parent);
// Shows the panel (creating it on first use) and starts its fade-in.
void ShowPlaylistWindow(uint64_t parent);
// "showplaylist": the parent window's handle as text. A panel already open brings the main
// windows to the front instead.
void ShowPlaylistCommand(txt::View argument);
// "hideplaylist": the panel goes out of sight; its entries stay for the next showing.
void HidePlaylistWindow();
bool PlaylistWindowOpen();


// One pass of the video manager: scroll easing, fade-in, placement beside the wall and the
// mouse over the entries.
void UpdatePlaylistPanel();

// The height of the list with `entries` entries, from the panel's top; the scroll keeps the
// last entry reachable within it.
int PanelContentHeight(size_t entries);
// Moves the scroll target by a wheel movement (120 per notch, positive away from the user).
void ScrollPlaylistPanel(int wheelDelta);
// True when the pointer lies over the shown panel.
bool PointerOverPlaylistPanel();
// The panel is shown and has begun to fade in: the wall's scroll column serves its list.
bool PlaylistPanelShown();
// The list as the scroll column sees it: in panel pixels, its length counted by the entries'
// own tiles.
wall::ColumnView PlaylistColumnView();

// The playlist's menu (add the playlist to "My Videos", save it as a playlist file) and the
// menu of one entry (play, add to a category, visit its website, copy its address, remove it
// from the playlist, download it). False for an item the menu does not hold or an entry that
// has left the list.
bool RunPlaylistMenuItem(int id);
bool RunEntryMenuItem(const wall::WallItem* entry, int id);
// Writes the entries to a playlist file at `path`; false when there is nothing to write or it
// cannot be written.
bool SavePlaylistEntries(txt::View path);

}  // namespace v2::ui
