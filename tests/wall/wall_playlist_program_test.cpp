// The playlist panel in the running program: tiles dragged onto it show their pictures there (and
// beside the pointer while dragged), the button in its header opens the playlist's menu, whose
// Save Playlist writes a playlist file that the load button of "My Videos" takes back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/gfx/draw.h"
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

constexpr uint32_t kSolidRed = 0xd02020, kGreen = 0x20c040;

TEST(PlaylistProgram, EntriesShowTheirPicturesAndTheHeaderButtonOpensTheMenu) {
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());
  Display* d = xwin::Connection();

  // The bottom bar's playlist button opens the panel at the wall's right edge.
  const PanelPlace panel = OpenPlaylistPanel(f, r, 10000);
  ASSERT_GE(panel.x, 0) << "no playlist panel";
  const int panelX = panel.x, panelY = panel.y;

  // Three tiles dragged onto the panel, each below the entries already there; the first one's
  // picture follows the pointer.
  const char* titles[] = {"Solid harbour", "Green harbour", "Red harbour"};
  for (int n = 0; n < 3; ++n) {
    const TilePlace from = TileOnScreen(f, r, titles[n]);
    ASSERT_GE(from.x, 0) << titles[n];
    MovePointer(from.x, from.y);
    ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == titles[n]; }, 10000)) << titles[n];
    XTestFakeButtonEvent(d, 1, True, 0);
    XFlush(d);
    ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "held") == titles[n]; }, 10000)) << titles[n];
    const int toX = panelX + 60, toY = panelY + 40 + n * 105 + 60;
    for (int k = 1; k <= 20; ++k) {
      MovePointer(from.x + (toX - from.x) * k / 20, from.y + (toY - from.y) * k / 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    if (n == 0) {
      EXPECT_TRUE(f.WaitFor([&] { return ChannelDiff(PixelAt(toX - 20, toY - 10), kSolidRed) < 40; }, 5000))
          << "no picture beside the pointer";
    }
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    ASSERT_TRUE(f.WaitFor([&] { return Number(f, "entries") == n + 1; }, 10000)) << titles[n];
  }

  // Each entry shows its tile's picture in its box (11, 40 + i x 105, 100 x 75).
  MovePointer(r.wallX + 20, r.wallY + r.wallH - 20);
  auto entryCentre = [&](int i) { return PixelAt(panelX + 61, panelY + 40 + i * 105 + 37); };
  EXPECT_TRUE(f.WaitFor([&] { return ChannelDiff(entryCentre(0), kSolidRed) < 40; }, 10000)) << std::hex << entryCentre(0);
  EXPECT_TRUE(f.WaitFor([&] { return ChannelDiff(entryCentre(1), kGreen) < 40; }, 10000)) << std::hex << entryCentre(1);
  const uint32_t panelBackground = PixelAt(panelX + 150, panelY + 40 + 2 * 105 + 37);
  EXPECT_TRUE(f.WaitFor([&] { return ChannelDiff(entryCentre(2), panelBackground) > 40; }, 10000))
      << std::hex << entryCentre(2);

  // The panel's menu button opens the playlist's menu at the pointer ("Add Playlist", a line,
  // "Save Playlist"); a click beside it closes it again.
  Click(panelX + 194, panelY + 8);
  std::optional<xwin::Geometry> menu;
  ASSERT_TRUE(f.WaitFor([&] {
    for (xwin::WindowId c : xwin::ChildWindows(DefaultRootWindow(d), false)) {
      std::optional<xwin::Geometry> g = xwin::GetGeometry(c);
      if (g && g->mapped && std::abs(g->rootX - (panelX + 194)) <= 2 && g->height > 40) menu = g;
    }
    return menu.has_value();
  }, 10000)) << "no menu";

  // "Save Playlist" asks where to, and writes the three entries there as a playlist file, in the
  // panel's order.
  // Its last item, below "Add Playlist" and the line, taken with a click; while the menu stays
  // up (the click came before it took the pointer) the click goes again.
  xwin::WindowId ask = 0;
  auto requesterShown = [&] {
    ask = xwin::FindTopLevel(u"Save playlist");
    std::optional<xwin::Geometry> g = ask ? xwin::GetGeometry(ask) : std::nullopt;
    return g && g->mapped;
  };
  auto menuShown = [&] {
    for (xwin::WindowId c : xwin::ChildWindows(DefaultRootWindow(d), false)) {
      std::optional<xwin::Geometry> g = xwin::GetGeometry(c);
      if (g && g->mapped && g->rootX == menu->rootX && g->rootY == menu->rootY && g->height == menu->height) return true;
    }
    return false;
  };
  for (int attempt = 0; attempt < 4 && !requesterShown(); ++attempt) {
    if (menuShown()) Click(menu->rootX + menu->width / 2, menu->rootY + menu->height - 12);
    f.WaitFor([&] { return requesterShown() || !menuShown(); }, 10000);
  }
  f.WaitFor(requesterShown, 20000);
  ASSERT_TRUE(requesterShown()) << "no file requester";
  // While the export asks and writes, the main window (another process's) takes no input.
  EXPECT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "window disabled").empty(); }, 20000));
  EXPECT_TRUE(f.Entry("main.log", "window enabled").empty()) << "enabled while the export still asks";
  // A path the keyboard can type: lower case and digits only.
  const std::string saved = "/tmp/vidrella-playlist-" + std::to_string(getpid()) + ".m3u";
  fs::remove(saved);
  ASSERT_TRUE(AnswerFileRequester(f, ask, saved, false));
  // The export asks the portal for each clip's media address first.
  ASSERT_TRUE(f.WaitFor([&] { return ReadAll(saved).find("Red harbour") != std::string::npos; }, 90000))
      << "nothing saved at " << saved;
  const std::string m3u = ReadAll(saved);
  const size_t solidAt = m3u.find("#EXTINF:-1,Solid harbour"), greenAt = m3u.find("#EXTINF:-1,Green harbour"),
               redAt = m3u.find("#EXTINF:-1,Red harbour");
  EXPECT_LT(solidAt, greenAt) << m3u;
  EXPECT_LT(greenAt, redAt) << m3u;
  EXPECT_NE(redAt, std::string::npos) << m3u;
  EXPECT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "window enabled").empty(); }, 20000))
      << "the main window stayed disabled";
  EXPECT_NE(m3u.find("#EXTOURL:http://v.ravelo.com/"), std::string::npos) << m3u;

  // In "My Videos" the load button takes the file back as a category of its own: the same clips
  // in the same order, stored in the user's favourites.
  xwin::WindowId mainWindow2 = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  std::optional<xwin::Geometry> g2 = xwin::GetGeometry(mainWindow2);
  ASSERT_TRUE(g2);
  const int tab = g2->width / 6, x0 = (g2->width - tab * 6) / 2;
  Click(g2->rootX + x0 + tab + tab / 2, g2->rootY + 83);
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "view") == "1"; }, 10000)) << ReadAll(f.dump + "/main.log");
  // The second of the four buttons under the header (150 x 24 each, at y 102 in the red skin).
  Click(g2->rootX + g2->width / 2 - 303 + 154 + 75, g2->rootY + 102 + 12);
  ASSERT_TRUE(f.WaitFor([&] {
    ask = xwin::FindTopLevel(u"Load Category");
    std::optional<xwin::Geometry> g = ask ? xwin::GetGeometry(ask) : std::nullopt;
    return g && g->mapped;
  }, 10000)) << "no file requester" << ReadAll(f.dump + "/main.log");
  ASSERT_TRUE(AnswerFileRequester(f, ask, saved, true));
  const std::string favourites = f.data + "/Tessaro/Tessaro Vidrella HD 2/favoriten.dat";
  ASSERT_TRUE(f.WaitFor([&] { return ReadAll(favourites).find("|Red harbour|") != std::string::npos; }, 60000))
      << ReadAll(favourites);
  fs::remove(saved);
  const std::string stored = ReadAll(favourites);
  const size_t a = stored.find("|Solid harbour|"), b = stored.find("|Green harbour|"), c = stored.find("|Red harbour|");
  EXPECT_LT(a, b) << stored;
  EXPECT_LT(b, c) << stored;
  EXPECT_EQ(stored.find("|Solid harbour|", a + 1), std::string::npos) << stored;
  Quit(r);
}

}  // namespace
