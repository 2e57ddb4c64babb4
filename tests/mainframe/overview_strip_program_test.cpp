// The overview strip of the bottom bar in the running program, read from the screen: with five
// search tabs, each tab's row of marks shows whole inside the strip, and the strip's background
// has no dark bars of its own where the rows start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// The searches after the first tab's harbour search (six results), each in a tab of its own:
// every tab has four results more than the one before, so that its row reaches two marks further
// right and the rows read as steps.
const std::vector<std::pair<std::string, int>> kSearches = {{"ocean", 10}, {"river", 14}, {"lake", 18}, {"coast", 22}};

// A page of `count` results for `word`, made of the harbour page's clips and pictures.
std::string ResultPage(const std::string& host, const std::string& word, int count) {
  const std::string page = ReplaceAll(Fixture("ravelo-wall-page1.html"), "{{HOST}}", host);
  std::vector<std::string> clips;
  for (size_t at = page.find("<div class=\"v\">"); at != std::string::npos; at = page.find("<div class=\"v\">", at + 1))
    clips.push_back(page.substr(at, page.find("</div>", at) + 6 - at));
  std::string out = "<html><body><div class=\"sk_result\">\n";
  for (int i = 0; i < count; ++i) {
    const size_t k = size_t(i) % clips.size();
    std::string clip = ReplaceAll(clips[k], "id_WALL" + std::to_string(k) + "==", "id_" + word + std::to_string(i) + "==");
    const size_t title = clip.find("title=\"") + 7;
    clip.replace(title, clip.find('"', title) - title, word + " " + std::to_string(i));
    out += clip + "\n";
  }
  return out + "</div></body></html>";
}

// What the strip shows, read from its pixels: the marks are the skin's red, the strip's own
// background a grey gradient from top to bottom.
struct StripLook {
  // Per column of the strip: the first and last row of mark colour, -1 without any.
  std::vector<int> top, bottom;
  // The tops of the rows, left to right: where the topmost mark colour of a run of columns
  // steps down, a row fewer stands there.
  std::vector<int> rowTops;
  int lastRowTop = -1, lastRowBottom = -1;
  // Columns clearly darker than the strip's background at their rows.
  std::vector<int> darkColumns;
};

// The red of the marks, also where the visible range's white marks lie over them.
bool MarkColour(uint32_t px) {
  const int r = int(px >> 16 & 255), g = int(px >> 8 & 255);
  return r - g > 25;
}

int Brightness(uint32_t px) { return std::max({int(px >> 16 & 255), int(px >> 8 & 255), int(px & 255)}); }

StripLook Look(const std::vector<uint32_t>& px, int w, int h) {
  StripLook l;
  l.top.assign(size_t(w), -1);
  l.bottom.assign(size_t(w), -1);
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      if (!MarkColour(px[size_t(y) * size_t(w) + size_t(x)])) continue;
      if (l.top[size_t(x)] < 0) l.top[size_t(x)] = y;
      l.bottom[size_t(x)] = y;
    }
  }
  // The marks are the widest run of columns with their colour: the bottom bar's buttons over
  // the strip may have some red of their own.
  int from = 0, to = -1;
  for (int x = 0, start = 0; x <= w; ++x) {
    if (x < w && l.top[size_t(x)] >= 0) continue;
    if (x - start > to - from + 1) {
      from = start;
      to = x - 1;
    }
    start = x + 1;
  }
  for (int x = 0; x < w; ++x) {
    if (x >= from && x <= to) continue;
    l.top[size_t(x)] = l.bottom[size_t(x)] = -1;
  }
  // Runs of at least two columns with one top; rounded corners give single columns between, and
  // the edge of the range's marks over a row may lift or lower its top by a pixel or two.
  int lastTop = -2, run = 0;
  for (int x = 0; x < w; ++x) {
    const int t = l.top[size_t(x)];
    run = t == lastTop ? run + 1 : 1;
    lastTop = t;
    if (t >= 0 && run == 2 && (l.rowTops.empty() || std::abs(l.rowTops.back() - t) > 2)) l.rowTops.push_back(t);
  }
  // The last row reaches furthest right, alone there.
  for (int x = w - 1; x >= 0 && l.lastRowTop < 0; --x) {
    if (x >= 2 && l.top[size_t(x)] >= 0 && l.top[size_t(x)] == l.top[size_t(x - 1)] &&
        l.top[size_t(x)] == l.top[size_t(x - 2)]) {
      l.lastRowTop = l.top[size_t(x - 1)];
      l.lastRowBottom = l.bottom[size_t(x - 1)];
    }
  }
  // The background of each row is what most of the row shows.
  std::vector<int> rowBackground(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    std::vector<int> row;
    for (int x = 0; x < w; ++x) row.push_back(Brightness(px[size_t(y) * size_t(w) + size_t(x)]));
    std::nth_element(row.begin(), row.begin() + w / 2, row.end());
    rowBackground[size_t(y)] = row[size_t(w / 2)];
  }
  // A dark bar: a column darker than the background over a third of the strip's height (the
  // range's marks may lie over part of it).
  for (int x = 0; x < w; ++x) {
    int darker = 0;
    for (int y = 0; y < h; ++y) darker += rowBackground[size_t(y)] - Brightness(px[size_t(y) * size_t(w) + size_t(x)]) > 8;
    if (darker * 3 > h) l.darkColumns.push_back(x);
  }
  return l;
}

