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
void Present(Presenter* p, cairo_surface_t* frame);
void ClosePresenter(Presenter* p);
bool ProbeDisplay();

}  // namespace screen::detail
