// The whole program on the test display: a full start with the video manager embedded and
// ready, a search typed into the search field, the hand-over of later starts, the restart of a
// killed video manager, and the quit that leaves no child and writes the settings.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/gui/xwin.h"
#include "tests/processes/program_run.h"
#ifdef VIDRELLA_HAS_SEARCH_MANAGER
#include "tests/support/test_server.h"
#endif
// Xlib's macros last: they clash with names in the headers above.
#include "tests/gui/screen_shot.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/support/test_time.h"

namespace {

using proctest::Field;
using proctest::ProgramFolder;

constexpr int kStartMs = 60000;

// The main window on the display against the expected picture `name`; VIDRELLA_UPDATE_EXPECTED=1
// writes this run's shot as the new expected picture.
// `shotName` names this run's shot when it differs from the expected picture's name.
// The window is grabbed again until it matches or `waitMs` passed: the program paints in its
// own time, and only the picture it settles on counts.
void CompareWindow(const xwin::Geometry& g, const std::string& name, const std::string& shotName = "",
                   int waitMs = 30000) {
  const std::string actual = std::string(VIDRELLA_TEST_BIN_DIR) + "/" + (shotName.empty() ? name : shotName);
  const std::filesystem::path expected = std::filesystem::path(VIDRELLA_FIXTURES_DIR) / "processes/expected" / name;
  const char* update = std::getenv("VIDRELLA_UPDATE_EXPECTED");
  const bool updating = update && *update == '1';
  cairo_surface_t* want = cairo_image_surface_create_from_png(expected.c_str());
  const bool haveWant = cairo_surface_status(want) == CAIRO_STATUS_SUCCESS;
  // The caret blinks and fonts may be hinted a little differently from one machine to the next.
  double match = 0;
  cairo_surface_t* got = nullptr;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(waitMs));;) {
    if (got) cairo_surface_destroy(got);
    got = shot::Grab(g.rootX, g.rootY, g.width, g.height);
    ASSERT_NE(got, nullptr);
    if (updating || !haveWant) break;
    match = shot::Match(got, want, 40);
    if (match >= 0.985 || std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  cairo_surface_write_to_png(got, actual.c_str());
  if (updating) {
    std::filesystem::create_directories(expected.parent_path());
    cairo_surface_write_to_png(got, expected.c_str());
  } else {
    EXPECT_TRUE(haveWant) << "no expected picture " << expected;
    if (haveWant) {
      EXPECT_GE(match, 0.985) << name << " differs; this run's shot is " << actual;
    }
  }
  cairo_surface_destroy(want);
  cairo_surface_destroy(got);
}

// A left press at a point of the screen, held for a while, optionally dragged by (dx, dy)
// before the release: the program follows a held button by polling it.
void Press(int x, int y, int dx = 0, int dy = 0) {
  Display* d = xwin::Connection();
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (dx || dy) {
    for (int i = 1; i <= 4; ++i) {
      XTestFakeMotionEvent(d, -1, x + dx * i / 4, y + dy * i / 4, 0);
      XFlush(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  // The program sees the release at its next look at the button.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Waits until the window's geometry satisfies `ok`; the last geometry read.
template <typename F>
xwin::Geometry WaitForGeometry(xwin::WindowId w, F ok) {
  std::optional<xwin::Geometry> g;
  for (int i = 0; i < 150; ++i) {
    g = xwin::GetGeometry(w);
    if (g && ok(*g)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return g.value_or(xwin::Geometry{});
}

// The windows of a started program once it is ready and its main window shows.
struct ShownWindows {
  xwin::WindowId vmWindow = 0, mainWindow = 0;
  xwin::Geometry g;  // of the main window
};
::testing::AssertionResult WaitShown(const ProgramFolder& f, ShownWindows& w) {
  if (!f.WaitForEntries("main.log", "ready", 1, kStartMs)) return ::testing::AssertionFailure() << "the video manager never got ready";
  w.vmWindow = std::stoul(Field(f.Entries("main.log", "ready")[0], 2));
  for (int i = 0; i < 250 && !w.mainWindow; ++i) {
    w.mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
    if (!w.mainWindow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!w.mainWindow) return ::testing::AssertionFailure() << "no main window";
  w.g = WaitForGeometry(w.mainWindow, [](const xwin::Geometry& n) { return n.mapped; });
  return ::testing::AssertionSuccess();
}

// The window placement and skin the program saved at its quit: after the version line come
// x, y, width and height (32-bit, little-endian), the maximised flag, the place before
// maximising when the flag is set, and the skin's line.
struct Placement {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int maximized = -1;
  std::string skin;
};
Placement SavedPlacement(const ProgramFolder& f) {
  const std::string bytes = proctest::ReadAll(f.DataFile("settings.dat"));
  const size_t at = bytes.find("\r\n");
  Placement p;
  if (at == std::string::npos || bytes.size() < at + 2 + 17) return p;
  int32_t rect[4];
  std::memcpy(rect, bytes.data() + at + 2, sizeof rect);
  p = {rect[0], rect[1], rect[2], rect[3], bytes[at + 2 + 16], ""};
  size_t skin = at + 2 + 17 + (p.maximized ? 16 : 0);
  size_t end = bytes.find("\r\n", skin);
  if (end != std::string::npos) p.skin = bytes.substr(skin, end - skin);
  return p;
}

// What the program wrote until it ended (bounded).
std::string OutputUntilEnd(sys::Process& p) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end && sys::ReadOutput(p, out, 200)) {
  }
  return out;
}

// The niceness of every thread of a process, from /proc.
std::vector<int> ThreadNiceness(int pid) {
  std::vector<int> out;
  std::error_code e;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", e)) {
    const std::vector<std::string> fields = proctest::StatFields(t.path().string() + "/stat");
    if (fields.size() >= 17) out.push_back(std::stoi(fields[16]));  // the 17th field after the name
  }
  return out;
}

#ifdef VIDRELLA_HAS_SEARCH_MANAGER
std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size())) s.replace(p, what.size(), with);
  return s;
}
#endif

TEST(Program, FullStartSearchHandOverRestartAndQuit) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f("full");
  f.SetEnvironment("true");
#ifdef VIDRELLA_HAS_SEARCH_MANAGER
  // One portal, the real ravelo plug-in, searching canned result pages on a local server.
  testsrv::Server server;
  const std::string host = server.HostPort();
  auto page = [host](const std::string& file) {
    return [host, file](const testsrv::Request&) {
      return testsrv::Reply::Text(ReplaceAll(
          proctest::ReadAll(std::string(VIDRELLA_FIXTURES_DIR) + "/portal-a/" + file), "{{HOST}}", host));
    };
  };
  server.Route("/search_video/q_harbour_orderby_1_page_1", page("ravelo-page1.html"));
  server.Route("/search_video/q_harbour_orderby_1_page_2", page("ravelo-page2.html"));
  server.Route("/search_video/q_harbour_orderby_1_page_3", page("ravelo-empty.html"));
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"adfeed", host}});
  { std::ofstream(f.program + "/plugins/plugins.dat") << "Ravelo;ravelo.dll;1\nKaptero;kaptero.dll;1\nBelvix;belvix.dll;1\n"; }
