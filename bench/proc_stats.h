// What the benchmarks of the running program read of its processes from /proc: processor time,
// wake-ups per thread, the process tree; and an X server of the benchmark's own, so that the
// server's processor time is the program's doing.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/xwin.h"
#include "tests/support/stage_files.h"

namespace procstats {

namespace fs = std::filesystem;

inline std::string Slurp(const std::string& path) { return staged::ReadAll(path); }

// utime + stime in clock ticks and the parent's id; ticks -1 when the process is gone.
struct StatLine {
  long long ticks = -1;
  int parent = 0;
};
inline StatLine ReadStat(int pid) {
  StatLine s;
  const std::string text = Slurp("/proc/" + std::to_string(pid) + "/stat");
  // The command name may hold spaces: the fields after it start behind its closing bracket.
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return s;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 4) s.parent = std::stoi(field);
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  s.ticks = utime + stime;
  return s;
}

// Proportional set size of a process in MB (its share of the pages it shares with others, the
// whole of the rest); -1 when it cannot be read.
inline double PssMb(int pid) {
  std::istringstream in(Slurp("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string l; std::getline(in, l);)
    if (l.rfind("Pss:", 0) == 0) return std::stod(l.substr(4)) / 1024.0;
  return -1;
}

// Where a process's proportional set size lies, mapping by mapping of /proc/PID/smaps, in kB
// by cause: "heap" (the main allocator's break area), "arenas" (the allocator's other arenas,
// 64 MB reservations), "stacks" (thread stacks: 8 MB and more with a guard page below),
// "anon" (other anonymous memory: the allocator's large blocks, pictures, buffers),
// "shm" (shared memory with the X server), "fonts", "gl" (mesa's drivers and
// shader compiler), "lib-dirty" (the libraries' private pages: relocations and their data),
// "lib" (the libraries' shared text), "self" (the program's own file), "other".
// `byFile` gets each file-backed mapping's share by file name.
struct PssCauses {
  std::map<std::string, double> kb;
  std::map<std::string, double> byFile;
  std::map<std::string, double> dirtyByFile;
};
inline PssCauses PssByCause(int pid) {
  PssCauses out;
  std::istringstream in(Slurp("/proc/" + std::to_string(pid) + "/smaps"));
  const std::string exe = [&] {
    std::error_code e;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", e).string();
  }();
  struct Area {
    unsigned long long start = 0, end = 0;
    std::string perms, name;
    double pss = 0, privateDirty = 0, privateClean = 0;
  };
  std::vector<Area> areas;
  for (std::string l; std::getline(in, l);) {
    const size_t dash = l.find('-');
    if (dash != std::string::npos && dash < 17 && l.find_first_not_of("0123456789abcdef") == dash) {
      Area a;
      std::istringstream head(l);
      std::string range, offset, device, inode;
      head >> range >> a.perms >> offset >> device >> inode;
      std::getline(head, a.name);
      a.name.erase(0, std::min(a.name.size(), a.name.find_first_not_of(' ')));
      a.start = std::stoull(range.substr(0, dash), nullptr, 16);
      a.end = std::stoull(range.substr(dash + 1), nullptr, 16);
      areas.push_back(a);
      continue;
    }
    if (areas.empty()) continue;
    auto field = [&](const char* key, double& into) {
      if (l.rfind(key, 0) == 0) into = std::stod(l.substr(std::string(key).size()));
    };
    field("Pss:", areas.back().pss);
    field("Private_Dirty:", areas.back().privateDirty);
    field("Private_Clean:", areas.back().privateClean);
  }
  auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
  for (size_t i = 0; i < areas.size(); ++i) {
    const Area& a = areas[i];
    const unsigned long long size = a.end - a.start;
    std::string cause;
    if (a.name == "[heap]") {
      cause = "heap";
    } else if (a.name.empty()) {
      const bool guardBelow = i > 0 && areas[i - 1].end == a.start && areas[i - 1].perms.rfind("---", 0) == 0 &&
                              areas[i - 1].name.empty();
      // glibc places each further arena at the start of a 64 MB reservation aligned to 64 MB; a
      // thread stack is one block with its guard page right below.
      if (a.start % (64ull << 20) == 0 && size < (64ull << 20)) cause = "arenas";
      else if (guardBelow && size >= (1ull << 20)) cause = "stacks";
      else cause = "anon";
    } else if (a.name == "[stack]") {
      cause = "stacks";
    } else if (has(a.name, "SYSV") || a.name.rfind("/dev/shm", 0) == 0 || a.name.rfind("/memfd:", 0) == 0) {
      cause = "shm";
    } else if (has(a.name, "/fonts/") || has(a.name, "fontconfig")) {
      cause = "fonts";
    } else if (has(a.name, "/dri/") || has(a.name, "libLLVM") || has(a.name, "libgallium") || has(a.name, "mesa") ||
               has(a.name, "libGL") || has(a.name, "libEGL")) {
      cause = "gl";
    } else if (a.name == exe) {
      cause = "self";
    } else if (a.name[0] == '/') {
      cause = has(a.name, ".so") ? "lib" : "other";
    } else {
      cause = "other";
    }
    double pss = a.pss;
    // A library's private pages (its relocated tables and data) count apart from its shared text.
    if (cause == "lib" || cause == "self" || cause == "gl") {
      const std::string file = a.name.substr(a.name.rfind('/') + 1);
      out.byFile[file] += a.pss;
      const double own = a.privateDirty;
      if (cause == "lib") {
        out.kb["lib-dirty"] += std::min(own, pss);
        out.dirtyByFile[file] += std::min(own, pss);
        pss -= std::min(own, pss);
      }
    }
    out.kb[cause] += pss;
  }
  return out;
}

// Context switches of each thread of the process, by thread id, with its name: the voluntary
// ones (a sleep or a wait that ended) and the preemptions.
struct ThreadWakeups {
  std::string name;
  long long count = 0;
  long long preempted = 0;
};
inline std::map<std::string, ThreadWakeups> Wakeups(int pid) {
  std::map<std::string, ThreadWakeups> threads;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream in(Slurp((task.path() / "status").string()));
    ThreadWakeups& t = threads[task.path().filename().string()];
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("Name:", 0) == 0) t.name = l.substr(l.find_first_not_of(" \t", 5));
      if (l.rfind("voluntary_ctxt_switches:", 0) == 0) t.count = std::stoll(l.substr(24));
      if (l.rfind("nonvoluntary_ctxt_switches:", 0) == 0) t.preempted = std::stoll(l.substr(27));
    }
  }
  return threads;
}

