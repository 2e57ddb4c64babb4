// Floating player windows: one per play job, the video area given to the Flash host thread.
#pragma once

#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/player/playlist_view.h"

namespace v1 {

// Opens a player window at 0, 0 and asks the Flash host thread for its player; null when the
// window cannot be opened. `flashCreated` of the result is -2 when no player could be made.
// A job started from a favourites category (its playlist number) shows that category as a
// playlist beside the video.
PlayerWindow* CreatePlayerWindow(int width, int height, View title, PlayJob& job);
// Composes the window's picture from the skin's frame parts for width x height (a new image
// when it is too small or `newImage` is set) and redraws its playlist.
void ComposePlayerBackground(PlayerWindow& w, int width, int height, int rebuildPlaylist, int newImage);
// The white info bar over the bottom of the video while an advert plays before the clip:
// the title and the seconds until the clip starts. Returns the bar's window (0 when it could
// not be opened); it closes with the player window or with ClosePlayerInfoBar.
int ShowPlayerInfoBar(PlayerWindow& w, int seconds);
// Counts the open bar down to `seconds`; false when the window shows no bar.
bool SetPlayerInfoSeconds(PlayerWindow& w, int seconds);
// Keeps the info bar over its player: moved and sized with it, hidden while it is minimised.
// With `toFront` (the player was just brought to the front) the bar is put in front of it again.
void FollowPlayerInfoBar(PlayerWindow& w, bool toFront = false);
void ClosePlayerInfoBar(PlayerWindow& w);
// The info bar's text for a title and an advert of `seconds` (none when below 1).
Text PlayerInfoText(View title, int seconds);
// The window's playlist (an empty one without a category).
PlaylistState& PlaylistOf(const PlayerWindow& w);
// Puts the drawn playlist picture on the window.
void ShowPlaylistImage(PlayerWindow& w);
PlayerWindow* FindPlayerWindow(int window);
void SetPlayerLabel(PlayerWindow& w, View text);
// Releases the player, closes the window and lets go of its job.
void ClosePlayerWindow(PlayerWindow* w);
// Closes the windows whose close was asked for by their events.
void ClosePlayerWindowsOnRequest();
// One queued event for whichever player window it concerns; x, y: the pointer in the window.
void HandlePlayerWindowEvent(int window, int event, int type, int gadget, int x = -1, int y = -1);

// The bottom row: the chosen buttons from the left in the order favourites, download, copy
// address, each handing the window's clip to the menu commands when let go over.
void RebuildPlayerButtons(PlayerWindow& w, bool favourite, bool download, bool copy);
// The gadget of bottom button 0 (favourites), 1 (download) or 2 (copy); 0 when absent.
int PlayerBottomButton(const PlayerWindow& w, int button);

// The playlist row a file dropped at (x, y) of the window goes to: 0 when the window shows no
// open playlist there; one past the entries below the last row.
int PlaylistDropRow(const PlayerWindow& w, int x, int y);
// Lights up the playlist row under the desktop point (x, y) in the player window there, and
// puts back the row every other window showed as hovered.
void UpdateHoveredPlaylistRows(int x, int y);
// Puts a local file into the window's category at `row` (after the last entry when past it).
void InsertIntoPlaylist(PlayerWindow& w, int row, View path);
// Puts a copy of a result tile into the window's category at `row`, as a web entry.
FavouriteEntry* InsertItemIntoPlaylist(PlayerWindow& w, int row, ResultItem& item);
// Moves an entry of the window's category to `row`; false when it already stands there.
bool MoveWithinPlaylist(PlayerWindow& w, int row, FavouriteEntry& entry);

// The notice of a video behind a log-in: the text with the portal's name, a button to the
// portal's page and the log-in button; a confirmed log-in asks for the video again.
void ShowLockedNotice(PlayerWindow& w);
// Whether the window shows it, with its two buttons.
bool LockedNoticeShown(const PlayerWindow& w, int* openPage, int* login);

// The part of a player window's width that is not video (the playlist strip); the window is
// at least 425 pixels wider than that.
int PlayerFixedWidth(const PlayerWindow& w);
// Moves and sizes the window and lays its video area, buttons and label out again.
void LayoutPlayerWindow(PlayerWindow& w, int x, int y, int width, int height);
// Fills the work area (the size before is kept) / back to the kept size.
void TogglePlayerWindowMaximized(PlayerWindow& w);
void UpdatePlayerWindow(PlayerWindow& w);
// The playlist index after a step back (-1) or forward (+1) among `count` entries: going back
// from 1 gives the last, forward from the last gives 1.
int StepPlaylistIndex(int current, int count, int step);

}  // namespace v1
