// The control bar under the playing video: volume slider, mute switch and seek bar. Each pass
// of the main loop (and of the full-screen loop) turns the mouse into volume and position
// requests for the player host; a seek past what has been loaded asks for a new stream that
// starts at the wanted position, when the clip's portal can do that.
#pragma once

#include <cstdint>

#include "vidrella2/ui/dispatch/dispatcher.h"

namespace v2::ui {
struct FrameState;
}

namespace v2 {

struct Rect4 {
  int x = 0, y = 0, width = 0, height = 0;
  bool Holds(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The bar's places in a client area of w x h.
struct ControlBarGeometry {
  Rect4 volume, mute, seek;
  int seekX = 0;  // the seek bar's left end; positions map over 303 pixels from here
};
ControlBarGeometry ControlBarLayout(int clientWidth, int clientHeight);
constexpr float kSeekBarSpan = 303.0f;

struct ControlBar {
  int volume = -1;         // the slider's value; -1 until taken from the player
  bool mute = false;
  bool volumeDrag = false;
  bool seekDrag = false;
  float positionBeforeDrag = 0;
  float startFraction = 0;  // where the current stream starts, in seek-bar units
  // How long a seek waits for the player host to take back its stop request.
  int acknowledgeTimeoutMs = 3000;
  bool lastSeekGaveUp = false;
  double shownStart = 0;    // the start fraction last handed to the frame's painter
};

struct ControlBarInput {
  int width = 0, height = 0;  // the client area the bar lies in
  int mouseX = -1, mouseY = -1;
  bool leftClick = false;     // pressed in this pass
  bool leftHeld = false;
};

// One pass; nothing unless a clip plays (player state 2).
void PlayerControlBar(MainDispatcher& d, ControlBar& bar, const ControlBarInput& in);

// Hands the player's position, length, loaded part, volume and drag state to the bar the frame
// paints, and marks it for redraw when that changes a pixel. The painter pulls the start
// fraction back to the played part while nothing is known of the clip; that correction comes
// back into the bar here. True when the bar was marked.
bool FeedPlayerBar(const PlayerState& st, ControlBar& bar, ui::FrameState& frame);

// The main window's bar and one pass of it with the mouse of the main window.
ControlBar& MainControlBar();
void RunMainControlBar(MainDispatcher& d);

}  // namespace v2
