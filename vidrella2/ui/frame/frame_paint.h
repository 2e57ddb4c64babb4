// Painting of the main window's frame on the main process's screen: the frame strips made from
// the skin's slices, and the painters of each region, run in one fixed order by RedrawAllViews
// whenever a region's redraw flag is set. The screen keeps its pixels between frames, so a
// painter whose flag is clear costs nothing and leaves its region as it was.
//
// Painters of other parts of the window (the result tab strip and the overview strip) plug in
// through the hooks of FrameState; the rest is drawn here.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/loaders.h"
#include "platform/text/text.h"

namespace v2::ui {

// Redraw flags: set by whoever changes what a painter shows, cleared by the painter.
struct RedrawFlags {
  bool frame = false;          // client area between tab strip and bottom bar
  bool tabStrip = false;
  bool overview = false;
  bool preview = false;        // picture at the bottom right
  bool header = false;         // title area, borders, search strip
  bool controlBar = false;     // bottom bar and player control bar
  bool button = false;         // all skin buttons
  bool sectionButton = false;  // the six section buttons of the header
  bool Any() const { return frame || tabStrip || overview || preview || header || controlBar || button || sectionButton; }
};

// What the player control bar shows (seek-track units 0..303 for the start fraction).
struct PlayerBar {
  double start = 0;         // s: start fraction of the current stream
  double position = 0;      // play position
  double duration = 0;
  double loadedAmount = 0;
  double totalAmount = 0;
  int volume = 100;         // 0..100
  bool muted = false;
  bool dragging = false;    // the seek track is being dragged
  int seekState = 0;
  txt::Text status;         // status line
  bool statusIsTime = false;
  int statusWidth = 0;      // measured by the painter
};

// The six section buttons of the header (state 0 normal, 1 hover, 2 pressed; alphas of the
// three state pictures for the cross-fade).
struct HeaderButton {
  int x = 0;
  int state = 0;
  std::array<float, 3> alpha{255, 0, 0};
};

struct FrameState {
  int width = 0, height = 0;  // client size W, H
  // Frame strips (gfx images), remade by DrawWindowFrame.
  int headerStrip = 0, bottomStrip = 0, searchStrip = 0, leftBorder = 0, rightBorder = 0;
  RedrawFlags flags;
  bool deviceOk = true;
  int playerState = 0;        // 0 idle, 1 loading, 2 playing
  bool overviewStripFlag = true;
  bool overviewMade = false;
  int overviewImage = 0;
  bool previewFieldMade = false;
  PlayerBar bar;
  int font8 = 0, font10 = 0;  // "Arial" 8 and 10 points, normal weight
  int font8Bold = 0;          // "Arial" 8 points bold (menus, about box)
  std::array<HeaderButton, 6> headerButtons{};

  // Painters and steps of other parts; empty hooks do nothing.
  std::function<void()> drawTabStrip;
  std::function<void(bool force)> drawOverviewStrip;  // sets overviewImage and overviewMade
  std::function<void()> pumpWindowEvents;             // shows the frame (default: flip the screen)
  std::function<void()> afterFrame;                   // while playing: keep the player window on top

  // When set, each painter that runs appends its name (tests of the order).
  std::vector<std::string>* trace = nullptr;
};
FrameState& Frame();

// Strips for a size; -65535 for a side keeps the current one. Strips are remade when the
// width changed or `force` is set, borders when the height changed or `force` is set (and the
// height is above 113). Any change or `force` sets every redraw flag; `redraw` runs the painters.
inline constexpr int kKeepSize = -65535;
void DrawWindowFrame(int width, int height, bool force, bool redraw);
void SetAllRedrawFlags();
// Frees the strips and fonts (skin change, end of program).
void FreeFramePictures();

// A skin picture at (x, y): blended by its alpha channel when it has one; nothing without a picture.
void DrawImageAt(const gfx::SkinImage& image, int x, int y);

// The picture stretched to (x, y, w, h) with drawing clipped to (cx, cy, cw, ch).
void DrawClippedImageAt(int image, int x, int y, int w, int h, int cx, int cy, int cw, int ch);
// The unstretched fill of a band (cx, cy, cw, ch) of a strip whose picture would lie stretched
// at (x, y, w, h): copies of the picture's columns from cx, one step wide, side by side, the
// last one cut at the band's end. The number of copies drawn.
int DrawClippedImage(int image, int x, int y, int w, int h, int cx, int cy, int cw, int ch);
// Text with a dark shadow (a tenth of the colour) above and below, or only above.
void DrawShadowedText(float x, float y, txt::View text, int red, int green, int blue);
void DrawTopShadowedText(float x, float y, txt::View text, int red, int green, int blue);

// Runs the painters in their order; 0 always. Does nothing unless a flag is set and the
// device can be drawn on.
int RedrawAllViews();
bool DrawFrameBackground();
bool DrawPreviewField(bool force);
bool DrawWindowHeader();
int RedrawPlayerControls();
bool DrawButtonSprites();
bool DrawSectionButtons();

// Geometry of the control bar for a client size; also what DrawPlayerControlBar draws.
struct ControlBarGeometry {
  int x = 0, x0 = 0;
  int a = 0;                 // left edge of the loaded and played parts
  int loadedRight = -1;      // right edge of the loaded part (-1: none drawn)
  int playedRight = -1;      // right edge of the played part (-1: none drawn)
  int knobX = 0;             // knob's left edge
  int volumeRight = -1;      // right edge of the volume picture's clip (-1: muted)
  double newStart = 0;       // the start fraction after the paint
};
ControlBarGeometry ComputeControlBar(const PlayerBar& bar, int W, int H);
// Draws the control bar into the current drawing output (the screen).
void DrawPlayerControlBar();
// The same for a bar of another client size (the full-screen player's bar).
void DrawPlayerControlBarIn(int width, int height);

}  // namespace v2::ui
