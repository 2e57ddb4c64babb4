// The player window of the main process: laid over the zoomed wall tile, fitted to the
// video's aspect ratio, and the full-screen player with its sliding control bar. In the video
// manager: the "Playlist" window beside the wall.
#pragma once

#include <cstdint>
#include <vector>

#include "vidrella2/ui/dispatch/dispatcher.h"

namespace v2 {

struct PlayerRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PlayerRect&) const = default;
};

// The player window's place for the clip rectangle (relative to the container at cx, cy);
// with the glow option it sits 5 pixels in at 65 % of the clip's size.
PlayerRect PlayerWindowPlace(int containerX, int containerY, const PlayerRect& clip, bool glow);

// The part of the player window at `player` that the wall at `wall` shows, in the player
// window's own coordinates: what lies outside the wall, or right of `coverLeft` (the left edge
// of the playlist panel and the wall's column beside it, both lying over the wall; at or above
// the wall's right edge when nothing covers it), is cut off as the tile's frame is. Empty when
// nothing of it shows.
PlayerRect PlayerShownPart(const PlayerRect& player, const PlayerRect& wall, int coverLeft);

// Fits the player into an area keeping the video's aspect ratio. `startWidth` x `startHeight`
// is the player window's size when full screen began. False (and `out` untouched) while no
// video size is known.
bool FitPlayerToVideo(int videoWidth, int videoHeight, int areaWidth, int areaHeight, int startWidth,
                      int startHeight, PlayerRect& out);

// The monitor that holds the centre of the window, else the last one; -1 without monitors.
int MonitorForWindow(const std::vector<PlayerRect>& monitors, const PlayerRect& window);

// Idle handling of the full-screen player: the cursor hides after 5 s without activity, the
// control bar after 2 s; the bar comes back on a move in the bottom zone or on a click.
struct FullScreenIdle {
  int64_t activityTick = 0;
  bool cursorHidden = false;
  bool barVisible = true;
  int barFullHeight = 75;
  int barShownHeight = 75;
  // One pass: `moved` (mouse moved), `pressed` (a button), `mouseY` against the area's height.
  // True when the shown height changed.
  bool Step(int64_t now, bool moved, bool pressed, bool clickOnPlayerOrBar, int mouseY, int areaHeight);
};
constexpr int64_t kCursorIdleMs = 5000;
constexpr int64_t kBarIdleMs = 2000;

// Left Alt + Enter leaves full screen once per key press.
struct AltEnterLatch {
  bool latched = false;
  bool Step(bool altDown, bool enterDown);  // true: leave now
};

// Turns the seven player buttons, play and pause on or off, and the seek bar with them.
void EnablePlayerControls(MainDispatcher& d, bool enable);
bool PlayerControlsEnabled();

// The one latch of the program: a press that entered full screen cannot leave it again.
AltEnterLatch& FullScreenAltEnter();

// The wheel over the player window (the picture of the playing clip) zooms the wall. False for
// other events and those of other windows.
bool HandlePlayerWindowEvent(MainDispatcher& d, int event);
// The presses on the player window since the last look, each at its place however short: a
// right press stops the clip, a double click plays it full screen and another left press opens
// the clip's page. Called once a pass of the main loop.
void TakePlayerWindowPresses(MainDispatcher& d);

// The playing clip goes to the download manager ("download") and into the video manager's
// download list ("adddownload").
void SendClipDownload(MainDispatcher& d);

// The playlist button, a toggle: the video manager shows its playlist panel for this player
// window, or hides it again.
void TogglePlaylistPanel(MainDispatcher& d);

// The full-screen player of the main process; returns when full screen ends.
void PlayerWindowLoop(MainDispatcher& d);
// A clip that starts while the full-screen player runs fills it again.
void ShowFullScreenPlayer();
bool InFullScreen();

// The player window is shown and wider than a pixel (a clip is laid over its tile).
bool PlayerWindowVisibleWide();
// Run after each frame of the main window while a clip plays: the player window goes back in
// front of its sibling windows without moving, sizing or activating it.
void KeepPlayerWindowInFront();

}  // namespace v2
