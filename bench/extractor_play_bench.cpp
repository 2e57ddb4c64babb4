// A first play through the extractor: a portal's results whose pages no plug-in claims, so that
// the program hands each page to the extractor (the system's yt-dlp behind plugins/extract) and
// plays the stream it names. Each round runs the extractor on its own on one page, exactly as the
// program runs it (same arguments, same lowered priority), and then presses that page's tile in
// the staged program until the player asks the local server for the stream. Reported: the
// extractor's own time, click to stream request, and what the program adds (goal: at most
// 300 ms).
//
// At lowered priority on a busy machine the extractor's time varies from one run to the next by
// far more than the program adds, so the extractor's run inside the program is timed as well
// (from its process appearing to its end, looked at every 2 ms): what the program adds is click
// to stream request less that run.
//
// Run on an X display: tests/support/on-test-display build-bench/bench/extractor_play_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/support/test_server.h"
// Xlib last: its macros clash with names above.
#include "bench/program_run.h"

extern char** environ;

namespace {

using benchrun::Clock;

constexpr int kRounds = 3;
// The extractor runs below normal priority in the program; alone it runs the same.
constexpr int kExtractorNice = 10;
const char* const kTitles[kRounds] = {"Red harbour", "Blue harbour", "Green harbour"};

// The stream requests the player sends (the extractor's own look at a stream, if any, does not
// count): when the first came for each clip.
struct Streams {
  std::mutex m;
  std::map<std::string, Clock::time_point> first;
  std::map<std::string, int> byExtractor;
  void Note(const testsrv::Request& r) {
    std::lock_guard<std::mutex> lock(m);
    // yt-dlp sends a browser's agent; the player sends its own.
    if (r.Agent().rfind("Mozilla/", 0) == 0) {
      ++byExtractor[r.path];
      return;
    }
    first.emplace(r.path, Clock::now());
  }
  std::optional<Clock::time_point> At(const std::string& path) {
    std::lock_guard<std::mutex> lock(m);
    auto it = first.find(path);
    return it == first.end() ? std::nullopt : std::optional<Clock::time_point>(it->second);
  }
};

// The extractor's processes the program starts: when each (by its page) was first and last seen.
struct ExtractorWatch {
  std::mutex m;
  std::map<std::string, std::pair<Clock::time_point, Clock::time_point>> seen;
  std::atomic<bool> stop{false};
  std::thread thread;
  explicit ExtractorWatch(int parent) {
    thread = std::thread([this, parent] {
      while (!stop.load()) {
        for (const auto& e : std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
          const std::string name = e.path().filename().string();
          if (name.find_first_not_of("0123456789") != std::string::npos) continue;
          const std::string stat = benchrun::ReadAll(e.path().string() + "/stat");
          const size_t close = stat.rfind(')');
          if (close == std::string::npos || close + 4 >= stat.size()) continue;
          if (std::atoi(stat.c_str() + stat.find(' ', close + 2) + 1) != parent) continue;
          std::string cmd = benchrun::ReadAll(e.path().string() + "/cmdline");
          if (cmd.find("--dump-json") == std::string::npos) continue;
          const std::string page = cmd.substr(cmd.rfind('\0', cmd.size() - 2) + 1);
          std::lock_guard<std::mutex> lock(m);
          auto [it, fresh] = seen.try_emplace(page, Clock::now(), Clock::now());
          if (!fresh) it->second.second = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~ExtractorWatch() {
    stop = true;
    thread.join();
  }
  // First and last seen of the run for `page`; nullopt when it was not seen.
  std::optional<std::pair<Clock::time_point, Clock::time_point>> Run(const std::string& page) {
    std::lock_guard<std::mutex> lock(m);
    for (const auto& [cmd, times] : seen)
      if (cmd.find(page) != std::string::npos) return times;
    return std::nullopt;
  }
};

// The extractor alone on `page`, as the program runs it; its time in ms, -1 when it failed.
double ExtractorAlone(const std::string& program, const std::string& page) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {program, "--dump-json", "--no-check-certificate", "--", page};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  setpriority(PRIO_PROCESS, id_t(pid), kExtractorNice);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? benchrun::MsSince(start) : -1;
}

// One start of the program: per round the extractor alone, then the tile of the same page.
std::string OneRun(benchrun::Folder& f, testsrv::Server& server, Streams& streams, std::vector<double>& alone,
                   std::vector<double>& inProgram, std::vector<double>& program) {
  benchrun::Running r = benchrun::Start(f, "Ravelo;ravelo.dll;1\n");
  benchrun::Quitter quitter{r};
  if (!r.ok) return "the program did not start";
  ExtractorWatch watch(int(r.main.pid));
  if (!benchrun::SearchUntilWallStill(f, "harbour", 6)) return "the wall did not fill";
  std::optional<xwin::Geometry> wall = xwin::GetGeometry(r.vmWindow);
  for (int round = 0; round < kRounds; ++round) {
    const std::string page = server.Url("/watch/WALL" + std::to_string(round) + ".html");
    const std::string clip = "/media/clip" + std::to_string(round) + ".mp4";
    const double own = ExtractorAlone(f.program + "/plugins/extract", page);
    if (own < 0) return "the extractor alone did not answer";
    const staged::TilePlace tile =
        wall ? staged::TileOnScreen(f, wall->rootX, wall->rootY, kTitles[round]) : staged::TilePlace{};
    if (tile.x < 0) return "no tile";
    xinput::MovePointer(tile.x, tile.y);
    if (!f.WaitFor([&] { return f.Value("wall.txt", "hover") == kTitles[round]; }, 10000)) return "no hover";
    const Clock::time_point pressed = benchrun::LeftClick();
    if (!f.WaitFor([&] { return streams.At(clip).has_value(); }, 120000, 5)) return "no stream request";
    const double click = std::chrono::duration<double, std::milli>(*streams.At(clip) - pressed).count();
    const auto run = watch.Run(page);
    if (!run) return "the extractor's run in the program was not seen";
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    const double inside = ms(run->first, run->second);
    alone.push_back(own);
    inProgram.push_back(inside);
    program.push_back(click);
    std::fprintf(stderr,
                 "round %d: extractor alone %.0f ms, in the program %.0f ms; click to stream request %.0f ms (click to "
                 "the extractor's start %.0f ms, its end to the stream request %.0f ms)\n",
                 round, own, inside, click, ms(pressed, run->first), ms(run->second, *streams.At(clip)));
    // Back to the wall for the next tile: a right click on the clip leaves the play view.
    const xwin::WindowId player = staged::PlayerWindow(f);
    if (!benchrun::LeavePlayView(f, player, 30000))
      return "the play view was not left";
    // The next tile is looked up by its place once the wall stands still again.
    if (!f.WaitFor([&] { return f.Value("wall.txt", "moving") == "0"; }, 60000))
      return "the wall did not settle after the play view";
  }
  return {};
}

void BM_FirstPlayThroughExtractor(benchmark::State& state) {
  benchrun::Folder f;
  const std::string clip = benchrun::PlayableClip(state, f);
  if (clip.empty()) return;
  testsrv::Server server;
  Streams streams;
  const std::string host = server.HostPort();
  // The portal's results link to pages on the local server, which no plug-in claims.
  std::string results = benchrun::ReplaceAll(staged::Fixture("wall/ravelo-wall-page1.html"), "{{HOST}}", host);
  for (int n = 0; n < 6; ++n)
    results = benchrun::ReplaceAll(results, "http://v.ravelo.com/v_show/id_WALL" + std::to_string(n) + "==.html",
                                   "http://" + host + "/watch/WALL" + std::to_string(n) + ".html");
  server.RouteReply("/search_video/q_harbour_orderby_1_page_1", testsrv::Reply::Text(results));
  server.RouteReply("/search_video/q_harbour_orderby_1_page_2",
                    testsrv::Reply::Text(staged::Fixture("wall/ravelo-wall-empty.html")));
  for (const char* p : {"red43.jpg", "blue169.jpg", "solidred.jpg"})
    server.RouteReply(std::string("/p/") + p, testsrv::Reply::Text(staged::Fixture(std::string("wall/") + p), "image/jpeg"));
  server.RouteReply("/p/green34.png", testsrv::Reply::Text(staged::Fixture("wall/green34.png"), "image/png"));
  for (int n = 0; n < 6; ++n) {
    const std::string media = "/media/clip" + std::to_string(n) + ".mp4";
    server.RouteReply("/watch/WALL" + std::to_string(n) + ".html",
                      testsrv::Reply::Text("<html><head><title>Harbour " + std::to_string(n) +
                                           "</title></head><body><video src=\"" + server.Url(media) +
                                           "\" controls></video></body></html>"));
    server.Route(media, [&streams, &clip](const testsrv::Request& r) {
      streams.Note(r);
      return testsrv::Reply::Text(clip, "video/mp4");
    });
  }
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"ravelo_streams", host},
                                              {"ravelo_stats", host}, {"adfeed", host}});
  std::vector<double> alone, inProgram, program;
  for (auto _ : state) {
    // Every start looks its pages up afresh: nothing in the answer cache.
    std::error_code ec;
    std::filesystem::remove_all(f.data, ec);
    std::filesystem::create_directories(f.data);
    for (const char* file : {"/wall.txt", "/main.log"}) std::filesystem::remove(f.dump + file, ec);
    const size_t before = program.size();
    const std::string failure = OneRun(f, server, streams, alone, inProgram, program);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    {
      std::lock_guard<std::mutex> lock(streams.m);
      streams.first.clear();
    }
    double added = 0;
    for (size_t i = before; i < program.size(); ++i) added += program[i] - inProgram[i];
    state.SetIterationTime(added / 1000.0 / double(program.size() - before));
  }
  if (program.empty()) return;
  using benchrun::Median;
  std::vector<double> added, addedToAlone;
  for (size_t i = 0; i < program.size(); ++i) {
    added.push_back(program[i] - inProgram[i]);
    addedToAlone.push_back(program[i] - alone[i]);
  }
  state.counters["extractor_alone_ms"] = Median(alone);
  state.counters["extractor_in_program_ms"] = Median(inProgram);
  state.counters["click_to_stream_ms"] = Median(program);
  state.counters["program_adds_ms"] = Median(added);
  state.counters["click_less_alone_ms"] = Median(addedToAlone);
  std::printf("extractor alone: median %.0f ms, in the program %.0f ms; click to stream request: median %.0f ms; the "
              "program adds a median %.0f ms to its extractor's run (goal <= 300 ms), %.0f ms to the extractor alone\n",
              Median(alone), Median(inProgram), Median(program), Median(added), Median(addedToAlone));
}
BENCHMARK(BM_FirstPlayThroughExtractor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
