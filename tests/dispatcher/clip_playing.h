// The running program on its harbour search with a clip to play: the portal's stream service
// (over TLS, as the portal has it) names a clip of the web server, and a tile's clip started as
// a user starts it, its player at rest over the tile. Include after tests/wall/program_support.h.
#pragma once

#include <optional>
#include <string>

#include "tests/support/test_clip.h"

namespace clipplay {

using namespace wallprog;

// The harbour wall whose portal's streams name a 60 s clip served by the web server; `results`
// as for HarbourWall::Start.
inline ::testing::AssertionResult StartWithClip(HarbourWall& w, testsrv::Server& service,
                                                const std::string& results = {}) {
  testsrv::TrustCertificate(service);
  const std::string clip = testclip::MakeBytes(w.f.root + "/clip.mp4", 60, "320x240", 25, true);
  if (clip.empty()) return ::testing::AssertionFailure() << "no clip";
  ServeClipStreams(w.server, service, clip);
  return w.Start(service.HostPort(), results);
}

// Until the player stands mapped at one place for a second of looks and the wall rests; `at`
// is its place on the screen.
inline bool PlayerRests(const Folder& f, xwin::WindowId player, xwin::Geometry& at) {
  int still = 0;
  std::optional<xwin::Geometry> last;
  return f.WaitFor(
      [&] {
        const std::optional<xwin::Geometry> g = xwin::GetGeometry(player);
        if (!g || !g->mapped || g->width < 20) return false;
        const bool moved = !last || g->rootX != last->rootX || g->rootY != last->rootY || g->width != last->width ||
                           g->height != last->height;
        last = g;
        still = moved ? 0 : still + 1;
        at = *g;
        return still > 50 && f.Value("wall.txt", "moving") == "0";
      },
      60000, 20);
}

// The program started as StartWithClip does, and the clip of the tile `title` clicked until it
// plays over its tile at rest: the player's window and its place.
struct Playing {
  xwin::WindowId player = 0;
  xwin::Geometry at;
};
inline ::testing::AssertionResult StartWithClipPlaying(HarbourWall& w, testsrv::Server& service,
                                                       const std::string& title, Playing& out) {
  const Folder& f = w.f;
  if (::testing::AssertionResult started = StartWithClip(w, service); !started) return started;
  out.player = PlayerWindow(f);
  if (!out.player) return ::testing::AssertionFailure() << "no player window\n" << ReadAll(f.dump + "/main.log");
  const TilePlace tile = TileOnScreen(f, w.r, title);
  if (tile.x < 0) return ::testing::AssertionFailure() << title << " is not on the wall\n" << ReadAll(f.dump + "/wall.txt");
  // A click the busy program missed is given again, as a user clicks again.
  for (int attempt = 0; attempt < 3 && f.Entry("main.log", "command loadclip").empty(); ++attempt) {
    MovePointer(tile.x, tile.y);
    f.WaitFor([&] { return f.Value("wall.txt", "hover") == title; }, 5000);
    Click(tile.x, tile.y);
    f.WaitFor([&] { return !f.Entry("main.log", "command loadclip").empty(); }, 5000);
  }
  if (!f.WaitFor([&] { return !f.Entry("main.log", "sent setvideoresolution").empty(); }, 30000))
    return ::testing::AssertionFailure() << "the clip never played\n" << ReadAll(f.dump + "/main.log");
  if (!PlayerRests(f, out.player, out.at))
    return ::testing::AssertionFailure() << "the player never came to rest\n" << ReadAll(f.dump + "/main.log");
  return ::testing::AssertionSuccess();
}

}  // namespace clipplay