// The wake-ups between two readings: a thread started meanwhile counts from its start; one that
// ended meanwhile is not counted at all. The threads that woke at least once a second are
// listed in `busiest`.
inline double WakeupsPerSecond(const std::map<std::string, ThreadWakeups>& before,
                               const std::map<std::string, ThreadWakeups>& after, double seconds,
                               std::string& busiest) {
  long long total = 0;
  for (const auto& [id, t] : after) {
    auto it = before.find(id);
    const long long n = t.count - (it == before.end() ? 0 : it->second.count);
    total += n;
    if (double(n) / seconds >= 1.0) {
      char line[96];
      std::snprintf(line, sizeof line, " %s/%s %.1f", t.name.c_str(), id.c_str(), double(n) / seconds);
      busiest += line;
    }
  }
  return double(total) / seconds;
}

// All context switches (voluntary and preemptions) between two readings, per second.
inline double SwitchesPerSecond(const std::map<std::string, ThreadWakeups>& before,
                                const std::map<std::string, ThreadWakeups>& after, double seconds) {
  long long total = 0;
  for (const auto& [id, t] : after) {
    auto it = before.find(id);
    total += t.count + t.preempted - (it == before.end() ? 0 : it->second.count + it->second.preempted);
  }
  return double(total) / seconds;
}

// The process and all its descendants, parents before their children.
inline std::vector<int> ProcessTree(int root) {
  std::vector<std::pair<int, int>> all;  // pid, parent
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const StatLine s = ReadStat(std::stoi(name));
    if (s.ticks >= 0) all.emplace_back(std::stoi(name), s.parent);
  }
  std::vector<int> tree = {root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : all)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

// An X server of the benchmark's own, so that its processor time is the program's doing.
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
    if (number.empty()) return;
    name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  ~OwnDisplay() {
    // The connections of the benchmark's own go before their server.
    xwin::CloseConnection();
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace procstats
