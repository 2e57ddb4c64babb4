// What the programs cost while they do nothing: each program is started on a display of its
// own, brought into one of the states a user leaves it in, and once nothing has changed on the
// screen for 3 s the processor time and the wake-ups of its processes (and the processor time of
// the X server) are read from /proc over 30 s.
//
// "Nothing has changed" means: no pixel on the screen, no wall frame and no request to the
// portals for 3 s.
//
// The proportional set size of all the program's processes together is noted with each state.
//
// States: just started; after a finished search of three local portals with the wall full;
// with a search held at its result limit (a portal with 120 results and "Maximum 100 results"
// on, as the programs start); and (second generation) with the limit switched off and a search
// held at the wall's 3,000 tiles, its search manager waiting for room on the wall. Goals: the processes of a program together under 0.3 % of one core,
// under 5 wake-ups a second per process, and no wall frames while nothing on the wall changes.
//
// A wake-up is a voluntary context switch of any thread of the process: a sleep or a wait that
// ended. Preemptions (involuntary switches) say more about the machine's load than about the
// program and are left out.
//
// Run on any display: the benchmark starts an X server (Xvfb) for each case.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros clash with names above.
#include "bench/program_run.h"

namespace {

namespace fs = std::filesystem;
using benchrun::Clock;
using benchrun::EachRound;
using benchrun::ScreenHash;
using benchrun::WallFrames;

constexpr int kQuietMs = 3000;
// /proc counts processor time in ticks of 10 ms: over 30 s one tick is 0.03 % of a core.
constexpr int kMeasureSeconds = 30;

using procstats::OwnDisplay;
using procstats::ProcessTree;
using procstats::ReadStat;
using procstats::Slurp;
using procstats::ThreadWakeups;
using procstats::Wakeups;
using procstats::WakeupsPerSecond;

// Until `value` and the screen have not changed for kQuietMs (at most `ms`); false when they
// kept changing.
template <class Value>
bool WaitQuiet(Value plainValue, int ms) {
  auto value = [&] { return std::make_pair(plainValue(), ScreenHash()); };
  auto last = value();
  Clock::time_point since = Clock::now();
  for (const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto now = value();
    if (now != last) {
      last = now;
      since = Clock::now();
    } else if (Clock::now() - since >= std::chrono::milliseconds(kQuietMs)) {
      return true;
    }
  }
  return false;
}

// Reads the program's processes over kMeasureSeconds and reports them. `names` labels the
// processes by id (the rest are "childN"); `frames` reads the wall frames sent so far.
template <class Frames>
void Measure(benchmark::State& state, const char* what, int root, int server, const std::vector<std::pair<int, std::string>>& names,
             Frames frames) {
  std::printf("%s:\n", what);
  const std::vector<int> pids = ProcessTree(root);
  std::vector<long long> ticks;
  std::vector<std::map<std::string, ThreadWakeups>> wakes;
  for (int pid : pids) {
    ticks.push_back(ReadStat(pid).ticks);
    wakes.push_back(Wakeups(pid));
  }
  const long long serverBefore = ReadStat(server).ticks;
  const long long framesBefore = frames();
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double scale = 100.0 / (double(sysconf(_SC_CLK_TCK)) * seconds);
  double total = 0, worstWakeups = 0;
  int unnamed = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    const long long after = ReadStat(pids[i]).ticks;
    if (ticks[i] < 0 || after < 0) continue;
    std::string name = i == 0 ? "main" : "child" + std::to_string(++unnamed);
    if (Slurp("/proc/" + std::to_string(pids[i]) + "/cmdline").find("-searchmanager") != std::string::npos)
      name = "search";
    for (const auto& [pid, label] : names)
      if (pid == pids[i]) name = label;
    const double pct = double(after - ticks[i]) * scale;
    std::string busiest;
    const double perSecond = WakeupsPerSecond(wakes[i], Wakeups(pids[i]), seconds, busiest);
    total += pct;
    worstWakeups = std::max(worstWakeups, perSecond);
    state.counters[name + "_pct"] = pct;
    state.counters[name + "_wakeups"] = perSecond;
    std::printf("  %-8s pid %-7d %5.2f %% of a core, %6.1f wake-ups/s (threads waking at least once a second:%s)\n",
                name.c_str(), pids[i], pct, perSecond, busiest.empty() ? " none" : busiest.c_str());
  }
  // Memory as it stands at the end: proportional set sizes, so that what the processes share
  // (the program's own file, the libraries) counts once.
  double pss = 0;
  for (int pid : pids) pss += std::max(0.0, procstats::PssMb(pid));
  state.counters["pss_mb"] = pss;
  state.counters["total_pct"] = total;
  state.counters["max_wakeups"] = worstWakeups;
  const double xserver = double(ReadStat(server).ticks - serverBefore) * scale;
  state.counters["xserver_pct"] = xserver;
  state.counters["wall_frames_per_s"] = double(frames() - framesBefore) / seconds;
  std::printf("  together %.2f %% of a core (goal < 0.3), X server %.2f %%, wall frames %.1f/s; memory (PSS) %.1f MB\n",
              total, xserver, double(frames() - framesBefore) / seconds, pss);
  std::fflush(stdout);
  state.SetIterationTime(seconds);
}

