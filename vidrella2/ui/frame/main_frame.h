// The skinned main window: a borderless window with rounded corners whose frame is painted on
// the main process's screen (frame_paint.h) and which the program moves, sizes, maximises and
// fades itself. The window, the screen's container, the panel that holds the video manager's
// window and the search edit are made by the start-up; this module skins and places them.
#pragma once

#include <functional>

#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"

namespace v2::ui {

struct MainFrameState {
  int window = 0;        // gui window number
  int screenGadget = 0;  // container holding the screen (drawn under every other gadget)
  int childPanel = 0;    // the video manager's panel
  int searchEdit = 0;
  gui::Rect rect;        // window rectangle
  gui::Rect restored;    // saved when maximised
  bool maximized = false;
  int minWidth = 700, minHeight = 450;
  double wheelNotches = 0;
  bool modal = false;
  bool modalLock = false;
  // Skinned dialog windows: (runtime window, theme window) or 0.
  int dialogWindow[2] = {0, 0};
  intptr_t dialogTheme[2] = {0, 0};
  const sys::Library* themeLibrary = nullptr;  // quorlite
  std::function<void()> dispatchOnce;          // runs the command dispatcher once (while sizing)
  std::function<void(txt::View)> tellManager;  // "pause" / "resume" to the video manager
};
MainFrameState& MainFrame();

// Where the frame's child windows go for a window of w x h.
struct FrameLayout {
  gui::Rect childPanel;  // the video manager's window
  gui::Rect searchEdit;
  gui::Rect searchCut;   // the search strip cut out of the frame child's region
  gui::Rect clientCut;   // the client rectangle cut out of it
};
FrameLayout ComputeFrameLayout(int w, int h, int titleBarHeight, int bottomBarHeight);

// Skins the window: loads `skin` (falling back to "red") unless a skin is loaded already,
// gives the window its background, places the screen under everything, makes the buttons, tab
// pictures and strips, sets the shape and paints the frame. The window is left hidden as it
// was. False, with the window untouched, when not even "red" can be read.
bool CreateMainWindow(int window, int screenGadget, int childPanel, int searchEdit, txt::View skin, int x, int y,
                      int width, int height);
// Shape and placement of the child windows for a size; `apply` also moves the window.
void SetWindowShape(int width, int height, bool redraw, bool apply);
// The window's size changed (by the program or the window manager): frame, buttons, shape.
void MainWindowResized(int width, int height);

// Switches to another skin of this generation at once.
void ApplySkinV2(txt::View skin);
// The search edit takes the colour of the skin's field under it, and the hint's colour while
// it shows the hint.
void ColourSearchEdit();
// After a language change: the main window's captions drawn anew and the skinned dialogs closed.
void CloseSkinWindows();
// After the screen was lost: reopens it (2000 x 2000, then smaller down to 600) and reloads
// the skin. False when no screen opens.
bool ReloadMainSkin();

void ToggleMainWindowMaximized();
// The window's place as the settings keep it: while maximised, the place before maximising.
// The skinned frame maximises by itself, the plain window through the window manager.
struct WindowPlacement {
  gui::Rect rect;
  bool maximized = false;
};
WindowPlacement MainWindowPlacement(int window);
// Edge codes: 0 left, 1 right, 2 top, 3 bottom, 4 top-left, 5 top-right, 6 bottom-left,
// 7 bottom-right. The rectangle for a drag of (dx, dy) from `start`, kept at the minimum size
// with the opposite edges fixed.
gui::Rect ResizeRect(const gui::Rect& start, int code, int dx, int dy, int minWidth, int minHeight);
// Both follow the pointer from the window point (pressX, pressY) where the left press that
// began them was made, while it is held: `after` is the press queue's place just after it,
// where its release will come.
void DragMoveWindow(const gui::PressReader& after, int pressX, int pressY);
void ResizeByDrag(int code, const gui::PressReader& after, int pressX, int pressY);
void EndResize();
// The edge code under a window point (-1: none) for borders of `grip` pixels.
int ResizeEdgeAt(int x, int y, int width, int height, int grip = 6);

// The help page of a section (0 online videos, 1 my videos, 2 settings, 3 internet, other: the
// index): "lang/VDLH-<code>/<topic>" under `programFolder`, the English one when the user's
// language has none (or an empty one), "" when neither exists.
txt::Text HelpFilePath(txt::View programFolder, txt::View languageCode, int page);
// Opens the help page of the current section; false (the user has been told) when there is
// none or nothing could open it.
bool OpenHelp(int page);

void SetWindowAlpha(int window, int alpha);
// One step of a popup's fade-in: the alpha grows by `step` (a negative step counts as 0) and
// stops at `target`.
float FadeStep(float alpha, float step, float target);
// Shows a popup at its place with alpha 0, after telling the video manager to pause (through
// `tell`); its owner's pass then raises the alpha with FadeStep.
void FadeWindow(int window, int x, int y, int width, int height, const std::function<void(txt::View)>& tell);
void BeginModal(bool on);
// Wheel delta (120 per notch) as notches, kept for the views.
double MainWindowWheel(int delta);

// The skin button under a window point (a ButtonSlot), -1 when none.
int ButtonAt(int x, int y);

// What a press at a window point of a w x h window grabs: an edge code of ResizeByDrag for
// the 8-pixel border zones (corners first), kFrameTitle in the 60-pixel title strip, else
// kFrameNone. A maximised window has no border zones.
inline constexpr int kFrameNone = -1;
inline constexpr int kFrameTitle = -2;
int FrameHitCode(int x, int y, int width, int height, bool maximized);

// A left press at a window point: minimise, maximise and restore act at once, a press on a
// border zone sizes the window and one on the title strip moves it (both while the press is
// held; `after` is the press queue's place just after it); kFrameHandled then. Any other skin
// button comes back as its ButtonSlot for the caller (close, search, clear, the player's
// icons); kFrameNone when the press is not the frame's (one in the search edit is the edit's).
inline constexpr int kFrameHandled = -3;
int MainFrameMouseDown(int x, int y, const gui::PressReader& after);
// The pointer shape for a FrameHitCode: the sizing arrows on the border zones, else the default.
int FrameCursor(int code);
// Shows the sizing arrows while the pointer is over a border zone (the pointer at a desktop
// point); nothing while maximised.
void UpdateFrameCursor(int desktopX, int desktopY);
// The second press of a double click: on the title strip, outside the search edit, it toggles
// the maximised state (true when it did).
bool MainFrameDoubleClick(int x, int y);

}  // namespace v2::ui
