// Where new tabs stand in the running program: Ctrl+T puts an empty tab at the end of the strip,
// a search typed in a tab that already shows one opens its tab directly beside it.
#include <gtest/gtest.h>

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
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

// How many lines of main.log start (after the process id) with `word`.
int Lines(const Folder& f, const std::string& word) {
  std::istringstream in(ReadAll(f.dump + "/main.log"));
  int n = 0;
  for (std::string l; std::getline(in, l);) {
    const size_t sp = l.find(' ');
    n += sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0;
  }
  return n;
}

TEST(WallTabs, ANewSearchOpensBesideItsTabAndANewEmptyTabAtTheEnd) {
  HarbourWall w;
  auto& [f, server, r] = w;
  server.RouteReply("/search_video/q_ocean_orderby_1_page_1", testsrv::Reply::Text(Fixture("ravelo-wall-empty.html")));
  ASSERT_TRUE(w.Start());
  std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  // The strip's tabs stand 155 pixels apart from x 4, at the height of y 112.
  auto tabAt = [&](int slot) { return std::make_pair(g->rootX + 80 + 155 * slot, g->rootY + 112); };
  auto field = [&] { return f.Entry("main.log", "field"); };
  // The keyboard follows the pointer: it stays over the search field.
  MovePointer(g->rootX + 360, g->rootY + 35);

  // Beyond the one tab and its "+" the strip is an even band: its background leaves no marks
  // where the slots of further tabs would end.
  {
    const int from = g->rootX + 4 + 155 + 60, to = g->rootX + g->width - 8;
    const std::vector<uint32_t> band = Grab(from, g->rootY + 112, to - from, 1);
    ASSERT_FALSE(band.empty());
    int worst = 0;
    for (uint32_t px : band) worst = std::max(worst, ChannelDiff(px, band[0]));
    EXPECT_LT(worst, 12) << "marks on the empty strip";
  }

  // Tab 1 searched for "harbour": its row's caption counts its six clips. Ctrl+T adds tab 2 at
  // the end and shows the hint; the new tab has searched nothing, so its caption counts nothing.
  const std::string caption = f.Entry("vm.log", "rowcount");
  ASSERT_EQ(caption.substr(caption.rfind(' ') + 1), "6") << caption;
  const int hints = Lines(f, "field hint");
  xinput::CtrlKey(XK_t);
  ASSERT_TRUE(f.WaitFor([&] { return Lines(f, "field hint") > hints; }, 20000)) << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(f.WaitFor([&] {
    const std::string c = f.Entry("vm.log", "rowcount");
    return c.substr(c.rfind(' ') + 1) == "0";
  }, 20000)) << "the new tab shows the counts of the search before: " << f.Entry("vm.log", "rowcount");

  // Back on tab 1, a new search there opens tab 3 between tabs 1 and 2.
  Click(tabAt(0).first, tabAt(0).second);
  ASSERT_TRUE(f.WaitFor([&] { return field() == "field text harbour"; }, 10000)) << field();
  MovePointer(g->rootX + 360, g->rootY + 35);
  xinput::ReplaceText("ocean");
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "search ocean").empty(); }, 20000))
      << ReadAll(f.dump + "/main.log");
  EXPECT_FALSE(f.Entry("main.log", "tab 3 ocean").empty()) << ReadAll(f.dump + "/main.log");
  // A tab's search hands over its records while its tab is shown: the ocean search has ended
  // before the user moves on.
  EXPECT_TRUE(f.WaitFor([&] {
    const std::string log = ReadAll(f.dump + "/vm.log");
    const size_t started = log.find(" ocean\n");
    return started != std::string::npos && log.find(" portalstate 0 Ende", started) != std::string::npos;
  }, 30000)) << ReadAll(f.dump + "/vm.log");

  // The strip reads harbour, ocean, the empty tab: each shows its own text when chosen.
  const char* shown[] = {"field text harbour", "field text ocean", "field hint Search"};
  for (int slot : {2, 1, 0}) {
    // A click the busy program missed is given again, as a user clicks again; a tab showing
    // another tab's text fails every time.
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
      Click(tabAt(slot).first, tabAt(slot).second);
      chosen = f.WaitFor([&] { return field() == shown[slot]; }, 10000);
    }
    EXPECT_TRUE(chosen) << slot << ": " << field();
  }
  // Both searches have ended and their results were taken: the video manager keeps no record
  // of them.
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "searches") == "0"; }, 30000))
      << "searches kept: " << f.Value("wall.txt", "searches") << "\n" << ReadAll(f.dump + "/vm.log") << ReadAll(f.dump + "/main.log");
  Quit(r);
}

