// The tab strip of the running program, read from the screen: a notice at the start stands
// before a window whose tabs are drawn, and with more tabs than the strip holds no tab's title
// ends at an end of the strip in the middle of a letter: it shows whole or cut with "...".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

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

// The red skin's strip: the tabs' top line in the window, and the frame's borders, painted
// over the strip's ends.
constexpr int kStripTop = 102;
constexpr int kBorder = 8;

struct Band {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// The strip's text lines (tab top + 5 on, 13 high) across the whole window.
Band TextLines(const xwin::Geometry& g) {
  Band b;
  b.w = g.width;
  b.h = 13;
  b.px = Grab(g.rootX, g.rootY + kStripTop + 5, b.w, b.h);
  return b;
}

int Green(uint32_t px) { return int(px >> 8 & 255); }

// Columns [from, to) of the band holding title letters: the grey of the titles lifts green
// well above the tabs' own faces, dark grey or red, on the same line.
bool LettersIn(const Band& b, int from, int to, int faceFrom, int faceTo) {
  for (int y = 0; y < b.h; ++y) {
    std::vector<int> face;
    for (int x = faceFrom; x < faceTo; ++x) face.push_back(Green(b.At(x, y)));
    std::nth_element(face.begin(), face.begin() + long(face.size() / 2), face.end());
    const int faceGreen = face[face.size() / 2];
    for (int x = std::max(0, from); x < std::min(b.w, to); ++x)
      if (Green(b.At(x, y)) - faceGreen > 20) return true;
  }
  return false;
}

// Columns [from, to) of the band mostly in the selected tab's red.
bool SelectedTabIn(const Band& b, int from, int to) {
  int red = 0, all = 0;
  for (int y = 0; y < b.h; ++y)
    for (int x = from; x < to; ++x, ++all) {
      const uint32_t c = b.At(x, y);
      red += int(c >> 16 & 255) > 150 && Green(c) < 110;
    }
  return red * 3 > all * 2;
}

// A damaged settings file is set aside at the start and the user told; the window behind the
// notice shows its tab, not an empty strip that fills in once the notice is answered.
TEST(TabStripProgram, ANoticeAtTheStartStandsBeforeTheTabs) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  const std::string dir = f.data + "/Tessaro/Tessaro Vidrella HD 2/";
  fs::create_directories(dir);
  std::ofstream(dir + "settings.dat", std::ios::binary) << std::string("v100\r\n\x10\x00\x00", 9);
  testsrv::PointHosts(f.root + "/hosts.ini", {{"adfeed", "127.0.0.1:1"}, {"ravelo_search", "127.0.0.1:1"}});
  MovePointer(0, 0);
  Running r;
  static_cast<staged::Running&>(r) = staged::Start(f, "Ravelo;ravelo.dll;1\n", false);
  struct End {
    Running& r;
    ~End() { Quit(r); }
  } end{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  xwin::WindowId notice = 0;
  ASSERT_TRUE(f.WaitFor([&] {
    notice = xwin::FindTopLevel(u"Settings");
    const std::optional<xwin::Geometry> ng = notice ? xwin::GetGeometry(notice) : std::nullopt;
    return ng && ng->mapped;
  }, 30000)) << ReadAll(f.dump + "/main.log");
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  Band b;
  const bool tabShown = f.WaitFor([&] {
    b = TextLines(*g);
    return !b.px.empty() && SelectedTabIn(b, kBorder + 2, 140);
  }, 10000, 100);
  ASSERT_FALSE(b.px.empty());
  SavePng(b.px, b.w, b.h, VIDRELLA_TEST_BIN_DIR "/tab-strip-behind-notice.png");
  // The notice is still open: what the test saw stood behind it.
  const bool stillOpen = f.Lines("main.log", "notice closed") == 0;
  EXPECT_TRUE(tabShown) << "no tab behind the notice; see tab-strip-behind-notice.png";
  EXPECT_TRUE(stillOpen) << ReadAll(f.dump + "/main.log");
  // Answered, the program goes on.
  ASSERT_TRUE(f.WaitFor([&] { return xinput::HoldsFocus(xwin::Connection(), notice); }, 20000)) << "the notice has no keyboard";
  xinput::TypeKeys("", true);
  EXPECT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "notice closed") > 0; }, 20000)) << ReadAll(f.dump + "/main.log");
}