#endif

  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  sys::Process main = f.Start({});
  ASSERT_GT(main.pid, 0);
  // A failed check must not leave the program running on the display.
  proctest::KillOnExit stop{main};
  ASSERT_TRUE(f.WaitForEntries("main.log", "ready", 1, kStartMs)) << "the video manager never got ready";
  ASSERT_EQ(f.Entries("main.log", "shown").size(), 1u);
  {
    // The video manager's start runs while the main window is shown, not after it.
    const std::vector<std::string> log = f.Log("main.log");
    auto at = [&](const std::string& word) {
      for (size_t i = 0; i < log.size(); ++i)
        if (log[i].find(" " + word + " ") != std::string::npos) return i;
      return log.size();
    };
    EXPECT_LT(at("vmstart"), at("shown"));
  }
  const std::string ready = f.Entries("main.log", "ready")[0];
  const int vmPid = std::stoi(Field(ready, 1));
  const xwin::WindowId vmWindow = std::stoul(Field(ready, 2));
  // The video manager notes its "ready" just after handing it over.
  EXPECT_TRUE(f.WaitForEntries("vm.log", "ready", 1, 10000));
  EXPECT_EQ(f.Entries("vm.log", "ready").size(), 1u);
  // It started at the program's own priority and went down to idle once ready: every thread.
  for (int nice : ThreadNiceness(vmPid)) EXPECT_EQ(nice, sys::IdleNiceness());
  EXPECT_FALSE(ThreadNiceness(vmPid).empty());

  // The video manager's window sits inside the main window.
  xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  EXPECT_EQ(xwin::RootAncestor(vmWindow), xwin::RootAncestor(mainWindow));
  EXPECT_NE(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u);

  // Screenshot: the window drawn by the skin "red", its frame around the embedded window.
  std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(g);
  CompareWindow(*g, "program-window.png");
  // The video manager's window fills the frame's panel: below the title bar and tab strip,
  // inside the 8-pixel borders, above the bottom bar.
  auto expectVideoManagerInPanel = [](xwin::WindowId vmWindow, const xwin::Geometry& w) {
    std::optional<xwin::Geometry> vm;
    for (int i = 0; i < testtime::Ms(100); ++i) {
      vm = xwin::GetGeometry(vmWindow);
      if (vm && vm->width == w.width - 16) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->rootX, w.rootX + 8);
    // 102: the header with the section buttons; 26: the tab strip's band.
    EXPECT_EQ(vm->rootY, w.rootY + 102 + 26);
    EXPECT_EQ(vm->width, w.width - 16);
    EXPECT_EQ(vm->height, w.height - 102 - 26 - 75);
  };
  expectVideoManagerInPanel(vmWindow, *g);
  {
    // A window laid over the frame and gone again: the uncovered part is drawn again.
    Display* d = xwin::Connection();
    Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), g->rootX + 20, g->rootY, 500, g->height, 0, 0, 0xffffff);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d, cover, CWOverrideRedirect, &a);
    XMapRaised(d, cover);
    XFlush(d);
    WaitForGeometry(cover, [](const xwin::Geometry& n) { return n.mapped; });
    XDestroyWindow(d, cover);
    XFlush(d);
    CompareWindow(*g, "program-window.png", "program-window-uncovered.png");
  }

  // The empty field offers the search button: its look, to tell it from the stop button later.
  ASSERT_FALSE(f.Entries("main.log", "searchbutton").empty());
  EXPECT_EQ(f.Entries("main.log", "searchbutton").back(), "searchbutton search");
  auto searchButton = [&](const xwin::Geometry& at) {
    return shot::Grab(at.rootX + at.width - 147, at.rootY + 22, 45, 24);
  };
  cairo_surface_t* searchLook = searchButton(*g);
  ASSERT_NE(searchLook, nullptr);

  // A search typed into the search field. Without a window manager the keyboard follows the
  // pointer, so it goes over the search strip first.
  XTestFakeMotionEvent(xwin::Connection(), -1, g->rootX + 100, g->rootY + 20, 0);
  XFlush(xwin::Connection());
  ASSERT_TRUE(proctest::WaitUntil([&] { return xinput::KeysReach(mainWindow); }, 20000)) << "the keys would miss the window";
  xinput::TypeText("harbour");
  ASSERT_TRUE(f.WaitForEntries("main.log", "search", 1, 20000));
  EXPECT_EQ(f.Entries("main.log", "search")[0], "search harbour");
  ASSERT_TRUE(f.WaitForEntries("vm.log", "searchmanager", 1, 20000));
  EXPECT_EQ(f.Entries("vm.log", "searchmanager").size(), 1u);
  EXPECT_EQ(Field(f.Entries("vm.log", "searchmanager")[0], 3), "harbour");
  std::set<int> children = {vmPid, std::stoi(Field(f.Entries("vm.log", "searchmanager")[0], 1))};
