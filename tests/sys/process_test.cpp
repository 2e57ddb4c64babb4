#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/sys.h"
#include "tests/support/test_time.h"
#include "tests/sys/temp_folder.h"

using txt::Text;
using txt::U;

namespace {

std::string Slurp(const std::string& path) {
  auto b = sys::ReadFileBytes(U(path));
  return b ? *b : std::string("<missing>");
}

// True when `pid` is no longer our child, i.e. it was reaped and left no zombie.
bool Reaped(int pid) {
  int st;
  return waitpid(pid, &st, WNOHANG) == -1 && errno == ECHILD;
}

const Text kProbe = U(PROBE_PROGRAM);

}  // namespace

TEST(Spawn, ArgumentsArriveVerbatimWithoutAShell) {
  TempFolder t;
  std::vector<Text> args = {U(t / "args.txt"), u"two words", u"\"quoted\"", u"it's", u"back\\slash",
                            u"$HOME", u"*", u"", u"; echo injected", u"ünïcödé"};
  sys::Process p = sys::Spawn(kProbe, args);
  ASSERT_GT(p.pid, 0);
  EXPECT_EQ(sys::WaitForExit(p, 10000), 0);
  std::string expected;
  for (size_t i = 1; i < args.size(); ++i) expected += txt::N(args[i]) + "\n";
  expected += "nice=" + std::to_string(getpriority(PRIO_PROCESS, 0)) + "\n";
  EXPECT_EQ(Slurp(t / "args.txt"), expected);
  EXPECT_TRUE(Reaped(p.pid));
  sys::CloseProcess(p);
}

TEST(Spawn, ExitCodesAndEnd) {
  for (int code : {0, 3, 255}) {
    sys::Process p = sys::Spawn(kProbe, {u"-", U("exit=" + std::to_string(code))});
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(sys::WaitForExit(p, 10000), code);
    EXPECT_EQ(sys::ExitCode(p), code);
    EXPECT_FALSE(sys::IsRunning(p));
    sys::CloseProcess(p);
  }

  sys::Process slow = sys::Spawn(kProbe, {u"-", u"sleep=300"});
  ASSERT_GT(slow.pid, 0);
  EXPECT_TRUE(sys::IsRunning(slow));
  EXPECT_EQ(sys::WaitForExit(slow, 0), -1);  // still running: a bounded wait gives up
  EXPECT_FALSE(sys::ExitCode(slow).has_value());
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = !sys::IsRunning(slow);
    if (!ended) sys::Delay(10);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(sys::ExitCode(slow), 0);
  EXPECT_TRUE(Reaped(slow.pid));

  sys::Process killed = sys::Spawn(kProbe, {u"-", u"sleep=20000"});
  ASSERT_GT(killed.pid, 0);
  sys::KillProcess(killed);
  EXPECT_FALSE(sys::IsRunning(killed));
  EXPECT_FALSE(sys::ExitCode(killed).has_value());  // ended by a signal
  EXPECT_EQ(sys::WaitForExit(killed, 100), -1);
  EXPECT_TRUE(Reaped(killed.pid));
}

TEST(Spawn, ClosedRunningProcessIsReapedLater) {
  sys::Process p = sys::Spawn(kProbe, {u"-", u"sleep=100"});
  ASSERT_GT(p.pid, 0);
  int pid = p.pid;
  sys::CloseProcess(p);
  bool reaped = false;
  for (int i = 0; i < 500 && !reaped; ++i) {
    sys::Delay(10);
    sys::Process other = sys::Spawn(kProbe, {u"-"});  // starting another reaps the earlier one
    sys::WaitForExit(other, 10000);
    sys::CloseProcess(other);
    reaped = Reaped(pid);
  }
  EXPECT_TRUE(reaped);
}

TEST(Spawn, OptionsOutputFolderAndPriority) {
  TempFolder t;
  sys::SpawnOptions o;
  o.captureOutput = true;
  o.idlePriority = true;
  o.workingFolder = U(t.path);
  sys::Process p = sys::Spawn(kProbe, {u"rel.txt", u"a"}, o);
  ASSERT_GT(p.pid, 0);
  ASSERT_GE(p.outputFd, 0);
  std::string out;
  bool open = true;
  // At idle priority on a busy machine the child may wait long for its turn.
  for (int i = 0; i < 1200 && open; ++i) open = sys::ReadOutput(p, out, 50);
  EXPECT_FALSE(open);
  EXPECT_EQ(out, "out\nerr\n");
  EXPECT_EQ(sys::WaitForExit(p, 60000), 0);
  EXPECT_EQ(Slurp(t / "rel.txt"), "a\nnice=" + std::to_string(sys::IdleNiceness()) + "\n");
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), sys::NormalNiceness());  // our own priority is untouched
  sys::CloseProcess(p);
  EXPECT_EQ(p.outputFd, -1);
}

namespace {

// The niceness of every thread of a process, from /proc.
std::vector<int> ThreadNiceness(int pid) {
  std::vector<int> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    const std::string stat = Slurp((e.path() / "stat").string());
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 2));
    std::string f;
    for (int i = 0; i < 17 && fields >> f; ++i) {
    }
    out.push_back(std::stoi(f));  // the 17th field after the name: nice
  }
  return out;
}

}  // namespace

