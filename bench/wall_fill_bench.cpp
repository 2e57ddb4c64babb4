// From a search typed into the main window to a full wall: three portals served by a local
// server (ravelo 3 pages of 20 plus an HD page of 5 of them, kaptero 2 pages of 10, belvix 2
// pages of 12: 104 results with their pictures), the staged program started afresh for every
// search. Reported: Enter to the last page with results served, that page to the wall showing
// every tile on the screen textured (goal: under 1 s), Enter to the full wall, and the result page addresses
// the portals asked for more than once (goal: none).
//
// Run on an X display: tests/support/on-test-display build-bench/bench/wall_fill_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "tests/support/test_server.h"
// Xlib last: its macros clash with names above.
#include "bench/program_run.h"

namespace {

using benchrun::Clock;

constexpr int kRavelo = 60, kRaveloHd = 5, kKaptero = 20, kBelvix = 24;
constexpr int kAll = kRavelo + kKaptero + kBelvix;

std::string Picture(const char* name) {
  return staged::Fixture(std::string("wall/") + name);
}

std::string HtmlPage(const std::vector<std::string>& blocks) {
  if (blocks.empty()) return "<html><body><div class=\"no_result\"></div></body></html>";
  std::string html = "<html><body><div class=\"sk_result\">\n";
  for (const std::string& b : blocks) html += b + "\n";
  return html + "</div></body></html>";
}

std::string RaveloBlock(const std::string& host, int n) {
  return "<div class=\"v\"><img src=\"http://" + host + "/p/red43.jpg\"><a href=\"http://v.ravelo.com/v_show/id_R" +
         std::to_string(n) + "==.html\"></a><a title=\"Ravelo " + std::to_string(n) +
         "\"></a><span class=\"v-time\">01:00</span><label>plays:</label> <span>" + std::to_string(n) + "</span>" +
         (n < kRaveloHd ? "<i class=\"ico__HD\"></i>" : "") + "</div>";
}

std::string BelvixBlock(const std::string& host, int n) {
  return "<div class=\"v\"><img src=\"http://" + host + "/p/blue169.jpg\"><a href=\"//www.belvix.com/v/B" +
         std::to_string(n) + "==.html\"></a><a title=\"Belvix " + std::to_string(n) +
         "\"></a><span class=\"v-time\">02:00</span><label>views</label> <span>" + std::to_string(n) + "</span></div>";
}

// kaptero answers JSON whose "html" holds escaped markup.
std::string KapteroPage(const std::string& host, int first, int count) {
  if (count == 0) return "{\"html\":\"<div class=\\\"empty\\\">No results<\\/div>\",\"count\":0}";
  std::string html = "{\"html\":\"<div class=\\\"list\\\">";
  for (int n = first; n < first + count; ++n)
    html += "\\n\\t<a href=\\\"http:\\/\\/www.kaptero.com\\/video\\/k" + std::to_string(n) +
            "\\\"><img src=\\\"http:\\/\\/" + host + "\\/p\\/green34.png\\\" alt=\\\"Kaptero " + std::to_string(n) +
            "\\\"><\\/a>";
  return html + "\\n<\\/div>\",\"count\":" + std::to_string(count) + "}";
}

// Result pages by address: their bodies, whether they hold results, and every request.
struct Pages {
  std::mutex m;
  std::map<std::string, int> asked;  // path?query -> requests
  Clock::time_point lastWithResults{};
  int emptyServed = 0;  // pages that end a portal's pass

