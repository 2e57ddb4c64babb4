// Loopback download of a 50 MB body: the internet layer against the curl command-line tool on
// the same server in the same run. Prints both throughputs and ours as a share of curl's;
// the internet layer should reach at least 80 %.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/inet.h"
#include "platform/text/text.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace {

constexpr size_t kBodyBytes = 50u << 20;

testsrv::Server& Server() {
  static testsrv::Server server;
  static bool routed = [] {
    testsrv::Reply r;
    r.contentType = "application/octet-stream";
    r.sharedBody = std::make_shared<const std::string>(testsrv::PatternBytes(0, kBodyBytes));
    server.RouteReply("/body", r);
    return true;
  }();
  (void)routed;
  return server;
}

void InetLayer(benchmark::State& state) {
  std::u16string url = Server().UrlU("/body");
  InetHandle* session = InetOpen(u"bench", INET_ACCESS_DIRECT, nullptr);
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    InetHandle* r = InetOpenUrl(session, url.c_str(), nullptr, INET_FLAG_RELOAD);
    size_t total = 0;
    uint32_t n = 0;
    while (r && InetReadFile(r, buffer.data(), static_cast<uint32_t>(buffer.size()), &n) && n > 0) total += n;
    if (r) InetCloseHandle(r);
    if (total != kBodyBytes) state.SkipWithError("short body");
  }
  InetCloseHandle(session);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}

// Runs curl and returns its own measured speed (bytes/s), so that its process start does not
// count against it; 0 on failure.
double RunCurl(const std::string& url) {
  int out[2];
  if (pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {"curl", "-s", "--noproxy", "*", "-o", "/dev/null", "-w", "%{speed_download}", url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return std::atof(text.c_str());
}

void CurlCommandLine(benchmark::State& state) {
  std::string url = Server().Url("/body");
  double speedSum = 0;
  for (auto _ : state) {
    double speed = RunCurl(url);
    if (speed <= 0) state.SkipWithError("curl failed");
    speedSum += speed;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
  // curl's own figure, without its process start.
  state.counters["curl_bytes_per_second"] = benchmark::Counter(speedSum / static_cast<double>(state.iterations()));
}

BENCHMARK(InetLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(CurlCommandLine)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Console output as usual, plus the comparison at the end.
class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the runs come first, then their aggregates: the median stands for them
    // all, and the mean, spread and variation rows are no speeds.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      std::string name = run.benchmark_name();
      auto it = run.counters.find("curl_bytes_per_second");
      if (it != run.counters.end()) curl = it->second.value;
      else if (name.rfind("InetLayer", 0) == 0) {
        double seconds = run.GetAdjustedRealTime() / 1000.0;  // reported in milliseconds
        if (seconds > 0) inet = static_cast<double>(kBodyBytes) / seconds;
      }
    }
  }
  double inet = 0, curl = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Server().Running()) {
    std::fprintf(stderr, "cannot start the local server\n");
    return 1;
  }
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.inet > 0 && reporter.curl > 0) {
    double ratio = reporter.inet / reporter.curl;
    std::printf("\ninternet layer: %.1f MB/s\ncurl tool:      %.1f MB/s\nratio:          %.2f (%s the 0.80 floor)\n",
                reporter.inet / 1e6, reporter.curl / 1e6, ratio, ratio >= 0.8 ? "meets" : "BELOW");
    return ratio >= 0.8 ? 0 : 3;
  }
  return 0;
}
