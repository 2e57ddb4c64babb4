// What wheel-scrolling the wall costs, with a wall of 100 results and one of 3,000: the staged
// program on an X server of the benchmark's own, a search of one local portal held at the result
// limit (100) or, with the limit switched off, at the wall's cap (3,000 tiles). Once the wall
// stands still, the wheel turns over the middle of the wall, five notches in and five out, ten
// notches a second, for kScrollSeconds. Reported per process: processor time (% of one core)
// and context switches a second, and the X server's processor time. Goal: the main process
// costs the same with 3,000 results as with 100; the video manager draws the wall.
//
// Run on any display: the benchmark starts an X server (Xvfb) for each case.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// Xlib last: its macros clash with names above.
#include "bench/program_run.h"

namespace {

using benchrun::Clock;
using benchrun::WallFrames;
constexpr int kScrollSeconds = 10;
constexpr int kNotchMs = 100;

void Wheel(int button) {
  Display* d = xwin::Connection();
  XTestFakeButtonEvent(d, unsigned(button), True, 0);
  XTestFakeButtonEvent(d, unsigned(button), False, 0);
  XFlush(d);
}

void BM_WheelScrollWall(benchmark::State& state) {
  const int results = int(state.range(0));
  const benchpages::Counts counts{.ravelo = results == 100 ? 120 : results + 100, .raveloHd = 5, .kaptero = 0, .belvix = 0};
  benchrun::EachRound(state, counts, [&](benchrun::Folder& f, testsrv::Server&, benchpages::Pages&, int xserver) {
    if (results > 100 && !benchrun::SwitchLimitOff(f)) {
      state.SkipWithError("the settings could not be written");
      return false;
    }
    benchrun::Running r = benchrun::Start(f, "Ravelo;ravelo.dll;1\n");
    benchrun::Quitter quitter{r};
    if (!r.ok) {
      state.SkipWithError("the program did not start");
      return false;
    }
    xinput::MovePointer(0, 0);
    xinput::TypeText("harbour");
    const std::string tiles = std::to_string(results);
    if (!f.WaitFor([&] { return f.Value("wall.txt", "tiles") == tiles; }, 300000)) {
      state.SkipWithError(("the wall did not fill: " + f.Value("wall.txt", "tiles") + " tiles").c_str());
      return false;
    }
    // Still: no wall frame for two seconds.
    long long frames = WallFrames(f);
    Clock::time_point since = Clock::now();
    f.WaitFor([&] {
      const long long now = WallFrames(f);
      if (now != frames) {
        frames = now;
        since = Clock::now();
      }
      return Clock::now() - since >= std::chrono::seconds(2);
    }, 60000, 100);
    const std::optional<xwin::Geometry> wall = xwin::GetGeometry(r.vmWindow);
    if (!wall) {
      state.SkipWithError("no wall window");
      return false;
    }
    xinput::MovePointer(wall->rootX + wall->width / 2, wall->rootY + wall->height / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const int mainPid = int(r.main.pid);
    const long long mainBefore = procstats::ReadStat(mainPid).ticks, vmBefore = procstats::ReadStat(r.vmPid).ticks;
    const long long serverBefore = procstats::ReadStat(xserver).ticks;
    const auto mainSwitches = procstats::Wakeups(mainPid), vmSwitches = procstats::Wakeups(r.vmPid);
    const long long framesBefore = WallFrames(f);
    const Clock::time_point start = Clock::now();
    for (int notch = 0; Clock::now() - start < std::chrono::seconds(kScrollSeconds); ++notch) {
      Wheel(notch % 10 < 5 ? 5 : 4);
      std::this_thread::sleep_until(start + std::chrono::milliseconds(kNotchMs * (notch + 1)));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double scale = 100.0 / (double(sysconf(_SC_CLK_TCK)) * seconds);
    const double mainPct = double(procstats::ReadStat(mainPid).ticks - mainBefore) * scale;
    const double vmPct = double(procstats::ReadStat(r.vmPid).ticks - vmBefore) * scale;
    const double serverPct = double(procstats::ReadStat(xserver).ticks - serverBefore) * scale;
    const double mainPerSecond = procstats::SwitchesPerSecond(mainSwitches, procstats::Wakeups(mainPid), seconds);
    const double vmPerSecond = procstats::SwitchesPerSecond(vmSwitches, procstats::Wakeups(r.vmPid), seconds);
    const double framesPerSecond = double(WallFrames(f) - framesBefore) / seconds;
    state.counters["main_pct"] = mainPct;
    state.counters["main_switches"] = mainPerSecond;
    state.counters["vm_pct"] = vmPct;
    state.counters["vm_switches"] = vmPerSecond;
    state.counters["xserver_pct"] = serverPct;
    state.counters["wall_frames_per_s"] = framesPerSecond;
    std::printf("%d results, wheel turned for %.0f s: main %.1f %% of a core, %.0f switches/s; video manager %.1f %%, "
                "%.0f switches/s; X server %.1f %%; wall frames %.1f/s\n",
                results, seconds, mainPct, mainPerSecond, vmPct, vmPerSecond, serverPct, framesPerSecond);
    std::fflush(stdout);
    state.SetIterationTime(seconds);
    return true;
  });
}
BENCHMARK(BM_WheelScrollWall)->Arg(100)->Arg(3000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
