// The scroll column at the wall's right edge while the playlist panel is open, in the running
// program: it shows no runner while the list fits the panel; once the list is longer, its down
// button moves the list while held and its runner, dragged, takes the list along in proportion.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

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

// An entry's y on the screen from the panel's dump ("entryN x y title"), -100000 when missing.
int EntryY(const Folder& f, int index) {
  std::istringstream fields(f.Value("playlist.txt", "entry" + std::to_string(index)));
  int x = 0, y = -100000;
  fields >> x >> y;
  return y;
}

// The part of the column the left button holds: "-", "up", "down" or "runner".
std::string Held(const Folder& f) {
  const std::string c = f.Value("wall.txt", "column");
  const size_t last = c.rfind(' ');
  return last == std::string::npos ? std::string() : c.substr(last + 1);
}

// The screen rows where the column, between its buttons, shows something other than its own
// background (first, last); (-1, -1) while it shows no runner.
std::pair<int, int> RunnerRows(const Running& r) {
  const int x = r.wallX + r.wallW - 11, top = r.wallY + 15, height = r.wallH - 30;
  const std::vector<uint32_t> strip = Grab(x, top, 8, height);
  const std::vector<uint32_t> beside = Grab(r.wallX + r.wallW - 2, r.wallY + r.wallH / 2, 1, 1);
  if (strip.empty() || beside.empty()) return {-1, -1};
  int first = -1, last = -1;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < 8; ++i) {
      if (ChannelDiff(strip[size_t(j) * 8 + size_t(i)], beside[0]) > 40) {
        if (first < 0) first = top + j;
        last = top + j;
        break;
      }
    }
  }
  return {first, last};
}

TEST(PlaylistColumnProgram, TheWallsColumnScrollsTheListOnlyWhenItIsLongerThanThePanel) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  Running r = StartWithHarbourSearch(f, server);
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/wall.txt");
  Display* d = xwin::Connection();

  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  const std::optional<xwin::Geometry> mg = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(mg);
  Click(mg->rootX + mg->width - 35, mg->rootY + mg->height - 40);
  const int panelX = r.wallX + r.wallW - 211, panelY = r.wallY;
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "column").rfind("0 list ", 0) == 0; }, 20000))
      << "the column does not serve the open panel: " << f.Value("wall.txt", "column");

  // Tiles dragged onto the panel beside its pictures go to the end of the list.
  const char* titles[] = {"Solid harbour", "Green harbour", "Red harbour"};
  auto addEntry = [&](int n) {
    const std::string title = titles[n % 3];
    ASSERT_TRUE(DragTile(f, r, title, panelX + 160, panelY + r.wallH / 2));
    ASSERT_TRUE(f.WaitFor([&] { return Number(f, "entries") == n + 1; }, 20000)) << title;
  };

  // As many entries as the panel shows whole (a row of 105 below a 40-pixel head): no runner.
  const int fit = (r.wallH - 40) / 105;
  ASSERT_GE(fit, 1);
  for (int n = 0; n < fit; ++n) {
    addEntry(n);
    if (HasFatalFailure()) return;
  }
  MovePointer(r.wallX + 20, r.wallY + r.wallH - 20);
  ASSERT_TRUE(f.WaitFor([&] { return EntryY(f, fit - 1) == panelY + 40 + (fit - 1) * 105 + 50; }, 20000));
  EXPECT_EQ(f.Value("wall.txt", "column").substr(0, 7), "0 list ");
  EXPECT_EQ(RunnerRows(r), std::make_pair(-1, -1)) << "a runner for a list that fits";

  // Two more reach below the panel: the runner shows at the top of its travel.
  for (int n = fit; n < fit + 2; ++n) {
    addEntry(n);
    if (HasFatalFailure()) return;
  }
  const int count = fit + 2, overflow = count * 105 + 40 - r.wallH;
  MovePointer(r.wallX + 20, r.wallY + r.wallH - 20);
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "column").rfind("1 list ", 0) == 0; }, 20000))
      << f.Value("wall.txt", "column");
  // The frame goes to the display in bands: a reading taken while it arrives may hold part of the
  // runner, so its height is taken from two readings that agree.
  std::pair<int, int> runner, before{-1, -1};
  ASSERT_TRUE(f.WaitFor([&] {
    std::swap(before, runner);
    runner = RunnerRows(r);
    return runner.first == r.wallY + 15 && runner == before;
  }, 20000)) << "runner rows " << runner.first << ".." << runner.second;
  const int runnerHeight = runner.second - runner.first + 1, travel = r.wallH - 30 - runnerHeight;
  const int topY = panelY + 40 + 50, lastAtEnd = panelY + r.wallH - 105 + 50;
  EXPECT_EQ(EntryY(f, 0), topY);

  // The down button, held: the list moves up until its last entry stands at the panel's foot,
  // and no further; the runner goes with it to the foot of its travel.
  const int columnX = r.wallX + r.wallW - 5;
  MovePointer(columnX, r.wallY + r.wallH - 5);
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  ASSERT_TRUE(f.WaitFor([&] { return Held(f) == "down"; }, 20000)) << f.Value("wall.txt", "column");
  ASSERT_TRUE(f.WaitFor([&] { return EntryY(f, 0) < topY - 50; }, 20000)) << "the held button moved nothing";
  EXPECT_TRUE(f.WaitFor([&] { return EntryY(f, count - 1) == lastAtEnd; }, 20000))
      << "last entry at " << EntryY(f, count - 1) << ", not " << lastAtEnd;
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  const std::pair<int, int> atTop = runner;
  EXPECT_TRUE(f.WaitFor([&] { runner = RunnerRows(r); return runner.first == r.wallY + 15 + travel; }, 20000))
      << "runner rows " << runner.first << ".." << runner.second << ", at the top " << atTop.first << ".."
      << atTop.second;
  EXPECT_EQ(EntryY(f, 0), topY - overflow);
  EXPECT_EQ(f.Value("wall.txt", "focus"), "-") << "the press went on to the wall";

  // The runner taken and dragged up by half its travel: the list follows to half its overflow;
  // dragged beyond the top, the list stands at its start.
  const int grabY = runner.first + runnerHeight / 2;
  MovePointer(columnX - 2, grabY);
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  ASSERT_TRUE(f.WaitFor([&] { return Held(f) == "runner"; }, 20000)) << f.Value("wall.txt", "column");
  for (int k = 1; k <= 10; ++k) {
    MovePointer(columnX - 2, grabY - travel / 2 * k / 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  const int halfway = topY - overflow + overflow * (travel / 2) / travel;
  EXPECT_TRUE(f.WaitFor([&] { return std::abs(EntryY(f, 0) - halfway) <= 3; }, 20000))
      << "entry 0 at " << EntryY(f, 0) << ", not near " << halfway;
  MovePointer(columnX - 2, r.wallY + 2);
  EXPECT_TRUE(f.WaitFor([&] { return EntryY(f, 0) == topY; }, 20000)) << "entry 0 at " << EntryY(f, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  EXPECT_TRUE(f.WaitFor([&] { return RunnerRows(r).first == r.wallY + 15; }, 20000));
  Quit(r);
}

}  // namespace
