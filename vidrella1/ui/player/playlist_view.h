// The playlist beside the video of a player window opened for a favourites category: the
// strip with its header and one 20-pixel row per entry, its scroll bar, the three player
// controls under the video, and the window's entry tables kept in step with the favourites.
#pragma once

#include <vector>

#include "vidrella1/core/favourites.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

inline constexpr int kPlaylistSlots = 10000;
inline constexpr int kPlaylistRow = 20;
inline constexpr int kCollapsedPlaylist = 39;
inline constexpr int kExpandedPlaylist = 330;

// What a player window keeps of its playlist.
struct PlaylistState {
  FavouriteCategory* category = nullptr;
  int width = 0;                 // 39 collapsed, wider expanded, 0 without a category
  int image = 0;                 // the strip picture
  int scrollBar = 0;
  int firstVisible = 1;          // 1-based
  FavouriteEntry* currentEntry = nullptr;
  int currentIndex = 0;          // 1-based, 0 none
  int hoveredRow = 0;
  int entryCount = 0;
  // Row i (1-based) in slot i; the first 10,000 entries only.
  std::vector<FavouriteEntry*> entries = std::vector<FavouriteEntry*>(kPlaylistSlots + 1, nullptr);
  std::vector<Text> texts = std::vector<Text>(kPlaylistSlots + 1);
  int hoveredControl = 0;        // 1 back, 2 middle, 3 forward under the mouse
  int bar = 0;                   // the 44-pixel bar's picture
  int barHovered = 0;
};

// One row to draw.
struct PlaylistRow {
  int index = 0;  // 1-based entry index
  Text text;
  bool current = false;
};

// The text of a row: the title, then " (" + text + ")" when the entry's text is not empty.
Text PlaylistRowText(const FavouriteEntry& e);
// Walks the favourites in order taking the category's entries: fills the tables, the entry
// count and the current index, and returns the rows of the `visibleRows` rows from
// `state.firstVisible` on.
std::vector<PlaylistRow> WalkPlaylist(const FavouritesState& favs, PlaylistState& state, int visibleRows);
// Rows a window of this video height shows.
int VisiblePlaylistRows(int videoHeight);

inline constexpr int kPlaylistBar = 44;
// Draws the bar at the window's right edge into `state.bar` (height `height`): its skin
// picture (the hover one while hovered) pieced to the height, and the turned caption that
// offers to show or to hide the playlist.
void DrawPlaylistStrip(PlaylistState& state, int height);

// Rebuilds the window's tables and scroll bar, and draws the strip when `draw` is set;
// `reset` starts at the first entry.
void DrawPlaylist(PlayerWindow& w, int draw, int reset);
// Recounts every category and refreshes every open playlist (tables only).
void RefreshPlaylistView();
// Moves the favourites' current entry by `steps` entries of its category; forward past the
// end keeps the entry from before the step.
void StepPlaylistEntry(int steps);
// Repaints only the row the mouse left and the newly hovered one.
void RedrawHoveredPlaylistRows(PlayerWindow& w, int row);

}  // namespace v1