#ifdef VIDRELLA_HAS_SEARCH_MANAGER
  {
    std::string results;
    for (int i = 0; i < 300; ++i) {
      results = proctest::ReadAll(f.dump + "/results.txt");
      if (results.find("Five") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(results.find("1\t0\t0\tHarbour & Lights at night\thttp://v.ravelo.com/v_show/id_XMTAx==.html\travelo.dll@0\n"),
              std::string::npos)
        << results;
    EXPECT_NE(results.find("\tFive\t"), std::string::npos) << results;
  }
#endif

  // Two later starts hand their texts over and end; the first instance opens one tab each.
  sys::Process second = f.Start({u"  http://127.0.0.1:1/first  "});
  sys::Process third = f.Start({u"http://127.0.0.1:1/second"});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);
  EXPECT_EQ(sys::WaitForExit(third, 30000), 0);
  ASSERT_TRUE(f.WaitForEntries("main.log", "search", 3, 20000));
  std::vector<std::string> searches = f.Entries("main.log", "search");
  std::set<std::string> handed(searches.begin() + 1, searches.end());
  EXPECT_EQ(handed, (std::set<std::string>{"search http://127.0.0.1:1/first", "search http://127.0.0.1:1/second"}));
  EXPECT_EQ(f.Entries("main.log", "shown").size(), 1u);  // the later starts showed nothing

  // The frame's search button searches for what the search field holds: the last handed text.
  // While that tab's search runs the place offers to stop it; the search comes back after it.
  auto lastButton = [&] {
    std::vector<std::string> e = f.Entries("main.log", "searchbutton");
    return e.empty() ? std::string() : e.back();
  };
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       lastButton() != "searchbutton search" && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(lastButton(), "searchbutton search") << "the handed search never ended";
  Press(g->rootX + g->width - 125, g->rootY + 34);
  ASSERT_TRUE(f.WaitForEntries("main.log", "search", 4, 20000)) << "the search button did nothing";
  EXPECT_EQ(f.Entries("main.log", "search")[3], f.Entries("main.log", "search")[2]);

  // A killed video manager is started again by the loop, with a new handshake.
  ASSERT_EQ(kill(vmPid, SIGKILL), 0);
  ASSERT_TRUE(f.WaitForEntries("main.log", "ready", 2, kStartMs)) << "no new video manager";
  const int vmPid2 = std::stoi(Field(f.Entries("main.log", "ready")[1], 1));
  EXPECT_NE(vmPid2, vmPid);
  children.insert(vmPid2);

  // A letter typed into the field, which the new tab left with its hint: the field now holds
  // the user's text.
  {
    Display* d = xwin::Connection();
    auto typed = [&] {
      std::vector<std::string> e = f.Entries("main.log", "typed");
      return !e.empty() && e.back() == "typed x";
    };
    for (int attempt = 0; attempt < 5 && !typed(); ++attempt) {
      Press(g->rootX + 400, g->rootY + 34);
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_x), True, 0);
      XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_x), False, 0);
      XFlush(d);
      for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(8000));
           !typed() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(typed()) << "the search field took no typing";
  }

  // The frame's own buttons and zones: maximise and restore, moving by the title strip and
  // sizing by the bottom-right corner.
  const xwin::Geometry start = *g;
  Press(start.rootX + start.width - 38, start.rootY + 12);
  xwin::Geometry big = WaitForGeometry(mainWindow, [&](const xwin::Geometry& n) { return n.width > start.width; });
  Display* d = xwin::Connection();
  EXPECT_EQ(big.width, DisplayWidth(d, DefaultScreen(d)));
  EXPECT_EQ(big.height, DisplayHeight(d, DefaultScreen(d)));
  Press(big.rootX + big.width - 38, big.rootY + 12);
  xwin::Geometry back = WaitForGeometry(mainWindow, [&](const xwin::Geometry& n) { return n.width == start.width; });
  EXPECT_EQ(back.width, start.width);
  EXPECT_EQ(back.height, start.height);
  {
    // Placed again for the new size while the field holds the user's text but no search runs:
    // the search button stays where it was, with its look.
    EXPECT_EQ(lastButton(), "searchbutton search");
    cairo_surface_t* last = nullptr;
    bool search = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !search && std::chrono::steady_clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      cairo_surface_t* now = searchButton(back);
      ASSERT_NE(now, nullptr);
      // Settled (no fade between two looks) and the search button's look.
      search = last && shot::Match(now, last, 4) > 0.99 && shot::Match(now, searchLook, 60) >= 0.98;
      if (last) cairo_surface_destroy(last);
      last = now;
    }
    EXPECT_TRUE(search) << "the search button changed its look";
    if (last) cairo_surface_destroy(last);
  }
  cairo_surface_destroy(searchLook);
  Press(back.rootX + 200, back.rootY + 40, 60, -30);
  xwin::Geometry moved = WaitForGeometry(mainWindow, [&](const xwin::Geometry& n) { return n.rootX != back.rootX; });
  EXPECT_EQ(moved.rootX, back.rootX + 60);
  EXPECT_EQ(moved.rootY, back.rootY - 30);
  EXPECT_EQ(moved.width, start.width);
  // Inside the rounded corner, in the 8-pixel zone.
  Press(moved.rootX + moved.width - 5, moved.rootY + moved.height - 5, 40, 20);
  xwin::Geometry sized = WaitForGeometry(mainWindow, [&](const xwin::Geometry& n) { return n.width != moved.width; });
  EXPECT_EQ(sized.width, moved.width + 40) << "window at " << moved.rootX << "," << moved.rootY;
  EXPECT_EQ(sized.height, moved.height + 20);
  EXPECT_EQ(sized.rootX, moved.rootX);
  {
    SCOPED_TRACE("after sizing");
    // The restarted video manager's window.
    expectVideoManagerInPanel(std::stoul(Field(f.Entries("main.log", "ready")[1], 2)), sized);
  }

  // The close button quits: settings written, no child left.
  Press(sized.rootX + sized.width - 15, sized.rootY + 12);
  EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
  EXPECT_TRUE(std::filesystem::exists(f.DataFile("settings.dat")));
  EXPECT_TRUE(std::filesystem::exists(f.DataFile("settings3D.dat")));
  Placement saved = SavedPlacement(f);
  EXPECT_EQ(saved.x, sized.rootX);
  EXPECT_EQ(saved.y, sized.rootY);
  EXPECT_EQ(saved.width, sized.width);
  EXPECT_EQ(saved.height, sized.height);
  EXPECT_EQ(saved.maximized, 0);
  for (int i = 0; i < 500; ++i) {
    bool all = true;
    for (int pid : children) all = all && proctest::ProcessGone(pid);
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (int pid : children) EXPECT_TRUE(proctest::ProcessGone(pid)) << pid;
  EXPECT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u);
  EXPECT_EQ(proctest::ReadAll(f.marker), "");  // never fell back
}

