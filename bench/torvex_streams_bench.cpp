// GetStreams served from the answer cache against GetStreams that runs an extractor which
// answers at once, and that extractor on its own. Prints the medians and their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/text/text.h"
#include "plugins/torvex/torvex.h"

// Each benchmark here times one route to the same canned answer, so the differences between the
// medians come from the route. The set-up builds a throwaway program folder with a shell script as
// the extractor and makes it the working directory, which has to happen before any benchmark runs.
// The reporter collects the medians while the benchmarks print, and they are compared once all
// have finished.
extern "C" int GetStreams(const char16_t* url, const char16_t* text2, const char16_t* text3, char16_t* buffer);
extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path g_root;

// Adjacent literals join into one line of JSON. Every address in it starts with "h", which Call()
// relies on.
const char kAnswer[] =
    R"({"fulltitle": "Bench {clip}", "thumbnails": [{"url": "https://img.example/t.jpg"}], "formats": [)"
    R"({"url": "https://v.example/1080.webm", "ext": "webm", "width": 1920, "height": 1080, "acodec": "opus", "vcodec": "vp9"},)"
    R"({"url": "https://v.example/720.mp4", "ext": "mp4", "width": 1280, "height": 720, "acodec": "mp4a", "vcodec": "avc1"},)"
    R"({"url": "https://v.example/360.mp4", "ext": "mp4", "width": 640, "height": 360, "acodec": "mp4a", "vcodec": "avc1"},)"
    R"({"url": "https://v.example/hls.m3u8", "ext": "mp4", "width": 1920, "height": 1080, "acodec": "mp4a", "vcodec": "avc1"}]})";

void Prepare() {
  char pattern[] = "/tmp/torvex-bench-XXXXXX";
  if (!::mkdtemp(pattern)) std::abort();
  g_root = pattern;
  fs::create_directories(g_root / "program" / "plugins");
  fs::create_directories(g_root / "data");
  std::ofstream(g_root / "answer.json") << kAnswer << "\n";
  // The temporary stream closes at the end of the statement, so the script is complete before
  // anything executes it. `exec` turns the shell into cat, leaving a single process to wait for.
  std::ofstream(g_root / "program" / "plugins" / "extract") << "#!/bin/sh\nexec cat \"$BENCH_ANSWER\"\n";
  fs::permissions(g_root / "program" / "plugins" / "extract", fs::perms::owner_all);
  ::setenv("BENCH_ANSWER", (g_root / "answer.json").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  // g_root is absolute, so paths built from it still hold after this change of directory.
  if (::chdir((g_root / "program").c_str()) != 0) std::abort();
}

void Call(const std::u16string& url) {
  // Zeroed, so a call that writes nothing fails the check below instead of passing on leftovers.
  char16_t buffer[2501] = {};
  GetStreams(url.c_str(), u"", u"", buffer);
  if (buffer[0] != u'h') std::abort();  // the best address must be there
  benchmark::DoNotOptimize(buffer);
}

void BM_GetStreamsCached(benchmark::State& state) {
  const std::u16string url = u"https://video.example/watch?v=cached";
  // Asked once outside the timed loop, so the extractor's run is not counted.
  Call(url);
  for (auto _ : state) Call(url);
}

void BM_GetStreamsUncached(benchmark::State& state) {
  // Static because the library enters this function again for each repetition: a local counter
  // would restart at 1 and ask for addresses already answered.
  static int n = 0;
  for (auto _ : state) Call(u"https://video.example/watch?v=fresh" + txt::Str(++n));
}

// The extractor's own time: started at the same below-normal priority as the library starts
// it, waited for, its output thrown away.
void BM_ExtractorAlone(benchmark::State& state) {
  const std::string program = (g_root / "program" / "plugins" / "extract").string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  for (auto _ : state) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    ::setpriority(PRIO_PROCESS, id_t(pid), 10);
    int status;
    ::waitpid(pid, &status, 0);
  }
}

// Real time, because a child's work does not show in this process's processor time. The unit must
// stay microseconds: the reporter stores the adjusted figure and main() compares it with limits in
// microseconds.
BENCHMARK(BM_GetStreamsCached)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetStreamsUncached)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExtractorAlone)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

struct MedianReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> medians;  // microseconds
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Prepare();
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double cached = reporter.medians["BM_GetStreamsCached"];
  double uncached = reporter.medians["BM_GetStreamsUncached"];
  double alone = reporter.medians["BM_ExtractorAlone"];
  std::printf("\nGetStreams median: cached %.1f us, uncached %.1f us, extractor alone %.1f us\n", cached, uncached, alone);
  // A benchmark left out by a filter has no entry and reads as 0, which must not become the
  // divisor.
  if (cached > 0) std::printf("uncached / cached = %.1f\n", uncached / cached);
  // With the extractor alone at 3000 us, the uncached limit is 53000 us.
  std::printf("cached under 1 ms: %s; uncached under 50 ms plus the extractor's own time: %s\n",
              cached < 1000 ? "yes" : "NO", uncached < 50000 + alone ? "yes" : "NO");
  std::error_code ec;
  // The error code overload does not throw on a file system error, so a failed clean-up leaves the
  // exit status at 0.
  fs::remove_all(g_root, ec);
  return 0;
}
