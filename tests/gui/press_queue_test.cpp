// The presses a program reads from its one queue: every click, however short, at its place on
// the screen and with the window of ours it fell on, in the order the user made them; also
// under a window manager that takes a press on a client first (to focus and raise it) and lets
// it go on only a moment later.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "tests/support/test_time.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int kWin = 1;

Display* D() { return xwin::Connection(); }

// The pointer to a point, at rest there as a hand leaves it, and a left click: the button goes
// down and up in one batch, so that no pass sees it held.
void Tap(int x, int y) {
  XTestFakeMotionEvent(D(), -1, x, y, CurrentTime);
  XFlush(D());
  testtime::Until(5000, [&] {
    gui::WaitWindowEvent(10);
    return gui::DesktopMouseX() == x && gui::DesktopMouseY() == y;
  });
  XTestFakeButtonEvent(D(), 1, True, CurrentTime);
  XTestFakeButtonEvent(D(), 1, False, CurrentTime);
  XFlush(D());
}

std::string Show(const std::vector<gui::Press>& v) {
  std::ostringstream o;
  for (const gui::Press& p : v)
    o << "{b" << p.button << (p.down ? " down " : " up ") << p.x << "," << p.y << " w" << p.window << "} ";
  return o.str();
}

// The presses that come while the program runs its loop as the programs do, passes a
// millisecond apart, each taking what the display sent so far, until `count` came.
std::vector<gui::Press> Take(gui::PressReader& reader, size_t count) {
  std::vector<gui::Press> out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(5000));
  while (out.size() < count && std::chrono::steady_clock::now() < end) {
    while (gui::WindowEvent() != 0) {
    }
    for (gui::Press p; out.size() < count && gui::NextPress(reader, p);) out.push_back(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Nothing more than asked for comes after a while.
  gui::WaitWindowEvent(50);
  for (gui::Press p; gui::NextPress(reader, p);) out.push_back(p);
  return out;
}

// A framed window, as a window manager frames a program's main window, where the manager put
// it once it stays there.
void OpenSettledWindow(std::optional<xwin::Geometry>& g) {
  ASSERT_TRUE(gui::OpenWindow(kWin, 200, 150, 400, 300, u"Presses", gui::kWindowSizeable));
  ASSERT_TRUE(testtime::Until(5000, [&] {
    gui::WaitWindowEvent(10);
    g = xwin::GetGeometry(gui::WindowID(kWin));
    return g && g->mapped && g->width == 400;
  }));
  std::optional<xwin::Geometry> settled;
  ASSERT_TRUE(testtime::Until(5000, [&] {
    gui::WaitWindowEvent(50);
    settled = g;
    g = xwin::GetGeometry(gui::WindowID(kWin));
    return g && settled && g->rootX == settled->rootX && g->rootY == settled->rootY;
  }));
}

TEST(PressQueue, EachClickComesWithItsPlaceAndWindowInOrder) {
  setenv("GSETTINGS_BACKEND", "memory", 0);  // no settings daemon on the test display
  ASSERT_TRUE(gui::Init());
  std::optional<xwin::Geometry> g;
  ASSERT_NO_FATAL_FAILURE(OpenSettledWindow(g));
  const int screenHeight = DisplayHeight(D(), DefaultScreen(D()));
  gui::PressReader reader;
  gui::SkipPresses(reader);

  // On the window, on the desktop beside it, on the window again, each a quick click: the
  // first on a window that is not active yet, which a window manager takes first to activate it.
  struct Tapped {
    int x, y, window;
  };
  const Tapped taps[] = {{g->rootX + 40, g->rootY + 30, kWin},
                         {5, screenHeight - 5, 0},
                         {g->rootX + 350, g->rootY + 260, kWin}};
  ASSERT_TRUE(5 < g->rootX && screenHeight - 5 > g->rootY + g->height);
  std::vector<gui::Press> got;
  for (const Tapped& t : taps) {
    Tap(t.x, t.y);
    const std::vector<gui::Press> two = Take(reader, 2);
    ASSERT_EQ(two.size(), 2u) << Show(two);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(Show(two));
      EXPECT_EQ(two[i].button, 1);
      EXPECT_EQ(two[i].down, i == 0);
      EXPECT_EQ(two[i].x, t.x);
      EXPECT_EQ(two[i].y, t.y);
      EXPECT_EQ(two[i].window, t.window);
    }
    got.insert(got.end(), two.begin(), two.end());
  }
  // The window's own place as the program knows it turns the press into the window's point.
  EXPECT_EQ(got[0].x - gui::WindowX(kWin), 40);
  EXPECT_EQ(got[0].y - gui::WindowY(kWin), 30);
  gui::CloseWindow(kWin);
}


