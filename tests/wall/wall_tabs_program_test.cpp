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
  const std::string caption = f.Entry("vm.log", "caption");
  ASSERT_EQ(caption.substr(caption.rfind(' ') + 1), "6") << caption;
  const int hints = Lines(f, "field hint");
  xinput::CtrlKey(XK_t);
  ASSERT_TRUE(f.WaitFor([&] { return Lines(f, "field hint") > hints; }, 20000)) << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(f.WaitFor([&] {
    const std::string c = f.Entry("vm.log", "caption");
    return c.substr(c.rfind(' ') + 1) == "0";
  }, 20000)) << "the new tab shows the counts of the search before: " << f.Entry("vm.log", "caption");

  // Back on tab 1, a new search there opens tab 3 between tabs 1 and 2.
  Click(tabAt(0).first, tabAt(0).second);
  ASSERT_TRUE(f.WaitFor([&] { return field() == "field text harbour"; }, 10000)) << field();
  MovePointer(g->rootX + 360, g->rootY + 35);
  xinput::ReplaceText("ocean");
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "search ocean").empty(); }, 20000))
      << ReadAll(f.dump + "/main.log");
  EXPECT_FALSE(f.Entry("main.log", "tab 3 ocean").empty()) << ReadAll(f.dump + "/main.log");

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
      << "searches kept: " << f.Value("wall.txt", "searches");
  Quit(r);
}

}  // namespace