enum class Scene { kStarted, kSearchedFull, kSearchHeld, kSearchCapped };

// The second generation: started, searched, held; measured once the wall stands still.
void RunSecondGeneration(benchmark::State& state, Scene scene) {
  benchpages::Counts counts;
  if (scene == Scene::kSearchHeld) counts = {.ravelo = 120, .raveloHd = 5, .kaptero = 0, .belvix = 0};
  if (scene == Scene::kSearchCapped) counts = {.ravelo = 3100, .raveloHd = 5, .kaptero = 0, .belvix = 0};
  EachRound(state, counts, [&](benchrun::Folder& f, testsrv::Server&, benchpages::Pages& pages, int xserver) {
    if (scene == Scene::kSearchCapped && !benchrun::SwitchLimitOff(f)) {
      state.SkipWithError("the settings could not be written");
      return false;
    }
    const std::string portals = scene == Scene::kSearchedFull
                                    ? "Ravelo;ravelo.dll;1\nKaptero;kaptero.dll;2\nBelvix;belvix.dll;3\n"
                                    : "Ravelo;ravelo.dll;1\n";
    benchrun::Running r = benchrun::Start(f, portals);
    benchrun::Quitter quitter{r};
    if (!r.ok) {
      state.SkipWithError("the program did not start");
      return false;
    }
    if (scene != Scene::kStarted) {
      xinput::MovePointer(0, 0);
      xinput::TypeText("harbour");
      const int held = scene == Scene::kSearchHeld ? 100 : scene == Scene::kSearchCapped ? 3000 : counts.All();
      const std::string tiles = std::to_string(held);
      if (!f.WaitFor([&] { return f.Value("wall.txt", "tiles") == tiles; }, 300000)) {
        state.SkipWithError(("the wall did not fill: " + f.Value("wall.txt", "tiles") + " tiles").c_str());
        return false;
      }
    }
    // Quiet: no frame sent and no page asked for in the last seconds.
    if (!WaitQuiet([&] { return std::make_pair(WallFrames(f), pages.Requests()); }, 60000)) {
      state.SkipWithError("the wall never stood still");
      return false;
    }
    const char* what = scene == Scene::kStarted        ? "vidrella2 started"
                       : scene == Scene::kSearchedFull ? "vidrella2 after a search"
                       : scene == Scene::kSearchHeld   ? "vidrella2 search held"
                                                       : "vidrella2 search held at the wall's cap";
    Measure(state, what, int(r.main.pid), xserver, {{int(r.main.pid), "main"}, {r.vmPid, "vm"}},
            [&] { return WallFrames(f); });
    return true;
  });
}

