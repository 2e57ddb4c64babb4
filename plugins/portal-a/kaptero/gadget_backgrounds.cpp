#include "plugins/portal-a/kaptero/gadget_backgrounds.h"

#include <cairo.h>

#include <list>
#include <mutex>

#include "platform/gfx/images.h"
#include "platform/gui/xwin.h"
#include "plugins/portal-a/common/portal_interface.h"

namespace kaptero {
namespace {

struct GadgetBackground {
  int64_t key = 0;  // what the gadget's user data holds
  xwin::WindowId gadget = 0;
  xwin::WindowId window = 0;
  cairo_surface_t* windowImage = nullptr;  // the host's, never freed here
  cairo_pattern_t* brush = nullptr;        // made when the gadget is first painted
  cairo_surface_t* cutImage = nullptr;     // the piece of the window image under the gadget

  GadgetBackground() = default;
  GadgetBackground(const GadgetBackground&) = delete;
  GadgetBackground& operator=(const GadgetBackground&) = delete;
  ~GadgetBackground() {
    if (brush) cairo_pattern_destroy(brush);
    if (cutImage) cairo_surface_destroy(cutImage);
  }
};

struct Gadgets {
  std::mutex lock;
  std::list<GadgetBackground> list;
  int64_t nextKey = 1;
};

Gadgets& Get() {
  static Gadgets gadgets;
  return gadgets;
}

// The user data of a window can be written by any client of the display, so it holds a key
// that is looked up here, never an address that would be followed.
GadgetBackground* Find(Gadgets& g, int64_t key) {
  if (key <= 0) return nullptr;
  for (GadgetBackground& e : g.list)
    if (e.key == key) return &e;
  return nullptr;
}

bool IsPicture(cairo_surface_t* s) {
  return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
         cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
}

// Cuts the part of the window image that lies under the gadget on the screen.
void Paint(GadgetBackground& e) {
  auto gadget = xwin::GetGeometry(e.gadget);
  auto window = xwin::GetGeometry(e.window);
  if (!gadget || !window || gadget->width <= 0 || gadget->height <= 0) return;
  gfx::Bitmap cut = gfx::CopyBitmap(e.windowImage, gadget->rootX - window->rootX, gadget->rootY - window->rootY,
                                    gadget->width, gadget->height);
  if (!cut) return;
  e.cutImage = cut.Release();
  e.brush = cairo_pattern_create_for_surface(e.cutImage);
  // A brush tiles, as the gadget may grow past the piece cut for it.
  cairo_pattern_set_extend(e.brush, CAIRO_EXTEND_REPEAT);
}

}  // namespace

void CreateGadgetBackground(intptr_t gadget, intptr_t window, intptr_t image) {
  Gadgets& g = Get();
  int64_t key;
  {
    std::lock_guard<std::mutex> lock(g.lock);
    GadgetBackground& e = g.list.emplace_back();
    e.key = key = g.nextKey++;
    e.gadget = static_cast<xwin::WindowId>(gadget);
    e.window = static_cast<xwin::WindowId>(window);
    e.windowImage = reinterpret_cast<cairo_surface_t*>(image);
  }
  if (gadget != 0) xwin::SetUserData(static_cast<xwin::WindowId>(gadget), key);
}

void FreeGadgetBackgrounds() {
  Gadgets& g = Get();
  std::lock_guard<std::mutex> lock(g.lock);
  g.list.remove_if([](const GadgetBackground& e) { return e.cutImage != nullptr; });
}

void ClearGadgetBackgrounds() {
  Gadgets& g = Get();
  std::lock_guard<std::mutex> lock(g.lock);
  g.list.clear();
}

size_t GadgetBackgroundCount() {
  Gadgets& g = Get();
  std::lock_guard<std::mutex> lock(g.lock);
  return g.list.size();
}

intptr_t GadgetBackgroundCallback(intptr_t, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message != PORTAL_MESSAGE_BUTTON_COLOUR && message != PORTAL_MESSAGE_STATIC_COLOUR) return PORTAL_CALLBACK_DEFAULT;
  const auto control = static_cast<xwin::WindowId>(lParam);
  if (control == 0 || !xwin::IsWindow(control)) return PORTAL_CALLBACK_DEFAULT;
  auto* context = reinterpret_cast<cairo_t*>(wParam);
  const int64_t key = xwin::GetUserData(control);
  Gadgets& g = Get();
  std::lock_guard<std::mutex> lock(g.lock);
  GadgetBackground* e = Find(g, key);
  // cairo paints no background behind text, so only the text colour is set here.
  if (!e) return 0;  // no brush: the gadget stays transparent
  if (!e->brush && IsPicture(e->windowImage)) Paint(*e);
  if (context) cairo_set_source_rgb(context, 0, 0, 0);
  return reinterpret_cast<intptr_t>(e->brush);
}

}  // namespace kaptero
