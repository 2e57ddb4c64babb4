// Small per-frame services of the wall views: moving the focus with the arrow keys, where a
// dragged tile lands, the clamps that keep the camera on the wall, the main process's focus
// and mouse state, and the check that the screen can still be drawn on.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/text/text.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

// ---- Arrow keys ------------------------------------------------------------------------------
// Distance from `from` to `candidate` in direction (dx, dy) on their target grid places, or -1;
// a distance is only returned when it beats `best` (or best is -1).
int ComputeItemLayout(const WallItem* from, const WallItem* candidate, int dx, int dy, int best);

enum ArrowKey { kKeyLeft = 0, kKeyRight = 1, kKeyUp = 2, kKeyDown = 3 };
struct ArrowKeys {
  bool held[4]{};
};
// One frame: a key counts once per press. Moves the focus only when a tile is focused, the
// main window's text input does not have the focus and one of the program's windows is in
// front. True when the focus moved.
bool HandleArrowKeys(ArrowKeys& keys, const bool down[4], bool inputFocus, bool programInFront);

// ---- Clamps ------------------------------------------------------------------------------------
constexpr float kMaxZoom = 4000.0f;
float ClampZoomValue(float zoom, float minimum);
float ClampScrollOffset(float offset, int viewHeight, int contentHeight);
// Keeps the horizontal camera target so that the wall does not leave the view, at any zoom:
// `largestColumn` is the column of the largest shown index, `depth` the zoom plus the start depth,
// `centring` the centring term times its factor that every tile's place is offset by.
float ScrollStep(float cameraTarget, int wallWidth, float depth, int centreX, float largestColumn, float centring);
// The wall's vertical scroll value, kept so that the rows stay in the view. The geometry's
// values are screen lines (see WallScrollGeometry): ScrollCurrentValue is the top of the first
// row, ScrollTargetValue the bottom of the last. With t = 100, or half the wall with a focused
// tile: rows whose top sank below t ease in (top to t); rows whose bottom rose above half the
// wall ease out (bottom to the middle), unless that would sink their top below t; such short
// rows ease in once their top left the view. Else the value is left as it is.
double UpdateScrollPositions(const v2::ScrollGeometry& g, double value, bool tileFocused);
// The screen line (t above) of the first row's top while the rows rest at their top.
constexpr int kRowsTopRest = 100;
// Puts the rows' top at its rest, as a new search shows them: the first row's label and its
// rule stand whole below the wall's top.
void ShowRowsFromTop();
// The scroll geometry of the wall's camera at zoom depth `zoom`: the row pitch is the camera
// distance and the first row the screen centre, so that the scroll formulas give screen lines;
// the scroll index and zoom factor put the target on the bottom edge of the lowest row
// (`lastRow`, in wall rows).
v2::ScrollGeometry WallScrollGeometry(float zoom, float lastRow);

// ---- Dropping a dragged tile -------------------------------------------------------------------
enum DropPlace { kDropNowhere = 0, kDropMainWindow, kDropPlaylist, kDropCategory };
struct DropContext {
  bool overMainWindow = false;     // the root window under the cursor is the main process's
  bool playlistOpen = false;
  bool mouseInPlaylist = false;
  int playlistX = 0, playlistY = 0;  // the mouse in the playlist panel
  int panelScroll = 0;
  int wallX = 0, wallY = 0;         // the mouse in the wall
  std::function<void(txt::View record)> sendMain;  // to the main process
};
DropPlace DragAndHoverTracking(WallItem* item, const DropContext& at);
// Moves a clip into category `c` before or after `target` (null: to the end of the clips).
void MoveClip(WallItem* clip, int c, WallItem* target, bool before);

// ---- Focus and mouse state of the main process -------------------------------------------------
struct FocusState {
  int desktopX = 0, desktopY = 0, lastX = 0, lastY = 0, dx = 0, dy = 0;
  int idle = 0;
  int sent = -1;  // 1 after "focus", 0 after "nofocus"
};
FocusState& MainFocusState();
// One frame. `searchFocused`: the main window is active and its text input has the focus.
// The word sent, or "".
txt::Text SendFocusState(FocusState& s, int mouseX, int mouseY, bool searchFocused, bool connected,
                         const std::function<void(txt::View record)>& send);

// ---- Screen check --------------------------------------------------------------------------------
struct DeviceCheck {
  bool ok = true;
  uint64_t lastRoot = 0;
  int64_t timerStart = 0;  // 0: not running
  // Draws the test picture and reads it back; false when the screen no longer shows what is drawn.
  std::function<bool()> probe;
};
// Runs two seconds after the window in front changed; false once the screen failed.
bool DrawCellFrame(DeviceCheck& c, uint64_t foregroundRoot, int64_t now);

}  // namespace wall
