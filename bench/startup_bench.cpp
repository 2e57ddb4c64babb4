// The program's start as the user sees it: from the moment the process is started to the
// moment its main window is mapped on the display, and to the moment the embedded video
// manager answered "ready". Each start is quit through the window's close message and the
// next start waits until the first instance has gone.
//
// Run on an X display (for example through tests/support/on-test-display). The program is
// <stage>/Vidrella, run in the stage folder, unless $VIDRELLA_PROGRAM names another build of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
// Xlib's macros last.
#include "tests/support/x_input.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char16_t kTitle[] = u"Tessaro Vidrella HD";
constexpr char16_t kInstanceTitle[] = u"Tessaro Vidrella HD MessageWindow";

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool LogHas(const std::string& path, const std::string& word) {
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) {
    size_t sp = l.find(' ');
    if (sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0) return true;
  }
  return false;
}

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void BM_StartToWindowAndReady(benchmark::State& state) {
  if (!xwin::Connection()) {
    state.SkipWithError("no X display");
    return;
  }
  if (xwin::FindTopLevel(kInstanceTitle)) {
    state.SkipWithError("the program already runs on this display");
    return;
  }
  const fs::path root = fs::temp_directory_path() / ("vidrella-start-bench-" + std::to_string(getpid()));
  fs::create_directories(root / "data");
  fs::create_directories(root / "dump");
  { std::ofstream(root / "hosts.ini") << "[Hosts]\nadfeed=http://127.0.0.1:1\n"; }
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("VIDRELLA_TEST_DUMP", (root / "dump").c_str(), 1);
  setenv("VIDRELLA_HOSTS", (root / "hosts.ini").c_str(), 1);
  setenv("StartVidrella", "true", 1);
  const char* other = std::getenv("VIDRELLA_PROGRAM");
  const fs::path program = other && *other ? fs::path(other) : fs::path(VIDRELLA_STAGE_DIR) / "Vidrella";
  const std::string log = (root / "dump" / "main.log").string();

  std::vector<double> shown, ready;
  for (auto _ : state) {
    fs::remove(log);
    sys::SpawnOptions o;
    o.workingFolder = txt::FromUtf8(program.parent_path().string());
    const Clock::time_point start = Clock::now();
    sys::Process p = sys::Spawn(txt::FromUtf8(program.string()), {}, o);
    if (p.pid <= 0) {
      state.SkipWithError("the program does not start");
      break;
    }
    double shownMs = -1, readyMs = -1;
    xwin::WindowId window = 0;
    while (MsSince(start) < 30000 && (shownMs < 0 || readyMs < 0)) {
      if (shownMs < 0) {
        window = xwin::FindTopLevel(kTitle);
        std::optional<xwin::Geometry> g = window ? xwin::GetGeometry(window) : std::nullopt;
        if (g && g->mapped && g->width > 100) shownMs = MsSince(start);
      }
      if (readyMs < 0 && LogHas(log, "ready ")) readyMs = MsSince(start);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    state.SetIterationTime(std::max(shownMs, 0.0) / 1000.0);
    if (window) xinput::CloseWindow(window);
    if (sys::WaitForExit(p, 20000) < 0) sys::KillProcess(p);
    for (int i = 0; i < 500 && xwin::FindTopLevel(kInstanceTitle); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (shownMs < 0 || readyMs < 0) {
      state.SkipWithError("no window or no \"ready\" within 30 s");
      break;
    }
    shown.push_back(shownMs);
    ready.push_back(readyMs);
    // The video manager of this start saves and ends on its own; let it go first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  state.counters["window_median_ms"] = Median(shown);
  state.counters["ready_median_ms"] = Median(ready);
  std::printf("start to main window shown: median %.1f ms; to \"ready\": median %.1f ms (%zu starts)\n",
              Median(shown), Median(ready), shown.size());
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_StartToWindowAndReady)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
