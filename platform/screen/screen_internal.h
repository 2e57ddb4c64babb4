// Shared inside the screen module.
#pragma once

#include "platform/screen/sprite3d.h"

#include <cairo.h>

namespace screen::detail {

// The back buffer (null without a screen).
cairo_surface_t* BackBuffer();
void Record(const DrawRecord& r);

// The X side, kept apart so that headless builds and tests need no display.
struct Presenter;
Presenter* OpenPresenter(unsigned long window);
// The host window's height now; 0 when it cannot be read.
int HostHeight(Presenter* p);
// Sends the part of `frame` the window shows; `prepare` gets the number of rows shown before
// they are read.
void Present(Presenter* p, cairo_surface_t* frame, void (*prepare)(int rows));
void ClosePresenter(Presenter* p);
bool ProbeDisplay();

}  // namespace screen::detail
