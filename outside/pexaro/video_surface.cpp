#include "outside/pexaro/video_surface.h"

#include <xcb/xcb.h>

#include <cstdlib>

// The host window belongs to another process (or another connection of this one) and may be
// destroyed at any moment, so any request that names it, or our window inside it, can fail.
// Under Xlib such an error goes to the process-wide error handler, which the host program or
// its toolkit owns and which may end the process. XCB keeps errors with the connection that
// made the request: checked requests hand them back here, the others arrive among the events
// and are dropped.

namespace {

xcb_connection_t* Conn(const VideoSurface& s) { return static_cast<xcb_connection_t*>(s.display); }

// True when the server carried out the request.
bool Done(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  std::free(error);
  return error == nullptr;
}

uint32_t BlackPixelOf(xcb_connection_t* c, int screenNumber) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
  return it.rem ? it.data->black_pixel : 0;
}

}  // namespace

bool OpenVideoSurface(VideoSurface& surface, uint64_t hostWindow) {
  CloseVideoSurface(surface);
  if (!hostWindow) return false;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const auto host = xcb_window_t(hostWindow);
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, host), &error);
  std::free(error);
  if (!size) {
    xcb_disconnect(c);
    return false;
  }
  const uint16_t width = size->width > 0 ? size->width : 1, height = size->height > 0 ? size->height : 1;
  std::free(size);
  // Black like the host's player window, so an unpainted moment looks the same as before.
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t background[] = {BlackPixelOf(c, screenNumber)};
  const uint32_t structure[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  // The window exists and shows once the server has done all three: the player is given it
  // right after. Windows of a connection go with it, so a failure leaves nothing behind.
  const bool made = Done(c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, w, host, 0, 0, width, height, 0,
                                                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                                      XCB_CW_BACK_PIXEL, background)) &&
                    Done(c, xcb_change_window_attributes_checked(c, host, XCB_CW_EVENT_MASK, structure)) &&
                    Done(c, xcb_map_window_checked(c, w));
  if (!made) {
    xcb_disconnect(c);
    return false;
  }
  surface.display = c;
  surface.host = hostWindow;
  surface.window = w;
  return true;
}

void FollowHostWindow(VideoSurface& surface) {
  xcb_connection_t* c = Conn(surface);
  if (!c) return;
  bool resize = false;
  uint32_t size[2] = {1, 1};
  // Errors of requests on a host that went away come here too (response type 0): nothing to do.
  while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
    if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
      const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
      if (configure->window == xcb_window_t(surface.host)) {
        resize = true;
        size[0] = configure->width > 0 ? configure->width : 1;
        size[1] = configure->height > 0 ? configure->height : 1;
      }
    }
    std::free(e);
  }
  if (!resize) return;
  xcb_configure_window(c, xcb_window_t(surface.window), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_flush(c);
}

int SurfaceDescriptor(const VideoSurface& surface) {
  xcb_connection_t* c = Conn(surface);
  // A broken connection stays readable for ever: the loop would never rest.
  return c && !xcb_connection_has_error(c) ? xcb_get_file_descriptor(c) : -1;
}

void CloseVideoSurface(VideoSurface& surface) {
  xcb_connection_t* c = Conn(surface);
  if (!c) return;
  // Our window goes with the connection, also when the host took it with it already.
  xcb_disconnect(c);
  surface = VideoSurface{};
}
