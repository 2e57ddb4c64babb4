// Small pieces the start-up, the main loop and the window code share: the splash window, the
// work area beside the taskbar, registry and locale readers, skin font specifications, image
// loading with alpha detection and window ancestry.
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
// The system language code ("de-de").
Text GetSystemLanguageCode();
// The folder of a shell folder id with a trailing "/", "" when it cannot be resolved (26: the
// per-user application data).
Text GetSpecialFolder(int folderId);
// A registry value: its text; a 32-bit value is stored as its decimal text. A value that
// cannot be read gives "" (`number` false) or "0" (`number` true). A leading "\" of the key is
// dropped; only the local computer is known.
Text ReadRegistryString(View key, View valueName, bool number = false);

// --- fonts and images -------------------------------------------------------------------
// A font from "Arial,9,Bold Italic": face, size in points, style words in any case. 0 when it
// cannot be made.
int LoadSkinFont(View fontText);
// Decodes `data` into an image: (image, alpha flag) and 1, or (0, 0) and 0 when it is no picture.
struct ImageWithAlpha {
  int image = 0;
  int alpha = 0;
};
int CatchImageWithAlpha(std::string_view data, ImageWithAlpha& out);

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

// --- windows ----------------------------------------------------------------------------
// 1 when `window` is `ancestor` or lies inside it (X window ids), else 0; 0 for a 0 argument.
int IsWindowOrDescendant(uint64_t window, uint64_t ancestor);
inline uint32_t LowWord(uint32_t v) { return v & 0xFFFFu; }
inline uint32_t HighWord(uint32_t v) { return v / 65536u; }

}  // namespace v1