// A skin that cannot be found gives way to "red", and without any skin the plain window is
// shown: never a blank window, and the reason is written out. Skins switch live.
TEST(Program, SkinsFallBackAndSwitchLive) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  for (bool anySkin : {true, false}) {
    SCOPED_TRACE(anySkin ? "chosen skin missing" : "no skins at all");
    ProgramFolder f(anySkin ? "noskin" : "noskins");
    f.SetEnvironment("true");
    std::filesystem::create_directories(f.DataFile(""));
    // Without skins the file also carries a placement, as after a restart for another skin:
    // the restarted program comes back to its settings page.
    { std::ofstream(f.DataFile("guisettings.dat")) << (anySkin ? "nosuchskin\r\n" : "nosuchskin\r\n400\r\n50\r\n800\r\n900\r\n0\r\nen-us\r\n"); }
    // A skin folder of our own: "red" as shipped and, where a skin is wanted, a second one.
    std::filesystem::remove(f.program + "/skins");
    if (anySkin) {
      std::filesystem::create_directories(f.program + "/skins/v2");
      std::filesystem::create_directory_symlink(std::string(VIDRELLA_STAGE_DIR) + "/skins/v2/red", f.program + "/skins/v2/red");
      std::filesystem::create_directory_symlink(std::string(VIDRELLA_FIXTURES_DIR) + "/skins/v2/blue",
                                                f.program + "/skins/v2/blue");
    }
    sys::Process main = f.Start({}, true);
    ASSERT_GT(main.pid, 0);
    proctest::KillOnExit stop{main};
    ASSERT_TRUE(f.WaitForEntries("main.log", "ready", 1, kStartMs)) << "the video manager never got ready" << [&] { std::string o; sys::ReadOutput(main, o, 2000); return o; }();
    xwin::WindowId mainWindow = 0;
    for (int i = 0; i < 500 && !mainWindow; ++i) {
      mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
      if (!mainWindow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(mainWindow, 0u);
    std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
    ASSERT_TRUE(g);
    if (anySkin) {
      CompareWindow(*g, "program-window.png", "program-window-fallback.png");
      // A live switch, as the video manager asks for it, repaints the whole window, and back.
      const xwin::WindowId input = std::stoul(Field(f.Entries("main.log", "dispatcher")[0], 1));
      ASSERT_EQ(xwin::AppendText(input, u"selectskin\x01" u"1:blue", u"\x02"), xwin::AppendResult::Done);
      CompareWindow(*g, "program-window-blue.png");
      ASSERT_EQ(xwin::AppendText(input, u"selectskin\x01" u"1:red", u"\x02"), xwin::AppendResult::Done);
      CompareWindow(*g, "program-window.png", "program-window-red-again.png");
    } else {
      // The plain window: its own search and stop buttons at the top right, the embedded
      // window below them.
      // The window is grabbed until it shows both, as the program paints in its own time.
      cairo_surface_t* shot = nullptr;
      for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
        if (shot) cairo_surface_destroy(shot);
        shot = shot::Grab(g->rootX, g->rootY, g->width, g->height);
        ASSERT_NE(shot, nullptr);
        if ((shot::Pixel(shot, g->width - 5, g->height - 5) == 0x202020u &&
             shot::Pixel(shot, g->width - 160, 12) == 0x961414u) ||
            std::chrono::steady_clock::now() > end)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      cairo_surface_write_to_png(shot, (std::string(VIDRELLA_TEST_BIN_DIR) + "/program-plain.png").c_str());
      EXPECT_EQ(shot::Pixel(shot, g->width - 5, g->height - 5), 0x202020u) << "see program-plain.png";
      EXPECT_EQ(shot::Pixel(shot, g->width - 160, 12), 0x961414u) << "no search button; see program-plain.png";
      cairo_surface_destroy(shot);
      EXPECT_TRUE(f.WaitForEntries("main.log", "sent settings", 1, 5000)) << "not back on the settings page";
      // The page itself shows, not only its lit button.
      EXPECT_TRUE(proctest::WaitUntil(
          [&] {
            const std::vector<std::string> page = f.Log("page.txt");
            return std::find(page.begin(), page.end(), "alpha 255") != page.end();
          },
          20000))
          << "the settings page is not shown" << f.LogTail("main.log");
    }
    if (anySkin) {
      // Quit while maximised: the settings keep the place before maximising, and the flag.
      Press(g->rootX + g->width - 38, g->rootY + 12);
      xwin::Geometry big = WaitForGeometry(mainWindow, [&](const xwin::Geometry& n) { return n.width > g->width; });
      Press(big.rootX + big.width - 15, big.rootY + 12);
    } else {
      xinput::CloseWindow(mainWindow);
    }
    std::string out = OutputUntilEnd(main);
    EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
    EXPECT_NE(out.find("skin \"nosuchskin\" not found"), std::string::npos) << out;
    if (anySkin) {
      EXPECT_NE(out.find("using the skin \"red\""), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find("the main window is shown without one"), std::string::npos) << out;
    }
    EXPECT_EQ(proctest::ReadAll(f.marker), "");  // never fell back
    if (anySkin) {
      Placement saved = SavedPlacement(f);
      EXPECT_EQ(saved.x, g->rootX);
      EXPECT_EQ(saved.y, g->rootY);
      EXPECT_EQ(saved.width, g->width);
      EXPECT_EQ(saved.height, g->height);
      EXPECT_EQ(saved.maximized, 1);
      EXPECT_EQ(saved.skin, "red");  // the skin last switched to
    }
  }
}

}  // namespace