std::string Describe(const StripLook& l) {
  std::string s = "row tops:";
  for (int t : l.rowTops) s += " " + std::to_string(t);
  s += "; last row " + std::to_string(l.lastRowTop) + ".." + std::to_string(l.lastRowBottom) + "; dark columns:";
  for (size_t i = 0; i < l.darkColumns.size() && i < 20; ++i) s += " " + std::to_string(l.darkColumns[i]);
  return s;
}

TEST(OverviewStripProgram, FiveTabsRowsStayInsideTheStripWithoutDarkBars) {
  HarbourWall w;
  auto& [f, server, r] = w;
  for (const auto& [word, count] : kSearches) {
    server.RouteReply("/search_video/q_" + word + "_orderby_1_page_1",
                      testsrv::Reply::Text(ResultPage(server.HostPort(), word, count)));
    server.RouteReply("/search_video/q_" + word + "_orderby_1_page_2",
                      testsrv::Reply::Text(Fixture("ravelo-wall-empty.html")));
  }
  ASSERT_TRUE(w.Start());
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  // The keyboard follows the pointer: it stays over the search field.
  MovePointer(g->rootX + 360, g->rootY + 35);
  // Each search in a new tab, as a user opens one: Ctrl+T, the words, Return.
  for (const auto& [word, count] : kSearches) {
    const size_t hints = f.Lines("main.log", "field hint");
    xinput::CtrlKey(XK_t);
    ASSERT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "field hint") > hints; }, 20000))
        << word << "\n" << ReadAll(f.dump + "/main.log");
    xinput::ReplaceText(word);
    // The tab's search hands its clips over while the tab is shown.
    ASSERT_TRUE(f.WaitFor([&, count = count] { return f.Value("wall.txt", "tiles") == std::to_string(count); }, 60000))
        << word << "\n" << ReadAll(f.dump + "/wall.txt") << ReadAll(f.dump + "/main.log");
  }
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "moving") == "0"; }, 60000)) << ReadAll(f.dump + "/wall.txt");
  MovePointer(g->rootX + 5, g->rootY + 5);

  // The strip's picture lies 5 pixels below the bottom bar's top (75 high) from x 70, 65 high
  // and 200 narrower than the window.
  const int stripX = g->rootX + 70, stripY = g->rootY + g->height - 75 + 5, stripW = g->width - 200, stripH = 65;
  const size_t rows = kSearches.size() + 1;
  std::vector<uint32_t> px;
  StripLook look;
  // The bar eases to its place over some frames: the strip is read until it shows every row.
  f.WaitFor([&] {
    px = Grab(stripX, stripY, stripW, stripH);
    if (px.empty()) return false;
    look = Look(px, stripW, stripH);
    return look.rowTops.size() == rows && look.lastRowBottom >= 0 && look.lastRowBottom < stripH - 1;
  }, 20000, 200);
  ASSERT_FALSE(px.empty());
  SavePng(px, stripW, stripH, VIDRELLA_TEST_BIN_DIR "/overview-strip-five-tabs.png");
  const std::string seen = Describe(look) + "; see overview-strip-five-tabs.png";
  // One row per tab, each further down than the one before.
  EXPECT_EQ(look.rowTops.size(), rows) << seen;
  EXPECT_TRUE(std::is_sorted(look.rowTops.begin(), look.rowTops.end()) &&
              std::adjacent_find(look.rowTops.begin(), look.rowTops.end()) == look.rowTops.end())
      << seen;
  // The last row whole: its marks as tall as the skin draws them (14 of their 16 pixels) and
  // the strip's background under them.
  ASSERT_GE(look.lastRowTop, 0) << seen;
  EXPECT_GE(look.lastRowBottom - look.lastRowTop + 1, 13) << "the last row is cut; " << seen;
  EXPECT_LT(look.lastRowBottom, stripH - 1) << "the last row runs past the strip; " << seen;
  EXPECT_TRUE(look.darkColumns.empty()) << "dark bars in the strip; " << seen;
  Quit(r);
}

}  // namespace