// A program that worked shows its processor time; lowered, all its threads run at idle.
TEST(Spawn, ProcessorTimeAndIdlePriorityOfARunningProgram) {
  sys::Process p = sys::Spawn(kProbe, {u"-", u"thread", u"spin=300", u"sleep=30000"});
  ASSERT_GT(p.pid, 0);
  // The probe spins 300 ms by its own precise clock; the kernel's figure counts in clock ticks
  // and may lag it by a tick or two.
  const int64_t lag = 2 * 1000 / std::max(1L, sysconf(_SC_CLK_TCK));
  int64_t used = 0;
  testtime::Until(20000, [&] { return (used = sys::CpuMilliseconds(p.pid)) >= 300 - lag; });
  EXPECT_GE(used, 300 - lag);
  EXPECT_LT(used, 5000);
  const int normal = sys::NormalNiceness(), idle = sys::IdleNiceness();
  EXPECT_EQ(ThreadNiceness(p.pid), (std::vector<int>{normal, normal}));
  EXPECT_TRUE(sys::LowerToIdlePriority(p.pid));
  EXPECT_EQ(ThreadNiceness(p.pid), (std::vector<int>{idle, idle}));
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), normal);  // ours is untouched
  sys::KillProcess(p);
  sys::WaitForExit(p, 10000);
  sys::CloseProcess(p);
  EXPECT_EQ(sys::CpuMilliseconds(999999999), -1);
  EXPECT_FALSE(sys::LowerToIdlePriority(999999999));
}

// Two programs that share one processor each wait for it half the time: that waiting counts as
// activity, so a starved program is not taken for a stuck one.
TEST(Spawn, TimeWaitingForAProcessorCountsAsActive) {
  if (::access("/proc/self/schedstat", R_OK) != 0) GTEST_SKIP() << "the kernel keeps no scheduling figures";
  cpu_set_t one;
  CPU_ZERO(&one);
  ASSERT_EQ(sched_getaffinity(0, sizeof one, &one), 0);
  int core = 0;
  while (core < CPU_SETSIZE && !CPU_ISSET(core, &one)) ++core;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  sys::Process a = sys::Spawn(kProbe, {u"-", u"spin=60000"});
  sys::Process b = sys::Spawn(kProbe, {u"-", u"spin=60000"});
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);
  EXPECT_EQ(sched_setaffinity(a.pid, sizeof one, &one), 0);
  EXPECT_EQ(sched_setaffinity(b.pid, sizeof one, &one), 0);
  const int64_t cpuBefore = sys::CpuMilliseconds(a.pid), activeBefore = sys::ActiveMilliseconds(a.pid);
  int64_t cpu = cpuBefore, active = activeBefore;
  for (int i = 0; i < 3000 && cpu - cpuBefore < 300; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cpu = sys::CpuMilliseconds(a.pid);
    active = sys::ActiveMilliseconds(a.pid);
  }
  EXPECT_GE(cpu - cpuBefore, 300);
  EXPECT_GE((active - activeBefore) - (cpu - cpuBefore), 100) << "cpu " << cpu << " active " << active;
  for (sys::Process* p : {&a, &b}) {
    sys::KillProcess(*p);
    sys::WaitForExit(*p, 10000);
    sys::CloseProcess(*p);
  }
  EXPECT_EQ(sys::ActiveMilliseconds(999999999), -1);
}

TEST(Spawn, ProgramPathsResolveAndMissingProgramsFail) {
  // "X.exe" runs program "X"; a mixed-case folder is found.
  std::string probe = PROBE_PROGRAM;
  std::string folder = probe.substr(0, probe.rfind('/'));
  std::string name = probe.substr(probe.rfind('/') + 1);
  sys::Process p = sys::Spawn(U(folder + "\\" + name + ".EXE"), {u"-", u"exit=7"});
  ASSERT_GT(p.pid, 0);
  EXPECT_EQ(sys::WaitForExit(p, 10000), 7);

  TempFolder t;
  sys::WriteFileAtomic(U(t / "notexec"), "#!/bin/sh\nexit 0\n");  // not executable
  for (Text missing : {U(t / "nothing.exe"), U(t / "notexec"), Text(u"no-such-program-anywhere")}) {
    sys::Process m = sys::Spawn(missing, {});
    EXPECT_EQ(m.pid, -1) << txt::N(missing);
    EXPECT_FALSE(sys::IsRunning(m));
    EXPECT_EQ(sys::WaitForExit(m, 10), -1);
  }
}

TEST(Library, ResolvesOpensAndCallsByName) {
  std::string path = PROBE_LIBRARY;  // ".../ProbeLib.so"
  std::string folder = path.substr(0, path.rfind('/'));
  sys::Library lib = sys::OpenLibrary(U(folder + "\\probelib.DLL"));
  ASSERT_TRUE(lib);
  EXPECT_EQ((sys::CallByName<int>(lib, "ProbeAdd", 2, 3)), 5);
  EXPECT_EQ(sys::LibrarySymbol(lib, "NoSuchFunction"), nullptr);
  EXPECT_EQ((sys::CallByName<int>(lib, "NoSuchFunction", 2, 3)), 0);
  sys::CloseLibrary(lib);
  EXPECT_FALSE(lib);

  sys::Library missing = sys::OpenLibrary(U(folder + "/missing.dll"));
  EXPECT_FALSE(missing);
  EXPECT_EQ(sys::LibrarySymbol(missing, "ProbeAdd"), nullptr);
  EXPECT_EQ((sys::CallByName<int>(missing, "ProbeAdd", 2, 3)), 0);
  // A bare name is a file in the program folder, never a system library of that name.
  EXPECT_FALSE(sys::OpenLibrary(u"libc.so.6"));
  // A file that is not a library fails cleanly.
  TempFolder t;
  sys::WriteFileAtomic(U(t / "bad.so"), "not an ELF file");
  EXPECT_FALSE(sys::OpenLibrary(U(t / "bad.dll")));
}
