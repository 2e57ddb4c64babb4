// The clip information in the running program: a search's clip plays over its tile, and the
// bottom bar's information button shrinks the player into the tile's top left, where the
// tile's information picture (a card with the clip's text) shows around it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
using clipplay::StartWithClip;

namespace {

// The colours of a rectangle of the desktop, 0x00RRGGBB.
struct Look {
  int dark = 0, light = 0, all = 0;
};
Look LookAt(int x, int y, int w, int h) {
  Look l;
  if (w <= 0 || h <= 0) return l;
  for (uint32_t c : Grab(x, y, w, h)) {
    const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
    l.dark += r < 60 && g < 60 && b < 60;
    l.light += r > 180 && g > 180 && b > 180;
    ++l.all;
  }
  return l;
}

// The pointer rests on the tile of `title` until the wall hovers it; the tile's place, its x
// below 0 when the wall shows no such tile or never hovered it.
TilePlace HoverTile(const Folder& f, const Running& r, const std::string& title) {
  TilePlace tile = TileOnScreen(f, r, title);
  if (tile.x < 0) return tile;
  MovePointer(tile.x, tile.y);
  if (!f.WaitFor([&] { return f.Value("wall.txt", "hover") == title; }, 10000)) tile.x = -1;
  return tile;
}

}  // namespace

TEST(ProgramClipInformation, TheInformationButtonShowsTheTilesCardAroundTheSmallerPlayer) {
  HarbourWall w;
  auto& [f, server, r] = w;
  testsrv::Server service{{.tls = true}};
  ASSERT_TRUE(StartWithClip(w, service));
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  const xwin::WindowId player = PlayerWindow(f);
  ASSERT_NE(player, 0u) << ReadAll(f.dump + "/main.log");

  // The clip of a tile plays over it.
  const TilePlace tile = HoverTile(f, r, "Red harbour");
  ASSERT_GE(tile.x, 0) << ReadAll(f.dump + "/wall.txt");
  bool focused = false;
  for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
    if (f.Entry("main.log", "command loadclip").empty()) Click(tile.x, tile.y);
    focused = f.WaitFor([&] { return f.Value("wall.txt", "focus") == "Red harbour"; }, 5000);
  }
  ASSERT_TRUE(focused) << ReadAll(f.dump + "/wall.txt");
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "sent setvideoresolution").empty(); }, 30000))
      << "the clip never played\n" << ReadAll(f.dump + "/main.log");
  // Over its tile, at rest (the zoom has ended and the player keeps its size).
  std::optional<xwin::Geometry> full;
  ASSERT_TRUE(f.WaitFor(
      [&] {
        std::optional<xwin::Geometry> a = xwin::GetGeometry(player);
        if (!a || !a->mapped || a->width < 100) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        full = xwin::GetGeometry(player);
        return full && full->mapped && full->width == a->width && full->height == a->height &&
               full->rootX == a->rootX && full->rootY == a->rootY;
      },
      30000));

  // The information button of the bottom bar.
  const xwin::Geometry g = xwin::GetGeometry(mainWindow).value_or(xwin::Geometry{});
  const int infoX = g.rootX + int((g.width - 33) * 0.5) + 335 + 16, infoY = g.rootY + g.height - 52 + 12;
  MovePointer(infoX, infoY);
  Click(infoX, infoY);
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "sent showclipinfos").empty(); }, 10000))
      << "the information button sent nothing\n" << ReadAll(f.dump + "/main.log");
  MovePointer(g.rootX + 5, g.rootY + 5);
  // The player goes into the tile's top left at 65 %; under it the card shows with its text.
  std::optional<xwin::Geometry> small;
  Look band;
  const bool shown = f.WaitFor(
      [&] {
        small = xwin::GetGeometry(player);
        // The player shrinks over some frames: the card is looked at once it stands at its size.
        if (!small || !small->mapped || small->width > full->width * 0.7) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::optional<xwin::Geometry> again = xwin::GetGeometry(player);
        if (!again || again->width != small->width || again->height != small->height) return false;
        const int top = small->rootY + small->height + 4, bottom = full->rootY + full->height - 4;
        band = LookAt(small->rootX, top, small->width, bottom - top);
        return band.all > 0 && band.dark * 2 > band.all && band.light > 10;
      },
      20000);
  std::vector<uint32_t> shot = Grab(full->rootX - 20, full->rootY - 20, full->width + 40, full->height + 40);
  SavePng(shot, full->width + 40, full->height + 40, VIDRELLA_TEST_BIN_DIR "/program_clip_info.png");
  ASSERT_TRUE(small);
  // 65 % of the tile's place, which the zoom may have moved a little since the first look.
  EXPECT_NEAR(small->width, full->width * 0.65, full->width * 0.03) << "the player did not make room";
  EXPECT_TRUE(shown) << "no card with text under the player: " << band.dark << " dark and " << band.light
                     << " light of " << band.all << " pixels; see program_clip_info.png";
  // The player's end hands the process's X errors back to Xlib's handler, which ended the program
  // at the error its closing window then meets.
  EXPECT_EQ(Quit(r), 0) << "the program did not end cleanly after playing";
}