// A search typed in each of several new tabs fills that tab's row with its own clips: the row's
// caption counts them and the wall shows their tiles, pictures and all.
TEST(WallTabs, EachNewTabsSearchShowsItsTiles) {
  HarbourWall w;
  auto& [f, server, r] = w;
  const char* words[] = {"ocean", "river", "lake"};
  for (const char* word : words) {
    // Five clips each: the harbour page without its last clip, named after the search.
    std::string page = ReplaceAll(Fixture("ravelo-wall-page1.html"), "{{HOST}}", server.HostPort());
    page.erase(page.rfind("<div class=\"v\">"), page.rfind("</div>\n</div>") + 7 - page.rfind("<div class=\"v\">"));
    page = ReplaceAll(ReplaceAll(page, "harbour\"", std::string(word) + "\""), "id_WALL", std::string("id_") + word);
    server.RouteReply(std::string("/search_video/q_") + word + "_orderby_1_page_1", testsrv::Reply::Text(page));
    server.RouteReply(std::string("/search_video/q_") + word + "_orderby_1_page_2",
                      testsrv::Reply::Text(Fixture("ravelo-wall-empty.html")));
  }
  ASSERT_TRUE(w.Start());
  std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  MovePointer(g->rootX + 360, g->rootY + 35);
  auto tabAt = [&](int slot) { return std::make_pair(g->rootX + 80 + 155 * slot, g->rootY + 112); };
  // A tab's row shows that tab's five clips, each with its picture, and its caption counts them.
  auto showsItsTiles = [&](const std::string& word) {
    return f.WaitFor([&] {
      const std::string c = f.Entry("vm.log", "rowcount");
      return c.substr(c.rfind(' ') + 1) == "5" && f.Value("wall.txt", "tiles") == "5" &&
             f.Value("wall.txt", "textured") == "5" && ReadAll(f.dump + "/wall.txt").find("Red " + word) != std::string::npos;
    }, 60000);
  };
  int shot = 0;
  auto keepShot = [&](const std::string& word) {
    if (const char* keep = std::getenv("VIDRELLA_WALL_SHOTS"))
      SavePng(Grab(g->rootX, g->rootY, g->width, g->height), g->width, g->height,
              std::string(keep) + "/tabs-" + std::to_string(++shot) + "-" + word + ".png");
  };
  // One search after the other, each in a new tab, the next typed before the last one's
  // results have all come.
  for (const char* word : words) {
    const int hints = Lines(f, "field hint");
    xinput::CtrlKey(XK_t);
    ASSERT_TRUE(f.WaitFor([&] { return Lines(f, "field hint") > hints; }, 20000)) << word << "\n"
                                                                                  << ReadAll(f.dump + "/main.log");
    xinput::ReplaceText(word);
    ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", std::string("search ") + word).empty(); }, 20000))
        << word << "\n" << ReadAll(f.dump + "/main.log");
  }
  EXPECT_TRUE(showsItsTiles("lake")) << ReadAll(f.dump + "/wall.txt") << ReadAll(f.dump + "/vm.log");
  keepShot("lake");
  // Each earlier tab, chosen again, shows its own search's tiles.
  for (int slot : {2, 1}) {
    const std::string word = words[slot - 1];
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
      Click(tabAt(slot).first, tabAt(slot).second);
      chosen = f.WaitFor([&] { return f.Entry("main.log", "field") == "field text " + word; }, 10000);
    }
    ASSERT_TRUE(chosen) << word << ": " << f.Entry("main.log", "field");
    MovePointer(g->rootX + 360, g->rootY + 35);
    EXPECT_TRUE(showsItsTiles(word)) << word << ": " << ReadAll(f.dump + "/wall.txt") << ReadAll(f.dump + "/vm.log");
    keepShot(word);
  }
  Quit(r);
}

// A search named on the command line, as `scripts/run harbour` passes it on, runs in the first
// tab, and the search field shows its text, also once the wall shows the results.
TEST(WallTabs, ASearchNamedAtTheStartShowsItsTextInTheField) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  staged::ServeHarbourSearch(server);
  const std::string host = server.HostPort();
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"ravelo_stats", host}, {"adfeed", host}});
  Running r;
  static_cast<staged::Running&>(r) = staged::Start(f, "Ravelo;ravelo.dll;1\n", true, {u"harbour"});
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "tiles") == "6"; }, 60000)) << ReadAll(f.dump + "/wall.txt");
  EXPECT_EQ(Lines(f, "search "), 1) << ReadAll(f.dump + "/main.log");
  EXPECT_FALSE(f.Entry("main.log", "search harbour").empty()) << ReadAll(f.dump + "/main.log");
  // The field's own text, read back by the program ("typed"), and what it was last given.
  EXPECT_TRUE(f.WaitFor([&] { return f.Entry("main.log", "typed") == "typed harbour"; }, 20000))
      << f.Entry("main.log", "typed") << "\n" << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(f.Entry("main.log", "field"), "field text harbour") << ReadAll(f.dump + "/main.log");
  Quit(r);
}

}  // namespace
