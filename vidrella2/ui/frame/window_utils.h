// Window services of the program: event pumping inside waits, desktop measurements, the
// program icon, child-window lists and the window under the pointer.
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "platform/text/text.h"

namespace v2 {

// Lets the toolkit handle what is pending (painting, embedding, input) without taking the
// program's own events off the queue; at most `maxRounds` rounds.
void ProcessPendingEvents(int maxRounds = 200);

// Sends what the toolkit has queued to the X server and waits until it is done, so that
// another connection (the screen's, another process's) sees the windows made so far.
void SyncDisplay();

// Widest width and tallest height over all desktops (both 0 until read).
struct DesktopMaxima {
  int width = 0;
  int height = 0;
};
void ReadDesktopMetrics();
DesktopMaxima DesktopMetrics();

// The program's icon: the picture kept inside the program (an image number, 0 on failure).
int LoadProgramIcon();

// Fills the child-window list with every child of `window` (all levels) and returns the count.
int ListChildWindows(xwin::WindowId window);
const std::vector<xwin::WindowId>& ChildWindowList();

// Brings `window` to the front, activates it and gives `focusGadget` (when not 0) the focus.
void ActivateMainWindow(int window, int focusGadget);

bool KeyIsDown(unsigned long keysym);

// Sleeps `milliseconds` in 1 ms steps while pending window events are processed.
void SleepWithEvents(int milliseconds);

}  // namespace v2
