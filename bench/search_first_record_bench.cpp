// The search road's latency: from the moment a portal's result page is served to the moment
// its first record stands in the video manager's results control. A search-manager process
// runs the real ravelo plug-in against a local server; this program owns the control.
//
// Run on an X display. The program is <stage>/Vidrella unless $VIDRELLA_SEARCH_MANAGER
// names another one that takes the same command line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
#include "vidrella2/core/search_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both ends of the measured interval come from this one steady clock, so their difference is not
// disturbed by changes to the system time.
int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::string Page() {
  std::string html = "<html><body><div class=\"sk_result\">\n";
  for (int n = 1; n <= 3; ++n)
    html += "<div class=\"v\"><img src=\"http://img.ravelo.com/t/" + std::to_string(n) +
            ".jpg\"><a href=\"http://v.ravelo.com/v_show/id_b" + std::to_string(n) +
            ".html\"></a><a title=\"Bench\"></a><span class=\"v-time\">01:00</span><label>plays:</label> "
            "<span>1</span></div>\n";
  return html + "</div></body></html>";
}

void BM_FirstRecordAfterPageServed(benchmark::State& state) {
  if (!xwin::Connection()) {
    state.SkipWithError("no X display");
    return;
  }
  const std::string folder = (std::filesystem::temp_directory_path() / ("vidrella-search-bench-" +
                                                                          std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  testsrv::Server server;
  std::atomic<int64_t> served{0};
  const std::string page = Page();
  server.Route("/search_video/q_bench_orderby_1_page_1", [&](const testsrv::Request&) {
    // Stamped when the request is handled, before the reply is returned, so sending the page
    // counts towards the latency.
    served.store(NowNs());
    return testsrv::Reply::Text(page);
  });
  // The second page holds no records, so just the three from the first page can be found.
  server.RouteReply("/search_video/q_bench_orderby_1_page_2",
                    testsrv::Reply::Text("<html><body><div class=\"no_result\"></div></body></html>"));
  testsrv::PointHosts(folder + "/hosts.ini", {{"ravelo_search", server.HostPort()}});
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  setenv("StartVidrella", "true", 1);
  const char* other = std::getenv("VIDRELLA_SEARCH_MANAGER");
  // An empty variable counts as unset.
  const txt::Text program = txt::U(other && *other ? other : std::string(VIDRELLA_STAGE_DIR) + "/Vidrella");

  std::vector<double> samples;
  for (auto _ : state) {
    // Cleared so that a round whose page was never requested fails the check below instead of
    // using the previous round's stamp.
    served.store(0);
    // A new window for each round: text left from the last one would end the polling at once.
    const xwin::WindowId results = xwin::CreatePlainWindow();
    v2::SearchManagerArgs a;
    a.searchText = u"bench";
    a.resultsEdit = results;
    a.hdSearchMode = 0;
    a.enabledPortals = u"100";
    sys::SpawnOptions o;
    o.workingFolder = txt::U(VIDRELLA_STAGE_DIR);
    sys::Process p = sys::Spawn(program, v2::BuildSearchManagerArguments(a), o);
    int64_t seen = 0;
    // Polls for up to 10 s. The pause of 200 microseconds can make a reading late by about that
    // much, little against a goal of 10 ms.
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
      if (xwin::TextLength(results) > 0) {
        seen = NowNs();
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    xwin::DestroyWindow(results);
    if (sys::WaitForExit(p, 3000) < 0) sys::KillProcess(p);
    // Waits once more, for a process that had to be killed.
    sys::WaitForExit(p, 1000);
    // Leaves the loop but not the function, so the folder is still removed and earlier samples are
    // still reported.
    if (!seen || !served.load()) {
      state.SkipWithError("no record arrived");
      break;
    }
    const double ms = double(seen - served.load()) / 1e6;
    samples.push_back(ms);
    // The library expects seconds: 8,500,000 ns become 8.5 ms and are passed as 0.0085.
    state.SetIterationTime(ms / 1000.0);
  }
  std::filesystem::remove_all(folder);
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  // With 21 samples this is index 10, the true middle; an even number would give the upper of the
  // two middle values.
  const double median = samples[samples.size() / 2];
  state.counters["median_ms"] = median;
  std::printf("first record after its page was served: median %.1f ms (min %.1f, max %.1f) over %zu searches "
              "(goal: 10 ms)\n",
              median, samples.front(), samples.back(), samples.size());
}
// Manual time, because an iteration also includes starting the process and waiting for it to end.
BENCHMARK(BM_FirstRecordAfterPageServed)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
