// Clicks as quick as a hand can make them in the running program: the button goes down and up
// with no time between, so that no pass of either process ever sees it held. Each control still
// answers, at the place of the press.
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

TEST(ShortClicks, EachControlAnswersAClickShorterThanAPass) {
  HarbourWall w;
  auto& [f, server, r] = w;
  server.RouteReply("/search_video/q_ocean_orderby_1_page_1", testsrv::Reply::Text(Fixture("ravelo-wall-empty.html")));
  ASSERT_TRUE(w.Start());
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  const int button = g->width / 6, x0 = (g->width - button * 6) / 2;
  auto header = [&](int i) { return std::make_pair(g->rootX + x0 + button * i + button / 2, g->rootY + 83); };
  auto sent = [&](const std::string& word) { return f.Lines("main.log", "sent " + word); };
  // One tap, and the line it brings: a control that missed it never sends it.
  auto tapBrings = [&](std::pair<int, int> at, const std::function<size_t()>& count) {
    const size_t before = count();
    Tap(at.first, at.second);
    return f.WaitFor([&] { return count() > before; }, 15000);
  };

  // The internet button opens its menu (the wall pauses under it); a click on the wall beside
  // the menu closes it again.
  auto told = [&](const std::string& word) { return f.Lines("vm.log", word); };
  EXPECT_TRUE(tapBrings(header(3), [&] { return told("pause"); })) << ReadAll(f.dump + "/vm.log");
  EXPECT_TRUE(tapBrings({r.wallX + r.wallW - 60, r.wallY + r.wallH - 40}, [&] { return told("resume"); }))
      << ReadAll(f.dump + "/vm.log");

  // Header section buttons: about, then back to the online videos.
  EXPECT_TRUE(tapBrings(header(5), [&] { return sent("about"); })) << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(tapBrings(header(0), [&] { return sent("onlinevideos"); })) << ReadAll(f.dump + "/main.log");

  // A second tab (Ctrl+T, over the search field), then a tap on the first: its search comes
  // back into the field.
  MovePointer(g->rootX + 360, g->rootY + 35);
  const size_t hints = f.Lines("main.log", "field hint");
  xinput::CtrlKey(XK_t);
  ASSERT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "field hint") > hints; }, 20000))
      << ReadAll(f.dump + "/main.log");
  Tap(g->rootX + 80, g->rootY + 112);
  EXPECT_TRUE(f.WaitFor([&] { return f.Entry("main.log", "field") == "field text harbour"; }, 15000))
      << f.Entry("main.log", "field");

  // The marker of the scroll bar under the wall, which rests under the window's middle: the
  // wall is told to follow the bar.
  EXPECT_TRUE(tapBrings({g->rootX + g->width / 2 + 5, g->rootY + g->height - 75 + 20},
                        [&] { return f.Lines("main.log", "sent scrollview"); }))
      << ReadAll(f.dump + "/main.log");

  // The bottom bar's first icon asks for a video address; the question's Cancel button closes it.
  auto question = [] {
    const xwin::WindowId w = xwin::FindTopLevel(u"Enter a video address");
    const std::optional<xwin::Geometry> at = w ? xwin::GetGeometry(w) : std::nullopt;
    return at && at->mapped ? at : std::nullopt;
  };
  Tap(g->rootX + 27, g->rootY + g->height - 38);
  std::optional<xwin::Geometry> asked;
  ASSERT_TRUE(f.WaitFor([&] { return (asked = question()).has_value(); }, 15000)) << "no question for an address";
  // The pointer goes on at once, as a hand's does: the click counts where it was made.
  Tap(asked->rootX + 207 + 50, asked->rootY + 82 + 11);
  MovePointer(asked->rootX + 150, asked->rootY + 40);
  EXPECT_TRUE(f.WaitFor([&] { return !question(); }, 15000)) << "the question's Cancel button missed the click";

  // A tile of the wall becomes the focus, once the tiles of the tab stand still.
  std::string tile;
  ASSERT_TRUE(f.WaitFor([&] {
    tile = f.Value("wall.txt", "tile0");
    FramesPass(f, 3);
    return !tile.empty() && f.Value("wall.txt", "tile0") == tile && f.Value("wall.txt", "moving") == "0";
  }, 30000)) << ReadAll(f.dump + "/wall.txt");
  std::istringstream place(tile);
  int tileX = 0, tileY = 0;
  place >> tileX >> tileY;
  const int focuses = Number(f, "focused");
  Tap(r.wallX + tileX, r.wallY + tileY);
  EXPECT_TRUE(f.WaitFor([&] { return Number(f, "focused") > focuses; }, 15000))
      << "the wall missed the click at " << tile << "\n" << ReadAll(f.dump + "/wall.txt") << ReadAll(f.dump + "/vm.log");
}

// A hand clicks into the empty search field, which shows its hint, and types at once, before
// the program's pass has seen the field take the keyboard: every letter stays, none of the
// hint's. The click before went to the wall, which had taken the keyboard: under a window
// manager the click into the field reaches the program only after the letters.
TEST(ShortClicks, LettersTypedRightAfterAClickIntoTheHintAreKept) {
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  const int fieldX = g->rootX + 360, fieldY = g->rootY + 35;
  MovePointer(fieldX, fieldY);
  const size_t hints = f.Lines("main.log", "field hint");
  xinput::CtrlKey(XK_t);
  ASSERT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "field hint") > hints; }, 20000)) << ReadAll(f.dump + "/main.log");
  // A tap on an empty spot of the wall takes the keyboard from the field, which keeps its hint.
  const size_t left = f.Lines("main.log", "searchfocus 0");
  for (int attempt = 0; attempt < 3 && f.Lines("main.log", "searchfocus 0") == left; ++attempt) {
    Tap(r.wallX + r.wallW - 60, r.wallY + r.wallH - 40);
    f.WaitFor([&] { return f.Lines("main.log", "searchfocus 0") > left; }, 10000);
  }
  ASSERT_GT(f.Lines("main.log", "searchfocus 0"), left) << ReadAll(f.dump + "/main.log");
  Tap(fieldX, fieldY);
  xinput::TypeKeys("ocean");
  EXPECT_TRUE(f.WaitFor([&] { return f.Entry("main.log", "typed") == "typed ocean"; }, 15000))
      << f.Entry("main.log", "typed") << "\n" << ReadAll(f.dump + "/main.log");
  // The hint did not come back over the letters.
  EXPECT_NE(f.Entry("main.log", "field"), "field hint Search") << ReadAll(f.dump + "/main.log");

  // Once more on a new tab's empty field, with no wait between the click on the wall and the
  // one into the field: the field keeps the keyboard and every letter.
  const size_t moreHints = f.Lines("main.log", "field hint");
  xinput::CtrlKey(XK_t);
  ASSERT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "field hint") > moreHints; }, 20000))
      << ReadAll(f.dump + "/main.log");
  Tap(r.wallX + r.wallW - 60, r.wallY + r.wallH - 40);
  Tap(fieldX, fieldY);
  xinput::TypeKeys("reef");
  EXPECT_TRUE(f.WaitFor([&] { return f.Entry("main.log", "typed") == "typed reef"; }, 15000))
      << f.Entry("main.log", "typed") << "\n" << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(f.Entry("main.log", "searchfocus"), "searchfocus 1") << ReadAll(f.dump + "/main.log");
}

}  // namespace
