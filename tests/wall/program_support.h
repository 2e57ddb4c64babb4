// The staged program on the test display: a program folder of its own with data, dump and
// hosts, the pointer and the screen as a user meets them, and a search whose six results the
// local server serves with their pictures. Include after the project's headers and Xlib.
#pragma once

#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/staged_program.h"
#include "tests/support/test_server.h"
#include "tests/support/x_input.h"

namespace wallprog {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using staged::ReadAll;
using staged::ReplaceAll;
using xinput::Click;
using xinput::MovePointer;

inline std::string Fixture(const std::string& name) { return staged::Fixture("wall/" + name); }

// The staged program's folder, left on the disk after a failed test for a look at its dump.
struct Folder : staged::Folder {
  Folder() : staged::Folder("vidrella-wall") {}
  ~Folder() { keep = ::testing::Test::HasFailure(); }
};

// The screen part (x, y, w, h) as 0x00RRGGBB pixels.
inline std::vector<uint32_t> Grab(int x, int y, int w, int h) {
  Display* d = xwin::Connection();
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  std::vector<uint32_t> out;
  if (!img) return out;
  out.resize(size_t(w) * size_t(h));
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) out[size_t(j) * size_t(w) + size_t(i)] = uint32_t(XGetPixel(img, i, j)) & 0xffffff;
  }
  XDestroyImage(img);
  return out;
}

inline void SavePng(const std::vector<uint32_t>& px, int w, int h, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(s);
  for (int j = 0; j < h; ++j) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + j * cairo_image_surface_get_stride(s));
    for (int i = 0; i < w; ++i) row[i] = px[size_t(j) * size_t(w) + size_t(i)];
  }
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// The program started in `f` with one portal whose search for "harbour" the server answers with
// six results and their pictures; returns once the wall shows them all, textured and at rest.
// `streamsHost` names the portal's stream service when another server stands in for it.
struct Running : staged::Running {
  int wallX = 0, wallY = 0, wallW = 0, wallH = 0;  // the wall on the screen
};
// `results`, when given, replaces the search's page of results (its "{{HOST}}" the server).
inline Running StartWithHarbourSearch(Folder& f, testsrv::Server& server, const std::string& streamsHost = {},
                                      const std::string& results = {}) {
  Running r;
  const std::string host = server.HostPort();
  staged::ServeHarbourSearch(server);
  if (!results.empty())
    server.RouteReply("/search_video/q_harbour_orderby_1_page_1", testsrv::Reply::Text(ReplaceAll(results, "{{HOST}}", host)));
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"ravelo_streams", streamsHost.empty() ? host : streamsHost}, {"ravelo_stats", host}, {"adfeed", host}});
  static_cast<staged::Running&>(r) = staged::Start(f, "Ravelo;ravelo.dll;1\n");
  if (!r.ok) return r;
  r.ok = false;  // until the wall shows the search
  MovePointer(0, 0);
  xinput::TypeText("harbour");
  if (!f.WaitFor([&] { return f.Value("wall.txt", "tiles") == "6" && f.Value("wall.txt", "textured") == "6"; }, 60000) ||
      !f.WaitFor([&] { return f.Value("wall.txt", "arrived") == "6" && f.Value("wall.txt", "moving") == "0"; }, 20000)) {
    return r;
  }
  std::optional<xwin::Geometry> g = xwin::GetGeometry(r.vmWindow);
  if (!g) return r;
  r.wallX = g->rootX;
  r.wallY = g->rootY;
  r.wallW = g->width;
  r.wallH = g->height;
  r.ok = true;
  return r;
}

