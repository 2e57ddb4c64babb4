// The search manager as a process: the test plays the video manager, owning the results and
// limit controls, and starts "-searchmanager" against the real portal plug-ins, whose web
// hosts point at a local server serving generated result pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/search/search_test_support.h"
#include "tests/support/test_server.h"
#include "vidrella2/core/search_manager.h"
#include "tests/support/test_time.h"

namespace search_test {
namespace {

using Clock = std::chrono::steady_clock;

int64_t Ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

std::string Str(int n) { return std::to_string(n); }

// Result pages as the portals serve them; one block per clip.
std::string RaveloPage(int from, int to) {
  std::string html = "<html><body><div class=\"sk_result\">\n";
  for (int n = from; n <= to; ++n)
    html += "<div class=\"v\"><img src=\"http://img.ravelo.com/t/" + Str(n) +
            ".jpg\"><a href=\"http://v.ravelo.com/v_show/id_r" + Str(n) + ".html\"></a><a title=\"Ravelo " + Str(n) +
            "\"></a><span class=\"v-time\">01:00</span><label>plays:</label> <span>" + Str(n) + "</span></div>\n";
  return html + "</div></body></html>";
}
std::string BelvixPage(int from, int to) {
  std::string html = "<html><body><div class=\"sk_result\">\n";
  for (int n = from; n <= to; ++n)
    html += "<div class=\"v\"><img src=\"//img.belvix.com/" + Str(n) + ".jpg\"><a href=\"//www.belvix.com/v/b" +
            Str(n) + ".html\"></a><a title=\"Belvix " + Str(n) +
            "\"></a><span class=\"v-time\">02:00</span><label>views</label> <span>1,0" + Str(n) + "</span></div>\n";
  return html + "</div></body></html>";
}
std::string KapteroPage(int from, int to) {
  std::string html = "<div class=\\\"list\\\">";
  for (int n = from; n <= to; ++n)
    html += "\\n\\t<a href=\\\"http:\\/\\/www.kaptero.com\\/video\\/k" + Str(n) +
            "\\\"><img src=\\\"http:\\/\\/img.kaptero.com\\/" + Str(n) + ".jpg\\\" alt=\\\"Kaptero " + Str(n) +
            "\\\"><\\/a>";
  return "{\"html\":\"" + html + "\\n<\\/div>\",\"count\":" + Str(to - from + 1) + "}";
}
const char kNoResults[] = "<html><body><div class=\"no_result\">Nothing found.</div></body></html>";
const char kKapteroEmpty[] = "{\"html\":\"<div class=\\\"empty\\\">No results<\\/div>\",\"count\":0}";

// ravelo and belvix put the query into the path; kaptero into a parameter.
std::string RaveloPath(const std::string& q, int page, bool hd) {
  return "/search_video/q_" + q + (hd ? "_orderby_1_hd_1_page_" : "_orderby_1_page_") + Str(page);
}
std::string BelvixPath(const std::string& q) { return "/nt/search/q_" + q + "_limitdate_0"; }

struct World {
  testsrv::Server server;
  TempFolder home;
  explicit World(const std::string& name) : home(name) {
    testsrv::PointHosts(home.path.string() + "/hosts.ini", {{"ravelo_search", server.HostPort()},
                                                             {"kaptero_search", server.HostPort()},
                                                             {"belvix_search", server.HostPort()}});
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    setenv("StartVidrella", "true", 1);
  }
  void Ravelo(const std::string& q, bool hd, std::vector<std::pair<int, int>> pages) {
    for (size_t i = 0; i < pages.size(); ++i)
      server.RouteReply(RaveloPath(q, int(i) + 1, hd),
                        testsrv::Reply::Text(RaveloPage(pages[i].first, pages[i].second)));
    server.RouteReply(RaveloPath(q, int(pages.size()) + 1, hd), testsrv::Reply::Text(kNoResults));
  }
  void Belvix(const std::string& q, int count) {
    server.Route(BelvixPath(q), [count](const testsrv::Request& r) {
      return testsrv::Reply::Text(r.Param("page") == "1" ? BelvixPage(1, count) : kNoResults);
    });
  }
  void Kaptero(const std::string& q, int count) {
    server.Route("/ajax/ajaxSearch", [q, count](const testsrv::Request& r) {
      if (r.Param("kelime") != q) return testsrv::Reply::Status(404);
      return testsrv::Reply::Text(r.Param("page") == "1" ? KapteroPage(1, count) : kKapteroEmpty, "application/json");
    });
  }
  void PluginSettings(const std::string& bytes) {
    home.Write("Tessaro/Tessaro Vidrella HD 2/plugins.dat", bytes);
  }
};

// The video manager's side: the two hidden controls and the search-manager process.
struct Search {
  xwin::WindowId results = 0, limit = 0;
  sys::Process process;
  std::vector<Text> got;

