// The program entry: the start-up every role runs, the role switch, and the start of the main
// process up to its loop (single instance, splash, libraries, settings, main window).
#pragma once

#include "platform/text/text.h"
#include "vidrella2/core/start_pieces.h"

namespace v2 {

// The program entry; every path ends the process.
[[noreturn]] void MainProgramV2(int argc, char** argv);

// --- main process -------------------------------------------------------------------------
// Either hands `text` over to a running first instance (true: this process should end) or
// makes this process the first instance with its message window (false).
bool HandOverToFirstInstance(txt::View text);
void CreateMessageWindow();

void ShowSplashWindow();
void HideSplashWindow(bool hide);
void CloseSplashWindow();

// Builds the main window inside the window opened at start: the channel controls, the
// search field and its buttons, ChildHostPanel and the player window. The skinned frame
// replaces this function.
void CreateMainWindow(int x, int y, int width, int height);

}  // namespace v2
