// A portal that misbehaves while the user searches: its row on the wall says so in the user's
// language ("searching…" while its pages are due, then what went wrong or that it found
// nothing), and the other portal's results come all the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/portal_faults_support.h"

namespace {

using namespace faults;

// ravelo's page 1 of the harbour search, padded in front to `bytes`, sent in `parts` parts a
// second apart: a big page on a slow line that keeps coming.
testsrv::Reply SlowBigPage(const std::string& host, size_t bytes, int parts) {
  const std::string page = ReplaceAll(Fixture("ravelo-wall-page1.html"), "{{HOST}}", host);
  std::string padded = "<!--" + std::string(bytes - page.size() - 7, '.') + "-->" + page;
  testsrv::Reply r;
  const size_t step = padded.size() / size_t(parts) + 1;
  for (size_t at = 0; at < padded.size(); at += step) r.chunks.push_back(padded.substr(at, step));
  r.chunkDelayMs = 1000;
  return r;
}

// One search per row, in one running program; ravelo's answer depends on the term.
TEST(PortalFaults, EachRowSaysWhatBecameOfItsPortalAndTheOtherPortalDelivers) {
  TwoPortals p;
  const std::string host = p.server.HostPort();
  struct Row {
    std::string term;
    testsrv::Handler answer;
    std::string says;  // ravelo's row at the end
  };
  const std::string empty = Fixture("ravelo-wall-empty.html");
  std::vector<Row> rows = {
      {"failing", testsrv::ReplyWith(testsrv::Reply::Error(500, "<html>busy</html>")),
       "The portal answered with an error"},
      {"nothing", testsrv::ReplyWith(testsrv::Reply::Text(empty)), "Nothing found"},
      // Headers that announce a large page, a little of it, then nothing more.
      {"stalling", testsrv::ReplyWith(testsrv::Reply::Stalling(100000, 2048)), "The portal does not answer"},
      // Takes the request and never answers.
      {"silent", testsrv::ReplyWith(testsrv::Reply::Late(empty)), "The portal does not answer"},
      // 5 MB coming over half a minute: slow, never silent, so it is read to its end.
      {"slowbig",
       [host, empty](const testsrv::Request& req) {
         if (req.path.find("_hd_1_page_1") == std::string::npos) return testsrv::Reply::Text(empty);
         return SlowBigPage(host, 5u << 20, 32);
       },
       "6 Clips"},
  };
  for (const Row& row : rows) RouteRavelo(p.server, row.term, row.answer);
  ASSERT_TRUE(p.Start(host));

  for (const Row& row : rows) {
    SCOPED_TRACE(row.term);
    ASSERT_TRUE(p.Search(row.term)) << p.Log();
    EXPECT_TRUE(p.RowReads(kRavelo, row.says)) << p.Caption(kRavelo) << "\n" << p.Log();
    // While its pages were due, the row said so.
    std::vector<std::string> said = p.Captions(kRavelo);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), "Searching\u2026");
    EXPECT_TRUE(p.RowReads(kKaptero, "3 Clips")) << p.Caption(kKaptero);
  }
  Quit(p.r);
}

// Faults of the connection itself: a portal that resets the connection, one where nothing
// listens; and no portal reachable at all, which is the network's fault.
TEST(PortalFaults, ConnectionFaultsAndNoNetworkAtAll) {
  testsrv::ResetPort reset;
  testsrv::RefusedPort refused;
  {
    TwoPortals p;
    ASSERT_TRUE(p.Start(reset.HostPort()));
    ASSERT_TRUE(p.Search("harbour"));
    EXPECT_TRUE(p.RowReads(kRavelo, "No connection to the portal")) << p.Caption(kRavelo) << "\n" << p.Log();
    EXPECT_TRUE(p.RowReads(kKaptero, "3 Clips")) << p.Caption(kKaptero);
    EXPECT_GT(reset.Connections(), 0);
    Quit(p.r);
  }
  {
    TwoPortals p;
    const std::string nowhere = "127.0.0.1:" + std::to_string(refused.Port());
    ASSERT_TRUE(p.Start(nowhere, nowhere));
    ASSERT_TRUE(p.Search("harbour"));
    EXPECT_TRUE(p.RowReads(kRavelo, "No internet connection")) << p.Caption(kRavelo) << "\n" << p.Log();
    EXPECT_TRUE(p.RowReads(kKaptero, "No internet connection")) << p.Caption(kKaptero);
    Quit(p.r);
  }
}

