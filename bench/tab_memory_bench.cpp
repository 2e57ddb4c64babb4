// The video manager's memory over a long use of search tabs: a search of three portals served
// by a local server (104 results with their pictures), then 20 more searches each in a tab of
// its own, held open together, then all 20 closed by the user's middle click on the tab strip.
// Reported (resident size of the video manager's process, MB): after the first search, with the
// 20 tabs open, after they were closed, and how far the last lies above the first (goal: within
// 20 %). The tabs are closed from the front of the strip: the one left open holds the last search,
// as large as the first.
//
// Run on an X display: tests/support/on-test-display build-bench/bench/tab_memory_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "bench/portal_pages.h"
#include "tests/support/test_server.h"
// Xlib last: its macros clash with names above.
#include "bench/program_run.h"

namespace {

using benchrun::Clock;

const benchpages::Counts kCounts;
constexpr int kTabs = 20;
// The first tab of the strip in the main window of the staged skin.
constexpr int kFirstTabX = 80, kFirstTabY = 112;

// Resident size of a process in MB, -1 when it cannot be read.
double ResidentMb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// Results of every tab held, and every tile on the screen shows its picture.
bool Holds(const benchrun::Folder& f, int results) {
  if (f.Value("wall.txt", "items") != std::to_string(results)) return false;
  std::istringstream v(f.Value("wall.txt", "visible"));
  int visible = 0, textured = -1;
  v >> visible >> textured;
  return visible > 0 && textured == visible;
}

// The size settles once the freed memory has gone back and the pictures in flight have landed.
double SettledMb(const benchrun::Folder& f, int pid) {
  double last = ResidentMb(pid);
  f.WaitFor([&] {
    const double now = ResidentMb(pid);
    const bool still = std::abs(now - last) < 0.5;
    last = now;
    return still;
  }, 10000, 1000);
  return last;
}

void BM_ClosedTabsGiveTheirMemoryBack(benchmark::State& state) {
  if (!xwin::Connection()) {
    state.SkipWithError("no X display");
    return;
  }
  double first = 0, open = 0, closed = 0;
  bool measured = false;
  for (auto _ : state) {
    benchrun::Folder f;
    testsrv::Server server;
    benchpages::Pages pages;
    benchpages::Routes(server, pages, kCounts, [](const char* n) { return staged::Fixture(std::string("wall/") + n); });
    testsrv::PointHosts(f.root + "/hosts.ini", benchpages::PortalHosts(server.HostPort()));
    benchrun::Running r = benchrun::Start(f, "Ravelo;ravelo.dll;1\nKaptero;kaptero.dll;2\nBelvix;belvix.dll;3\n");
    benchrun::Quitter quit{r};
    if (!r.ok) {
      state.SkipWithError("the program did not start");
      break;
    }
    const Clock::time_point start = Clock::now();
    xinput::MovePointer(0, 0);
    xinput::TypeText("harbour");
    if (!f.WaitFor([&] { return Holds(f, kCounts.All()); }, 120000)) {
      state.SkipWithError(("the first search did not fill the wall: " + f.Value("wall.txt", "items")).c_str());
      break;
    }
    first = SettledMb(f, r.vmPid);
    bool ok = true;
    // Each search typed into a tab that holds one opens a tab of its own beside it.
    for (int k = 1; k <= kTabs && ok; ++k) {
      xinput::CtrlKey(XK_a);
      xinput::TypeText("harbour");
      ok = f.WaitFor([&] { return Holds(f, (k + 1) * kCounts.All()); }, 120000);
    }
    if (!ok) {
      state.SkipWithError(("a search tab did not fill: " + f.Value("wall.txt", "items")).c_str());
      break;
    }
    open = SettledMb(f, r.vmPid);
    // The middle button on the first tab of the strip closes it; the rest move up. The program
    // samples the middle button: it is held as a hand holds it.
    const std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
    if (!g) {
      state.SkipWithError("no main window");
      break;
    }
    for (int k = kTabs; k >= 1 && ok; --k) {
      xinput::MovePointer(g->rootX + kFirstTabX, g->rootY + kFirstTabY);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      benchrun::Press(2, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      benchrun::Press(2, false);
      ok = f.WaitFor([&] { return f.Value("wall.txt", "items") == std::to_string(k * kCounts.All()); }, 20000);
    }
    if (!ok) {
      state.SkipWithError(("a tab did not close: " + f.Value("wall.txt", "items")).c_str());
      break;
    }
    closed = SettledMb(f, r.vmPid);
    measured = closed > 0;
    state.SetIterationTime(benchrun::MsSince(start) / 1000.0);
  }
  if (!measured) return;
  state.counters["first_search_mb"] = first;
  state.counters["tabs_open_mb"] = open;
  state.counters["tabs_closed_mb"] = closed;
  state.counters["closed_above_first_percent"] = (closed - first) * 100.0 / first;
  std::printf("video manager: %.0f MB after the first search, %.0f MB with %d more tabs open, %.0f MB after they were "
              "closed (%+.0f %%, goal within 20 %%)\n",
              first, open, kTabs, closed, (closed - first) * 100.0 / first);
}
BENCHMARK(BM_ClosedTabsGiveTheirMemoryBack)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
