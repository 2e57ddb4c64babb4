// The picture of a playing clip in the running program, clicked as quickly as a hand can: the
// button goes down and up with no time between, so that no pass of the program sees it held,
// and the picture is the player library's own window inside the program's player window. A
// left click opens the clip's page, a double click plays it full screen, where a click brings
// the control bar back and another double click brings the clip back into the window, two
// clicks further apart than a double click stay two clicks, and a right click leaves the play
// view.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/dispatcher/program_folder.h"
#include "tests/support/test_server.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "tests/wall/program_support.h"
#include "tests/dispatcher/clip_playing.h"

using namespace wallprog;

namespace {

// The desktop's double-click time on the test display is the toolkit's 400 ms.
constexpr auto kApart = std::chrono::milliseconds(1200);

// The picture's middle on the screen, and how wide it is; 0 wide when it is not shown.
struct Picture {
  int x = 0, y = 0, width = 0;
};
Picture PictureOf(xwin::WindowId player) {
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(player);
  if (!g || !g->mapped || g->width <= 1) return {};
  return {g->rootX + g->width / 2, g->rootY + g->height / 2, g->width};
}

// The full-screen player's control bar: the smaller of the two windows under its title.
std::optional<xwin::Geometry> FullScreenBar() {
  for (xwin::WindowId w : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()), true)) {
    const std::optional<xwin::Geometry> g = xwin::GetGeometry(w);
    if (g && g->mapped && g->width < 1000 && xwin::GetTitle(w) == txt::Text(u"Tessaro Vidrella HD Player")) return g;
  }
  return std::nullopt;
}

void DoubleTap(const Picture& p) {
  Tap(p.x, p.y);
  Tap(p.x, p.y);
}

TEST(PlayerClicks, EachPressOnThePictureActsHoweverShort) {
  HarbourWall w;
  auto& [f, server, r] = w;
  testsrv::Server service{{.tls = true}};
  clipplay::Playing playing;
  ASSERT_TRUE(clipplay::StartWithClipPlaying(w, service, "Red harbour", playing));
  const xwin::WindowId player = playing.player;
  const Picture small = PictureOf(player);
  ASSERT_GT(small.width, 20);
  auto count = [&](const std::string& word) { return f.Lines("main.log", word); };
  const size_t opened = count("sent PlayerLeftClick");
  ASSERT_EQ(count("sent startfullscreen"), 0u);

  // Two single clicks, further apart than a double click: each opens the page, neither plays
  // the clip full screen.
  Tap(small.x, small.y);
  EXPECT_TRUE(f.WaitFor([&] { return count("sent PlayerLeftClick") == opened + 1; }, 15000))
      << "the click on the picture was missed\n" << ReadAll(f.dump + "/main.log");
  std::this_thread::sleep_for(kApart);
  Tap(small.x, small.y);
  EXPECT_TRUE(f.WaitFor([&] { return count("sent PlayerLeftClick") == opened + 2; }, 15000))
      << "the second click on the picture was missed\n" << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(count("sent startfullscreen"), 0u) << "two clicks apart made a double click";

  // A double click plays it full screen: the picture fills the screen.
  std::this_thread::sleep_for(kApart);
  DoubleTap(small);
  Picture full;
  EXPECT_TRUE(f.WaitFor([&] {
    full = PictureOf(player);
    return count("sent startfullscreen") == 1 && full.width > small.width * 2;
  }, 20000)) << "the double click did not play the clip full screen\n" << ReadAll(f.dump + "/main.log");
  Display* d = xwin::Connection();
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  SavePng(Grab(0, 0, sw, sh), sw, sh, VIDRELLA_TEST_BIN_DIR "/player_clicks_fullscreen.png");

  // The bar slides away while the pointer rests (a window manager may keep a strip of it on the
  // screen); a click on the picture brings it back.
  ASSERT_GT(full.width, 0);
  const std::optional<xwin::Geometry> bar = FullScreenBar();
  ASSERT_TRUE(bar) << "no control bar in full screen";
  // Where the bar stands shown, at the screen's foot: on a busy machine it may have slid away
  // already by the time it is first looked at.
  const int barTop = sh - bar->height;
  std::optional<xwin::Geometry> slid;
  EXPECT_TRUE(f.WaitFor([&] {
    slid = FullScreenBar();
    return slid && slid->rootY > barTop + slid->height / 2;
  }, 20000)) << "the bar did not slide away: from " << barTop << " to " << (slid ? slid->rootY : -1);
  Tap(full.x, full.y);
  EXPECT_TRUE(f.WaitFor([&] {
    const std::optional<xwin::Geometry> b = FullScreenBar();
    return b && b->rootY == barTop;
  }, 20000)) << "the click on the picture did not bring the bar back";
  SavePng(Grab(0, 0, sw, sh), sw, sh, VIDRELLA_TEST_BIN_DIR "/player_clicks_bar_back.png");

  // A double click on the picture brings it back into the window.
  std::this_thread::sleep_for(kApart);
  DoubleTap(full);
  Picture back;
  EXPECT_TRUE(f.WaitFor([&] {
    back = PictureOf(player);
    return count("sent stopfullscreen") == 1 && back.width > 0 && back.width <= small.width + 2;
  }, 20000)) << "the double click in full screen did not end it\n" << ReadAll(f.dump + "/main.log");
  SavePng(Grab(r.wallX, r.wallY, r.wallW, r.wallH), r.wallW, r.wallH, VIDRELLA_TEST_BIN_DIR "/player_clicks_back.png");

  // A right click leaves the play view: the wall lets the clip go and the picture is hidden.
  std::this_thread::sleep_for(kApart);
  const size_t stops = count("sent stopplayview");
  Tap(back.x, back.y, 3);
  EXPECT_TRUE(f.WaitFor([&] { return count("sent stopplayview") == stops + 1; }, 15000))
      << "the right click on the picture was missed\n" << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(f.WaitFor([&] { return PictureOf(player).width == 0 && f.Value("wall.txt", "focus") == "-"; }, 20000))
      << "the play view stayed\n" << ReadAll(f.dump + "/wall.txt");

  // Only the first press of each double click opened the page, and full screen came once: the
  // double click that ended it was not taken again in the window.
  EXPECT_EQ(count("sent PlayerLeftClick"), opened + 3) << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(count("sent startfullscreen"), 1u) << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(Quit(r), 0) << "the program did not end cleanly";
}

}  // namespace
