// The program entry: the start-up every role runs, the role switch, and the start of the main
// process up to its loop (single instance, splash, libraries, settings, main window).
#pragma once

#include <functional>
#include <vector>

#include "platform/text/text.h"

namespace v2 {

inline constexpr char16_t kProgramFileName[] = u"Vidrella";
inline constexpr char16_t kVersionText[] = u"2.52";
inline constexpr char16_t kProductCode[] = u"0255";
inline constexpr char16_t kProductName[] = u"Tessaro Vidrella HD 2";
inline constexpr char16_t kProductTitle[] = u"Tessaro Vidrella HD";

// The program entry; every path ends the process.
[[noreturn]] void MainProgramV2(int argc, char** argv);

// --- pieces of the common start-up, free of windows -------------------------------------
// The browser agent of the web requests; `random(n)` gives a whole number 0..n.
txt::Text BuildBrowserAgent(const std::function<int(int)>& random);
// The first argument, trimmed ("" when none or only blanks).
txt::Text FirstArgument(const std::vector<txt::Text>& args);
enum class Role { Main, VideoManager, SearchManager, DownloadManager };
Role RoleFor(txt::View firstArgument);
// Generation codes under which the program runs.
bool OsGenerationAccepted(int code);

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

// The program's own pictures, drawn at start.
int MakeBuiltInImage();
int MakeSplashImage(txt::View versionText);

}  // namespace v2
