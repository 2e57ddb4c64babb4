// Presenting the back buffer into an X window with XPutImage, on a connection of our own (GTK's
// connection stays untouched; window ids are global to the server).
#include "platform/screen/screen_internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace screen::detail {

namespace {

Display* g_display = nullptr;
bool g_failed = false;
int (*g_previous)(Display*, XErrorEvent*) = nullptr;

// Errors on our connection (a host window that went away) are noted, never fatal; errors on
// other connections go to whoever handled them before.
int OnXError(Display* d, XErrorEvent* e) {
  if (d == g_display) {
    g_failed = true;
    return 0;
  }
  return g_previous ? g_previous(d, e) : 0;
}

// Our handler must be the one in force while we call Xlib: a toolkit opened later may have put
// its own in place, which could treat our errors as fatal. Whatever was there is chained to.
void OwnErrors() {
  auto prev = XSetErrorHandler(OnXError);
  if (prev != OnXError) g_previous = prev;
}

Display* Conn() {
  if (g_display) {
    OwnErrors();
    return g_display;
  }
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  g_display = XOpenDisplay(nullptr);
  if (g_display) OwnErrors();
  return g_display;
}

int ChannelShift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) { mask >>= 1; ++s; }
  return s;
}
int ChannelBits(unsigned long mask) {
  mask >>= ChannelShift(mask);
  int b = 0;
  while (mask & 1) { mask >>= 1; ++b; }
  return b;
}

}  // namespace

struct Presenter {
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  std::vector<std::uint8_t> convert;  // for 16- and 15-bit visuals
};

bool ProbeDisplay() {
  Display* d = Conn();
  if (!d) return false;
  XVisualInfo tmpl{};
  tmpl.screen = DefaultScreen(d);
  tmpl.c_class = TrueColor;
  int n = 0;
  XVisualInfo* vis = XGetVisualInfo(d, VisualScreenMask | VisualClassMask, &tmpl, &n);
  bool ok = false;
  for (int i = 0; i < n; ++i)
    if (vis[i].depth == 24 || vis[i].depth == 16 || vis[i].depth == 15) ok = true;
  if (vis) XFree(vis);
  return ok;
}

Presenter* OpenPresenter(unsigned long window) {
  Display* d = Conn();
  if (!d) return nullptr;
  g_failed = false;
  XWindowAttributes attr{};
  Status st = XGetWindowAttributes(d, Window(window), &attr);
  XSync(d, False);
  if (!st || g_failed || attr.visual->c_class != TrueColor ||
      (attr.depth != 24 && attr.depth != 32 && attr.depth != 16 && attr.depth != 15))
    return nullptr;
  auto* p = new Presenter;
  p->window = Window(window);
  p->visual = attr.visual;
  p->depth = attr.depth;
  p->gc = XCreateGC(d, p->window, 0, nullptr);
  XSync(d, False);
  if (g_failed) {
    ClosePresenter(p);
    return nullptr;
  }
  return p;
}

namespace {

// How much of the window can be seen, from its top left corner: a host window larger than the
// window it sits in is cut off at that window's edges.
struct Seen {
  int width, height;
};
Seen SeenPart(Display* d, Window w, const XWindowAttributes& attr) {
  const Seen all{attr.width, attr.height};
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count) || g_failed) return all;
  if (children) XFree(children);
  XWindowAttributes outer{};
  if (!parent || parent == root || !XGetWindowAttributes(d, parent, &outer) || g_failed) return all;
  return {std::clamp(outer.width - attr.x, 0, attr.width), std::clamp(outer.height - attr.y, 0, attr.height)};
}

}  // namespace

int HostHeight(Presenter* p) {
  Display* d = Conn();
  if (!p || !d) return 0;
  g_failed = false;
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(d, p->window, &attr) || g_failed) return 0;
  return SeenPart(d, p->window, attr).height;
}

void Present(Presenter* p, cairo_surface_t* frame, void (*prepare)(int rows)) {
  Display* d = Conn();
  if (!p || !d) return;
  g_failed = false;
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(d, p->window, &attr) || g_failed) return;
  int fw = cairo_image_surface_get_width(frame), fh = cairo_image_surface_get_height(frame);
  // Only what can be seen goes: the rest would cost the copy and the server for nothing, and
  // the memory of the back buffer's unseen part would be read for nothing. A window that grows
  // gets an expose for what it shows anew, and with it another present.
  const Seen seen = SeenPart(d, p->window, attr);
  g_failed = false;
  int w = std::min({fw, attr.width, seen.width}), h = std::min({fh, attr.height, seen.height});
  if (w <= 0 || h <= 0) return;
  if (prepare) prepare(h);
  int pitch = cairo_image_surface_get_stride(frame);
  char* data = reinterpret_cast<char*>(cairo_image_surface_get_data(frame));
  XImage* img = nullptr;
  if (p->depth >= 24) {
    img = XCreateImage(d, p->visual, unsigned(p->depth), ZPixmap, 0, data, unsigned(fw), unsigned(fh), 32, pitch);
  } else {
    // Convert the visible part to the visual's 16-bit layout.
    int rs = ChannelShift(p->visual->red_mask), gs = ChannelShift(p->visual->green_mask),
        bs = ChannelShift(p->visual->blue_mask);
    int rb = ChannelBits(p->visual->red_mask), gb = ChannelBits(p->visual->green_mask),
        bb = ChannelBits(p->visual->blue_mask);
    p->convert.resize(std::size_t(w) * h * 2);
    auto* out = reinterpret_cast<std::uint16_t*>(p->convert.data());
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * pitch);
      for (int x = 0; x < w; ++x) {
        std::uint32_t px = row[x];
        out[std::size_t(y) * w + x] = std::uint16_t(((px >> 16 & 255) >> (8 - rb)) << rs |
                                                    ((px >> 8 & 255) >> (8 - gb)) << gs |
                                                    ((px & 255) >> (8 - bb)) << bs);
      }
    }
    img = XCreateImage(d, p->visual, unsigned(p->depth), ZPixmap, 0,
                       reinterpret_cast<char*>(p->convert.data()), unsigned(w), unsigned(h), 16, w * 2);
  }
  if (!img) return;
  img->byte_order = LSBFirst;
  XPutImage(d, p->window, p->gc, img, 0, 0, 0, 0, unsigned(w), unsigned(h));
  img->data = nullptr;  // the pixels are not Xlib's to free
  XDestroyImage(img);
  XFlush(d);
}

void ClosePresenter(Presenter* p) {
  if (!p) return;
  if (g_display && p->gc) XFreeGC(g_display, p->gc);
  if (g_display) XSync(g_display, False);
  delete p;
}

}  // namespace screen::detail
