// Mouse presses over the playing clip on the test display, each as short as a tap. The picture
// is a window of another connection inside the player window that takes no mouse input, as the
// player library's is: presses go through it to the player window, whose presses turn into the
// player's commands, and a double click plays the clip full screen (left again with Escape).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/app/main_loop.h"
#include "vidrella2/ui/player/player_window.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "hold_escape.h"
#include "tests/support/test_time.h"

using namespace v2;
using txt::Text;

namespace {

struct PlayerEvents : ::testing::Test {
  MainDispatcher d;
  std::vector<Text> sent;
  Display* x = nullptr;
  Window picture = 0;
  int centreX = 0, centreY = 0;

  void SetUp() override {
    ASSERT_TRUE(gui::OpenWindow(kMainWindow, 60, 40, 800, 600, u"Main", gui::kWindowBorderless));
    ASSERT_TRUE(gui::OpenWindow(kPlayerWindow, 50, 70, 320, 240, u"Player",
                                gui::kWindowChild | gui::kWindowBorderless, kMainWindow));
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    picture = XCreateSimpleWindow(x, gui::WindowID(kPlayerWindow), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(x, picture);
    XSync(x, False);
    Pump(300);
    std::optional<xwin::Geometry> g = xwin::GetGeometry(gui::WindowID(kPlayerWindow));
    ASSERT_TRUE(g);
    centreX = g->rootX + 160;
    centreY = g->rootY + 120;
    d.hooks.send = [this](txt::View r) { sent.emplace_back(r); };
    d.hooks.now = [] { return int64_t(0); };
    d.player.st.playerState = 2;
  }
  void TearDown() override {
    if (x) XCloseDisplay(x);
    gui::CloseWindow(kPlayerWindow);
    gui::CloseWindow(kMainWindow);
  }
  void Pump(int ms) {
    PumpUntil([] { return false; }, ms);
  }
  // Handles the player window's events and presses until `done` holds, for at most `ms`.
  bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
    while (!done() && std::chrono::steady_clock::now() < end) {
      for (int e = gui::WindowEvent(); e != 0; e = gui::WindowEvent()) HandlePlayerWindowEvent(d, e);
      TakePlayerWindowPresses(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  void Click(unsigned button, int times) {
    XTestFakeMotionEvent(x, -1, centreX, centreY, 0);
    for (int i = 0; i < times; ++i) {
      XTestFakeButtonEvent(x, button, True, 0);
      XTestFakeButtonEvent(x, button, False, 0);
    }
    XFlush(x);
  }
};

TEST_F(PlayerEvents, PressesOnThePictureReachThePlayer) {
  Click(3, 1);
  PumpUntil([this] { return !sent.empty(); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], u"stopplayview\u0001");
  Click(1, 1);
  PumpUntil([this] { return sent.size() >= 2; });
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], u"PlayerLeftClick\u0001");
  // The playlist button names this player window to the video manager; pressed again it hides
  // the panel, and a third press shows it once more.
  TogglePlaylistPanel(d);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], u"showplaylist\u0001" + txt::Str(int64_t(gui::WindowID(kPlayerWindow))));
  TogglePlaylistPanel(d);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3], u"hideplaylist\u0001");
  TogglePlaylistPanel(d);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[4], u"showplaylist\u0001" + txt::Str(int64_t(gui::WindowID(kPlayerWindow))));
  ui::Buttons()[ui::kButtonPlaylist].marked = false;
}

TEST_F(PlayerEvents, ADoubleClickPlaysTheClipFullScreen) {
  // Escape, held on a connection of its own once full screen has begun, ends the loop.
  const Window player = gui::WindowID(kPlayerWindow), home = ParentOf(x, player);
  std::atomic<bool> ended{false}, began{false};
  std::thread leave([&] {
    Display* k = XOpenDisplay(nullptr);
    if (k) {
      began = LeaveFullScreenWithEscape(k, player, home, ended);
      XCloseDisplay(k);
    }
  });
  Click(1, 2);
  const Text last = u"stopfullscreen\u0001";
  EXPECT_TRUE(PumpUntil([&] { return !sent.empty() && sent.back() == last; }, 40000)) << "full screen never ended";
  ended = true;
  leave.join();
  EXPECT_TRUE(began) << "the player did not go full screen";
  EXPECT_FALSE(InFullScreen());
  std::vector<Text> words;
  for (const Text& r : sent) {
    if (r != u"PlayerLeftClick\u0001") words.push_back(r);
  }
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], u"startfullscreen\u0001");
  EXPECT_EQ(words[1], u"stopfullscreen\u0001");
}

}  // namespace