// Three portals, three rows, all pointed at one server that answers the harbour search: the
// two without an answer of their own show their fault in their row. `args` go on the command
// line.
inline staged::Running StartThreePortals(Folder& f, testsrv::Server& server, const std::vector<txt::Text>& args = {}) {
  const std::string host = server.HostPort();
  staged::ServeHarbourSearch(server);
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host},
                                               {"ravelo_stats", host},
                                               {"ravelo_streams", host},
                                               {"kaptero_search", host},
                                               {"belvix_search", host},
                                               {"belvix_stats", host},
                                               {"adfeed", host}});
  return staged::Start(f, "Ravelo;ravelo.dll;1\nKaptero;kaptero.dll;2\nBelvix;belvix.dll;3\n", true, args);
}

// The main window as large as the test screen allows, at its corner; the wall's place once it
// has grown with it.
inline std::optional<xwin::Geometry> WholeWindowOnScreen(const Folder& f, const staged::Running& r) {
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  if (!mainWindow) return std::nullopt;
  Display* d = xwin::Connection();
  XMoveResizeWindow(d, mainWindow, 0, 0, 1270, 790);
  XFlush(d);
  std::optional<xwin::Geometry> g;
  if (!f.WaitFor([&] { return (g = xwin::GetGeometry(r.vmWindow)) && g->width > 1100; }, 20000)) return std::nullopt;
  return g;
}

// The pointer to a point and a left click there, all in one batch to the server: no pass of
// the program sees the button held.
inline void Tap(int x, int y, unsigned button = 1) {
  Display* d = xwin::Connection();
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XTestFakeButtonEvent(d, button, True, 0);
  XTestFakeButtonEvent(d, button, False, 0);
  XFlush(d);
}

using staged::Quit;

// One test's program on its harbour search. What the program needs before it starts (its data
// folder, other servers) is set up between the declaration and Start; a test that ends early
// closes it all the same.
struct HarbourWall {
  Folder f;
  testsrv::Server server;
  Running r;
  ~HarbourWall() {
    if (r.main.pid > 0 && (sys::IsRunning(r.main) || (r.vmPid > 0 && kill(r.vmPid, 0) == 0))) Quit(r);
  }
  ::testing::AssertionResult Start(const std::string& streamsHost = {}, const std::string& results = {}) {
    if (!xwin::Connection()) return ::testing::AssertionFailure() << "needs the test display";
    r = StartWithHarbourSearch(f, server, streamsHost, results);
    if (!r.ok) return ::testing::AssertionFailure() << ReadAll(f.dump + "/main.log") << ReadAll(f.dump + "/wall.txt");
    return ::testing::AssertionSuccess();
  }
};

using staged::PlayerWindow;
using staged::ServeClipStreams;

// A number of the wall's dump; below every value it notes when missing.
inline int Number(const Folder& f, const std::string& key) {
  const std::string v = f.Value("wall.txt", key);
  return v.empty() ? -100000 : std::stoi(v);
}

// Until the wall has drawn `n` more frames (its dump counts them).
inline bool FramesPass(const Folder& f, int n) {
  const int from = Number(f, "frames");
  return f.WaitFor([&] { return Number(f, "frames") >= from + n; }, 20000);
}

// The largest difference of the three colour channels of two pixels.
inline int ChannelDiff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int(a >> s & 255) - int(b >> s & 255)));
  return d;
}

// One pixel of the screen, 0 when it cannot be read.
inline uint32_t PixelAt(int x, int y) {
  std::vector<uint32_t> p = Grab(x, y, 1, 1);
  return p.empty() ? 0 : p[0];
}

// A tile's place on the screen, by its title.
using staged::TilePlace;
inline TilePlace TileOnScreen(const Folder& f, const Running& r, const std::string& title) {
  return staged::TileOnScreen(f, r.wallX, r.wallY, title);
}

