// Builds without X11: only offscreen screens exist.
#include "platform/screen/screen_internal.h"

namespace screen::detail {
struct Presenter {};
bool ProbeDisplay() { return false; }
Presenter* OpenPresenter(unsigned long) { return nullptr; }
int HostHeight(Presenter*) { return 0; }
void Present(Presenter*, cairo_surface_t*, void (*)(int)) {}
void ClosePresenter(Presenter*) {}
}  // namespace screen::detail
