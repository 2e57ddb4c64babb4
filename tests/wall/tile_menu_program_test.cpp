// The menus of the wall's tiles in the running program: a right click on a search result opens
// its menu at the pointer, which stays open after the release and runs the chosen item once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

TEST(TileMenuProgram, ARightClickOnAResultOpensItsMenuWhichStaysAndPlaysTheTile) {
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());

  const std::string title = "Green harbour";
  const TilePlace at = TileOnScreen(f, r, title);
  ASSERT_GE(at.x, 0);
  const xwin::WindowId menu = OpenResultMenu(f, at, title);
  ASSERT_NE(menu, 0u) << "no search-result menu";
  // Still there after the release; the tile was not played.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::optional<xwin::Geometry> g = xwin::GetGeometry(menu);
  ASSERT_TRUE(g && g->mapped) << "the menu closed with the release";
  EXPECT_EQ(f.Value("wall.txt", "focus"), "-");

  // Its first item, just below and right of where it opened, plays the tile: the wall focuses it.
  MovePointer(at.x + 30, at.y + 12);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Click(at.x + 30, at.y + 12);
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "focus") == title; }, 10000))
      << "focus " << f.Value("wall.txt", "focus") << "; " << f.Entry("vm.log", "tilemenu item");
  EXPECT_EQ(f.Entry("vm.log", "tilemenu item"), "tilemenu item 1 " + title);
  EXPECT_TRUE(f.WaitFor([&] { g = xwin::GetGeometry(menu); return !g || !g->mapped; }, 5000))
      << "the menu stayed open after its item ran";
  Quit(r);
}

// A hand that moves onto a tile and right-clicks at once, before the wall has drawn the tile
// hovered, gets that tile's menu, not the menu of the tile it came from.
TEST(TileMenuProgram, ARightClickAsThePointerArrivesOpensThatTilesMenu) {
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());
  const TilePlace red = TileOnScreen(f, r, "Red harbour"), green = TileOnScreen(f, r, "Green harbour");
  ASSERT_GE(red.x, 0);
  ASSERT_GE(green.x, 0);
  // The pointer rests at `from` until the wall shows `hovered` there, then moves onto `to` and
  // right-clicks at once.
  auto clickOnArrival = [&](TilePlace from, const std::string& hovered, TilePlace to, const std::string& title) {
    MovePointer(from.x, from.y);
    ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == hovered; }, 10000)) << f.Value("wall.txt", "hover");
    const size_t menus = Count(f, "vm.log", "tilemenu 1 ");
    Tap(to.x, to.y, 3);
    ASSERT_TRUE(f.WaitFor([&] { return Count(f, "vm.log", "tilemenu 1 ") > menus; }, 10000)) << "no menu for " << title;
    EXPECT_EQ(Count(f, "vm.log", "tilemenu 1 " + title), 1u) << ReadAll(f.dump + "/vm.log");
    xinput::PressKey(XK_Escape);
    ASSERT_TRUE(f.WaitFor([&] { return MenuNear(to.x, to.y) == 0; }, 10000)) << "the menu stayed";
  };
  clickOnArrival(red, "Red harbour", green, "Green harbour");
  clickOnArrival({r.wallX + 5, r.wallY + 5}, "-", red, "Red harbour");
  Quit(r);
}

// The last item of a result's menu holds the download and conversion choices: the pointer
// resting on it opens them beside the menu, without a click, as every menu of the desktop does.
TEST(TileMenuProgram, TheChoicesOpenWhenThePointerRestsOnTheirItem) {
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());
  const std::string title = "Green harbour";
  const TilePlace at = TileOnScreen(f, r, title);
  ASSERT_GE(at.x, 0);
  const xwin::WindowId menu = OpenResultMenu(f, at, title);
  ASSERT_NE(menu, 0u) << "no search-result menu";
  std::optional<xwin::Geometry> g;
  ASSERT_TRUE(f.WaitFor([&] { return (g = xwin::GetGeometry(menu)) && g->mapped; }, 10000));
  // A mapped window of the root beside the menu, other than the menu itself.
  auto choices = [&]() -> xwin::WindowId {
    for (xwin::WindowId c : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()), false)) {
      if (c == menu) continue;
      std::optional<xwin::Geometry> s = xwin::GetGeometry(c);
      if (s && s->mapped && s->width < 600 && s->height > 60 && s->rootX >= g->rootX + g->width - 20 &&
          s->rootX <= g->rootX + g->width + 40)
        return c;
    }
    return 0;
  };
  ASSERT_EQ(choices(), 0u) << "the choices showed before the pointer came to their item";
  // Down the menu onto the last item as a hand moves, then resting there.
  const int x = g->rootX + g->width / 3;
  for (int y = g->rootY + 12; y < g->rootY + g->height - 12; y += 8) {
    MovePointer(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  MovePointer(x, g->rootY + g->height - 12);
  xwin::WindowId shown = 0;
  EXPECT_TRUE(f.WaitFor([&] { return (shown = choices()) != 0; }, 10000)) << "the choices opened only on a click";
  Display* d = xwin::Connection();
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, 0);
  XFlush(d);
  Quit(r);
}

// With the media player installed (its settings name an existing program), the result menu
// offers "Play with the media player" as its second item, which starts that program with the
// clip's page address.
TEST(TileMenuProgram, ThePresentMediaPlayerPlaysTheTile) {
  HarbourWall w;
  auto& [f, server, r] = w;
  const std::string played = f.root + "/played.txt", player = f.root + "/player.sh";
  std::ofstream(player) << "#!/bin/sh\necho \"$1\" >> " << played << "\n";
  fs::permissions(player, fs::perms::owner_all);
  fs::create_directories(f.data + "/Tessaro/Tessaro Polvera");
  std::ofstream(f.data + "/Tessaro/Tessaro Polvera/settings.ini") << "[Player]\nMediaPlayerPath=" << player << "\n";
  ASSERT_TRUE(w.Start());

  const std::string title = "Green harbour";
  const TilePlace at = TileOnScreen(f, r, title);
  ASSERT_GE(at.x, 0);
  ASSERT_NE(OpenResultMenu(f, at, title), 0u) << "no search-result menu";
  Display* d = xwin::Connection();
  for (KeySym k : {XK_Down, XK_Down, XK_Return}) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  ASSERT_TRUE(f.WaitFor([&] { return !ReadAll(played).empty(); }, 20000))
      << "the media player was not started; " << f.Entry("vm.log", "tilemenu item");
  EXPECT_EQ(f.Entry("vm.log", "tilemenu item"), "tilemenu item 128 " + title);
  EXPECT_EQ(ReadAll(played).rfind("http://v.ravelo.com/v_show/", 0), 0u) << ReadAll(played);
  EXPECT_LE(Number(f, "entries"), 0) << "the item put the clip on the playlist instead";
  Quit(r);
}

}  // namespace
