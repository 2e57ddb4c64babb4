// The playlist panel beside the wall's menus in the running program, on a bare display and under
// a window manager (which frames the picture that follows a dragged tile): a tile dropped on the
// panel becomes an entry and is not handed to the download manager; the tiles' menus open before
// the panel was shown, while it is shown and after it was closed; the bottom bar's list button
// closes the panel it opened.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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
#include "tests/support/window_manager.h"
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

bool Mapped(xwin::WindowId w) {
  std::optional<xwin::Geometry> g = w ? xwin::GetGeometry(w) : std::nullopt;
  return g && g->mapped;
}

// The panel's window among the wall's children, shown at the wall's right edge.
bool PanelShown(const Running& r) {
  for (xwin::WindowId c : xwin::ChildWindows(r.vmWindow, true)) {
    std::optional<xwin::Geometry> cg = xwin::GetGeometry(c);
    if (cg && cg->mapped && cg->width == 200 && cg->rootX == r.wallX + r.wallW - 211) return true;
  }
  return false;
}

// A right click on the tile opens its menu, which Escape closes again.
::testing::AssertionResult MenuOpensAndCloses(const Folder& f, const Running& r, const std::string& title) {
  const TilePlace at = TileOnScreen(f, r, title);
  if (at.x < 0) return ::testing::AssertionFailure() << title << " is not on the screen";
  const xwin::WindowId menu = OpenResultMenu(f, at, title);
  if (!menu) return ::testing::AssertionFailure() << "no menu on " << title << "; hover " << f.Value("wall.txt", "hover");
  for (int attempt = 0; attempt < 5 && Mapped(menu); ++attempt) {
    xinput::PressKey(XK_Escape);
    f.WaitFor([&] { return !Mapped(menu); }, 4000);
  }
  if (Mapped(menu)) return ::testing::AssertionFailure() << "Escape left the menu open";
  return ::testing::AssertionSuccess();
}

void ClickListButton() {
  const std::optional<xwin::Geometry> mg = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(mg);
  Click(mg->rootX + mg->width - 35, mg->rootY + mg->height - 40);
}

class PanelProgram : public ::testing::TestWithParam<bool> {};

TEST_P(PanelProgram, ADropAddsAnEntryMenusOpenThroughoutAndTheListButtonClosesThePanel) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  // Declared first: the manager outlives the program.
  std::optional<testwm::WindowManager> wm;
  ASSERT_TRUE(testwm::ManageIf(wm, GetParam())) << "openbox did not take over the display";
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());

  // The tile whose menus are opened lies left of where the panel shows.
  const int panelX = r.wallX + r.wallW - 211, panelY = r.wallY;
  std::string menuTile;
  for (const char* t : {"Green harbour", "Solid harbour", "Red harbour"}) {
    const TilePlace at = TileOnScreen(f, r, t);
    if (menuTile.empty() && at.x >= 0 && at.x < panelX - 40) menuTile = t;
  }
  ASSERT_FALSE(menuTile.empty()) << "no tile left of the panel's place";
  ASSERT_TRUE(MenuOpensAndCloses(f, r, menuTile)) << "before the panel";

  ASSERT_GE(OpenPlaylistPanel(f, r, 20000).x, 0) << "no playlist panel";

  // A tile dragged onto the panel, released over its first slot.
  const std::string dragged = menuTile == "Solid harbour" ? "Green harbour" : "Solid harbour";
  ASSERT_TRUE(DragTile(f, r, dragged, panelX + 60, panelY + 120, 8, 80));
  EXPECT_TRUE(f.WaitFor([&] { return Number(f, "entries") == 1; }, 20000)) << "the panel took no entry";
  // Given time to arrive, a hand-over to the download manager would be in the log by now.
  ASSERT_TRUE(FramesPass(f, 10));
  EXPECT_EQ(Count(f, "main.log", "manageclip"), 0u) << "the drop was sent to the download manager";

  // The tiles' menus open while the panel is shown.
  MovePointer(r.wallX + 20, r.wallY + r.wallH - 20);
  ASSERT_TRUE(MenuOpensAndCloses(f, r, menuTile)) << "with the panel shown";

  // The list button closes the panel; the menus still open; pressed again, the panel returns
  // with its entry.
  ASSERT_NO_FATAL_FAILURE(ClickListButton());
  EXPECT_TRUE(f.WaitFor([&] { return !PanelShown(r); }, 20000)) << "the list button left the panel open";
  ASSERT_TRUE(MenuOpensAndCloses(f, r, menuTile)) << "after the panel was closed";
  ASSERT_NO_FATAL_FAILURE(ClickListButton());
  EXPECT_TRUE(f.WaitFor([&] { return PanelShown(r); }, 20000)) << "the list button did not show the panel again";
  EXPECT_EQ(Number(f, "entries"), 1);
  Quit(r);
}

INSTANTIATE_TEST_SUITE_P(Display, PanelProgram, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "UnderOpenbox" : "BareDisplay");
                         });

}  // namespace