  testsrv::Reply Serve(const testsrv::Request& r, std::string body, bool results, const char* type = "text/html") {
    std::lock_guard<std::mutex> lock(m);
    ++asked[r.path + "?" + r.query];
    if (results) lastWithResults = Clock::now();
    else ++emptyServed;
    return testsrv::Reply::Text(std::move(body), type);
  }
  int Ended() {
    std::lock_guard<std::mutex> lock(m);
    return emptyServed;
  }
  int AskedTwice() {
    std::lock_guard<std::mutex> lock(m);
    int n = 0;
    for (const auto& [address, count] : asked) n += count > 1;
    return n;
  }
};

void Routes(testsrv::Server& server, Pages& pages) {
  const std::string host = server.HostPort();
  for (int p = 1; p <= 4; ++p) {
    std::vector<std::string> blocks;
    for (int n = (p - 1) * 20; n < std::min(p * 20, kRavelo); ++n) blocks.push_back(RaveloBlock(host, n));
    const std::string page = HtmlPage(blocks);
    const bool results = !blocks.empty();
    server.Route("/search_video/q_harbour_orderby_1_page_" + std::to_string(p),
                 [&pages, page, results](const testsrv::Request& r) { return pages.Serve(r, page, results); });
  }
  for (int p = 1; p <= 2; ++p) {
    std::vector<std::string> blocks;
    if (p == 1)
      for (int n = 0; n < kRaveloHd; ++n) blocks.push_back(RaveloBlock(host, n));
    const std::string page = HtmlPage(blocks);
    const bool results = !blocks.empty();
    server.Route("/search_video/q_harbour_orderby_1_hd_1_page_" + std::to_string(p),
                 [&pages, page, results](const testsrv::Request& r) { return pages.Serve(r, page, results); });
  }
  server.Route("/nt/search/q_harbour_limitdate_0", [&pages, host](const testsrv::Request& r) {
    const int p = std::atoi(r.Param("page").c_str());
    std::vector<std::string> blocks;
    if (p >= 1 && p <= 2)
      for (int n = (p - 1) * 12; n < p * 12; ++n) blocks.push_back(BelvixBlock(host, n));
    return pages.Serve(r, HtmlPage(blocks), !blocks.empty());
  });
  server.Route("/ajax/ajaxSearch", [&pages, host](const testsrv::Request& r) {
    const int p = std::atoi(r.Param("page").c_str());
    const int count = p >= 1 && p <= 2 ? 10 : 0;
    return pages.Serve(r, KapteroPage(host, (p - 1) * 10, count), count > 0, "application/json");
  });
  server.RouteReply("/p/red43.jpg", testsrv::Reply::Text(Picture("red43.jpg"), "image/jpeg"));
  server.RouteReply("/p/blue169.jpg", testsrv::Reply::Text(Picture("blue169.jpg"), "image/jpeg"));
  server.RouteReply("/p/green34.png", testsrv::Reply::Text(Picture("green34.png"), "image/png"));
}

void BM_SearchToFullWall(benchmark::State& state) {
  if (!xwin::Connection()) {
    state.SkipWithError("no X display");
    return;
  }
  std::vector<double> toLast, lastToFull, toFull;
  int askedTwice = 0;
  for (auto _ : state) {
    benchrun::Folder f;
    testsrv::Server server;
    Pages pages;
    Routes(server, pages);
    const std::string host = server.HostPort();
    testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"ravelo_stats", host}, {"ravelo_streams", host},
                                                {"belvix_search", host}, {"belvix_stats", host}, {"belvix_streams", host},
                                                {"kaptero_search", host}, {"adfeed", host}});
    benchrun::Running r = benchrun::Start(f, "Ravelo;ravelo.dll;1\nKaptero;kaptero.dll;2\nBelvix;belvix.dll;3\n");
    if (!r.ok) {
      benchrun::Quit(r);
      state.SkipWithError("the program did not start");
      break;
    }
    xinput::MovePointer(0, 0);
    xinput::TypeText("harbour");
    const Clock::time_point enter = Clock::now();
    const std::string all = std::to_string(kAll);
    // Full: every result has its tile, and every tile on the screen shows its picture (tiles
    // beyond the screen's edges get theirs when the wall is scrolled to them).
    const auto full_ = [&] {
      if (f.Value("wall.txt", "tiles") != all) return false;
      std::istringstream v(f.Value("wall.txt", "visible"));
      int visible = 0, textured = -1;
      v >> visible >> textured;
      return visible > 0 && textured == visible;
    };
    const bool full = f.WaitFor(full_, 120000);
    const Clock::time_point fullAt = Clock::now();
    // The passes go on to their ends: ravelo's HD and full lists, kaptero's and belvix's
    // lists each end on a page without results.
    f.WaitFor([&] { return pages.Ended() >= 4; }, 30000, 50);
    benchrun::Quit(r);
    if (!full) {
      state.SkipWithError(("the wall did not fill: " + f.Value("wall.txt", "tiles") + " tiles, " +
                           f.Value("wall.txt", "visible") + " visible and textured").c_str());
      break;
    }
    const double last = std::chrono::duration<double, std::milli>(pages.lastWithResults - enter).count();
    const double filled = std::chrono::duration<double, std::milli>(fullAt - enter).count();
    toLast.push_back(last);
    toFull.push_back(filled);
    lastToFull.push_back(std::max(0.0, filled - last));
    askedTwice = std::max(askedTwice, pages.AskedTwice());
    state.SetIterationTime(filled / 1000.0);
  }
  if (toFull.empty()) return;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["enter_to_last_page_ms"] = median(toLast);
  state.counters["last_page_to_full_ms"] = median(lastToFull);
  state.counters["enter_to_full_ms"] = median(toFull);
  state.counters["pages_asked_twice"] = askedTwice;
  std::printf("%d results: last page with results %.0f ms after Enter, wall full %.0f ms after it (goal < 1000), "
              "%.0f ms after Enter; result pages asked for twice: %d (goal 0)\n",
              kAll, median(toLast), median(lastToFull), median(toFull), askedTwice);
}
BENCHMARK(BM_SearchToFullWall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
