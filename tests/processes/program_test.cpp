// The whole program on the test display: a full start with the video manager embedded and
// ready, a search typed into the search field, the hand-over of later starts, the restart of a
// killed video manager, and the quit that leaves no child and writes the settings.
#include <cairo.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/gui/xwin.h"
#include "tests/processes/program_run.h"
#ifdef VIDRELLA_HAS_SEARCH_MANAGER
#include "tests/support/test_server.h"
#endif
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using proctest::Field;
using proctest::ProgramFolder;

constexpr int kStartMs = 60000;

// The screen part (x, y, w, h) as a cairo surface.
cairo_surface_t* Grab(int x, int y, int w, int h) {
  Display* d = xwin::Connection();
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int j = 0; j < h; ++j) {
    auto* row = reinterpret_cast<uint32_t*>(data + j * stride);
    for (int i = 0; i < w; ++i) row[i] = uint32_t(XGetPixel(img, i, j)) & 0xffffff;
  }
  cairo_surface_mark_dirty(s);
  XDestroyImage(img);
  return s;
}

uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
         0xffffff;
}

void TypeText(const std::string& text) {
  Display* d = xwin::Connection();
  for (char c : text) {
    KeyCode k = XKeysymToKeycode(d, KeySym(c));
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
  }
  KeyCode ret = XKeysymToKeycode(d, XK_Return);
  XTestFakeKeyEvent(d, ret, True, 0);
  XTestFakeKeyEvent(d, ret, False, 0);
  XFlush(d);
}

void CloseWindow(xwin::WindowId w) {
  Display* d = xwin::Connection();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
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
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}});
  { std::ofstream(f.program + "/plugins/plugins.dat") << "Ravelo;ravelo.dll;1\n"; }
#endif

  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  sys::Process main = f.Start({});
  ASSERT_GT(main.pid, 0);
  // A failed check must not leave the program running on the display.
  struct Stop {
    sys::Process& p;
    ~Stop() {
      if (sys::IsRunning(p)) sys::KillProcess(p);
    }
  } stop{main};
  ASSERT_TRUE(f.WaitForEntries("main.log", "ready", 1, kStartMs)) << "the video manager never got ready";
  ASSERT_EQ(f.Entries("main.log", "shown").size(), 1u);
  const std::string ready = f.Entries("main.log", "ready")[0];
  const int vmPid = std::stoi(Field(ready, 1));
  const xwin::WindowId vmWindow = std::stoul(Field(ready, 2));
  EXPECT_EQ(f.Entries("vm.log", "ready").size(), 1u);

  // The video manager's window sits inside the main window.
  xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  EXPECT_EQ(xwin::RootAncestor(vmWindow), xwin::RootAncestor(mainWindow));
  EXPECT_NE(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u);

  // Screenshot: the embedded window shows the video manager's background below the search strip.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(g);
  cairo_surface_t* shot = Grab(g->rootX, g->rootY, g->width, g->height);
  ASSERT_NE(shot, nullptr);
  cairo_surface_write_to_png(shot, (std::string(VIDRELLA_TEST_BIN_DIR) + "/program_window.png").c_str());
  EXPECT_EQ(PixelAt(shot, g->width - 5, g->height - 5), 0x202020u) << "see program_window.png";
  cairo_surface_destroy(shot);

  // A search typed into the search field. Without a window manager the keyboard follows the
  // pointer, so it goes over the search strip first.
  XTestFakeMotionEvent(xwin::Connection(), -1, g->rootX + 100, g->rootY + 20, 0);
  XFlush(xwin::Connection());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TypeText("harbour");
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
    EXPECT_NE(results.find("1\t0\t0\tHarbour & Lights at night\thttp://v.ravelo.com/v_show/id_XMTAx==.html\n"),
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

  // A killed video manager is started again by the loop, with a new handshake.
  ASSERT_EQ(kill(vmPid, SIGKILL), 0);
  ASSERT_TRUE(f.WaitForEntries("main.log", "ready", 2, kStartMs)) << "no new video manager";
  const int vmPid2 = std::stoi(Field(f.Entries("main.log", "ready")[1], 1));
  EXPECT_NE(vmPid2, vmPid);
  children.insert(vmPid2);

  // Closing the main window quits: settings written, no child left.
  CloseWindow(mainWindow);
  EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
  EXPECT_TRUE(std::filesystem::exists(f.DataFile("settings.dat")));
  EXPECT_TRUE(std::filesystem::exists(f.DataFile("settings3D.dat")));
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

}  // namespace
