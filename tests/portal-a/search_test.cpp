// Searches of ravelo and belvix against canned result pages on a local server, driven by a
// host that plays the host's side of the hand-over; and the kill list and pause protocol.
#include <gtest/gtest.h>

#include <random>

#include "tests/portal-a/portal_test_support.h"
#include "tests/support/test_time.h"

namespace portal_test {
namespace {

// A ceiling that lets a slow machine finish, not an expected duration. Tests that check how fast a
// cancellation works pass their own shorter limits, such as 3000.
constexpr int kSearchTimeoutMs = 20000;

// One server plays both portals for all searches of this program. Its request log and the filter
// set in each library carry over from test to test, so a test either compares counts with an
// earlier reading, clears the log, or relies on being the first to ask.
struct Portals {
  testsrv::Server server;
  PluginLibrary ravelo, belvix;

  Portals() {
    const std::string host = server.HostPort();
    // Builds a handler that reads the fixture anew for each request and puts the server's own
    // address into it. The host is captured by copy because the handlers are called long after
    // this constructor's locals are gone.
    auto page = [host](const std::string& file) {
      return [host, file](const testsrv::Request&) {
        return testsrv::Reply::Text(ReplaceAll(FixtureText(file), "{{HOST}}", host));
      };
    };
    // Page 1 yields four records and page 2 two, so a full search gives six; the empty third page
    // ends it. The HD route starts with the two-record page, so a count of two or six tells which
    // address was asked.
    server.Route("/search_video/q_harbour_orderby_1_page_1", page("ravelo-page1.html"));
    server.Route("/search_video/q_harbour_orderby_1_page_2", page("ravelo-page2.html"));
    server.Route("/search_video/q_harbour_orderby_1_page_3", page("ravelo-empty.html"));
    server.Route("/search_video/q_harbour_orderby_1_hd_1_page_1", page("ravelo-page2.html"));
    server.Route("/search_video/q_harbour_orderby_1_hd_1_page_2", page("ravelo-empty.html"));
    // The first page is good and the second fails, so the two records of page 1 must survive the
    // error that follows them.
    server.Route("/search_video/q_broken_orderby_1_page_1", page("ravelo-page2.html"));
    server.RouteReply("/search_video/q_broken_orderby_1_page_2", testsrv::Reply::Status(500, ""));
    server.RouteReply("/search_video/q_refusing_orderby_1_page_1", testsrv::Reply::Status(503, "<html>later</html>"));
    server.Route("/search_video/q_noise_orderby_1_page_1", [](const testsrv::Request&) {
      std::string noise(1 << 20, '\0');
      // The fixed seed gives the same bytes in every run, so the number of cut-out blocks expected
      // later stays exact.
      std::mt19937 random(11);
      for (char& c : noise) c = static_cast<char>(random());
      // Markers inside the noise make it cut into blocks of garbage.
      for (size_t at = 1000; at + 40 < noise.size(); at += 150000) noise.replace(at, 13, "div class=\"v\"");
      // Each replacement is as long as the text it puts in, so the size and the other positions
      // stay as they are. This one fills bytes 10 to 30, ahead of the first block marker at 1000.
      noise.replace(10, 21, "div class=\"sk_result\"");
      return testsrv::Reply::Text(noise);
    });
    server.Route("/search_video/q_cut_orderby_1_page_1", [page](const testsrv::Request& r) {
      testsrv::Reply reply = page("ravelo-page1.html")(r);
      // The phrase has to stay in the fixture: without it find returns npos and resize throws
      // instead of shortening the page.
      reply.body.resize(reply.body.find("No link here"));
      return reply;
    });
    // belvix carries the page number in the query, so one route answers all its pages. Page 1 has
    // results and any other is empty, which makes two requests per complete search.
    server.Route("/nt/search/q_harbour_limitdate_0", [page](const testsrv::Request& r) {
      return page(r.Param("page") == "1" ? "belvix-page1.html" : "ravelo-empty.html")(r);
    });
    // Both names lead to the same server; the portals are told apart by their paths,
    // /search_video/ and /nt/search/.
    testsrv::PointHosts(TempFolder() + "/hosts.ini", {{"ravelo_search", host}, {"belvix_search", host}});
    ravelo = LoadPlugin("ravelo.so");
    belvix = LoadPlugin("belvix.so");
  }
};

// Built at the first call and not deleted, so no destructor closes a library or stops the server
// while the program exits.
Portals& World() {
  static Portals* portals = new Portals();
  return *portals;
}

// The record is declared before the session and so outlives it. Its current search must equal
// searchId, because a search that is not current pauses and would run into the time limit. Done
// ends as 1 for a finished search and 0 for a cancelled one.
std::vector<Text> RunToEnd(const PluginLibrary& lib, const Text& query, int32_t searchId, int32_t* done) {
  HostRecord record;
  record.SetQuery(query);
  record.SetCurrentSearch(searchId);
  SearchSession search(lib, record, searchId);
  // EXPECT is needed here, as gtest's ASSERT macros work only in functions returning void. After a
  // time-out the results gathered so far are still returned.
  EXPECT_TRUE(search.WaitForEnd(kSearchTimeoutMs));
  *done = search.Done();
  return search.Results();
}

// Ends every line, the last one too, with a line feed: {"3", "Fehler"} becomes "3\nFehler\n". The
// first line is the id of the search that produced the record.
Text Record(const std::vector<const char16_t*>& lines) {
  Text r;
  for (const char16_t* l : lines) r += Text(l) + u"\n";
  return r;
}

// The filter belongs to the library, not to one search, and stays until the next call. A test that
// sets it has to put it back to empty.
void SetFilter(const PluginLibrary& lib, const Text& filters) {
  lib.Bind<PortalSetVideoFilterFn>("SetVideoFilter")(filters.c_str());
}

// Its request count for page 3 is absolute, so no earlier test may have run the same unfiltered
// search to its end on the shared server.
TEST(PortalSearch, RaveloDeliversEveryBlockInPageOrderThenEnds) {
  Portals& w = World();
  ASSERT_TRUE(w.server.Running());
  ASSERT_TRUE(w.ravelo.handle) << w.ravelo.path;
  SetFilter(w.ravelo, u"");
  int32_t done = -1;
  std::vector<Text> results = RunToEnd(w.ravelo, u"harbour", 3, &done);
  // Four records of page 1, then two of page 2. A block without a link still takes its place, as
  // the two-line "Fehler" record, and does not stop the search.
  std::vector<Text> expected = {
      Record({u"3", u"Neuer Film", u"http://v.ravelo.com/v_show/id_XMTAx==.html", u"http://img.ravelo.com/t/one.jpg",
              u"Harbour & Lights at night", u"1234567", u"0", u"03:15", u"1280", u"720"}),
      Record({u"3", u"Neuer Film", u"http://v.ravelo.com/v_show/id_XMTAy==.html", u"http://img.ravelo.com/t/two.jpg",
              u"two__underscores", u"987", u"0", u"10:02", u"0", u"0"}),
      u"3\nFehler\n",
      Record({u"3", u"Neuer Film", u"https://v.ravelo.com/v_show/id_XMTA0==.html",
              u"http://img.ravelo.com/t/four.jpg", u"Caf\u00e9 \"live\"", u"12", u"0", u"1:02:03", u"0", u"0"}),
      Record({u"3", u"Neuer Film", u"http://v.ravelo.com/v_show/id_XMTA1==.html", u"http://img.ravelo.com/t/five.jpg",
              u"Five", u"5", u"0", u"05:00", u"0", u"0"}),
      Record({u"3", u"Neuer Film", u"http://v.ravelo.com/v_show/id_XMTA2==.html", u"http://img.ravelo.com/t/six.jpg",
              u"Six", u"6", u"0", u"06:00", u"1280", u"720"}),
  };
  EXPECT_EQ(done, 1);
  // Must stop the test on a mismatch, since the loop below indexes results by the expected size.
  ASSERT_EQ(results.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(txt::N(results[i]), txt::N(expected[i])) << "result " << i;
  // The page without results was asked for once and ended the search.
  EXPECT_EQ(w.server.RequestCount("/search_video/q_harbour_orderby_1_page_3"), 1u);
}

TEST(PortalSearch, BelvixCompletesProtocolRelativeLinks) {
  Portals& w = World();
  ASSERT_TRUE(w.belvix.handle) << w.belvix.path;
  int32_t done = -1;
  std::vector<Text> results = RunToEnd(w.belvix, u"harbour", 1, &done);
  EXPECT_EQ(done, 1);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(txt::N(results[0]), txt::N(Record({u"1", u"Neuer Film", u"http://www.belvix.com/v/abc==.html",
                                               u"http://img.belvix.com/a.jpg", u"Belvix one", u"2000", u"0",
                                               u"02:00", u"1280", u"720"})));
  EXPECT_EQ(txt::N(results[1]), "1\nFehler\n");
  EXPECT_EQ(txt::N(results[2]), txt::N(Record({u"1", u"Neuer Film", u"http://www.belvix.com/v/def==.html",
                                               u"http://img.belvix.com/b.jpg", u"Belvix two", u"30", u"0", u"03:00",
                                               u"0", u"0"})));
  // The log holds requests of both portals and of earlier tests, hence the test on the path. An
  // empty loop would not go unnoticed: the three results above can come only from page 1 of this
  // route.
  for (const testsrv::Request& r : w.server.Requests())
    if (r.path == "/nt/search/q_harbour_limitdate_0") {
      EXPECT_EQ(r.Param("site"), "14");
      EXPECT_TRUE(r.Param("page") == "1" || r.Param("page") == "2");
    }
}

TEST(PortalSearch, HdFilterChangesRaveloAddressOnly) {
  Portals& w = World();
  SetFilter(w.ravelo, u"x\u0001HDFilter");
  int32_t done = -1;
  std::vector<Text> results = RunToEnd(w.ravelo, u"harbour", 0, &done);
  // Later ravelo tests do not set the filter themselves, and with HD left on they would get two
  // results instead of six.
  SetFilter(w.ravelo, u"");
  EXPECT_EQ(done, 1);
  EXPECT_EQ(results.size(), 2u);  // the HD route serves the two-result page
  // Without this flag the loop would pass even if no HD address had been asked for.
  bool sawHd = false;
  for (const testsrv::Request& r : w.server.Requests())
    if (r.path == "/search_video/q_harbour_orderby_1_hd_1_page_1") {
      sawHd = true;
      // An unfiltered search sends sfilter=0 and has no "_hd_1" in its path; both parts change
      // together.
      EXPECT_EQ(r.query, "sfilter=1&noqc=&site=14");
    }
  EXPECT_TRUE(sawHd);
}

// belvix's pages do not change with the HD flag: the unfiltered pass that follows a finished
// HD pass asks for none of them again; a later search asks anew.
TEST(PortalSearch, BelvixAsksEachPageOnceOverBothPassesOfASearch) {
  Portals& w = World();
  const std::string path = "/nt/search/q_harbour_limitdate_0";
  // Earlier tests have asked for this path too, so only the difference counts.
  const size_t before = w.server.RequestCount(path);
  SetFilter(w.belvix, u"HDFilter");
  int32_t done = -1;
  EXPECT_EQ(RunToEnd(w.belvix, u"harbour", 2, &done).size(), 3u);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(w.server.RequestCount(path), before + 2) << "pages 1 and 2";
  SetFilter(w.belvix, u"");
  // Same id and term, directly after the finished HD pass: nothing is delivered and nothing is
  // fetched, yet the search ends as done rather than as cancelled.
  EXPECT_TRUE(RunToEnd(w.belvix, u"harbour", 2, &done).empty());
  EXPECT_EQ(done, 1);
  EXPECT_EQ(w.server.RequestCount(path), before + 2);
  // The skip is used up by one unfiltered pass. The third run asks for pages 1 and 2 again, which
  // brings the count to before + 4.
  EXPECT_EQ(RunToEnd(w.belvix, u"harbour", 2, &done).size(), 3u);
  EXPECT_EQ(w.server.RequestCount(path), before + 4);
}

TEST(PortalSearch, FailedPagesEndTheSearchAsDoneAndSayWhy) {
  Portals& w = World();
  // A server error after a good page: the good page's results, then the end, as a portal may
  // answer so past its last page.
  int32_t done = -1;
  std::vector<Text> results = RunToEnd(w.ravelo, u"broken", 5, &done);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(results.size(), 2u);
  // An error answer to the first page: the host hears why nothing comes.
  results = RunToEnd(w.ravelo, u"refusing", 7, &done);
  EXPECT_EQ(done, 1);
  ASSERT_EQ(results.size(), 1u);
  // A failure of the first page adds a third line with the reason, which tells it from the
  // two-line record of a block without a link.
  EXPECT_EQ(txt::N(results[0]), "7\nFehler\nerroranswer\n");
  // A portal that cannot be reached at all.
  testsrv::RefusedPort refused;
  // The library is already loaded, so this works only because the address is looked up again after
  // loading.
  testsrv::PointHosts(TempFolder() + "/hosts-refused.ini",
                      {{"ravelo_search", "127.0.0.1:" + std::to_string(refused.Port())}});
  results = RunToEnd(w.ravelo, u"harbour", 6, &done);
  // Restored before the checks: a failing ASSERT leaves the test at once, and later tests would
  // then find the refused port.
  testsrv::PointHosts(TempFolder() + "/hosts.ini",
                      {{"ravelo_search", w.server.HostPort()}, {"belvix_search", w.server.HostPort()}});
  EXPECT_EQ(done, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(txt::N(results[0]), "6\nFehler\nnoconnection\n");
}

// The search term goes into the path of ravelo's and belvix's addresses: whatever the user
// types stays inside its part of the path, and the server reads it back as typed.
TEST(PortalSearch, TermsAreEscapedForThePathPartTheyGoInto) {
  Portals& w = World();
  SetFilter(w.ravelo, u"");
  SetFilter(w.belvix, u"");
  struct Row {
    const char16_t* term;
    const char* escaped;
  };
  // A typed percent sign must itself be escaped, or the server would decode it: "100%00" goes out
  // as "100%2500" and is read back as "100%00". Characters outside ASCII go out as their UTF-8
  // bytes, so the guitar emoji, a surrogate pair in UTF-16, becomes four escapes.
  const Row rows[] = {
      {u"AC/DC live 24/7", "AC%2FDC%20live%2024%2F7"},
      {u"why?#now", "why%3F%23now"},
      {u"100%00 a%2Fb", "100%2500%20a%252Fb"},
      {u"\"><script>alert(1)</script>", "%22%3E%3Cscript%3Ealert%281%29%3C%2Fscript%3E"},
      {u"a&b=c+d;e", "a%26b%3Dc%2Bd%3Be"},
      {u"\U0001F3B8 solo", "%F0%9F%8E%B8%20solo"},
      {u"\u05E9\u05DC\u05D5\u05DD \u200F!", "%D7%A9%D7%9C%D7%95%D7%9D%20%E2%80%8F%21"},
      {u"plain_term-1.2~x", "plain_term-1.2~x"},
  };
  // Raised before each run, so the sixteen searches have ids 41 to 56 and none can be taken for a
  // second pass of another.
  int32_t id = 40;
  for (const Row& row : rows) {
    for (PluginLibrary* lib : {&w.ravelo, &w.belvix}) {
      const bool ravelo = lib == &w.ravelo;
      const std::string want = ravelo ? "/search_video/q_" + std::string(row.escaped) + "_orderby_1_page_1?sfilter=0&noqc=&site=14"
                                      : "/nt/search/q_" + std::string(row.escaped) + "_limitdate_0?site=14&page=1";
      // Makes got[0] the first request of this run.
      w.server.ClearRequests();
      int32_t done = -1;
      // No route exists for these terms, so the results are ignored; the request sent is what
      // counts.
      RunToEnd(*lib, row.term, ++id, &done);
      EXPECT_EQ(done, 1);
      std::vector<testsrv::Request> got = w.server.Requests();
      ASSERT_FALSE(got.empty()) << want;
      EXPECT_EQ(got[0].target, want);
      const std::string typed = txt::N(row.term);
      // The target is compared as sent, the path here as decoded. Finding the whole term between
      // its markers shows that a typed slash or question mark did not split the address.
      EXPECT_NE(got[0].path.find("q_" + typed + "_"), std::string::npos) << got[0].path << " for " << typed;
    }
  }
}

TEST(PortalSearch, NoiseAndTruncatedPagesAreHandledSafely) {
  Portals& w = World();
  int32_t done = -1;
  std::vector<Text> results = RunToEnd(w.ravelo, u"noise", 12, &done);
  EXPECT_EQ(done, 1);
  // The markers stand at 1000, 151000 and so on up to 901000; the next would lie beyond the
  // 1,048,576 bytes.
  EXPECT_EQ(results.size(), 7u);  // one record per cut-out block, link or not
  // The blocks are nearly 150,000 bytes long or more, so a record that carried a whole block along
  // would fail here.
  for (const Text& r : results) EXPECT_LE(r.size(), 5000u);
  // A page cut inside its third block: the blocks before it, and the cut block as it stands.
  results = RunToEnd(w.ravelo, u"cut", 13, &done);
  EXPECT_EQ(done, 1);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(txt::N(results[2]), "13\nFehler\n");
}

TEST(PortalKillList, CancelsWhileWaitingForTheHost) {
  Portals& w = World();
  HostRecord record;
  record.SetQuery(u"harbour");
  record.SetCurrentSearch(4);
  SearchSession search(w.ravelo, record, 4);
  ASSERT_TRUE(search.WaitForResults(2, kSearchTimeoutMs));
  // The host stops taking results, which leaves the plug-in holding one that nobody collects.
  search.PauseCollecting(true);
  // The plug-in writes one more result and then waits for the host.
  for (int i = 0; i < testtime::Ms(300) && record.shared.handOverFlag.load() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Zero means that a result lies ready for the host; the host sets 1 when it has taken it.
  ASSERT_EQ(record.shared.handOverFlag.load(), 0);
  // Lets things settle before the count is read, because the checks at the end compare with it
  // exactly.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const size_t taken = search.Results().size();
  record.AddKillToken(4);
  // The host is still not collecting, so the search can end in time only if the wait for the
  // hand-over also watches the kill list.
  ASSERT_TRUE(search.WaitForEnd(3000));
  EXPECT_EQ(search.Done(), 0);
  EXPECT_EQ(record.KillCount(), 0);
  EXPECT_EQ(txt::N(record.KillList()), "");
  // The result that was waiting is the last one: nothing arrives after the cancellation.
  search.PauseCollecting(false);
  ASSERT_TRUE(search.WaitForResults(taken + 1, 1000));
  // Leaves time for a stray result to show up before the final count.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(search.Results().size(), taken + 1);
  EXPECT_EQ(record.shared.handOverFlag.load(), 1);
}

TEST(PortalKillList, ForeignTokensStayAndEqualTokensGoTogether) {
  Portals& w = World();
  {
    // "\n12\n" names search 12, not search 2.
    HostRecord record;
    record.SetQuery(u"harbour");
    record.SetCurrentSearch(2);
    // The text contains "2\n" but not "\n2\n": a token matches only with the line feeds on both
    // sides.
    record.SetKillList(u"\n12\n", 1);
    SearchSession search(w.belvix, record, 2);
    ASSERT_TRUE(search.WaitForEnd(kSearchTimeoutMs));
    EXPECT_EQ(search.Done(), 1);
    EXPECT_EQ(search.Results().size(), 3u);
    EXPECT_EQ(txt::N(record.KillList()), "\n12\n");
    EXPECT_EQ(record.KillCount(), 1);
  }
  {
    // Two tokens of one search both go, and count as one cancellation.
    HostRecord record;
    record.SetQuery(u"harbour");
    record.SetCurrentSearch(2);
    // The list is filled before the search starts, so not even one result may come. Both tokens of
    // search 2 are cut out, leaving "\n7\n", while the count falls only from 3 to 2.
    record.SetKillList(u"\n2\n\n7\n\n2\n", 3);
    SearchSession search(w.belvix, record, 2);
    ASSERT_TRUE(search.WaitForEnd(3000));
    EXPECT_EQ(search.Done(), 0);
    EXPECT_TRUE(search.Results().empty());
    EXPECT_EQ(txt::N(record.KillList()), "\n7\n");
    EXPECT_EQ(record.KillCount(), 2);
  }
}

TEST(PortalKillList, SearchThatIsNotCurrentPausesAndResumes) {
  Portals& w = World();
  HostRecord record;
  record.SetQuery(u"harbour");
  record.SetCurrentSearch(8);
  SearchSession search(w.ravelo, record, 8);
  ASSERT_TRUE(search.WaitForResults(1, kSearchTimeoutMs));
  record.SetCurrentSearch(9);  // the host now wants another search
  // A result already under way may still arrive; the count is read after that.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const size_t before = search.Results().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  EXPECT_EQ(search.Results().size(), before) << "a search that is not current must not go on";
  EXPECT_FALSE(search.Ended());

  const int64_t currentAgain = NowMs();
  record.SetCurrentSearch(8);
  ASSERT_TRUE(search.WaitForResults(before + 1, 8000));
  // Index before is the first result after the pause. It must come at least 1.9 seconds after the
  // search became current again, so going on at once would fail.
  EXPECT_GE(search.ResultTimes()[before] - currentAgain, 1900);
  ASSERT_TRUE(search.WaitForEnd(kSearchTimeoutMs));
  EXPECT_EQ(search.Done(), 1);
  // The full six show that the pause neither lost nor repeated a result.
  EXPECT_EQ(search.Results().size(), 6u);
}

TEST(PortalKillList, PausedSearchEndsWhenKilled) {
  Portals& w = World();
  HostRecord record;
  record.SetQuery(u"harbour");
  record.SetCurrentSearch(10);
  SearchSession search(w.ravelo, record, 10);
  ASSERT_TRUE(search.WaitForResults(1, kSearchTimeoutMs));
  record.SetCurrentSearch(11);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t before = search.Results().size();
  const int64_t killedAt = NowMs();
  record.AddKillToken(10);
  ASSERT_TRUE(search.WaitForEnd(3000));
  // Much less than the delay before a paused search resumes, so the kill list must be looked at
  // during the pause itself.
  EXPECT_LT(NowMs() - killedAt, 1000) << "a pause must end soon after the kill";
  EXPECT_EQ(search.Done(), 0);
  EXPECT_EQ(search.Results().size(), before);
}

TEST(PortalKillList, TwoSearchesOfOneLibraryBothFinish) {
  // Only one search holds a library at a time, but both get through by turns.
  Portals& w = World();
  // Each search has its own record and is current in it, so neither is paused by the other.
  HostRecord a, b;
  a.SetQuery(u"harbour");
  b.SetQuery(u"harbour");
  a.SetCurrentSearch(20);
  b.SetCurrentSearch(21);
  SearchSession first(w.ravelo, a, 20);
  SearchSession second(w.ravelo, b, 21);
  ASSERT_TRUE(first.WaitForEnd(kSearchTimeoutMs));
  ASSERT_TRUE(second.WaitForEnd(kSearchTimeoutMs));
  EXPECT_EQ(first.Done(), 1);
  EXPECT_EQ(second.Done(), 1);
  EXPECT_EQ(first.Results().size(), 6u);
  EXPECT_EQ(second.Results().size(), 6u);
  // Each record must carry the id of its own search, although both run in the same library.
  for (const Text& r : second.Results()) EXPECT_EQ(ResultLines(r).front(), u"21");
  // They take turns: the second does not wait for the whole first search.
  EXPECT_LT(second.ResultTimes().front(), first.ResultTimes().back());
}

}  // namespace
}  // namespace portal_test
