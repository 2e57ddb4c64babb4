// From a click on a tile to a moving picture: the staged program with one portal whose search
// the local server answers with six results, the portal's stream service over TLS naming a clip
// on the same server. Each round presses the left button on a tile, waits until the player
// window shows two different pictures of the clip, and leaves the play view with a right click.
// The first round looks the streams up; the later ones find them in the stream cache (goal:
// under 500 ms).
//
// Run on an X display: tests/support/on-test-display build-bench/bench/click_to_picture_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "tests/support/test_server.h"
// Xlib last: its macros clash with names above.
#include "bench/program_run.h"
#include <X11/Xutil.h>

namespace {

using benchrun::Clock;

// A coarse fingerprint of the window's picture; 0 while it shows no picture of the clip (the
// test clip is a colour pattern: many colours, little black).
uint64_t Picture(xwin::WindowId window) {
  std::optional<xwin::Geometry> g = xwin::GetGeometry(window);
  if (!g || !g->mapped || g->width < 8 || g->height < 8) return 0;
  Display* d = xwin::Connection();
  XImage* img = XGetImage(d, window, 0, 0, unsigned(g->width), unsigned(g->height), AllPlanes, ZPixmap);
  if (!img) return 0;
  uint64_t hash = 1469598103934665603ull;
  int colours[4096] = {}, distinct = 0, lit = 0, n = 0;
  for (int y = 0; y < g->height; y += 4) {
    for (int x = 0; x < g->width; x += 4) {
      const unsigned long p = XGetPixel(img, x, y) & 0xffffff;
      hash = (hash ^ p) * 1099511628211ull;
      const int c = int(((p >> 12) & 0xf00) | ((p >> 8) & 0xf0) | ((p >> 4) & 0xf));
      distinct += colours[c]++ == 0;
      lit += (p & 0xe0e0e0) != 0;
      ++n;
    }
  }
  XDestroyImage(img);
  return distinct > 8 && lit > n / 2 ? (hash | 1) : 0;
}

// Time from the press on the tile to the second of two different pictures in the player.
double ClickAndWatch(const benchrun::Folder& f, xwin::WindowId player, int tileX, int tileY) {
  xinput::MovePointer(tileX, tileY);
  if (!f.WaitFor([&] { return f.Value("wall.txt", "hover") == "Red harbour"; }, 10000)) return -1;
  const Clock::time_point pressed = benchrun::LeftClick();
  uint64_t first = 0;
  double moving = -1;
  f.WaitFor(
      [&] {
        const uint64_t now = Picture(player);
        if (now && first && now != first) {
          moving = benchrun::MsSince(pressed);
          return true;
        }
        if (now && !first) first = now;
        return false;
      },
      30000, 5);
  return moving;
}

// One start of the program: its search, a first play that looks the streams up, back to the
// wall, and a second play of the same tile. "" or what went wrong.
std::string OneRun(benchrun::Folder& f, std::vector<double>& cold, std::vector<double>& warm) {
  // The dump of the run before must not answer for this one.
  for (const char* file : {"/wall.txt", "/main.log"}) std::filesystem::remove(f.dump + file);
  benchrun::Running r = benchrun::Start(f, "Ravelo;ravelo.dll;1\n");
  benchrun::Quitter quitter{r};
  if (!r.ok) return "the program did not start";
  if (!benchrun::SearchUntilWallStill(f, "harbour", 6)) return "the wall did not fill";
  const xwin::WindowId player = staged::PlayerWindow(f);
  std::optional<xwin::Geometry> wall = xwin::GetGeometry(r.vmWindow);
  const staged::TilePlace tile = wall ? staged::TileOnScreen(f, wall->rootX, wall->rootY, "Red harbour") : staged::TilePlace{};
  const int tileX = tile.x, tileY = tile.y;
  if (!player || tileX < 0) return "no player window or no tile";
  const double first = ClickAndWatch(f, player, tileX, tileY);
  if (first < 0) return "no moving picture";
  if (!benchrun::LeavePlayView(f, player, 20000))
    return "the play view was not left";
  // The tile goes back to its place on the wall: a press before it stands there meets the wall.
  if (!f.WaitFor([&] { return f.Value("wall.txt", "arrived") == "6" && f.Value("wall.txt", "moving") == "0"; }, 20000))
    return "the wall did not settle after the play view";
  const double second = ClickAndWatch(f, player, tileX, tileY);
  if (second < 0) return "no moving picture the second time";
  cold.push_back(first);
  warm.push_back(second);
  std::fprintf(stderr, "with the lookup %.0f ms, cached %.0f ms\n", first, second);
  return {};
}

void BM_ClickToMovingPicture(benchmark::State& state) {
  benchrun::Folder f;
  const std::string clip = benchrun::PlayableClip(state, f);
  if (clip.empty()) return;
  testsrv::Server server;
  testsrv::Server service{{.tls = true}};
  testsrv::TrustCertificate(service);
  const std::string host = server.HostPort();
  staged::ServeHarbourSearch(server);
  staged::ServeClipStreams(server, service, clip);
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"ravelo_streams", service.HostPort()},
                                              {"ravelo_stats", host}, {"adfeed", host}});
  std::vector<double> cold, warm;
  for (auto _ : state) {
    const std::string failure = OneRun(f, cold, warm);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    state.SetIterationTime(warm.back() / 1000.0);
  }
  if (cold.empty() || warm.empty()) return;
  using benchrun::Median;
  state.counters["first_ms"] = Median(cold);
  state.counters["cached_ms"] = Median(warm);
  std::printf("click to moving picture: median %.0f ms with the stream lookup, %.0f ms with the streams cached "
              "(goal < 500 ms)\n",
              Median(cold), Median(warm));
}
BENCHMARK(BM_ClickToMovingPicture)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
