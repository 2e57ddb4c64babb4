// The playlist panel in the running program: tiles dragged onto it show their pictures there (and
// beside the pointer while dragged), and the list is saved as a playlist file through the panel's
// menu, which the category buttons of "My Videos" read in as a category and write out again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
#include "vidrella2/core/playlist_files.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

int ChannelDiff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int(a >> s & 255) - int(b >> s & 255)));
  return d;
}

uint32_t PixelAt(int x, int y) {
  std::vector<uint32_t> p = Grab(x, y, 1, 1);
  return p.empty() ? 0 : p[0];
}

constexpr uint32_t kSolidRed = 0xd02020, kGreen = 0x20c040;


int Number(const Folder& f, const std::string& key) {
  const std::string v = f.Value("wall.txt", key);
  return v.empty() ? -100000 : std::stoi(v);
}


TEST(PlaylistProgram, EntriesShowTheirPicturesAndTheListGoesThroughPlaylistFiles) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  Running r = StartWithHarbourSearch(f, server);
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/wall.txt");
  Display* d = xwin::Connection();

  // The bottom bar's playlist button opens the panel at the wall's right edge.
  xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  std::optional<xwin::Geometry> mg = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(mg);
  Click(mg->rootX + mg->width - 35, mg->rootY + mg->height - 40);
  const int panelX = r.wallX + r.wallW - 211, panelY = r.wallY;
  ASSERT_TRUE(f.WaitFor([&] {
    for (xwin::WindowId c : xwin::ChildWindows(r.vmWindow, true)) {
      std::optional<xwin::Geometry> cg = xwin::GetGeometry(c);
      if (cg && cg->mapped && cg->width == 200 && cg->rootX == panelX) return true;
    }
    return false;
  }, 10000));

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
  EXPECT_GT(ChannelDiff(entryCentre(2), panelBackground), 40);

  // The panel's menu button, then "Save Playlist" and a file name typed into the requester.
  // The menu opens at the pointer: "Add Playlist", a line, "Save Playlist".
  Click(panelX + 194, panelY + 8);
  std::optional<xwin::Geometry> menu;
  ASSERT_TRUE(f.WaitFor([&] {
    for (xwin::WindowId c : xwin::ChildWindows(DefaultRootWindow(d), false)) {
      std::optional<xwin::Geometry> g = xwin::GetGeometry(c);
      if (g && g->mapped && std::abs(g->rootX - (panelX + 194)) <= 2 && g->height > 40) menu = g;
    }
    return menu.has_value();
  }, 10000)) << "no menu";
  Click(menu->rootX + 40, menu->rootY + menu->height - 12);
  xwin::WindowId requester = 0;
  ASSERT_TRUE(f.WaitFor([&] { return (requester = xwin::FindTopLevel(u"Save Playlist")) != 0; }, 10000))
      << "no requester";
  ASSERT_TRUE(f.WaitFor([&] {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(requester);
    return g && g->mapped;
  }, 10000));
  std::optional<xwin::Geometry> rg = xwin::GetGeometry(requester);
  MovePointer(rg->rootX + rg->width / 2, rg->rootY + 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string path = f.root + "/harbour-list.m3u";
  xinput::TypeText(path);
  ASSERT_TRUE(f.WaitFor([&] { return fs::exists(path); }, 20000)) << "nothing written";

  // Read back as the import reads it: the same clips in the same order.
  const std::string text = ReadAll(path);
  std::vector<v2::ClipItem> clips = v2::playlist::ParseM3U(text, txt::FromUtf8(f.root), {});
  ASSERT_EQ(clips.size(), 3u) << text;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(txt::ToUtf8(clips[size_t(i)].title), titles[i]) << text;
  EXPECT_EQ(txt::ToUtf8(clips[0].pageUrl), "http://v.ravelo.com/v_show/id_WALL3==.html");
  EXPECT_EQ(txt::ToUtf8(clips[1].pageUrl), "http://v.ravelo.com/v_show/id_WALL2==.html");

  // In "My Videos" the header's category buttons read the file in as a category and write that
  // category out again: the same clips in the same order, in the favourites file as well.
  const int tab = mg->width / 6, x0 = (mg->width - tab * 6) / 2;
  Click(mg->rootX + x0 + tab + tab / 2, mg->rootY + 83);
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "view") == "1"; }, 10000));
  const int buttons = int(mg->width * 0.5 - 303), buttonY = mg->rootY + 102 + 12;
  auto answer = [&](const char16_t* title, const std::string& file) {
    xwin::WindowId w = 0;
    if (!f.WaitFor([&] {
          w = xwin::FindTopLevel(title);
          std::optional<xwin::Geometry> g = w ? xwin::GetGeometry(w) : std::nullopt;
          return g && g->mapped;
        }, 10000)) {
      return false;
    }
    std::optional<xwin::Geometry> g = xwin::GetGeometry(w);
    MovePointer(g->rootX + g->width / 2, g->rootY + 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xinput::TypeText(file);
    return true;
  };
  Click(mg->rootX + buttons + 154 + 75, buttonY);
  ASSERT_TRUE(answer(u"Load Category", path)) << "no requester";
  const std::string favourites = f.data + "/Tessaro/Tessaro Vidrella HD 2/favoriten.dat";
  ASSERT_TRUE(f.WaitFor([&] { return ReadAll(favourites).find("[category]harbour-list") != std::string::npos; }, 20000))
      << ReadAll(favourites);
  const std::string stored = ReadAll(favourites);
  const size_t at = stored.find("[category]harbour-list");
  const size_t first = stored.find("|Solid harbour|", at), second = stored.find("|Green harbour|", at),
               third = stored.find("|Red harbour|", at);
  EXPECT_TRUE(first != std::string::npos && first < second && second < third && third != std::string::npos) << stored;

  // "Save Category": the list under the button names the categories; the imported one is the
  // second, after the downloads.
  Click(mg->rootX + buttons + 306 + 75, buttonY);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Click(mg->rootX + buttons + 306 + 100, mg->rootY + 102 + 24 + 2 + 37 + 8);
  const std::string again = f.root + "/harbour-again.m3u";
  ASSERT_TRUE(answer(u"Save Category", again)) << "no requester";
  ASSERT_TRUE(f.WaitFor([&] { return fs::exists(again); }, 20000)) << "nothing written";
  std::vector<v2::ClipItem> back = v2::playlist::ParseM3U(ReadAll(again), txt::FromUtf8(f.root), {});
  ASSERT_EQ(back.size(), 3u) << ReadAll(again);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(txt::ToUtf8(back[size_t(i)].title), titles[i]);
    EXPECT_EQ(back[size_t(i)].pageUrl, clips[size_t(i)].pageUrl);
  }

  Quit(r);
}

}  // namespace