// Six tabs in an 800-pixel window: the sixth reaches under the strip's right end, and a turn of
// the wheel over the strip moves the first one under its left end. The titles there show what
// fits of them away from the end, never letters cut by it.
TEST(TabStripProgram, TitlesAtTheStripsEndsAreNeverCutByThem) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::PointHosts(f.root + "/hosts.ini", {{"adfeed", "127.0.0.1:1"}, {"ravelo_search", "127.0.0.1:1"}});
  Running r;
  static_cast<staged::Running&>(r) = staged::Start(f, "Ravelo;ravelo.dll;1\n");
  struct End {
    Running& r;
    ~End() { Quit(r); }
  } end{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  const xwin::WindowId main = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  Display* d = xwin::Connection();
  XMoveResizeWindow(d, main, 100, 40, 800, 700);
  XFlush(d);
  std::optional<xwin::Geometry> g;
  ASSERT_TRUE(f.WaitFor([&] { return (g = xwin::GetGeometry(main)) && g->width == 800 && g->rootX == 100; }, 20000));
  // The keyboard follows the pointer: it stays over the search field.
  MovePointer(g->rootX + 360, g->rootY + 35);
  const std::vector<std::string> words = {"harbour lights", "ocean", "river", "lake", "coast", "island"};
  for (size_t i = 0; i < words.size(); ++i) {
    const size_t searches = f.Lines("main.log", "search ");
    if (i > 0) {
      const size_t hints = f.Lines("main.log", "field hint");
      xinput::CtrlKey(XK_t);
      ASSERT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "field hint") > hints; }, 20000)) << ReadAll(f.dump + "/main.log");
    }
    xinput::ReplaceText(words[i]);
    ASSERT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "search ") > searches; }, 20000))
        << words[i] << "\n" << ReadAll(f.dump + "/main.log");
  }
  // Over the wall, away from the strip's ends, which scroll it.
  MovePointer(g->rootX + 400, g->rootY + 400);

  // The row from its start: tabs at 4 + 155 i, the sixth (chosen, red) from 779 under the end
  // at 792; its title would begin at 786.
  const int right = g->width - kBorder;
  Band b;
  const bool rightEnd = f.WaitFor([&] {
    b = TextLines(*g);
    return !b.px.empty() && SelectedTabIn(b, 783, right) && !LettersIn(b, 781, right, 783, right);
  }, 10000, 100);
  ASSERT_FALSE(b.px.empty());
  SavePng(b.px, b.w, b.h, VIDRELLA_TEST_BIN_DIR "/tab-strip-right-end.png");
  EXPECT_TRUE(rightEnd) << "a title is cut by the strip's right end; see tab-strip-right-end.png";

  // One notch of the wheel over the strip's middle moves the row 50 to the left: the first tab
  // stands from -46 to 104, its title would begin at -40 and run on past the strip's end. The gap before the second tab, at
  // 104 to 109, shows the strip's dark ground once the row has moved.
  MovePointer(g->rootX + 400, g->rootY + kStripTop + 12);
  Wheel(4, 1);
  const int shown = kBorder + 2;
  const bool leftEnd = f.WaitFor([&] {
    b = TextLines(*g);
    return !b.px.empty() && Green(b.At(106, 6)) < 48 && LettersIn(b, shown, 100, shown, 100) &&
           !LettersIn(b, 2, shown, shown, 100);
  }, 10000, 100);
  ASSERT_FALSE(b.px.empty());
  SavePng(b.px, b.w, b.h, VIDRELLA_TEST_BIN_DIR "/tab-strip-left-end.png");
  EXPECT_TRUE(leftEnd) << "the first tab's title is cut by the strip's left end, or not shown; see tab-strip-left-end.png";
  MovePointer(g->rootX + 400, g->rootY + 400);
}

}  // namespace