namespace {

// The user picks the first-generation skin on the settings page: the program hands the skin and
// its window's place over and restarts into the first-generation program, which finds the window
// where it was. What a later start of this program reads stays a skin it can show.
TEST(Program, FirstGenerationSkinRestartsIntoThatProgramWhereTheWindowWas) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f("skinv1");
  f.SetEnvironment("true");
  sys::Process main = f.Start({});
  ASSERT_GT(main.pid, 0);
  proctest::KillOnExit stop{main};
  ShownWindows shown;
  ASSERT_TRUE(WaitShown(f, shown));
  const auto& [vmWindow, mainWindow, g] = shown;
  // The header's third section button opens the settings page.
  const int T = g.width / 6;
  const int x0 = int(std::lround((g.width - 6 * T) * 0.5));
  for (int attempt = 0; attempt < 5 && f.Entries("main.log", "sent settings").empty(); ++attempt) {
    Press(g.rootX + x0 + 2 * T + T / 2, g.rootY + 83);
    f.WaitForEntries("main.log", "sent settings", 1, 8000);
  }
  ASSERT_FALSE(f.Entries("main.log", "sent settings").empty()) << "the settings section did not open";
  // The skin list: "red" of this generation first, then "black" of the first, three to a row.
  const xwin::Geometry vg = WaitForGeometry(vmWindow, [](const xwin::Geometry& n) { return n.mapped; });
  const int pageX = int((vg.width - 687) * 0.5);
  ASSERT_GT(vg.height, 400);
  // The page follows the pointer frame by frame; under load a click can come before the page
  // has seen the pointer over the picture, so it is given again until the choice arrives.
  for (int attempt = 0; attempt < 5 && f.Entries("main.log", "command selectskin").empty(); ++attempt) {
    Press(vg.rootX + pageX + 200 + 65 + 75, vg.rootY + 245 + 50 + 50);
    f.WaitForEntries("main.log", "command selectskin", 1, 8000);
  }
  ASSERT_FALSE(f.Entries("main.log", "command selectskin").empty()) << "the skin was not chosen";
  // Before the switch the user is told that the skin belongs to the other program.
  ASSERT_TRUE(f.WaitForEntries("main.log", "notice Skins: The skin Black belongs to the fallback program.", 1, 20000))
      << f.LogTail("main.log");
  xwin::WindowId notice = 0;
  for (int i = 0; i < 400 && !notice; ++i) {
    notice = xwin::FindTopLevel(u"Skins");
    if (!notice) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(notice, 0u) << "no notice before the switch";
  EXPECT_TRUE(proctest::ReadAll(f.marker).empty()) << "the switch came before the notice was read";
  // The notice, all of it inside the main window it speaks for (a window manager may place it
  // once it shows), for a look.
  std::optional<xwin::Geometry> ng;
  auto inside = [&] {
    return ng->rootX >= g.rootX && ng->rootY >= g.rootY && ng->rootX + ng->width <= g.rootX + g.width &&
           ng->rootY + ng->height <= g.rootY + g.height;
  };
  proctest::WaitUntil([&] { return (ng = xwin::GetGeometry(notice)) && ng->mapped && inside(); }, 10000);
  ASSERT_TRUE(ng && ng->mapped);
  EXPECT_TRUE(inside()) << "the notice at " << ng->rootX << "," << ng->rootY << " " << ng->width << "x" << ng->height
                        << " leaves the main window at " << g.rootX << "," << g.rootY << " " << g.width << "x"
                        << g.height << "; see skin-notice.png";
  Display* d = xwin::Connection();
  if (cairo_surface_t* s = shot::Grab(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)))) {
    cairo_surface_write_to_png(s, VIDRELLA_TEST_BIN_DIR "/skin-notice.png");
    cairo_surface_destroy(s);
  }
  xinput::CloseWindow(notice);

  // The restart runs the first-generation program (the marker in its place) ...
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (proctest::ReadAll(f.marker).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string marker = proctest::ReadAll(f.marker);
  EXPECT_NE(marker.find(f.program + "/plugins/Vidrella"), std::string::npos) << marker;
  EXPECT_TRUE(f.WaitForEntries("main.log", "quit", 1, 30000));
  // ... with the skin and exactly the window's place, which that program makes its window from.
  const std::string handOver = proctest::ReadAll(f.DataFile("guisettings.dat"));
  const std::string placement = "black\r\n" + std::to_string(g.rootX) + "\r\n" + std::to_string(g.rootY) + "\r\n" +
                                std::to_string(g.width) + "\r\n" + std::to_string(g.height) + "\r\n0\r\n";
  EXPECT_EQ(handOver.substr(0, placement.size()), placement) << handOver;
  sys::WaitForExit(main, 30000);
  EXPECT_TRUE(main.ended);
  // A restart of this program leaves its mark for the first-generation program.
  EXPECT_EQ(proctest::ReadAll(f.DataFile("gui.dat")), "1\r\n");
  // The choice is kept: the next start of this program hands over to the first-generation
  // program again instead of showing its own skin.
  EXPECT_EQ(SavedPlacement(f).skin, "black");
  std::filesystem::remove(f.marker);
  std::filesystem::remove(f.DataFile("guisettings.dat"));
  sys::Process again = f.Start({});
  ASSERT_GT(again.pid, 0);
  proctest::KillOnExit stopAgain{again};
  EXPECT_TRUE(f.WaitForEntries("main.log", "first generation skin black", 1, 30000));
  sys::WaitForExit(again, 30000);
  EXPECT_TRUE(again.ended) << "the program went on in a skin of the other generation";
  EXPECT_NE(proctest::ReadAll(f.marker).find(f.program + "/plugins/Vidrella"), std::string::npos)
      << proctest::ReadAll(f.marker);
}

