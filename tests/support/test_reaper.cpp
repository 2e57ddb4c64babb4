// Runs one test program and makes sure nothing it started outlives it:
//   vidrella_test_reaper <program> [arguments...]
// The reaper adopts every process the test leaves behind (it is the child subreaper of all of
// them, grandchildren and daemons that left their parent included). Once the test has ended,
// a process that still runs after a short grace is named on the error output and killed, and
// the test fails even if its own checks passed. A signal to the reaper (ctest's time-out) ends
// the whole tree the same way.
//
// Every process started under it carries VIDRELLA_TEST_BUILD, the build folder, so that the
// suite's last check (tests/support/no-stray-processes) finds any that escaped.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_time.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t gSignal = 0;

void OnSignal(int s) { gSignal = s; }

struct Proc {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = '?';
};

// A file of /proc, "" when it cannot be read. Plain reads: a process that ends while its file
// is read makes the read fail (ESRCH), which the standard streams would throw.
std::string ReadProcFile(const std::filesystem::path& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return out;
}

// Every process of the machine with its parent and state (from /proc/<pid>/stat).
std::vector<Proc> AllProcesses() {
  std::vector<Proc> out;
  std::error_code e;
  for (auto it = std::filesystem::directory_iterator("/proc", e); !e && it != std::filesystem::directory_iterator();
       it.increment(e)) {
    const auto& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadProcFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    Proc p;
    p.pid = atoi(name.c_str());
    p.state = stat[close + 2];
    p.parent = atoi(stat.c_str() + close + 4);
    out.push_back(p);
  }
  return out;
}

// The processes below the reaper that still run (zombies have ended).
std::vector<pid_t> RunningDescendants() {
  const std::vector<Proc> all = AllProcesses();
  std::set<pid_t> tree = {getpid()};
  std::vector<pid_t> running;
  for (bool grew = true; grew;) {
    grew = false;
    for (const Proc& p : all) {
      if (tree.count(p.parent) && !tree.count(p.pid)) {
        tree.insert(p.pid);
        grew = true;
        if (p.state != 'Z' && p.state != 'X') running.push_back(p.pid);
      }
    }
  }
  return running;
}

// "name, state, command line" from /proc. The name stays when the command line is gone: a
// process on its way out has given back its memory, and with it its arguments.
std::string Describe(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::string s = ReadProcFile(dir + "/cmdline");
  while (!s.empty() && s.back() == '\0') s.pop_back();
  for (char& c : s) {
    if (c == '\0') c = ' ';
  }
  const std::string stat = ReadProcFile(dir + "/stat");
  const size_t open = stat.find('('), close = stat.rfind(')');
  std::string out = open != std::string::npos && close != std::string::npos && close > open
                        ? stat.substr(open, close - open + 1) + " state " + stat.substr(close + 2, 1)
                        : std::string("(gone)");
  return out + ": " + s;
}

// A process without an address space can no longer run any code of its own: it is in the
// middle of ending (a large sanitizer process on a busy machine can take a while to hand
// its memory back). The kernel shows no Vm lines for it.
bool Ending(pid_t pid) {
  const std::string status = ReadProcFile("/proc/" + std::to_string(pid) + "/status");
  return !status.empty() && status.find("\nVmSize:") == std::string::npos;
}

// Collects every ended child, the adopted ones included; the direct child's status into
// `status` when it is among them.
void Reap(pid_t child, int& status, bool& childEnded) {
  for (;;) {
    int s = 0;
    const pid_t p = waitpid(-1, &s, WNOHANG);
    if (p <= 0) return;
    if (p == child) {
      status = s;
      childEnded = true;
    }
  }
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Sends `sig` to every running descendant, again as long as new ones appear, for `ms`; true
// once none is left. Without a signal, processes already ending get `endingMs` instead.
bool EndAll(int sig, int ms, pid_t child, int& status, bool& childEnded, int endingMs = 0) {
  const auto start = Clock::now();
  for (auto end = start + std::chrono::milliseconds(ms);;) {
    Reap(child, status, childEnded);
    const std::vector<pid_t> left = RunningDescendants();
    if (left.empty()) return true;
    const bool allEnding = std::all_of(left.begin(), left.end(), Ending);
    if (Clock::now() >= end && !(allEnding && Clock::now() < start + std::chrono::milliseconds(endingMs))) return false;
    if (sig) {
      for (pid_t p : left) kill(p, sig);
    }
    Pause(50);
  }
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
    return 2;
  }
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    perror("vidrella_test_reaper: PR_SET_CHILD_SUBREAPER");
    return 2;
  }
  setenv("VIDRELLA_TEST_BUILD", VIDRELLA_BUILD_DIR, 1);

  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);

  // Each test is a session of its own. Where the scheduler shares the machine out by session,
  // as a desktop does between the programs a user starts, a test and everything it starts get
  // one fair part of it beside whatever else runs; within it, the program's background
  // processes give way only to the test's own. Out of the terminal's process group, the tree
  // learns of an interrupt or a stopped ctest from its parent's end instead.
  const pid_t starter = getppid();
  setsid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != starter) gSignal = SIGTERM;

  const pid_t child = fork();
  if (child < 0) {
    perror("vidrella_test_reaper: fork");
    return 2;
  }
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    execvp(argv[1], argv + 1);
    perror("vidrella_test_reaper: exec");
    _exit(127);
  }

  int status = 0;
  bool childEnded = false;
  bool forwarded = false;
  while (!childEnded) {
    if (gSignal && !forwarded) {
      // The whole tree, not the child alone: a shell between the reaper and the test acts on
      // a signal only once its own child has ended.
      for (pid_t p : RunningDescendants()) kill(p, gSignal);
      forwarded = true;
    }
    int s = 0;
    const pid_t p = waitpid(-1, &s, 0);
    if (p == child) {
      status = s;
      childEnded = true;
    } else if (p < 0 && errno == ECHILD) {
      break;
    }
  }

  // What the test's own ending leaves for a moment (a process that is on its way out, a
  // server told to stop) is given time to end by itself.
  const int graceMs = gSignal ? 0 : testtime::Ms(5000);
  bool clean = EndAll(0, graceMs, child, status, childEnded, gSignal ? 0 : testtime::Ms(60000));
  if (!clean) {
    for (pid_t p : RunningDescendants()) {
      fprintf(stderr, "vidrella_test_reaper: the test left process %d running: %s\n", static_cast<int>(p),
              Describe(p).c_str());
    }
    if (!EndAll(SIGTERM, 3000, child, status, childEnded)) EndAll(SIGKILL, 10000, child, status, childEnded);
  }
  if (gSignal) return 128 + gSignal;
  const int code = ExitCode(status);
  if (!clean && code == 0) {
    fprintf(stderr, "vidrella_test_reaper: failed: processes outlived the test\n");
    return 1;
  }
  return code;
}
