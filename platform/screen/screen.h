// The screen: one per process, a CPU-drawn 32-bit back buffer (see gfx/images.h for the pixel
// format) shown in a host X window, or kept offscreen for tests and screenshots.
//
// The back buffer survives every flip: a frame only needs to repaint what changed. The screen
// may be larger than its window; coordinates are window pixels, and the top-left window-sized
// part is what shows. All calls belong to the thread that opened the screen.
#pragma once

#include "platform/gfx/draw.h"

#include <string>

namespace screen {

// True when an X display can be opened and offers a TrueColor visual of depth 24, 16 or 15.
bool DisplayAvailable();

// Opens the screen in the X window `host` (0 = offscreen) with a w x h back buffer cleared to
// black. Fails (false) on bad sizes, sizes above the screen size limit, a host window that cannot
// be used, or when a screen is already open.
bool OpenScreen(unsigned long host, int w, int h);
bool OpenOffscreen(int w, int h);
// Tries w x h, then steps both sides down by (step_w, step_h) until a screen opens or a side
// would drop below (min_w, min_h); sleeps 1 ms between tries. The opened size, or false.
bool OpenScreenStepping(unsigned long host, int w, int h, int step_w, int step_h, int min_w,
                        int min_h);
void CloseScreen();
bool IsScreenOpen();
int ScreenWidth();
int ScreenHeight();
unsigned long ScreenHostWindow();

// Shows the back buffer in the host window (offscreen: counts the frame and, with a capture
// path set, writes it as PNG). The back buffer is kept as it is.
void FlipBuffers();
// Shows the last frame again (after the window was exposed) without counting a flip.
void PresentScreen();
int FlipCount();
// True when the back buffer may have changed since it was last shown: a loop that draws only
// when something moved need not send an unchanged frame to the display again.
bool BackBufferTouched();
void ClearScreen(gfx::Colour c);

// The drawing output of the screen for gfx::StartDrawing; it refuses while the device is lost.
gfx::Output ScreenOutput();

// Screenshots: the back buffer as PNG (false when none is open or the write fails).
bool SaveScreenPng(const std::string& path);
// Each FlipBuffers also writes the frame to `path` ("" stops it).
void SetFlipCapture(const std::string& path);
// The pixel of the back buffer as a straight colour (0 outside).
gfx::Colour ScreenPixel(int x, int y);

// Texture memory left for new sprites (large: sprites live in ordinary memory).
long long AvailableTextureMemory();

// Test hooks: the largest screen that opens (0, 0 = no limit), and a lost device, during which
// drawing on the screen cannot start.
void SetScreenSizeLimit(int max_w, int max_h);
void SetDeviceLost(bool lost);
bool IsDeviceLost();

}  // namespace screen
