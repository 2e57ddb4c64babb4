// Round trip of one command record between two processes through the command channel on an
// X display: this process sends into its output control, an echo process (this program
// started again with --echo) takes it and sends it back into the input control, and this
// process polls until the echo is there. Each run reports the median round trip and the
// polling period both receivers used.
//
//   DISPLAY=:0 build/bench/channel_roundtrip_bench
//
// "send" uses SendCommand, which rests 1 ms after each write before it returns, as the
// programs expect; "append" uses the channel's append and take steps alone.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "vidrella2/core/command_channel.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
std::string gSelf;

void Poll(int microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

int Echo(xwin::WindowId in, xwin::WindowId out, int pollUs) {
  v2::Channel().parentOutputEdit = in;
  v2::Channel().parentInputEdit = out;
  auto idleSince = Clock::now();
  while (Clock::now() - idleSince < std::chrono::seconds(30)) {
    txt::Text t = v2::ReceiveCommand(1);
    if (t.empty()) {
      Poll(pollUs);
      continue;
    }
    idleSince = Clock::now();
    for (const auto& c : v2::SplitCommands(t)) {
      if (c.word == u"end") return 0;
      txt::Text record = c.word + txt::Text(1, v2::kWordSeparator) + c.argument;
      if (c.word == u"append") xwin::AppendText(out, record, txt::Text(1, v2::kRecordSeparator));
      else v2::SendCommand(record, 1);
    }
  }
  return 1;
}

void RoundTrip(benchmark::State& state, bool useSend) {
  int pollUs = int(state.range(0));
  if (!xwin::Connection()) {
    state.SkipWithError("no X display");
    return;
  }
  v2::CommandChannel& ch = v2::Channel();
  ch.mainOutputEdit = xwin::CreatePlainWindow();
  ch.mainInputEdit = xwin::CreatePlainWindow();
  std::vector<std::string> args{gSelf, "--echo", std::to_string(ch.mainOutputEdit),
                                std::to_string(ch.mainInputEdit), std::to_string(pollUs)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    state.SkipWithError("echo process did not start");
    return;
  }
  std::vector<double> samples;
  txt::Text word = useSend ? u"ping" : u"append";
  long n = 0;
  for (auto _ : state) {
    txt::Text record = word + txt::Text(1, v2::kWordSeparator) + txt::Str(++n);
    auto t0 = Clock::now();
    if (useSend) v2::SendCommand(record, 0);
    else xwin::AppendText(ch.mainOutputEdit, record, txt::Text(1, v2::kRecordSeparator));
    bool back = false;
    auto deadline = t0 + std::chrono::seconds(5);
    while (!back && Clock::now() < deadline) {
      back = !v2::ReceiveCommand(0).empty();
      if (!back) Poll(pollUs);
    }
    if (!back) {
      state.SkipWithError("no echo within 5 s");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  xwin::SetText(ch.mainOutputEdit, u"end" + txt::Text(1, v2::kWordSeparator));
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  xwin::DestroyWindow(ch.mainOutputEdit);
  xwin::DestroyWindow(ch.mainInputEdit);
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
  state.counters["p90_ms"] = samples[samples.size() * 9 / 10];
  state.counters["poll_period_us"] = pollUs;
}

void BM_SendCommandRoundTrip(benchmark::State& state) { RoundTrip(state, true); }
void BM_AppendTakeRoundTrip(benchmark::State& state) { RoundTrip(state, false); }

// Polling periods of both receivers: busy polling, 0.2 ms, 1 ms (a loop pass of the programs).
BENCHMARK(BM_SendCommandRoundTrip)->Arg(0)->Arg(200)->Arg(1000)->Iterations(500)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendTakeRoundTrip)->Arg(0)->Arg(200)->Arg(1000)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  gSelf = len > 0 ? std::string(self, size_t(len)) : std::string(argv[0]);
  if (argc == 5 && std::strcmp(argv[1], "--echo") == 0) {
    if (!xwin::Connection()) return 2;
    return Echo(std::strtoul(argv[2], nullptr, 10), std::strtoul(argv[3], nullptr, 10), std::atoi(argv[4]));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
