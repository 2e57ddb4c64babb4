#include "outside/pexaro/video_surface.h"

#include <X11/Xlib.h>

namespace {

Display* Dpy(const VideoSurface& s) { return static_cast<Display*>(s.display); }

}  // namespace

bool OpenVideoSurface(VideoSurface& surface, uint64_t hostWindow) {
  CloseVideoSurface(surface);
  if (!hostWindow) return false;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XWindowAttributes host;
  if (!XGetWindowAttributes(d, Window(hostWindow), &host)) {
    XCloseDisplay(d);
    return false;
  }
  // Black like the host's player window, so an unpainted moment looks the same as before.
  Window w = XCreateSimpleWindow(d, Window(hostWindow), 0, 0, unsigned(host.width > 0 ? host.width : 1),
                                 unsigned(host.height > 0 ? host.height : 1), 0, 0, BlackPixel(d, DefaultScreen(d)));
  XSelectInput(d, Window(hostWindow), StructureNotifyMask);
  XMapWindow(d, w);
  XSync(d, False);
  surface.display = d;
  surface.host = hostWindow;
  surface.window = w;
  return true;
}

void FollowHostWindow(VideoSurface& surface) {
  Display* d = Dpy(surface);
  if (!d) return;
  bool resize = false;
  int width = 0, height = 0;
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ConfigureNotify && e.xconfigure.window == Window(surface.host)) {
      resize = true;
      width = e.xconfigure.width;
      height = e.xconfigure.height;
    }
  }
  if (!resize) return;
  XResizeWindow(d, Window(surface.window), unsigned(width > 0 ? width : 1), unsigned(height > 0 ? height : 1));
  XFlush(d);
}

void CloseVideoSurface(VideoSurface& surface) {
  Display* d = Dpy(surface);
  if (!d) return;
  XDestroyWindow(d, Window(surface.window));
  XCloseDisplay(d);
  surface = VideoSurface{};
}
