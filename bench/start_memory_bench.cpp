// Memory at start, side by side with the peers: each program is started on an X server of its
// own with a fresh home and data folder, left until nothing has changed on the screen or in its
// memory for 3 s, and the proportional set sizes (PSS) of all its processes are read from /proc:
// what the processes share with each other (the libraries, the program's file) counts once.
//
// The second generation starts with the shipped portal list, every web host pointed at a local
// server, and no search. The peers (celluloid and smtube, desktop video clients) are started
// without a file; a peer that is not installed is skipped.
//
// Reported per program: the PSS of all its processes together (pss_mb); per process, where it
// lies by cause (see procstats::PssByCause) and the files that weigh most. For medians under
// the same load on the machine, let the programs take turns:
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Run on any display: the benchmark starts an X server (Xvfb) for each program.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros clash with names above.
#include "bench/program_run.h"

namespace {

namespace fs = std::filesystem;
using benchrun::Clock;
using benchrun::ScreenHash;

constexpr int kQuietMs = 3000;

double TreePssMb(int root) {
  double sum = 0;
  for (int pid : procstats::ProcessTree(root)) sum += std::max(0.0, procstats::PssMb(pid));
  return sum;
}

// Until the screen stands still and the memory of the processes under `root` moved by less than
// 0.5 MB for kQuietMs (at most `ms`); false when they kept changing.
bool WaitQuiet(int root, int ms) {
  uint64_t lastScreen = ScreenHash();
  double lastPss = TreePssMb(root);
  Clock::time_point since = Clock::now();
  for (const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint64_t screen = ScreenHash();
    const double pss = TreePssMb(root);
    if (screen != lastScreen || std::abs(pss - lastPss) >= 0.5) {
      lastScreen = screen;
      lastPss = pss;
      since = Clock::now();
    } else if (Clock::now() - since >= std::chrono::milliseconds(kQuietMs)) {
      return true;
    }
  }
  return false;
}

// Reads and prints the memory of every process under `root`; `names` labels processes by id.
void Report(benchmark::State& state, const std::string& what, int root, const std::map<int, std::string>& names) {
  std::printf("%s:\n", what.c_str());
  double total = 0;
  std::map<std::string, double> causes;
  int unnamed = 0;
  for (int pid : procstats::ProcessTree(root)) {
    const double pss = procstats::PssMb(pid);
    if (pss < 0) continue;
    std::string name = pid == root ? "main" : "child" + std::to_string(++unnamed);
    if (procstats::Slurp("/proc/" + std::to_string(pid) + "/cmdline").find("-searchmanager") != std::string::npos)
      name = "search";
    if (auto it = names.find(pid); it != names.end()) name = it->second;
    const procstats::PssCauses c = procstats::PssByCause(pid);
    std::string comm = procstats::Slurp("/proc/" + std::to_string(pid) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    std::printf("  %-7s pid %-7d (%s) %6.1f MB:", name.c_str(), pid, comm.c_str(), pss);
    for (const auto& [cause, kb] : c.kb) {
      causes[cause] += kb;
      if (kb >= 50) std::printf(" %s %.1f", cause.c_str(), kb / 1024);
    }
    std::vector<std::pair<double, std::string>> files;
    for (const auto& [file, kb] : c.byFile) files.emplace_back(kb, file);
    std::sort(files.rbegin(), files.rend());
    std::printf("\n          heaviest files (MB, of it private):");
    for (size_t i = 0; i < files.size() && i < 10; ++i) {
      auto d = c.dirtyByFile.find(files[i].second);
      std::printf(" %s %.2f/%.2f", files[i].second.c_str(), files[i].first / 1024,
                  d == c.dirtyByFile.end() ? 0.0 : d->second / 1024);
    }
    std::printf("\n");
    state.counters[name + "_mb"] = pss;
    total += pss;
  }
  std::printf("  together %.1f MB; by cause:", total);
  for (const auto& [cause, kb] : causes) {
    std::printf(" %s %.1f", cause.c_str(), kb / 1024);
    state.counters[cause + "_mb"] = kb / 1024;
  }
  std::printf("\n");
  std::fflush(stdout);
  state.counters["pss_mb"] = total;
}

void BM_StartMemorySecondGeneration(benchmark::State& state) {
  benchrun::EachRound(state, {}, [&](benchrun::Folder& f, testsrv::Server&, benchpages::Pages&, int) {
    const std::string shipped = procstats::Slurp(staged::StageFolder() + "/plugins/plugins.dat");
    benchrun::Running r = benchrun::Start(f, shipped);
    benchrun::Quitter quitter{r};
    if (!r.ok) {
      state.SkipWithError("the program did not start");
      return false;
    }
    if (!WaitQuiet(int(r.main.pid), 60000)) std::printf("(vidrella2 did not come to rest in 60 s)\n");
    Report(state, "vidrella2 started", int(r.main.pid), {{r.vmPid, "vm"}});
    return true;
  });
}

// A peer started as a new user starts it: a home of its own, no file, the same quiet devices as
// the second generation's runs.
void BM_StartMemoryPeer(benchmark::State& state, const char* program) {
  std::string path;
  if (const char* dirs = std::getenv("PATH")) {
    std::string list = dirs;
    for (size_t start = 0; start <= list.size();) {
      size_t end = std::min(list.find(':', start), list.size());
      const std::string candidate = list.substr(start, end - start) + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) {
        path = candidate;
        break;
      }
      start = end + 1;
    }
  }
  if (path.empty()) {
    state.SkipWithError((std::string(program) + " is not installed").c_str());
    return;
  }
  procstats::OwnDisplay display;
  if (display.name.empty()) {
    state.SkipWithError("Xvfb does not start");
    return;
  }
  for (auto _ : state) {
    benchrun::Folder f;  // a fresh temporary folder and the same environment as the program's runs
    const std::string home = f.root + "/home";
    fs::create_directories(home);
    const uint64_t empty = ScreenHash();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) unsetenv(v);
      setenv("XDG_DATA_HOME", f.data.c_str(), 1);
      chdir(home.c_str());
      execl(path.c_str(), program, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid <= 0) {
      state.SkipWithError("fork failed");
      break;
    }
    // Up: the peer drew on the empty screen.
    f.WaitFor([&] { return ScreenHash() != empty; }, 30000, 100);
    if (!WaitQuiet(pid, 60000)) std::printf("(%s did not come to rest in 60 s)\n", program);
    Report(state, std::string(program) + " started", pid, {});
    const std::vector<int> tree = procstats::ProcessTree(pid);
    for (int p : tree) kill(p, SIGTERM);
    if (!f.WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 10000, 50)) {
      for (int p : tree) kill(p, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
}

BENCHMARK(BM_StartMemorySecondGeneration)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_StartMemoryPeer, celluloid, "celluloid")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_StartMemoryPeer, smtube, "smtube")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
