// The wall's view under the user's hands in the running program: zoomed far in the rows stay
// down to the middle of the view, zoomed out up at its top, and at every zoom some tile shows;
// the arrow keys move the focus one tile a press.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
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

// The centres of the tiles the wall lists, in the wall's own pixels.
std::vector<std::pair<int, int>> TileCentres(const Folder& f) {
  std::vector<std::pair<int, int>> out;
  std::istringstream in(ReadAll(f.dump + "/wall.txt"));
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("tile", 0) != 0 || l.rfind("tiles", 0) == 0) continue;
    std::istringstream fields(l);
    std::string key;
    int x = 0, y = 0;
    if (fields >> key >> x >> y) out.push_back({x, y});
  }
  return out;
}

// At rest: the zoom and the camera unchanged over 20 frames of the wall.
bool Settled(const Folder& f) {
  return f.WaitFor([&] {
    const int zoom = Number(f, "zoom"), frames = Number(f, "frames");
    if (f.Value("wall.txt", "moving") != "0") return false;
    if (!f.WaitFor([&] { return Number(f, "frames") >= frames + 20; }, 10000)) return false;
    return Number(f, "zoom") == zoom && f.Value("wall.txt", "moving") == "0";
  }, 60000);
}

TEST(WallBounds, AtEveryZoomTheRowsStayInTheView) {
  HarbourWall w;
  auto& [f, server, r] = w;
  ASSERT_TRUE(w.Start());
  Display* d = xwin::Connection();
  MovePointer(r.wallX + r.wallW / 2, r.wallY + r.wallH - 30);
  ASSERT_TRUE(Settled(f)) << ReadAll(f.dump + "/wall.txt");
  const int z0 = Number(f, "zoom");

  // Button 4 (away from the user) zooms in by 100 a notch, down to -640; button 5 out, up to
  // 4000.
  struct Step {
    unsigned button;
    int notches;
  } steps[] = {{4, 3}, {4, 8}, {5, 14}, {5, 40}, {4, 25}, {5, 5}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.notches; ++i) {
      XTestFakeButtonEvent(d, s.button, True, 0);
      XTestFakeButtonEvent(d, s.button, False, 0);
    }
    XFlush(d);
    // The toolkit may keep the first notch of the test's device: the zoom moves at least
    // all but one of them.
    const int from = Number(f, "zoom");
    const int want = std::clamp(from + (s.button == 5 ? 100 : -100) * (s.notches - 1), -640, 4000);
    ASSERT_TRUE(f.WaitFor([&] {
      const int z = Number(f, "zoom");
      return s.button == 5 ? z >= want - 1 : z <= want + 1;
    }, 30000)) << s.button << " x " << s.notches << "\n" << ReadAll(f.dump + "/wall.txt");
    ASSERT_TRUE(Settled(f)) << ReadAll(f.dump + "/wall.txt");
    const int zoom = Number(f, "zoom");
    const double scale = 577.0 / (zoom + 700);
    const double halfW = 50 * scale, halfH = 37.5 * scale;
    const std::vector<std::pair<int, int>> tiles = TileCentres(f);
    ASSERT_FALSE(tiles.empty());
    bool shown = false;
    int top = 1 << 30, bottom = -(1 << 30);
    for (auto [x, listed] : tiles) {
      // The dump lists a tile at the middle of its centre and its bottom edge.
      const double y = listed - halfH / 2;
      shown = shown || (x + halfW > 0 && x - halfW < r.wallW && y + halfH > 0 && y - halfH < r.wallH);
      top = std::min(top, int(y - halfH));
      bottom = std::max(bottom, int(y + halfH));
    }
    const std::string at = "zoom " + std::to_string(zoom) + "\n" + ReadAll(f.dump + "/wall.txt");
    EXPECT_TRUE(shown) << at;
    // Zoomed out the rows keep to the top of the view instead of shrinking towards its middle;
    // zoomed in their bottom stays at least down to the middle, or, rows too short for that,
    // their top in the view.
    if (zoom > z0 + 50) {
      EXPECT_LE(top, 100 + int(22.5 * scale) + 2) << at;
    }
    if (zoom < z0 - 50) {
      EXPECT_TRUE(bottom >= r.wallH / 2 - 3 || top >= 0) << at;
    }
  }

  Quit(r);
}

TEST(WallKeys, EachArrowPressMovesTheFocusOneTileThatWay) {
  HarbourWall w;
  auto& [f, server, r] = w;
  // The portal's stream service takes its time: the focused clip waits for it and keeps the
  // focus while the keys move it.
  testsrv::Server service{{.tls = true}};
  testsrv::TrustCertificate(service);
  testsrv::Reply late = testsrv::Reply::Text("{}", "application/json");
  late.delayMs = 15000;
  service.RouteReply("/ups/get.json", late);
  ASSERT_TRUE(w.Start(service.HostPort()));
  Display* d = xwin::Connection();

  // Three columns of two: Red, Green, Second blue above Blue, Solid, Second red.
  const TilePlace solid = TileOnScreen(f, r, "Solid harbour");
  ASSERT_GE(solid.x, 0) << ReadAll(f.dump + "/wall.txt");
  Click(solid.x, solid.y);
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "focus") == "Solid harbour"; }, 10000))
      << ReadAll(f.dump + "/wall.txt");
  // The click took the keyboard from the search field.
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "keyboard") == "- program"; }, 10000))
      << ReadAll(f.dump + "/wall.txt") << ReadAll(f.dump + "/main.log");
  auto key = [d](KeySym k, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), down ? True : False, 0);
    XFlush(d);
  };
  struct Press {
    KeySym key;
    const char* focus;
  } presses[] = {{XK_Right, "Second red"}, {XK_Up, "Second blue"}, {XK_Left, "Green harbour"}, {XK_Down, "Solid harbour"}};
  for (const Press& p : presses) {
    // Held over many frames, a key still moves the focus once.
    key(p.key, true);
    EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "focus") == p.focus; }, 10000))
        << p.focus << "\n" << ReadAll(f.dump + "/wall.txt");
    ASSERT_TRUE(FramesPass(f, 30));
    key(p.key, false);
    ASSERT_TRUE(FramesPass(f, 10));
    EXPECT_EQ(f.Value("wall.txt", "focus"), p.focus) << ReadAll(f.dump + "/wall.txt");
  }
  Quit(r);
}

}  // namespace