// While the tab searches, the button at the search field is a stop button: a press stops that
// search as closing its tab would, and never starts it a second time.
TEST(PortalFaults, TheSearchButtonStopsTheRunningSearch) {
  TwoPortals p;
  // ravelo takes the request and keeps the search waiting.
  RouteRavelo(p.server, "stoptest", testsrv::ReplyWith(testsrv::Reply::Late("")));
  ASSERT_TRUE(p.Start(p.server.HostPort()));
  std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  // The button's look once it stands still (no fade between two looks).
  auto settledLook = [&] {
    std::vector<uint32_t> last, now;
    p.f.WaitFor([&] {
      now = Grab(g->rootX + g->width - 147, g->rootY + 22, 45, 24);
      const bool still = !now.empty() && now == last;
      last = now;
      return still;
    }, 20000, 200);
    return now;
  };
  const std::vector<uint32_t> searchLook = settledLook();
  const std::string hd = "/search_video/q_stoptest_orderby_1_hd_1_page_1";
  ASSERT_TRUE(p.Search("stoptest"));
  ASSERT_TRUE(p.f.WaitFor([&] { return p.server.RequestCount(hd) > 0; }, 60000));
  ASSERT_TRUE(p.f.WaitFor([&] { return p.f.Entry("main.log", "searchbutton") == "searchbutton stop"; }, 30000))
      << p.f.Entry("main.log", "searchbutton");
  // The user sees the stop button where the search button was.
  EXPECT_TRUE(p.f.WaitFor([&] { return settledLook() != searchLook; }, 20000)) << "the button kept its look";
  const size_t searches = p.Searches(), typed = p.f.Lines("main.log", "search stoptest");
  Click(g->rootX + g->width - 147 + 20, g->rootY + 22 + 12);
  EXPECT_TRUE(p.f.WaitFor([&] { return p.f.Entry("vm.log", "searching") == "searching 0"; }, 30000)) << p.Log();
  EXPECT_TRUE(p.f.WaitFor([&] { return p.f.Entry("main.log", "searchbutton") == "searchbutton search"; }, 30000));
  // Stopped, not failed: ravelo's row says that it was stopped, kaptero's keeps what it found.
  EXPECT_TRUE(p.RowReads(kRavelo, "Search stopped")) << p.Caption(kRavelo);
  EXPECT_EQ(p.Searches(), searches);
  EXPECT_EQ(p.f.Lines("main.log", "search stoptest"), typed);
  EXPECT_EQ(p.server.RequestCount(hd), 1u);
  Quit(p.r);
}

// Return in a field that holds only blanks asks for nothing: no empty tab opens for it, and the
// next search opens its tab beside the last one as any search does.
TEST(PortalFaults, BlanksSearchForNothingAndOpenNoTab) {
  TwoPortals p;
  ASSERT_TRUE(p.Start(p.server.HostPort()));
  ASSERT_TRUE(p.Search("first"));
  const size_t hints = p.f.Lines("main.log", "field hint");
  std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  MovePointer(g->rootX + 360, g->rootY + 35);
  xinput::ReplaceText("   ");
  ASSERT_TRUE(p.Search("after"));
  EXPECT_EQ(p.f.Lines("main.log", "field hint"), hints) << "an empty tab showed its hint";
  const std::string tab = p.f.Entry("main.log", "tab ");
  EXPECT_TRUE(tab.size() > 6 && tab.compare(tab.size() - 6, 6, " after") == 0) << tab;
  Quit(p.r);
}

}  // namespace