// Windows of other programs inside ours, made on a connection of their own: a picture that
// takes no mouse input, as a player library's is, passes its presses on to our window, which
// takes them; an embedded program's window (it says so in its _XEMBED_INFO) takes its own, and
// they are no press on a window of ours.
TEST(PressQueue, APressOnAPictureInsideOursIsOursAndOneOnAnEmbeddedProgramIsNot) {
  setenv("GSETTINGS_BACKEND", "memory", 0);
  ASSERT_TRUE(gui::Init());
  std::optional<xwin::Geometry> g;
  ASSERT_NO_FATAL_FAILURE(OpenSettledWindow(g));
  Display* other = XOpenDisplay(DisplayString(D()));
  ASSERT_NE(other, nullptr);
  const Window host = gui::WindowID(kWin);
  const Window picture = XCreateSimpleWindow(other, host, 0, 0, 200, 300, 0, 0, 0);
  const Window embedded = XCreateSimpleWindow(other, host, 200, 0, 200, 300, 0, 0, 0);
  const Atom info = XInternAtom(other, "_XEMBED_INFO", False);
  const long version[2] = {0, 1};
  XChangeProperty(other, embedded, info, info, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(version), 2);
  XSelectInput(other, embedded, ButtonPressMask | ButtonReleaseMask);
  XMapWindow(other, picture);
  XMapWindow(other, embedded);
  XSync(other, False);
  gui::PressReader reader;
  gui::SkipPresses(reader);
  struct Tapped {
    const char* what;
    int x, y, window;
  };
  const Tapped taps[] = {{"picture", g->rootX + 100, g->rootY + 150, kWin},
                         {"embedded program", g->rootX + 300, g->rootY + 150, 0},
                         {"picture again", g->rootX + 50, g->rootY + 50, kWin}};
  for (const Tapped& t : taps) {
    SCOPED_TRACE(t.what);
    Tap(t.x, t.y);
    const std::vector<gui::Press> two = Take(reader, 2);
    ASSERT_EQ(two.size(), 2u) << Show(two);
    for (const gui::Press& p : two) {
      EXPECT_EQ(p.window, t.window) << Show(two);
      EXPECT_EQ(p.x, t.x);
      EXPECT_EQ(p.y, t.y);
    }
  }
  XCloseDisplay(other);
  gui::CloseWindow(kWin);
}

}  // namespace

// Presses pair into double clicks by the times and places the user made them, as the desktop
// pairs them, however late the program reads them.
TEST(PressQueue, TwoLeftPressesCloseInTimeAndPlaceMakeADoubleClick) {
  setenv("GSETTINGS_BACKEND", "memory", 0);
  ASSERT_TRUE(gui::Init());
  const unsigned long ms = static_cast<unsigned long>(gui::DoubleClickTime());
  const int near = gui::DoubleClickDistance();
  ASSERT_GT(ms, 0u);
  auto left = [](unsigned long time, int x, int y, int window = kWin) {
    gui::Press p;
    p.button = 1;
    p.down = true;
    p.time = time;
    p.x = x;
    p.y = y;
    p.window = window;
    return p;
  };
  gui::Press right = left(1000, 50, 50);
  right.button = 2;  // as MouseButtonDown numbers them
  gui::Press release = left(1000, 50, 50);
  release.down = false;
  struct Case {
    const char* what;
    std::vector<gui::Press> presses;
    std::vector<bool> doubles;
  };
  const unsigned long wraps = 0xFFFFFFF0ul;
  const Case cases[] = {
      {"close in time and place", {left(1000, 50, 50), release, left(1000 + ms, 50 + near, 50 - near)}, {false, false, true}},
      {"too late", {left(1000, 50, 50), left(1000 + ms + 1, 50, 50)}, {false, false}},
      {"too far", {left(1000, 50, 50), left(1010, 50 + near + 1, 50)}, {false, false}},
      {"another window", {left(1000, 50, 50), left(1010, 50, 50, kWin + 1)}, {false, false}},
      {"another program's window", {left(1000, 50, 50, 0), left(1010, 50, 50, 0)}, {false, false}},
      {"a right press between", {left(1000, 50, 50), right, left(1020, 50, 50)}, {false, false, false}},
      {"the third begins anew", {left(1000, 50, 50), left(1050, 50, 50), left(1100, 50, 50), left(1150, 50, 50)},
       {false, true, false, true}},
      {"across the server clock's wrap", {left(wraps, 50, 50), left(wraps + 40, 50, 50)}, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gui::ClickPairing pairing;
    std::vector<bool> got;
    for (const gui::Press& p : c.presses) got.push_back(gui::PairClick(pairing, p));
    EXPECT_EQ(got, c.doubles);
  }
}
