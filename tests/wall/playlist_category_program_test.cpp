// The playlist made a category of "My Videos" in the running program: the panel then holds that
// category's clips, so it shows them with "My Videos" and no longer with the search results.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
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

TEST(PlaylistCategoryProgram, AddedToMyVideosThePanelShowsTheNewCategorysClips) {
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);

  // The playlist panel, opened by the bottom bar's button, takes one tile dragged onto it.
  const PanelPlace panel = OpenPlaylistPanel(f, r, 20000);
  ASSERT_GE(panel.x, 0) << "no playlist panel";
  const int panelX = panel.x, panelY = panel.y;
  const std::string title = "Solid harbour";
  ASSERT_TRUE(DragTile(f, r, title, panelX + 60, panelY + 100));
  ASSERT_TRUE(f.WaitFor([&] { return Number(f, "entries") == 1; }, 20000));
  MovePointer(r.wallX + 20, r.wallY + r.wallH - 20);
  // The entry's box (11, 40, 100 x 75) shows the tile's red picture with the search results.
  auto entryRed = [&] { return ChannelDiff(PixelAt(panelX + 61, panelY + 77), 0xd02020) < 40; };
  ASSERT_TRUE(f.WaitFor(entryRed, 20000)) << "the entry shows no picture";

  // Named, the playlist becomes a category of My Videos.
  ASSERT_TRUE(AddPlaylistNamed(f, panel, "mix")) << "no name dialog";
  const std::string favourites = f.data + "/Tessaro/Tessaro Vidrella HD 2/favoriten.dat";
  ASSERT_TRUE(f.WaitFor([&] { return ReadAll(favourites).find("mix") != std::string::npos; }, 60000))
      << "the playlist did not become a category: " << ReadAll(favourites);

  // The panel now holds the new category's clip: gone from the search results' panel, shown
  // with "My Videos".
  EXPECT_TRUE(f.WaitFor([&] { return !entryRed(); }, 20000)) << "the result view's panel kept its entry";
  ASSERT_TRUE(OpenMyVideos(f, 20000)) << ReadAll(f.dump + "/main.log");
  MovePointer(r.wallX + 20, r.wallY + r.wallH - 20);
  EXPECT_TRUE(f.WaitFor(entryRed, 30000)) << "My Videos' panel does not show the category's clip";
  EXPECT_EQ(Number(f, "entries"), 1);
  Quit(r);
}

}  // namespace
