// The player's drawing window inside a host window that belongs to another connection, as the
// program's player windows do. The host may be gone at any moment: the player must not go
// with it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "outside/pexaro/video_surface.h"

// Last: its macros would take names that the test framework uses.
#include <X11/Xlib.h>

namespace {

// The host's side: its own connection, as the program has. One for the whole run: the X
// server starts afresh when its last client leaves and refuses connections meanwhile.
struct Host {
  Display* d = XOpenDisplay(nullptr);
  ~Host() {
    if (d) XCloseDisplay(d);
  }
  Window Make(unsigned width, unsigned height) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, 0);
    XMapWindow(d, w);
    XSync(d, False);
    return w;
  }
  void Destroy(Window w) {
    XDestroyWindow(d, w);
    XSync(d, False);
  }
  bool SizeOf(Window w, unsigned& width, unsigned& height) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    return XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth) != 0;
  }
  Window ParentOf(Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    return parent;
  }
};

Host& TheHost() {
  static Host host;
  return host;
}

}  // namespace

TEST(VideoSurface, SitsInsideTheHostAndFollowsItsSize) {
  Host& host = TheHost();
  ASSERT_NE(host.d, nullptr) << "needs the test display";
  const Window w = host.Make(200, 100);
  VideoSurface surface;
  ASSERT_TRUE(OpenVideoSurface(surface, w));
  ASSERT_NE(surface.window, 0u);
  EXPECT_EQ(host.ParentOf(Window(surface.window)), w);
  unsigned width = 0, height = 0;
  ASSERT_TRUE(host.SizeOf(Window(surface.window), width, height));
  EXPECT_EQ(width, 200u);
  EXPECT_EQ(height, 100u);

  XResizeWindow(host.d, w, 320, 180);
  XSync(host.d, False);
  bool followed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!followed && std::chrono::steady_clock::now() < end) {
    FollowHostWindow(surface);
    followed = host.SizeOf(Window(surface.window), width, height) && width == 320 && height == 180;
    if (!followed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(followed) << width << "x" << height;
  CloseVideoSurface(surface);
  EXPECT_EQ(surface.window, 0u);
  host.Destroy(w);
}

// Each of these would end the process on an X error if the surface let one reach the default
// handler; here they must come back as a failed open or pass quietly.
TEST(VideoSurface, AHostWindowThatIsGoneFailsTheOpenAndNothingElse) {
  Host& host = TheHost();
  ASSERT_NE(host.d, nullptr) << "needs the test display";
  const Window gone = host.Make(50, 50);
  host.Destroy(gone);
  for (const uint64_t id : {uint64_t{0}, uint64_t(gone)}) {
    VideoSurface surface;
    EXPECT_FALSE(OpenVideoSurface(surface, id)) << id;
    EXPECT_EQ(surface.window, 0u) << id;
    EXPECT_EQ(surface.display, nullptr) << id;
  }

  // Gone while the surface stands in it: the player still follows it and lets it go.
  const Window w = host.Make(120, 90);
  VideoSurface surface;
  ASSERT_TRUE(OpenVideoSurface(surface, w));
  host.Destroy(w);
  FollowHostWindow(surface);
  CloseVideoSurface(surface);
  EXPECT_EQ(surface.display, nullptr);
}
