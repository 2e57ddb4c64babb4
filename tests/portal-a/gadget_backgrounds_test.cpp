// kaptero's skinned gadget backgrounds on the test display: a host window with gadgets of
// their own X window, the window's picture, and the paint requests the host passes on.
#include <gtest/gtest.h>
#include <cairo.h>

#include <chrono>
#include <memory>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "tests/support/portal_host.h"
#include "tests/support/test_time.h"

namespace portal_test {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// A window picture whose every pixel tells where it lies.
Surface WindowPicture(int width, int height) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
  auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s.get()));
  const int pitch = cairo_image_surface_get_stride(s.get()) / 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[y * pitch + x] = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Waits until the window is on the screen and the gadget's X window sits where the layout
// puts it inside the window.
bool WaitForPlace(xwin::WindowId window, xwin::WindowId gadget, int x, int y) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(10000));
  while (std::chrono::steady_clock::now() < deadline) {
    gui::WaitWindowEvent(10);
    auto w = xwin::GetGeometry(window);
    auto g = xwin::GetGeometry(gadget);
    if (w && g && w->mapped && g->mapped && g->rootX - w->rootX == x && g->rootY - w->rootY == y) return true;
  }
  return false;
}

struct Painted {
  intptr_t answer;
  uint32_t sourceColour;  // the context's source after the call, 0x00RRGGBB
};

Painted Ask(PortalGetPageSearchCallbackFn callback, intptr_t window, uint32_t message, intptr_t gadget) {
  Surface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4), cairo_surface_destroy);
  cairo_t* cr = cairo_create(target.get());
  cairo_set_source_rgb(cr, 1, 1, 1);
  intptr_t answer = callback(window, message, reinterpret_cast<uintptr_t>(cr), gadget);
  double r = 1, g = 1, b = 1, a = 1;
  cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
  cairo_destroy(cr);
  return {answer, uint32_t(r * 255) << 16 | uint32_t(g * 255) << 8 | uint32_t(b * 255)};
}

TEST(KapteroGadgetBackgrounds, GadgetsArePaintedWithTheWindowPictureUnderThem) {
  ASSERT_TRUE(gui::Init());
  PluginLibrary kaptero = PluginLibrary::Open("kaptero.so");
  auto create = kaptero.Bind<PortalCreateGadgetBackGroundFn>("CreateGadgetBackGround");
  auto freeAll = kaptero.Bind<PortalFreeGadgetBackGroundsFn>("FreeGadgetBackGrounds");
  auto callback = kaptero.Bind<PortalGetPageSearchCallbackFn>("GetPageSearchCallback");
  ASSERT_TRUE(create && freeAll && callback);

  const int window = gui::OpenWindow(gui::kAny, 50, 60, 200, 100, u"Log-in", gui::kWindowBorderless);
  ASSERT_NE(window, 0);
  // Containers of their own X window stand for the gadgets; each opens a gadget list.
  auto gadget = [](int x, int y, int width, int height) {
    int g = gui::ContainerGadget(gui::kAny, x, y, width, height, gui::kContainerNative);
    gui::CloseGadgetList();
    return g;
  };
  const int button = gadget(30, 20, 40, 30), label = gadget(120, 50, 20, 10), plain = gadget(150, 70, 20, 10);
  const xwin::WindowId windowId = gui::WindowID(window);
  const xwin::WindowId buttonId = gui::GadgetID(button), labelId = gui::GadgetID(label), plainId = gui::GadgetID(plain);
  ASSERT_TRUE(buttonId && labelId && plainId && buttonId != windowId);
  ASSERT_TRUE(WaitForPlace(windowId, buttonId, 30, 20));
  ASSERT_TRUE(WaitForPlace(windowId, labelId, 120, 50));

  Surface picture = WindowPicture(200, 100);
  const auto image = reinterpret_cast<intptr_t>(picture.get());
  EXPECT_EQ(create(intptr_t(buttonId), intptr_t(windowId), image), 0);
  EXPECT_EQ(create(intptr_t(labelId), intptr_t(windowId), image), 0);
  EXPECT_NE(xwin::GetUserData(buttonId), 0);

  // A button's paint request: black text on the piece of the picture under the button.
  Painted first = Ask(callback, intptr_t(windowId), PORTAL_MESSAGE_BUTTON_COLOUR, intptr_t(buttonId));
  ASSERT_NE(first.answer, 0);
  ASSERT_NE(first.answer, PORTAL_CALLBACK_DEFAULT);
  EXPECT_EQ(first.sourceColour, 0u);
  Surface shown(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30), cairo_surface_destroy);
  cairo_t* cr = cairo_create(shown.get());
  cairo_set_source(cr, reinterpret_cast<cairo_pattern_t*>(first.answer));
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(shown.get());
  auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shown.get()));
  const int pitch = cairo_image_surface_get_stride(shown.get()) / 4;
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}, {17, 11}})
    EXPECT_EQ(pixels[y * pitch + x], 0xFF000000u | uint32_t(30 + x) << 8 | uint32_t(20 + y)) << x << "," << y;
  // The brush is cut once and kept.
  EXPECT_EQ(Ask(callback, intptr_t(windowId), PORTAL_MESSAGE_BUTTON_COLOUR, intptr_t(buttonId)).answer, first.answer);

  // A static control's request is answered the same way.
  EXPECT_NE(Ask(callback, intptr_t(windowId), PORTAL_MESSAGE_STATIC_COLOUR, intptr_t(labelId)).answer, 0);

  // Unregistered gadgets stay transparent and keep the context's colour, also when another
  // client put a value of its own into their user data.
  Painted unregistered = Ask(callback, intptr_t(windowId), PORTAL_MESSAGE_STATIC_COLOUR, intptr_t(plainId));
  EXPECT_EQ(unregistered.answer, 0);
  EXPECT_EQ(unregistered.sourceColour, 0xFFFFFFu);
  ASSERT_TRUE(xwin::SetUserData(plainId, 0x41414141));
  EXPECT_EQ(Ask(callback, intptr_t(windowId), PORTAL_MESSAGE_STATIC_COLOUR, intptr_t(plainId)).answer, 0);

  // Other messages, and controls that are no windows, go on to the toolkit.
  EXPECT_EQ(Ask(callback, intptr_t(windowId), 0x000F, intptr_t(buttonId)).answer, PORTAL_CALLBACK_DEFAULT);
  EXPECT_EQ(Ask(callback, intptr_t(windowId), PORTAL_MESSAGE_BUTTON_COLOUR, 0).answer, PORTAL_CALLBACK_DEFAULT);

  // Freed backgrounds leave their gadgets transparent.
  EXPECT_EQ(freeAll(), 0);
  EXPECT_EQ(Ask(callback, intptr_t(windowId), PORTAL_MESSAGE_BUTTON_COLOUR, intptr_t(buttonId)).answer, 0);
  gui::CloseWindow(window);
}

}  // namespace
}  // namespace portal_test