// The first generation: started, or held at its result limit.
void RunFirstGeneration(benchmark::State& state, Scene scene) {
  const benchpages::Counts counts{.ravelo = 120, .raveloHd = 5, .kaptero = 0, .belvix = 0};
  EachRound(state, counts, [&](benchrun::Folder& f, testsrv::Server& server, benchpages::Pages& pages, int xserver) {
    { std::ofstream(f.program + "/plugins/plugins.dat") << "Ravelo;ravelo.dll;1\n"; }
    sys::SpawnOptions o;
    o.workingFolder = txt::FromUtf8(f.program);
    sys::Process p = sys::Spawn(txt::FromUtf8(f.program + "/plugins/Vidrella"), {}, o);
    struct Ender {
      sys::Process& p;
      ~Ender() {
        if (xwin::WindowId w = xwin::FindTopLevel(u"Tessaro Vidrella HD 2")) xinput::CloseWindow(w);
        if (p.pid <= 0) return;
        sys::WaitForExit(p, 30000);
        if (!p.ended) sys::KillProcess(p);
      }
    } ender{p};
    if (p.pid <= 0 || !f.WaitFor([&] { return !f.Entry("v1-events.txt", "ready").empty(); }, 60000)) {
      state.SkipWithError("the program did not start");
      return false;
    }
    if (scene == Scene::kSearchHeld) {
      const xwin::WindowId window = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
      std::optional<xwin::Geometry> g = window ? xwin::GetGeometry(window) : std::nullopt;
      if (!g) {
        state.SkipWithError("no main window");
        return false;
      }
      // The page holding the 101st result is fetched once the 100th went out; the search holds there.
      const std::string lastPage = "/search_video/q_harbour_orderby_1_page_6";
      for (int attempt = 0; attempt < 20 && server.RequestCount("/search_video/q_harbour_orderby_1_page_1") == 0;
           ++attempt) {
        xinput::MovePointer(g->x + g->width / 2, g->y + g->height / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        xinput::ReplaceText("harbour");
        f.WaitFor([&] { return server.RequestCount("/search_video/q_harbour_orderby_1_page_1") > 0; }, 1500);
      }
      if (!f.WaitFor([&] { return server.RequestCount(lastPage) > 0; }, 120000)) {
        state.SkipWithError("the search did not reach its limit");
        return false;
      }
    }
    if (!WaitQuiet([&] { return std::make_pair(pages.Requests(), int(server.RequestCount())); }, 60000)) {
      state.SkipWithError("the program never came to rest");
      return false;
    }
    Measure(state, scene == Scene::kStarted ? "vidrella1 started" : "vidrella1 search held", int(p.pid), xserver, {{int(p.pid), "main"}}, [] { return 0LL; });
    return true;
  });
}

void BM_IdleSecondGeneration(benchmark::State& state) { RunSecondGeneration(state, Scene::kStarted); }
void BM_IdleSecondGenerationAfterSearch(benchmark::State& state) { RunSecondGeneration(state, Scene::kSearchedFull); }
void BM_IdleSecondGenerationHeldSearch(benchmark::State& state) { RunSecondGeneration(state, Scene::kSearchHeld); }
void BM_IdleSecondGenerationCappedSearch(benchmark::State& state) { RunSecondGeneration(state, Scene::kSearchCapped); }
void BM_IdleFirstGeneration(benchmark::State& state) { RunFirstGeneration(state, Scene::kStarted); }
void BM_IdleFirstGenerationHeldSearch(benchmark::State& state) { RunFirstGeneration(state, Scene::kSearchHeld); }
BENCHMARK(BM_IdleSecondGeneration)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleSecondGenerationAfterSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleSecondGenerationHeldSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleSecondGenerationCappedSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleFirstGeneration)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleFirstGenerationHeldSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
