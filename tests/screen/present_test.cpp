// Presenting the back buffer into a real X window (on the test display).
#include "platform/screen/screen.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace {

struct XWindow {
  Display* d = nullptr;
  Window w = 0;
  XWindow(int width, int height) {
    d = XOpenDisplay(nullptr);
    if (!d) return;
    w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
    XMapWindow(d, w);
    XSync(d, False);
  }
  ~XWindow() {
    if (!d) return;
    if (w) XDestroyWindow(d, w);
    XCloseDisplay(d);
  }
  unsigned long Pixel(int x, int y) {
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xDEADBEEF;
    unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }
};

}  // namespace

TEST(Present, FrameShowsInTheHostWindowAndOnlyItsSize) {
  ASSERT_TRUE(screen::DisplayAvailable());
  XWindow win(120, 80);
  ASSERT_NE(win.d, nullptr);
  // The back buffer is larger than the window: only the top-left 120 x 80 shows.
  ASSERT_TRUE(screen::OpenScreen(win.w, 300, 200));
  ASSERT_TRUE(gfx::StartDrawing(screen::ScreenOutput()));
  gfx::Box(0, 0, 300, 200, gfx::Rgb(0, 0, 255));
  gfx::Box(10, 10, 20, 20, gfx::Rgb(255, 0, 0));
  gfx::StopDrawing();
  screen::FlipBuffers();
  XSync(win.d, False);
  unsigned long red = 0, blue = 0;
  for (int i = 0; i < 100 && (red != 0xFF0000 || blue != 0x0000FF); ++i) {
    red = win.Pixel(15, 15);
    blue = win.Pixel(100, 70);
    if (red != 0xFF0000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(red, 0xFF0000u);
  EXPECT_EQ(blue, 0x0000FFu);
  // The host window going away is no reason to fail: the frame simply has nowhere to show.
  XDestroyWindow(win.d, win.w);
  XSync(win.d, False);
  win.w = 0;
  screen::FlipBuffers();
  screen::PresentScreen();
  EXPECT_EQ(screen::FlipCount(), 2);
  screen::CloseScreen();
  // A window that does not exist is refused, not fatal.
  EXPECT_FALSE(screen::OpenScreen(0x7FFFFFF0, 100, 100));
  EXPECT_FALSE(screen::IsScreenOpen());
}

// A host window as large as the screen inside a smaller window: the part that cannot be seen is
// never sent, and shows black (with what was drawn there) once the outer window grows.
TEST(Present, CutOffPartShowsBlackAndDrawnOnceTheOuterWindowGrows) {
  ASSERT_TRUE(screen::DisplayAvailable());
  XWindow outer(200, 100);
  ASSERT_NE(outer.d, nullptr);
  const Window host = XCreateSimpleWindow(outer.d, outer.w, 0, 0, 600, 500, 0, 0, 0x00FF00);
  XMapWindow(outer.d, host);
  XSync(outer.d, False);
  ASSERT_TRUE(screen::OpenScreen(host, 600, 500));
  // Unseen rows read as the black they show once seen.
  EXPECT_EQ(screen::ScreenPixel(300, 400), gfx::Rgba(0, 0, 0, 255));
  const gfx::Colour halfBlueOverBlack = gfx::Rgba(0, 0, 128, 255);
  ASSERT_TRUE(gfx::StartDrawing(screen::ScreenOutput()));
  gfx::Box(10, 10, 20, 20, gfx::Rgb(255, 0, 0));
  gfx::DrawingMode(gfx::kModeAlphaBlend);
  gfx::Box(400, 300, 20, 20, gfx::Rgba(0, 0, 255, 128));  // below the seen part, half transparent
  gfx::DrawingMode(gfx::kModeDefault);
  gfx::StopDrawing();
  screen::FlipBuffers();
  XSync(outer.d, False);
  auto pixelOfHost = [&](int x, int y) {
    XImage* img = XGetImage(outer.d, host, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xDEADBEEFul;
    const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  };
  EXPECT_EQ(pixelOfHost(15, 15), 0xFF0000u);
  EXPECT_EQ(pixelOfHost(150, 50), 0x000000u);
  EXPECT_EQ(screen::ScreenPixel(405, 305), halfBlueOverBlack);
  // The outer window grows: the host's part shown anew is exposed and presented again.
  XResizeWindow(outer.d, outer.w, 600, 500);
  XSync(outer.d, False);
  screen::PresentScreen();
  XSync(outer.d, False);
  EXPECT_EQ(pixelOfHost(15, 15), 0xFF0000u);
  EXPECT_EQ(pixelOfHost(300, 450), 0x000000u);
  EXPECT_EQ(pixelOfHost(590, 10), 0x000000u);
  EXPECT_EQ(pixelOfHost(405, 305), 0x000080u);
  EXPECT_EQ(screen::ScreenPixel(300, 450), gfx::Rgba(0, 0, 0, 255));
  EXPECT_EQ(screen::ScreenPixel(405, 305), halfBlueOverBlack);
  screen::CloseScreen();
}