  Search(const std::string& query, int hdMode, bool limitOn, const Text& enabled = u"") {
    results = xwin::CreatePlainWindow();
    limit = xwin::CreatePlainWindow();
    xwin::SetText(limit, limitOn ? u"on" : u"");
    v2::SearchManagerArgs a;
    a.pluginList = u"plugins.dat";
    a.searchText = txt::U(query);
    a.resultsEdit = results;
    a.serial = 3;
    a.limitEdit = limit;
    a.hdSearchMode = hdMode;
    a.enabledPortals = enabled;
    sys::SpawnOptions o;
    o.workingFolder = txt::U(VIDRELLA_STAGE_DIR);
    process = sys::Spawn(txt::U(SEARCH_MANAGER_PROGRAM), v2::BuildSearchManagerArguments(a), o);
  }
  ~Search() {
    if (sys::IsRunning(process)) sys::KillProcess(process);
    sys::WaitForExit(process, testtime::Ms(10000));
    if (results && xwin::IsWindow(results)) xwin::DestroyWindow(results);
    if (limit) xwin::DestroyWindow(limit);
  }
  // Takes results as the video manager does, at most one per `gapMs`, until `count` arrived,
  // the process ended, or `timeoutMs` passed.
  void Take(size_t count, int timeoutMs, int gapMs = 0) {
    auto start = Clock::now();
    auto last = Clock::now() - std::chrono::milliseconds(gapMs);
    while (got.size() < count && Ms(start) < timeoutMs) {
      if (Ms(last) >= gapMs && xwin::TextLength(results) > 0) {
        got.push_back(xwin::TakeText(results));
        last = Clock::now();
        continue;
      }
      if (!sys::IsRunning(process) && xwin::TextLength(results) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

std::vector<Text> Lines(const Text& record) {
  std::vector<Text> l = txt::Split(record, u"\n");
  if (!l.empty() && l.back().empty()) l.pop_back();
  return l;
}

std::map<int, std::vector<std::string>> LinksByPortal(const std::vector<Text>& got) {
  std::map<int, std::vector<std::string>> m;
  for (const Text& r : got) {
    std::vector<Text> l = Lines(r);
    if (l.size() >= 3 && l[1] == u"Neuer Film") m[int(txt::Val(l[0]))].push_back(txt::N(l[2]));
  }
  return m;
}

// The portals reported done, in the order they were.
std::vector<int> Ended(const std::vector<Text>& got) {
  std::vector<int> out;
  for (const Text& r : got) {
    std::vector<Text> l = Lines(r);
    if (l.size() == 2 && l[1] == u"Ende") out.push_back(int(txt::Val(l[0])));
  }
  return out;
}

size_t ResultCount(const std::vector<Text>& got) {
  size_t n = 0;
  for (const Text& r : got) n += Lines(r).size() > 1 && Lines(r)[1] == u"Neuer Film";
  return n;
}

std::vector<std::string> Expected(const std::string& head, const std::string& tail, int from, int to) {
  std::vector<std::string> v;
  for (int n = from; n <= to; ++n) v.push_back(head + Str(n) + tail);
  return v;
}

// Which portal's result goes next depends on which plug-in threads have written one when the
// process looks, so the order in which the portals take turns is left to the rounds tests,
// which hand the results over themselves; here each portal's own results keep their order.
TEST(SearchManagerProcess, EnabledPortalsDeliverEverythingInTheirOwnOrderAndTheProcessEnds) {
  World w("order");
  ASSERT_TRUE(w.server.Running());
  w.Ravelo("harbour", false, {{1, 6}});
  w.Kaptero("harbour", 6);
  w.Belvix("harbour", 6);
  w.PluginSettings("ravelo.dll;1;\r\nkaptero.dll;1;\r\nbelvix.dll;0;\r\n<Userdata>\r\n");
  Search s("harbour", 0, true);
  ASSERT_GT(s.process.pid, 0);
  s.Take(14, 30000, 150);  // slower than a plug-in hands on its next result; 12 results, 2 ends
  auto start = Clock::now();
  int code = sys::WaitForExit(s.process, 10000);
  EXPECT_EQ(code, 0) << "ended after " << Ms(start) << " ms";

  auto links = LinksByPortal(s.got);
  EXPECT_EQ(links[0], Expected("http://v.ravelo.com/v_show/id_r", ".html", 1, 6));
  EXPECT_EQ(links[1], Expected("http://www.kaptero.com/video/k", "", 1, 6));
  EXPECT_EQ(links.count(2), 0u);
  EXPECT_EQ(w.server.RequestCount(BelvixPath("harbour")), 0u);  // a disabled portal is not asked
  ASSERT_EQ(ResultCount(s.got), 12u);
  // Each searched portal is reported done once, after its last result.
  std::vector<int> ended = Ended(s.got);
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<int>{0, 1}));
  for (int portal : {0, 1}) {
    Text last;
    for (const Text& r : s.got)
      if (txt::Val(Lines(r)[0]) == portal) last = r;
    EXPECT_EQ(last, txt::Str(portal) + u"\nEnde\n") << "a result of portal " << portal << " came after its end";
  }
  // Records arrive whole: ravelo's with all ten lines.
  for (const Text& r : s.got) {
    if (Lines(r).size() == 2) continue;
    EXPECT_EQ(txt::N(r).substr(1, 12), "\nNeuer Film\n") << txt::N(r);
    if (r[0] == u'0') {
      EXPECT_EQ(std::count(r.begin(), r.end(), u'\n'), 10) << txt::N(r);
    }
  }
}

TEST(SearchManagerProcess, QuotedTextArrivesWholeAndHdFirstGivesNoDuplicates) {
  const std::string q = "say \"hi\" 'x'  \\\"q\\\" & more";
  World w("text");
  // ravelo: the HD pass finds two clips, the unfiltered pass those two and two more; belvix
  // ignores the filter, so its unfiltered pass would only repeat the HD pass.
  w.Ravelo(q, true, {{1, 2}});
  w.Ravelo(q, false, {{1, 4}});
  w.Kaptero(q, 2);
  w.Belvix(q, 3);
  Search s(q, 2, true, u"111");
  ASSERT_GT(s.process.pid, 0);
  s.Take(100, 30000);
  EXPECT_EQ(sys::WaitForExit(s.process, 10000), 0);
  auto links = LinksByPortal(s.got);
  EXPECT_EQ(links[0], Expected("http://v.ravelo.com/v_show/id_r", ".html", 1, 4));
  EXPECT_EQ(links[1], Expected("http://www.kaptero.com/video/k", "", 1, 2));
  EXPECT_EQ(links[2], Expected("http://www.belvix.com/v/b", ".html", 1, 3));
  EXPECT_EQ(ResultCount(s.got), 9u);
  std::vector<int> ended = Ended(s.got);
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<int>{0, 1, 2}));
  EXPECT_GE(w.server.RequestCount(RaveloPath(q, 1, true)), 1u);
  // belvix's addresses do not change with the filter: its two pages are asked for once.
  EXPECT_EQ(w.server.RequestCount(BelvixPath(q)), 2u);
}

TEST(SearchManagerProcess, LimitStopsAtHundredAndTheProcessEndsWithItsControl) {
  World w("limit");
  w.Ravelo("many", false, {{1, 40}, {41, 80}, {81, 120}});
  Search s("many", 0, true, u"100");
  ASSERT_GT(s.process.pid, 0);
  s.Take(100, 40000);
  ASSERT_EQ(s.got.size(), 100u);
  // The 101st waits in the plug-in's record; the search goes on waiting for the limit.
  s.Take(101, 1500);
  EXPECT_EQ(s.got.size(), 100u);
  EXPECT_TRUE(sys::IsRunning(s.process));
  EXPECT_EQ(LinksByPortal(s.got)[0], Expected("http://v.ravelo.com/v_show/id_r", ".html", 1, 100));
  // The video manager switches the limit off: the results flow again.
  xwin::SetText(s.limit, u"");
  s.Take(102, 5000);
  EXPECT_EQ(s.got.size(), 102u);
  // Dropping the search: its control goes away, and so does the process.
  xwin::DestroyWindow(s.results);
  auto gone = Clock::now();
  int code = sys::WaitForExit(s.process, testtime::Ms(20000));
  EXPECT_EQ(code, 0);
  EXPECT_LT(Ms(gone), testtime::Ms(3000));
}

// The search ends with the program: the search manager, stuck because nobody takes its
// result, ends when the main program's message window goes away.
TEST(SearchManagerProcess, EndsWhenTheProgramGoesAway) {
  World w("program");
  w.Ravelo("harbour", false, {{1, 3}});
  const xwin::WindowId messageWindow = xwin::CreatePlainWindow();
  ASSERT_TRUE(xwin::SetTitle(messageWindow, v2::kMessageWindowTitle));
  Search s("harbour", 0, false, u"100");
  ASSERT_GT(s.process.pid, 0);
  for (auto start = Clock::now(); Ms(start) < 20000 && xwin::TextLength(s.results) == 0;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(xwin::TextLength(s.results), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(sys::IsRunning(s.process));  // waiting for its result to be taken
  xwin::DestroyWindow(messageWindow);
  auto gone = Clock::now();
  EXPECT_EQ(sys::WaitForExit(s.process, testtime::Ms(20000)), 0);
  EXPECT_LT(Ms(gone), testtime::Ms(3000));
}

}  // namespace
}  // namespace search_test