// Back from the first-generation program with "red" chosen there: it hands over the skin, the
// window's place and the language, and this program starts in its skinned frame on the settings
// page, the page itself shown and not only its lit button.
TEST(Program, BackFromTheFirstGenerationTheSettingsPageShows) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f("backfromv1");
  f.SetEnvironment("true");
  std::filesystem::create_directories(f.DataFile(""));
  { std::ofstream(f.DataFile("guisettings.dat")) << "red\r\n120\r\n60\r\n1000\r\n700\r\n0\r\nen-us\r\n"; }
  sys::Process main = f.Start({});
  ASSERT_GT(main.pid, 0);
  proctest::KillOnExit stop{main};
  ShownWindows shown;
  ASSERT_TRUE(WaitShown(f, shown));
  EXPECT_TRUE(f.WaitForEntries("main.log", "sent settings", 1, 20000)) << f.LogTail("main.log");
  EXPECT_TRUE(proctest::WaitUntil(
      [&] {
        const std::vector<std::string> page = f.Log("page.txt");
        return std::find(page.begin(), page.end(), "alpha 255") != page.end();
      },
      20000))
      << "the settings page is not shown" << f.LogTail("main.log");
  xinput::CloseWindow(shown.mainWindow);
  EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
  EXPECT_EQ(proctest::ReadAll(f.marker), "");  // stayed in this program
}

