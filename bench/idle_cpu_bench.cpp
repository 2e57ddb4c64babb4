// What a program costs while it does nothing: each program is started on the display, left
// alone for 10 s, and then the processor time of its processes and of the X server is read
// from /proc over 10 s. The goal is under 1 % of one core for every process at rest, and no
// wall frames drawn while nothing on the wall changes.
//
// It starts an X server of its own (Xvfb) for each program. The programs are <stage>/Vidrella and
// <stage>/plugins/Vidrella, run in their folders with a fresh data folder and every web host
// pointing at a closed port.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/sys.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSettleSeconds = 10;
constexpr int kMeasureSeconds = 10;

// utime + stime in clock ticks; -1 when the process is gone.
long long CpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  // The command name may hold spaces: the fields after it start behind its closing bracket.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

std::vector<int> ChildrenOf(int pid) {
  std::vector<int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == pid) out.push_back(std::stoi(name));
  }
  return out;
}

// An X server of the benchmark's own, so that its processor time is the programs' doing.
struct OwnDisplay {
  pid_t pid = 0;
  std::string name;
  OwnDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 3);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "+extension",
             "XTEST", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
  }
  ~OwnDisplay() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Frames the video manager sent to the display, from its test dump.
long long WallFrames(const fs::path& dump) {
  std::ifstream in(dump / "wall.txt");
  for (std::string l; std::getline(in, l);)
    if (l.rfind("shown ", 0) == 0) return std::stoll(l.substr(6));
  return 0;
}

// `program` is relative to the stage folder: both programs run in it, as their own program
// folder (the first generation's binary lives in plugins/ but works in the folder above).
void RunIdle(benchmark::State& state, const fs::path& program) {
  OwnDisplay display;
  if (display.name.empty()) {
    state.SkipWithError("Xvfb does not start");
    return;
  }
  setenv("DISPLAY", display.name.c_str(), 1);
  const fs::path root = fs::temp_directory_path() / ("vidrella-idle-bench-" + std::to_string(getpid()));
  fs::create_directories(root / "data");
  fs::create_directories(root / "dump");
  {
    std::ofstream(root / "hosts.ini") << "[Hosts]\nadfeed=http://127.0.0.1:1\nlinktarget=http://127.0.0.1:1\n"
                                         "playlist.watchsite=http://127.0.0.1:1\n";
  }
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("VIDRELLA_TEST_DUMP", (root / "dump").c_str(), 1);
  setenv("VIDRELLA_HOSTS", (root / "hosts.ini").c_str(), 1);
  setenv("StartVidrella", "true", 1);
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  for (auto _ : state) {
    sys::SpawnOptions o;
    o.workingFolder = txt::FromUtf8(VIDRELLA_STAGE_DIR);
    sys::Process p = sys::Spawn(txt::FromUtf8((fs::path(VIDRELLA_STAGE_DIR) / program).string()), {}, o);
    if (p.pid <= 0) {
      state.SkipWithError("the program does not start");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    if (!sys::IsRunning(p)) {
      state.SkipWithError("the program ended during its start");
      break;
    }
    std::vector<int> pids = {int(p.pid)};
    for (int child : ChildrenOf(int(p.pid))) pids.push_back(child);
    const int server = display.pid;
    std::vector<long long> before;
    for (int pid : pids) before.push_back(CpuTicks(pid));
    const long long serverBefore = server ? CpuTicks(server) : -1;
    const long long framesBefore = WallFrames(root / "dump");
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const double scale = 100.0 / double(ticksPerSecond * kMeasureSeconds);
    for (size_t i = 0; i < pids.size(); ++i) {
      const long long after = CpuTicks(pids[i]);
      if (before[i] < 0 || after < 0) continue;
      const std::string name = i == 0 ? "main_pct" : "child" + std::to_string(i) + "_pct";
      state.counters[name] = double(after - before[i]) * scale;
      std::printf("%s pid %d: %.2f %% of a core at rest\n", program.filename().c_str(), pids[i],
                  double(after - before[i]) * scale);
    }
    if (serverBefore >= 0) {
      state.counters["xserver_pct"] = double(CpuTicks(server) - serverBefore) * scale;
      std::printf("X server: %.2f %% of a core\n", double(CpuTicks(server) - serverBefore) * scale);
    }
    const long long frames = WallFrames(root / "dump") - framesBefore;
    state.counters["wall_frames_per_s"] = double(frames) / kMeasureSeconds;
    state.SetIterationTime(kMeasureSeconds);
    for (size_t i = 1; i < pids.size(); ++i) kill(pids[i], SIGKILL);
    sys::KillProcess(p);
    sys::WaitForExit(p, 5000);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

void BM_IdleSecondGeneration(benchmark::State& state) { RunIdle(state, "Vidrella"); }
void BM_IdleFirstGeneration(benchmark::State& state) {
  RunIdle(state, fs::path("plugins") / "Vidrella");
}
BENCHMARK(BM_IdleSecondGeneration)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleFirstGeneration)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
