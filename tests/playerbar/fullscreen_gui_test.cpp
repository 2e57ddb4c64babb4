// The full-screen player on the test display: the player window moves into a borderless window
// that covers the monitor, Escape (typed through the X server) brings it back into the main
// window at its old place, and the video manager hears both changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/app/main_loop.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/player/player_window.h"
#include "platform/screen/screen.h"
#include "tests/skins/skin_test_support.h"
#include "vidrella2/ui/player/fullscreen_bar.h"
#include "vidrella2/ui/skin/skin_file.h"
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

void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (gui::WindowEvent() != 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct Seen {
  std::atomic<bool> moved{false};
  std::atomic<int> parentWidth{0}, parentHeight{0}, playerWidth{0}, playerHeight{0};
};

// Watches on a connection of its own until the player has left its parent, notes the sizes,
// then holds Escape until the full-screen loop has ended.
void Watch(xwin::WindowId player, xwin::WindowId home, Seen& seen, const std::atomic<bool>& ended) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, player, &root, &parent, &children, &n)) {
      if (children) XFree(children);
      if (parent != home) {
        // The fit follows the move: the sizes are taken once the player fills its new parent,
        // or after 5 s.
        XWindowAttributes pa{}, wa{};
        auto fitted = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(5000));
        do {
          XGetWindowAttributes(d, parent, &pa);
          XGetWindowAttributes(d, player, &wa);
          if (wa.width == pa.width && wa.height == pa.height) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < fitted);
        seen.parentWidth = pa.width;
        seen.parentHeight = pa.height;
        seen.playerWidth = wa.width;
        seen.playerHeight = wa.height;
        seen.moved = true;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  LeaveFullScreenWithEscape(d, player, home, ended);
  XCloseDisplay(d);
}

// The main window with the player window in it, and a dispatcher whose clip plays at 320 x 240
// and whose sends are kept.
class FullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The full-screen bar is the skin's: its buttons are the main window's.
    tree.CopySkin(skintest::RedSkin(), "red");
    if (!screen::IsScreenOpen()) {
      ASSERT_TRUE(screen::OpenOffscreen(1400, 900));
    }
    ASSERT_EQ(skin::LoadMainSkin(u"red"), u"red");
    ui::PlaceMainWindowGadgets(800, 600);
    ASSERT_TRUE(gui::OpenWindow(kMainWindow, 60, 40, 800, 600, u"Main", gui::kWindowBorderless));
    ASSERT_TRUE(gui::OpenWindow(kPlayerWindow, 50, 70, 320, 240, u"Player", gui::kWindowChild | gui::kWindowBorderless,
                                kMainWindow));
    gui::SetWindowColor(kPlayerWindow, 0x0000FF);
    Pump(300);
    player = gui::WindowID(kPlayerWindow);
    home = xwin::ParentWindow(player);
    d.hooks.send = [this](txt::View r) { sent.emplace_back(r); };
    d.hooks.now = [] { return int64_t(0); };
    d.player.st.playerState = 2;
    d.player.st.videoWidth = 320;
    d.player.st.videoHeight = 240;
  }
  void TearDown() override {
    gui::CloseWindow(kPlayerWindow);
    gui::CloseWindow(kMainWindow);
  }

  skintest::SkinTree tree;
  xwin::WindowId player{}, home{};
  MainDispatcher d;
  std::vector<Text> sent;
};

TEST_F(FullScreen, ThePlayerCoversTheMonitorAndComesBackOnEscape) {
  const std::optional<xwin::Geometry> before = xwin::GetGeometry(player);
  ASSERT_TRUE(before);


  Seen seen;
  std::atomic<bool> ended{false};
  std::thread watcher(Watch, player, home, std::ref(seen), std::cref(ended));
  PlayerWindowLoop(d);
  ended = true;
  watcher.join();
  EXPECT_FALSE(InFullScreen());

  ASSERT_TRUE(seen.moved.load());
  gui::Rect screen = gui::DesktopRect(0);
  EXPECT_EQ(seen.parentWidth.load(), gui::WorkArea(0).width > 0 ? gui::WorkArea(0).width : screen.width);
  // A 4:3 clip in a 4:3 window: the whole area.
  EXPECT_EQ(seen.playerWidth.load(), seen.parentWidth.load());
  EXPECT_EQ(seen.playerHeight.load(), seen.parentHeight.load());

  // Back in the main window at its old place.
  EXPECT_EQ(xwin::ParentWindow(player), home);
  std::optional<xwin::Geometry> after = xwin::GetGeometry(player);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->x, before->x);
  EXPECT_EQ(after->y, before->y);
  EXPECT_EQ(after->width, before->width);
  EXPECT_EQ(after->height, before->height);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front(), u"startfullscreen\u0001");
  EXPECT_EQ(sent.back(), u"stopfullscreen\u0001");
}

// The bar's Add button opens the category chooser above it; a click on a category puts the
// playing clip there, and full screen goes on until Escape.
void ChooseCategory(xwin::WindowId player, xwin::WindowId home, gui::Rect area, std::atomic<bool>& started,
                    const std::atomic<bool>& ended) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end && !started) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, player, &root, &parent, &children, &n)) {
      if (children) XFree(children);
      started = parent != home;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto click = [d](int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    XTestFakeButtonEvent(d, 1, True, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  };
  // The skin's bar, its favourite icon where the bottom bar has it.
  const ui::FullScreenBarLayout layout = ui::LayoutFullScreenBar();
  const ui::FullScreenBarLayout::Place& add = layout.buttons[size_t(skin::kIconFavourite)];
  const int barX = area.x + area.width / 2 - layout.width / 2, barY = area.y + area.height - layout.height;
  const int bottom = barY + add.y - 2, top = bottom - (25 * 1 + 49);
  const int entryX = barX + add.x + 100, entryY = top + 46;  // the one category under the new-category entry
  // A mapped window of the display smaller than the monitor the player fills, lying over the
  // entry's place.
  auto chooserShown = [&] {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    bool shown = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !shown; ++i) {
        XWindowAttributes a;
        if (children[i] == player || !XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        shown = a.width < area.width && entryX >= a.x && entryX < a.x + a.width && entryY >= a.y && entryY < a.y + a.height;
      }
      if (children) XFree(children);
    }
    return shown;
  };
  // A click the busy machine missed (the bar slides away while the pointer rests, and the
  // pointer's move brings it back) is given again while no chooser shows.
  for (int attempt = 0; attempt < 3 && !chooserShown(); ++attempt) {
    click(barX + add.x + add.width / 2, barY + add.y + add.height / 2);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(8000));
         !chooserShown() && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The entry is taken with a click quicker than a pass of the loop: the button goes down and
  // up at once.
  XTestFakeMotionEvent(d, -1, entryX, entryY, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  LeaveFullScreenWithEscape(d, player, home, ended);
  XCloseDisplay(d);
}

TEST_F(FullScreen, AddButtonPutsTheClipIntoTheChosenCategory) {
  gui::Rect area = gui::WorkArea(0);
  if (area.width <= 0 || area.height <= 0) area = gui::DesktopRect(0);
  d.categories = {u"Music"};

  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  std::thread user(ChooseCategory, player, home, area, std::ref(started), std::cref(ended));
  PlayerWindowLoop(d);
  ended = true;
  user.join();
  ASSERT_TRUE(started.load());
  EXPECT_NE(std::find(sent.begin(), sent.end(), Text(u"addtocategory\x01Music")), sent.end());
  EXPECT_EQ(sent.back(), u"stopfullscreen\u0001");
}

}  // namespace