// While the camera flies to a clicked tile, the player lies on the tile: the wall hands on the
// tile's place every frame the place changes, and the player follows it until both stand.
TEST(ProgramClipInformation, ThePlayerFollowsItsTileWhileTheWallZooms) {
  HarbourWall w;
  auto& [f, server, r] = w;
  testsrv::Server service{{.tls = true}};
  // A title with letters that reach below the line, for a look at the caption under the player.
  const std::string title = "Gray jetty by the quay";
  ASSERT_TRUE(StartWithClip(w, service,
                            ReplaceAll(Fixture("ravelo-wall-page1.html"), "\"Green harbour\"", "\"" + title + "\"")));
  const xwin::WindowId player = PlayerWindow(f);
  ASSERT_NE(player, 0u) << ReadAll(f.dump + "/main.log");
  const TilePlace tile = HoverTile(f, r, title);
  ASSERT_GE(tile.x, 0) << ReadAll(f.dump + "/wall.txt");
  Click(tile.x, tile.y);
  // The player's places from its first showing until it stands, each new one with a look at
  // the screen around it.
  std::vector<xwin::Geometry> places;
  std::vector<std::vector<uint32_t>> looks;
  int still = 0;
  f.WaitFor(
      [&] {
        const std::optional<xwin::Geometry> g = xwin::GetGeometry(player);
        if (!g || !g->mapped || g->width < 20) return false;
        const bool moved = places.empty() || g->rootX != places.back().rootX || g->rootY != places.back().rootY ||
                           g->width != places.back().width || g->height != places.back().height;
        if (moved) {
          places.push_back(*g);
          if (looks.size() < 3) looks.push_back(Grab(r.wallX, r.wallY, r.wallW, r.wallH));
          still = 0;
        }
        // At rest once unchanged for a second of looks.
        return !moved && ++still > 50 && f.Value("wall.txt", "moving") == "0";
      },
      60000, 20);
  ASSERT_FALSE(places.empty()) << "the player never showed\n" << ReadAll(f.dump + "/main.log");
  for (size_t i = 0; i < looks.size(); ++i)
    SavePng(looks[i], r.wallW, r.wallH, VIDRELLA_TEST_BIN_DIR "/player-follows-" + std::to_string(i) + ".png");
  SavePng(Grab(r.wallX, r.wallY, r.wallW, r.wallH), r.wallW, r.wallH, VIDRELLA_TEST_BIN_DIR "/player-follows-rest.png");
  // Once shown, the player took every place the wall told; the screen's places, looked at from
  // here, may miss some on a busy machine, which may also start the clip only when the flight
  // is nearly over.
  const std::string log = ReadAll(f.dump + "/main.log");
  const size_t shownAt = log.find("player placed ");
  ASSERT_NE(shownAt, std::string::npos) << log;
  size_t toldAfter = 0, placedAfter = 0;
  for (size_t at = shownAt; (at = log.find("command resizeclip", at + 1)) != std::string::npos;) ++toldAfter;
  for (size_t at = shownAt; (at = log.find("player placed ", at + 1)) != std::string::npos;) ++placedAfter;
  EXPECT_GE(placedAfter, toldAfter) << "the player jumped to its tile instead of following it\n" << log;

  // At rest the player lies on its tile: the tile's centre in the dump is the player's.
  const TilePlace rest = TileOnScreen(f, r, title);
  const xwin::Geometry& last = places.back();
  EXPECT_NEAR(last.rootX + last.width / 2, rest.x, last.width / 4 + 2);
  EXPECT_NEAR(last.rootY + last.height / 2, rest.y, last.height / 4 + 2);
  Quit(r);
}