// Types `path` into a file requester of the program and confirms it; the keys go again while
// the requester stays open, as the toolkit may not have taken the keyboard yet.
inline bool AnswerFileRequester(const Folder& f, xwin::WindowId ask, const std::string& path, bool typeLocation) {
  Display* d = xwin::Connection();
  auto open = [&] {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(ask);
    return g && g->mapped;
  };
  for (int attempt = 0; attempt < 5 && open(); ++attempt) {
    XSetInputFocus(d, ask, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    f.WaitFor([&] { return xwin::RootAncestor(xwin::KeyboardFocusWindow()) == xwin::RootAncestor(ask); }, 2000);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, 0);
    // An open requester shows its place entry first.
    if (typeLocation) {
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_l), True, 0);
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_l), False, 0);
    }
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), False, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, 0);
    XFlush(d);
    xinput::TypeText(path);
    // A loaded machine's requester takes its time over the typed place; typing again over
    // text it still works on would garble the place.
    if (f.WaitFor([&] { return !open(); }, 10000)) return true;
  }
  return !open();
}

// "My Videos" on the main window's tab strip (six tabs of a sixth of its width, centred);
// whether the wall turned to it within `ms`.
inline bool OpenMyVideos(const Folder& f, int ms) {
  const std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  if (!g) return false;
  const int tab = g->width / 6, x0 = (g->width - tab * 6) / 2;
  Click(g->rootX + x0 + tab + tab / 2, g->rootY + 83);
  return f.WaitFor([&] { return f.Value("wall.txt", "view") == "1"; }, ms);
}

