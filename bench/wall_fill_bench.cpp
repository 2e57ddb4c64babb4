// From a search typed into the main window to a full wall: three portals served by a local
// server (ravelo 3 pages of 20 plus an HD page of 5 of them, kaptero 2 pages of 10, belvix 2
// pages of 12: 104 results with their pictures), the staged program started afresh for every
// search. Reported: Enter to the last page with results served, that page to the wall showing
// every tile on the screen textured (goal: under 1 s), Enter to the full wall, and the result page addresses
// the portals asked for more than once (goal: none).
//
// Run on an X display: tests/support/on-test-display build-bench/bench/wall_fill_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench/portal_pages.h"
#include "tests/support/test_server.h"
// Xlib last: its macros clash with names above.
#include "bench/program_run.h"

namespace {

using benchrun::Clock;

const benchpages::Counts kCounts;
const int kAll = kCounts.All();

void BM_SearchToFullWall(benchmark::State& state) {
  if (!xwin::Connection()) {
    state.SkipWithError("no X display");
    return;
  }
  std::vector<double> toLast, lastToFull, toFull;
  int askedTwice = 0;
  for (auto _ : state) {
    benchrun::Folder f;
    testsrv::Server server;
    benchpages::Pages pages;
    benchpages::Routes(server, pages, kCounts, [](const char* n) { return staged::Fixture(std::string("wall/") + n); });
    testsrv::PointHosts(f.root + "/hosts.ini", benchpages::PortalHosts(server.HostPort()));
    benchrun::Running r = benchrun::Start(f, "Ravelo;ravelo.dll;1\nKaptero;kaptero.dll;2\nBelvix;belvix.dll;3\n");
    if (!r.ok) {
      benchrun::Quit(r);
      state.SkipWithError("the program did not start");
      break;
    }
    xinput::MovePointer(0, 0);
    xinput::TypeText("harbour");
    const Clock::time_point enter = Clock::now();
    const std::string all = std::to_string(kAll);
    // Full: every result has its tile, and every tile on the screen shows its picture (tiles
    // beyond the screen's edges get theirs when the wall is scrolled to them).
    const auto full_ = [&] {
      if (f.Value("wall.txt", "tiles") != all) return false;
      std::istringstream v(f.Value("wall.txt", "visible"));
      int visible = 0, textured = -1;
      v >> visible >> textured;
      return visible > 0 && textured == visible;
    };
    const bool full = f.WaitFor(full_, 120000);
    const Clock::time_point fullAt = Clock::now();
    // The passes go on to their ends: ravelo's HD and full lists, kaptero's and belvix's
    // lists each end on a page without results.
    f.WaitFor([&] { return pages.Ended() >= 4; }, 30000, 50);
    benchrun::Quit(r);
    if (!full) {
      state.SkipWithError(("the wall did not fill: " + f.Value("wall.txt", "tiles") + " tiles, " +
                           f.Value("wall.txt", "visible") + " visible and textured").c_str());
      break;
    }
    const double last = std::chrono::duration<double, std::milli>(pages.lastWithResults - enter).count();
    const double filled = std::chrono::duration<double, std::milli>(fullAt - enter).count();
    toLast.push_back(last);
    toFull.push_back(filled);
    lastToFull.push_back(std::max(0.0, filled - last));
    askedTwice = std::max(askedTwice, pages.AskedTwice());
    state.SetIterationTime(filled / 1000.0);
  }
  if (toFull.empty()) return;
  using benchrun::Median;
  state.counters["enter_to_last_page_ms"] = Median(toLast);
  state.counters["last_page_to_full_ms"] = Median(lastToFull);
  state.counters["enter_to_full_ms"] = Median(toFull);
  state.counters["pages_asked_twice"] = askedTwice;
  std::printf("%d results: last page with results %.0f ms after Enter, wall full %.0f ms after it (goal < 1000), "
              "%.0f ms after Enter; result pages asked for twice: %d (goal 0)\n",
              kAll, Median(toLast), Median(lastToFull), Median(toFull), askedTwice);
}
BENCHMARK(BM_SearchToFullWall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