// Pixels of the part (x, y, w, h) of the screen within `tolerance` of the colour 0xRRGGBB.
int CountColour(int x, int y, int w, int h, uint32_t colour, int tolerance) {
  cairo_surface_t* s = shot::Grab(x, y, w, h);
  if (!s) return -1;
  int n = 0;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const uint32_t p = shot::Pixel(s, i, j);
      int d = 0;
      for (int c = 0; c < 24; c += 8) d = std::max(d, std::abs(int(p >> c & 255) - int(colour >> c & 255)));
      n += d <= tolerance;
    }
  }
  cairo_surface_destroy(s);
  return n;
}

// A drag with the right button held, as a user gives it to a program that looks at the pointer
// only between its frames: the video manager runs at idle priority, so on a busy machine the
// button stays down until it took the press, and again until the page followed.
void RightDrag(int x, int y, int dy, const std::function<bool()>& pressTaken, const std::function<bool()>& followed) {
  Display* d = xwin::Connection();
  auto waitFor = [](const std::function<bool()>& ok) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !ok() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // pointer motion before the press
  XTestFakeButtonEvent(d, 3, True, 0);
  XFlush(d);
  waitFor(pressTaken);
  for (int i = 1; i <= 10; ++i) {
    XTestFakeMotionEvent(d, -1, x, y + dy * i / 10, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // a hand's pace
  }
  waitFor(followed);
  XTestFakeButtonEvent(d, 3, False, 0);
  XFlush(d);
}

// The settings page as the user meets it: it covers what the wall showed before (the portals'
// rows with their logos), a right-button drag brings its lower sections into view, the button of the channels
// section asks the main process for the channel settings, and a click on the other language
// chooses it.
TEST(Program, SettingsPageCoversTheWallDragsAndSendsItsChoices) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  // The video manager runs at idle priority: on a busy machine its frames come slowly, and
  // every wait below is a bound, not a delay.
  constexpr int kPageMs = 60000;
  ProgramFolder f("page");
  f.SetEnvironment("true");
  { std::ofstream(f.program + "/plugins/plugins.dat") << "Ravelo;ravelo.dll;1\nKaptero;kaptero.dll;1\nBelvix;belvix.dll;1\n"; }
  sys::Process main = f.Start({});
  ASSERT_GT(main.pid, 0);
  proctest::KillOnExit stop{main};
  ShownWindows shown;
  ASSERT_TRUE(WaitShown(f, shown));
  const auto& [vmWindow, mainWindow, g] = shown;
  const xwin::Geometry vg = WaitForGeometry(vmWindow, [](const xwin::Geometry& n) { return n.mapped; });
  ASSERT_GT(vg.height, 400);
  // The first portal's logo at the left of its row, as online videos show it.
  auto logo = [&] { return CountColour(vg.rootX + 40, vg.rootY, 90, std::min(vg.height, 200), 0xD63A30, 8); };
  auto waitFor = [](auto ok, int ms) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms)); !ok();) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  };
  ASSERT_TRUE(waitFor([&] { return logo() > 200; }, kPageMs)) << "no portal row on the wall at the start";
  // Every portal's row carries its logo, as the program folder ships them.
  // The rows are drawn one after the other as their results arrive: each logo is waited for.
  for (uint32_t colour : {0x3078D6u, 0x3CA050u})
    EXPECT_TRUE(waitFor([&] { return CountColour(vg.rootX + 40, vg.rootY, 100, vg.height, colour, 8) > 200; }, kPageMs))
        << "no logo of colour " << std::hex << colour;

  const int T = g.width / 6;
  const int x0 = int(std::lround((g.width - 6 * T) * 0.5));
  for (int attempt = 0; attempt < 5 && f.Entries("main.log", "sent settings").empty(); ++attempt) {
    Press(g.rootX + x0 + 2 * T + T / 2, g.rootY + 83);
    f.WaitForEntries("main.log", "sent settings", 1, 8000);
  }
  ASSERT_FALSE(f.Entries("main.log", "sent settings").empty()) << "the settings section did not open";
  EXPECT_TRUE(waitFor([&] { return proctest::ReadAll(f.dump + "/page.txt").find("alpha 255") != std::string::npos; },
                      kPageMs)) << proctest::ReadAll(f.dump + "/page.txt");
  // The page stands on the wall's own colour: the rows of the section before are gone.
  EXPECT_TRUE(waitFor([&] { return logo() < 10; }, kPageMs)) << "the portals' rows show through the page";

  // The channels section and the languages lie below the wall's height: the page is dragged up
  // until the section's button stands in the upper half.
  const int dy = -std::min(560, vg.height - 120);
  auto pageValue = [&](const std::string& key) {
    std::istringstream in(proctest::ReadAll(f.dump + "/page.txt"));
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, key.size() + 1, key + " ") == 0) return std::stoi(l.substr(key.size() + 1));
    return -100000;
  };
  for (int attempt = 0; attempt < 3 && pageValue("target") > dy / 2; ++attempt) {
    RightDrag(vg.rootX + vg.width / 2, vg.rootY + vg.height - 60, dy, [&] { return pageValue("dragging") == 1; },
              [&] { return pageValue("target") <= dy / 2; });
    waitFor([&] { return pageValue("target") <= dy / 2; }, 8000);
  }
  ASSERT_LT(pageValue("target"), dy / 2) << proctest::ReadAll(f.dump + "/page.txt");
  ASSERT_TRUE(waitFor([&] { return pageValue("y") == pageValue("target"); }, kPageMs));
  const int pageX = pageValue("x"), y = pageValue("y");
  // The channels section's heading, in English.
  cairo_surface_t* heading = shot::Grab(vg.rootX + pageX + 40, vg.rootY + y + 695, 200, 26);
  ASSERT_NE(heading, nullptr);
  // The channels button: the section origin 695, 105 below it, at page x + 270.
  const int buttonY = y + 695 + 105 + 10;
  ASSERT_GT(buttonY, 0);
  ASSERT_LT(buttonY, vg.height);
  for (int attempt = 0; attempt < 5 && f.Entries("main.log", "command settingsmanager").empty(); ++attempt) {
    Press(vg.rootX + pageX + 270 + 40, vg.rootY + buttonY);
    f.WaitForEntries("main.log", "command settingsmanager", 1, 8000);
  }
  EXPECT_FALSE(f.Entries("main.log", "command settingsmanager").empty()) << "the channels button sent nothing";
  // The first language row (German) below the language heading: the program is in English.
  const int rowY = y + 865 + 50 + 11;
  ASSERT_LT(rowY, vg.height);
  for (int attempt = 0; attempt < 5 && f.Entries("main.log", "command selectlanguage").empty(); ++attempt) {
    Press(vg.rootX + pageX + 65 + 100, vg.rootY + rowY);
    f.WaitForEntries("main.log", "command selectlanguage", 1, 8000);
  }
  ASSERT_FALSE(f.Entries("main.log", "command selectlanguage").empty()) << "the language was not chosen";
  // The main process switches to it and the page's headings turn German: "Channels" becomes
  // "Kanäle".
  EXPECT_TRUE(waitFor(
      [&] {
        cairo_surface_t* now = shot::Grab(vg.rootX + pageX + 40, vg.rootY + y + 695, 200, 26);
        const double same = shot::Match(now, heading, 40);
        cairo_surface_destroy(now);
        return same < 0.97;
      },
      kPageMs))
      << "the page kept its English headings";
  cairo_surface_destroy(heading);
}

}  // namespace