// Drags the tile of `title` as a hand does: the pointer rests on it until the wall hovers it,
// the button goes down until the wall holds it, the pointer moves to (toX, toY) in `steps`
// steps `stepMs` apart, and the button is let go there.
inline ::testing::AssertionResult DragTile(const Folder& f, const Running& r, const std::string& title, int toX, int toY,
                                           int steps = 20, int stepMs = 30) {
  const TilePlace from = TileOnScreen(f, r, title);
  if (from.x < 0) return ::testing::AssertionFailure() << title << " is not on the screen";
  MovePointer(from.x, from.y);
  if (!f.WaitFor([&] { return f.Value("wall.txt", "hover") == title; }, 20000))
    return ::testing::AssertionFailure() << title << " is not hovered";
  Display* d = xwin::Connection();
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  const bool held = f.WaitFor([&] { return f.Value("wall.txt", "held") == title; }, 20000);
  if (held) {
    for (int k = 1; k <= steps; ++k) {
      MovePointer(from.x + (toX - from.x) * k / steps, from.y + (toY - from.y) * k / steps);
      std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
  }
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  if (!held) return ::testing::AssertionFailure() << title << " is not held";
  return ::testing::AssertionSuccess();
}

// `notches` presses of the wheel's `button` (4 or 5) where the pointer stands, `pauseMs` apart.
inline void Wheel(int button, int notches, int pauseMs = 0) {
  Display* d = xwin::Connection();
  for (int i = 0; i < notches; ++i) {
    XTestFakeButtonEvent(d, unsigned(button), True, 0);
    XTestFakeButtonEvent(d, unsigned(button), False, 0);
    XFlush(d);
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

// A right click where the pointer stands, held as a hand holds it.
inline void RightClick() {
  Display* d = xwin::Connection();
  XTestFakeButtonEvent(d, 3, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XTestFakeButtonEvent(d, 3, False, 0);
  XFlush(d);
}

// The playlist panel opened by the bottom bar's button, at the wall's right edge: its place on
// the screen, x -1 when it did not show within `ms`.
struct PanelPlace {
  int x = -1, y = -1;
};
inline PanelPlace OpenPlaylistPanel(const Folder& f, const Running& r, int ms) {
  const std::optional<xwin::Geometry> mg = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  if (!mg) return {};
  Click(mg->rootX + mg->width - 35, mg->rootY + mg->height - 40);
  const int panelX = r.wallX + r.wallW - 211;
  const bool shown = f.WaitFor([&] {
    for (xwin::WindowId c : xwin::ChildWindows(r.vmWindow, true)) {
      std::optional<xwin::Geometry> cg = xwin::GetGeometry(c);
      if (cg && cg->mapped && cg->width == 200 && cg->rootX == panelX) return true;
    }
    return false;
  }, ms);
  return shown ? PanelPlace{panelX, r.wallY} : PanelPlace{};
}

// The mapped top-level windows of the display.
inline std::set<xwin::WindowId> ShownTopLevels() {
  std::set<xwin::WindowId> out;
  for (xwin::WindowId c : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()), false)) {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(c);
    if (g && g->mapped) out.insert(c);
  }
  return out;
}

// "Add Playlist", the first item of the open panel's menu, asks for a name in a dialog of the
// main window: `name` is typed into its field with Return. The keys go again while the menu may
// not have taken the keyboard yet. False when no dialog came.
inline bool AddPlaylistNamed(const Folder& f, const PanelPlace& panel, const std::string& name) {
  const std::set<xwin::WindowId> before = ShownTopLevels();
  Click(panel.x + 194, panel.y + 8);
  xwin::WindowId ask = 0;
  auto dialogShown = [&] {
    for (xwin::WindowId w : ShownTopLevels()) {
      std::optional<xwin::Geometry> g = xwin::GetGeometry(w);
      if (!before.count(w) && g && g->width > 250 && g->height > 90) ask = w;
    }
    return ask != 0;
  };
  for (int attempt = 0; attempt < 5 && !dialogShown(); ++attempt) {
    f.WaitFor([&] { return ShownTopLevels().size() > before.size(); }, 8000);
    xinput::PressKey(XK_Down);
    xinput::PressKey(XK_Return);
    f.WaitFor(dialogShown, 8000);
  }
  const std::optional<xwin::Geometry> ag = ask ? xwin::GetGeometry(ask) : std::nullopt;
  if (!ag) return false;
  // The dialog's text field takes the keys.
  MovePointer(ag->rootX + 150, ag->rootY + 66);
  Display* d = xwin::Connection();
  XSetInputFocus(d, ask, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  f.WaitFor([&] { return xwin::RootAncestor(xwin::KeyboardFocusWindow()) == xwin::RootAncestor(ask); }, 5000);
  xinput::TypeText(name);
  return true;
}

// A mapped window of the root that came up within 40 pixels of the point, 0 when none.
inline xwin::WindowId MenuNear(int x, int y) {
  Display* d = xwin::Connection();
  for (xwin::WindowId c : xwin::ChildWindows(DefaultRootWindow(d), false)) {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(c);
    if (g && g->mapped && std::abs(g->rootX - x) <= 40 && std::abs(g->rootY - y) <= 40 && g->height > 60 &&
        g->width < 600)
      return c;
  }
  return 0;
}

// The number of lines of a log that start (after the process id) with `word`.
inline size_t Count(const Folder& f, const std::string& file, const std::string& word) {
  std::istringstream in(ReadAll(f.dump + "/" + file));
  size_t n = 0;
  for (std::string l; std::getline(in, l);) {
    const size_t sp = l.find(' ');
    n += sp != std::string::npos && l.compare(sp + 1, word.size(), word) == 0;
  }
  return n;
}

// Opens a search result's menu as the user does: the pointer rests on the tile until the wall
// hovers it, then a right click. The menu's window, 0 when the video manager did not note one
// more result menu for the tile or it did not show.
inline xwin::WindowId OpenResultMenu(const Folder& f, const TilePlace& at, const std::string& title) {
  const size_t before = Count(f, "vm.log", "tilemenu 1 " + title);
  MovePointer(at.x, at.y);
  if (!f.WaitFor([&] { return f.Value("wall.txt", "hover") == title; }, 10000)) return 0;
  RightClick();
  if (!f.WaitFor([&] { return Count(f, "vm.log", "tilemenu 1 " + title) > before; }, 10000)) return 0;
  xwin::WindowId menu = 0;
  f.WaitFor([&] { return (menu = MenuNear(at.x, at.y)) != 0; }, 10000);
  return menu;
}

}  // namespace wallprog
