// The first-generation program as a real process on the test display: what the user sets on
// the settings page is kept when the window is closed from that page, and the page's buttons
// show their captions whole in German.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/fallback/fallback_folder.h"
#include "vidrella1/core/settings1_file.h"
#include "tests/support/test_time.h"
#include "tests/support/v1_test_support.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/x_input.h"
#include <X11/Xutil.h>

namespace {

struct Program : fallbacktest::FallbackFolder {
  Program() : FallbackFolder("v1mainwindow", "Ravelo;ravelo.dll;1\n") {}
};

// The pointer to a point and one click of the left button there.
void ClickAt(int x, int y) {
  xinput::OwnConnection in;
  in.MoveTo(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  in.Button(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  in.Button(false);
}

// The colour of the screen at a point of the desktop.
unsigned long ScreenPixel(int x, int y) {
  Display* d = xwin::Connection();
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

// Waits until the screen at a point no longer shows `before`; false after 10 seconds.
bool ScreenChanges(int x, int y, unsigned long before) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (ScreenPixel(x, y) != before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

TEST(MainWindowProgram, OptionsChangedOnTheSettingsPageSurviveAClose) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Program f;
  f.SetEnvironment("true");
  sys::Process program = f.StartFallback({});
  ASSERT_GT(program.pid, 0);
  proctest::KillOnExit stop{program};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId window = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
  ASSERT_NE(window, 0u);
  auto g = xwin::GetGeometry(window);
  ASSERT_TRUE(g && g->mapped);

  // The settings tab is the third of six that share the window's width; its page shows the
  // option "Show length" at (13, 63) of the panel, which the skin places.
  ASSERT_EQ(v1support::LoadShippedSkin(), 1);
  const int panelX = v1::Skin().panelItemX, panelY = v1::Skin().panelItemY;
  const int tab = static_cast<int>(std::lround(g->width / 6.0));
  const int left = static_cast<int>(std::lround((g->width - 6 * tab) * 0.5));
  const int boxX = g->rootX + panelX + 13 + 8, boxY = g->rootY + panelY + 63 + 10;
  const unsigned long online = ScreenPixel(boxX, boxY);
  ClickAt(g->rootX + left + 2 * tab + tab / 2, g->rootY + 70);
  ASSERT_TRUE(ScreenChanges(boxX, boxY, online)) << "the settings page did not show";
  const unsigned long ticked = ScreenPixel(boxX, boxY);
  ClickAt(boxX, boxY);
  ASSERT_TRUE(ScreenChanges(boxX, boxY, ticked)) << "the option's box did not change";
  xinput::CloseWindow(window);
  ASSERT_EQ(sys::WaitForExit(program, 30000), 0);
  v1::ProgramSettings s;
  ASSERT_EQ(v1::DecodeSettings1(proctest::ReadAll(f.DataFile("settings1.dat")), s), v1::SettingsRead::Read);
  EXPECT_EQ(s.showLength, 0) << "the option came back as it was before";
  EXPECT_EQ(s.showPreview, 1);
}

namespace {

// Where the light letters of a button's caption lie on the screen: the rows and columns of the
// area inside its frame (corner marks and edges left out) that are nearly white.
struct Ink {
  int top = -1, bottom = -1, left = -1, right = -1;
  int lit = 0;  // the light pixels
  int Height() const { return top < 0 ? 0 : bottom - top + 1; }
  // Light pixels per column the caption spans: bold letters have more than thin ones.
  double Weight() const { return right < left ? 0 : double(lit) / (right - left + 1); }
};

Ink CaptionInk(int x, int y, int width, int height) {
  Ink ink;
  Display* d = xwin::Connection();
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y + 3, width, height - 6, AllPlanes, ZPixmap);
  if (!image) return ink;
  for (int j = 0; j < height - 6; ++j)
    for (int i = 0; i < width; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      if (((p >> 16) & 255) < 0xc0 || ((p >> 8) & 255) < 0xc0 || (p & 255) < 0xc0) continue;
      ++ink.lit;
      if (ink.top < 0) ink.top = j;
      ink.bottom = j;
      if (ink.left < 0 || i < ink.left) ink.left = i;
      ink.right = std::max(ink.right, i);
    }
  XDestroyImage(image);
  return ink;
}

}  // namespace

namespace {

// The program started in German and ready, with the places of its window that the shipped
// skin gives: the page's panel, and the header's six section buttons.
struct German {
  Program f;
  sys::Process program;
  proctest::KillOnExit stop{program};
  xwin::WindowId window = 0;
  std::optional<xwin::Geometry> g;
  int panelX = 0, panelY = 0, tab = 0, left = 0;
  ::testing::AssertionResult Start() {
    if (!xwin::Connection()) return ::testing::AssertionFailure() << "needs the test display";
    f.SetEnvironment("true");
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    program = f.StartFallback({});
    unsetenv("LC_ALL");
    if (program.pid <= 0) return ::testing::AssertionFailure() << "no start";
    if (!f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) return ::testing::AssertionFailure() << "the program never got ready";
    window = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
    g = window ? xwin::GetGeometry(window) : std::nullopt;
    if (!g || !g->mapped) return ::testing::AssertionFailure() << "no main window";
    if (v1support::LoadShippedSkin() != 1) return ::testing::AssertionFailure() << "the shipped skin did not load";
    panelX = g->rootX + v1::Skin().panelItemX, panelY = g->rootY + v1::Skin().panelItemY;
    tab = static_cast<int>(std::lround(g->width / 6.0));
    left = static_cast<int>(std::lround((g->width - 6 * tab) * 0.5));
    return ::testing::AssertionSuccess();
  }
};

}  // namespace

// The reset button's German caption is longer than the button: the button grows towards the
// page's edge and the caption keeps the letters of its neighbours instead of the smallest ones.
TEST(MainWindowProgram, ALongResetCaptionKeepsItsLettersAndWidensItsButton) {
  German p;
  ASSERT_TRUE(p.Start());
  sys::Process& program = p.program;
  const xwin::WindowId window = p.window;
  const std::optional<xwin::Geometry>& g = p.g;
  const int panelX = p.panelX, panelY = p.panelY, tab = p.tab, left = p.left;
  // Both buttons stand at x 540 of the page: "Downloadmanager" at y 43, the reset button at 123.
  const int x = panelX + 540;
  const unsigned long online = ScreenPixel(panelX + 13 + 8, panelY + 63 + 10);
  ClickAt(g->rootX + left + 2 * tab + tab / 2, g->rootY + 70);
  ASSERT_TRUE(ScreenChanges(panelX + 13 + 8, panelY + 63 + 10, online)) << "the settings page did not show";
  Ink manager, reset;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(10000));
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    manager = CaptionInk(x, panelY + 43, 90, 19);
    reset = CaptionInk(x, panelY + 123, 150, 19);
  } while ((manager.Height() == 0 || reset.Height() == 0) && std::chrono::steady_clock::now() < end);
  ASSERT_GT(manager.Height(), 0) << "no caption on the Downloadmanager button";
  ASSERT_GT(reset.Height(), 0) << "no caption on the reset button";
  EXPECT_GE(reset.Height(), manager.Height()) << "the reset caption is drawn in smaller letters";
  EXPECT_GT(reset.right, 110) << "the reset caption was squeezed into the button's first width";
  xinput::CloseWindow(window);
  EXPECT_EQ(sys::WaitForExit(program, 30000), 0);
}

// "Flash-Video hinzufügen" is longer than its neighbours' buttons: its button grows along the
// page and the caption keeps their bold letters instead of thinner ones.
TEST(MainWindowProgram, ALongAddFlashVideoCaptionKeepsTheLettersOfItsNeighbours) {
  German p;
  ASSERT_TRUE(p.Start());
  sys::Process& program = p.program;
  const xwin::WindowId window = p.window;
  const std::optional<xwin::Geometry>& g = p.g;
  const int panelX = p.panelX, panelY = p.panelY, tab = p.tab, left = p.left;
  // The three buttons of My Videos stand at y 8 of the page: "Kategorie laden" at x 265, the
  // long one at 400.
  Ink load, flash;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(15000));
  do {
    ClickAt(g->rootX + left + tab + tab / 2, g->rootY + 70);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    load = CaptionInk(panelX + 265, panelY + 8, 130, 21);
    flash = CaptionInk(panelX + 400, panelY + 8, 250, 21);
  } while ((load.Height() == 0 || flash.Height() == 0) && std::chrono::steady_clock::now() < end);
  ASSERT_GT(load.Height(), 0) << "no caption on the Kategorie laden button";
  ASSERT_GT(flash.Height(), 0) << "no caption on the Flash-Video button";
  EXPECT_GE(flash.Height(), load.Height()) << "the long caption is drawn in smaller letters";
  EXPECT_GE(flash.Weight(), 0.75 * load.Weight()) << "the long caption is drawn in thinner letters: " << flash.Weight()
                                                 << " against " << load.Weight();
  xinput::CloseWindow(window);
  EXPECT_EQ(sys::WaitForExit(program, 30000), 0);
}
