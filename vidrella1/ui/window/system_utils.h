// Small pieces the start-up, the main loop and the window code share: the splash window, the
// work area beside the taskbar, the special folders, skin font specifications and the per-pass
// sampling. The registry, the locale, pictures with alpha and window ancestry are read through
// the platform layer directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "vidrella1/core/program_state.h"

namespace v1 {

// --- splash -----------------------------------------------------------------------------
// The built-in splash picture with the version text on it (0 when it cannot be made).
int MakeSplashPicture();
// Shows the splash centred on the screen, disabled so clicks pass nowhere.
void ShowSplashWindow();
void CloseSplashWindow();

// --- missing player ---------------------------------------------------------------------
// The address of the player's download page shown to a user without a usable player.
inline constexpr char16_t kPlayerDownloadPage[] = u"https://mpv.io/installation/";
// A window over the disabled main window that says where to get the player, with the address
// and a close button; returns when it is closed.
void FlashMissingWindow();

// --- work area --------------------------------------------------------------------------
enum class TaskbarEdge { None, Left, Top, Right, Bottom };
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};
// The work area beside a taskbar on `edge` of a desktop of the given size; None leaves
// `current` unchanged. The taskbar rectangle is in desktop coordinates.
ScreenRect WorkAreaBesideTaskbar(TaskbarEdge edge, const ScreenRect& taskbar, int desktopWidth, int desktopHeight,
                                 const ScreenRect& current);
// Where the taskbar is, read from the desktop and the window manager's work area: the band
// the work area leaves free.
TaskbarEdge TaskbarFromWorkArea(const ScreenRect& desktop, const ScreenRect& work, ScreenRect& taskbar);
// Sets the program's work area from the taskbar on the first monitor.
void GetTaskbarInfo();
ScreenRect& CurrentWorkArea();

// --- icon -------------------------------------------------------------------------------
// The program's icon picture: a program file here carries no icon of its own, so the
// built-in picture stands in for the shell's.
int LoadProgramIcon();

// --- readers ----------------------------------------------------------------------------
// The folder of a shell folder id with a trailing "/", "" when it cannot be resolved (26: the
// per-user application data).
Text GetSpecialFolder(int folderId);

// --- fonts -------------------------------------------------------------------
// A font from "Arial,9,Bold Italic": face, size in points, style words in any case. 0 when it
// cannot be made.
int LoadSkinFont(View fontText);

// --- per-pass sampling ----------------------------------------------------------------
struct PassSample {
  int previousTop = 0;         // the foreground's top-level window of the pass before
  int foreground = 0, top = 0; // our window in the foreground (0: another program's)
  uint64_t underCursor = 0;    // the top-level window under the cursor at its previous place
  int x = 0, y = 0;            // the cursor on the desktop
  int dx = 0, dy = 0;          // its movement since the pass before
};
PassSample& Sample();
// Takes the pass's sample: windows first (the cursor's previous place), then the cursor.
void SamplePass();

}  // namespace v1
