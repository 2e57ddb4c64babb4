// The main window's own frame in the running program, clicked as quickly as a hand can: the
// button goes down and up with no time between, so that no pass of the program sees it held.
// Each control of the frame still answers at the place of the press; two such clicks on the
// title make a double click only when they follow each other closely.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

bool WindowManagerRuns() {
  Display* d = xwin::Connection();
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool runs = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0,
                                       1, False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
                    n == 1;
  if (data) XFree(data);
  return runs;
}

// The requests to iconify a window, as a program sends them to the window manager (to the root
// window): heard on a connection of its own, also where no manager runs to grant them.
struct IconifyRequests {
  Display* d = XOpenDisplay(nullptr);
  Atom changeState = d ? XInternAtom(d, "WM_CHANGE_STATE", False) : 0;
  IconifyRequests() {
    if (!d) return;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
  }
  ~IconifyRequests() {
    if (d) XCloseDisplay(d);
  }
  bool Asked(xwin::WindowId w) {
    while (d && XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == changeState && e.xclient.window == w &&
          e.xclient.data.l[0] == IconicState)
        return true;
    }
    return false;
  }
};

TEST(FrameClicks, EachFrameControlAnswersAClickShorterThanAPass) {
  HarbourWall h;
  auto& [f, server, r] = h;
  ASSERT_TRUE(h.Start());
  Display* d = xwin::Connection();
  const bool managed = WindowManagerRuns();
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  std::optional<xwin::Geometry> start = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(start);
  const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
  ASSERT_LT(start->width, screenW);
  // A point of the window as it stands now.
  auto at = [&](int x, int y) {
    const std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
    const int w = g ? g->width : 0, hgt = g ? g->height : 0;
    return std::make_pair((g ? g->rootX : 0) + (x < 0 ? w + x : x), (g ? g->rootY : 0) + (y < 0 ? hgt + y : y));
  };
  // A tap on the main window where it shows: a window manager may show a window's new place a
  // moment after the window has taken it.
  auto tap = [&](std::pair<int, int> p) {
    f.WaitFor([&] {
      Window child = 0;
      int wx = 0, wy = 0;
      return XTranslateCoordinates(d, DefaultRootWindow(d), DefaultRootWindow(d), p.first, p.second, &wx, &wy, &child) &&
             child == xwin::RootAncestor(mainWindow);
    }, 15000);
    Tap(p.first, p.second);
  };
  auto shown = [](const std::u16string& title) {
    const xwin::WindowId w = xwin::FindTopLevel(title);
    const std::optional<xwin::Geometry> g = w ? xwin::GetGeometry(w) : std::nullopt;
    return g && g->mapped ? w : 0;
  };
  auto panelShown = [&] {
    for (xwin::WindowId c : xwin::ChildWindows(r.vmWindow, true)) {
      std::optional<xwin::Geometry> cg = xwin::GetGeometry(c);
      if (cg && cg->mapped && cg->width == 200) return true;
    }
    return false;
  };
  auto lines = [&](const std::string& file, const std::string& word) { return f.Lines(file, word); };
  auto running = [&] { return sys::IsRunning(r.main); };

  // The search button and the bottom bar's icons: what each opens or sends, and how the user
  // closes it again. The player's icons stand around the middle of the bottom bar.
  struct Control {
    const char* name;
    std::function<std::pair<int, int>()> where;
    std::function<bool()> answered;
    std::function<bool()> closed;
  };
  const int middle = start->width / 2;
  // The search has ended: the field's button offers a search again, not its stop.
  ASSERT_TRUE(f.WaitFor([&] { return f.Entry("main.log", "searchbutton") == "searchbutton search"; }, 30000))
      << ReadAll(f.dump + "/main.log");
  const size_t searches = lines("main.log", "search harbour");
  const size_t overviews = lines("main.log", "sent stopplayview");
  auto overviewIcon = [&] { return at(middle - 290, -40); };
  auto infos = [&] { return lines("main.log", "sent showclipinfos") + lines("main.log", "sent hideclipinfos"); };
  const size_t infosBefore = infos();
  const Control controls[] = {
      {"search button", [&] { return at(-125, 34); }, [&] { return lines("main.log", "search harbour") > searches; },
       nullptr},
      {"address icon", [&] { return at(27, -38); }, [&] { return shown(u"Enter a video address") != 0; },
       [&] {
         // Its Cancel button, clicked as quickly.
         const std::optional<xwin::Geometry> q = xwin::GetGeometry(shown(u"Enter a video address"));
         if (q) Tap(q->rootX + 257, q->rootY + 93);
         return f.WaitFor([&] { return shown(u"Enter a video address") == 0; }, 15000);
       }},
      {"playlist icon", [&] { return at(-35, -40); }, panelShown,
       [&] {
         tap(at(-35, -40));
         return f.WaitFor([&] { return !panelShown(); }, 15000);
       }},
      // No download manager runs: the user is told so. A click on the frame's close button
      // while the notice is open is not the frame's: the program goes on once it is closed.
      {"downloads icon", [&] { return at(73, -35); }, [&] { return shown(u"Download") != 0; },
       [&] {
         tap(at(-15, 13));
         xinput::CloseWindow(shown(u"Download"));
         return f.WaitFor([&] { return shown(u"Download") == 0; }, 15000);
       }},
      {"overview icon", overviewIcon,
       [&] { return lines("main.log", "sent stopplayview") > overviews; }, nullptr},
      {"information icon", [&] { return at(middle + 335, -40); }, [&] { return infos() > infosBefore; },
       nullptr},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    tap(c.where());
    EXPECT_TRUE(f.WaitFor(c.answered, 15000)) << "missed the click\n" << ReadAll(f.dump + "/main.log");
    if (c.closed) {
      EXPECT_TRUE(c.closed()) << "did not close";
    }
    ASSERT_TRUE(running()) << ReadAll(f.dump + "/main.log");
  }

  // Maximise and restore by their button, which stand in the same place. The window fills the
  // whole screen, where no window manager keeps a part of it.
  auto maximised = [&] {
    const std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
    return g && g->rootX == 0 && g->rootY == 0 && g->width == screenW && g->height == screenH;
  };
  auto asStarted = [&] {
    const std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
    return g && g->width == start->width && g->height == start->height && g->rootX == start->rootX &&
           g->rootY == start->rootY;
  };
  tap(at(-38, 13));
  EXPECT_TRUE(f.WaitFor(maximised, 15000)) << "the maximise button missed the click\n" << ReadAll(f.dump + "/main.log");
  tap(at(-38, 13));
  EXPECT_TRUE(f.WaitFor(asStarted, 15000)) << "the restore button missed the click\n" << ReadAll(f.dump + "/main.log");

  // Two single clicks on the title, further apart than a double click: each starts a move of
  // the window (the wall pauses for it and resumes), and neither maximises it.
  const std::pair<int, int> title = at(150, 20);
  const size_t moves = lines("vm.log", "resume");
  tap(title);
  ASSERT_TRUE(f.WaitFor([&] { return lines("vm.log", "resume") >= moves + 1; }, 15000)) << "the title missed the click";
  // The desktop's double-click time on the test display is the toolkit's 400 ms.
  const auto apart = std::chrono::milliseconds(1200);
  std::this_thread::sleep_for(apart);
  tap(title);
  ASSERT_TRUE(f.WaitFor([&] { return lines("vm.log", "resume") >= moves + 2; }, 15000)) << "the title missed the click";
  EXPECT_TRUE(asStarted()) << "two single clicks moved or maximised the window";

  // The search field lies in the title strip: a double click and a drag in it are the field's,
  // they neither maximise nor move the window. A click on the overview icon afterwards is
  // handled once they have been.
  std::this_thread::sleep_for(apart);
  const std::pair<int, int> field = at(385, 34);
  tap(field);
  tap(field);
  xinput::LeftButton(true);
  for (int step = 1; step <= 6; ++step) {
    MovePointer(field.first + 10 * step, field.second);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  xinput::LeftButton(false);
  const size_t marks = lines("main.log", "sent stopplayview");
  tap(overviewIcon());
  ASSERT_TRUE(f.WaitFor([&] { return lines("main.log", "sent stopplayview") > marks; }, 15000));
  EXPECT_TRUE(asStarted()) << "a double click or a drag in the search field maximised or moved the window";

  // A quick double click on the title maximises the window, another one restores it. The
  // click before is long past: it would make a double click with the first.
  std::this_thread::sleep_for(apart);
  tap(title);
  tap(title);
  EXPECT_TRUE(f.WaitFor(maximised, 15000)) << "the double click on the title was missed";
  tap(at(150, 20));
  tap(at(150, 20));
  EXPECT_TRUE(f.WaitFor(asStarted, 15000)) << "the second double click on the title was missed";

  // Minimise: the window manager hides the window; without one the program's request shows.
  IconifyRequests requests;
  tap(at(-60, 13));
  if (managed) {
    EXPECT_TRUE(f.WaitFor([&] {
      const std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
      return g && !g->mapped;
    }, 15000)) << "the minimise button missed the click";
    // Back as the user brings it back.
    XMapWindow(d, mainWindow);
    XFlush(d);
    ASSERT_TRUE(f.WaitFor([&] {
      const std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
      return g && g->mapped;
    }, 15000));
  } else {
    EXPECT_TRUE(f.WaitFor([&] { return requests.Asked(mainWindow); }, 15000)) << "the minimise button missed the click";
  }
  // Back on the screen (without a manager it never left it), the window answers its header
  // buttons (the wall shows the tiles again), the wheel (it zooms the wall) and its maximise
  // button.
  const size_t online = lines("main.log", "sent onlinevideos");
  tap(at(start->width / 12, 83));
  ASSERT_TRUE(f.WaitFor([&] { return lines("main.log", "sent onlinevideos") > online; }, 15000))
      << ReadAll(f.dump + "/main.log");
  const int zoom = Number(f, "zoom");
  Tap(title.first, title.second, 5);
  EXPECT_TRUE(f.WaitFor([&] { return Number(f, "zoom") != zoom; }, 15000))
      << "the wheel went unanswered after a minimise\n" << ReadAll(f.dump + "/wall.txt");
  tap(at(-38, 13));
  EXPECT_TRUE(f.WaitFor(maximised, 15000)) << "the maximise button went unanswered after a minimise";
  tap(at(-38, 13));
  EXPECT_TRUE(f.WaitFor(asStarted, 15000)) << "the restore button missed the click";

  // Close, last: the program ends well, and its video manager with it.
  const std::pair<int, int> close = at(-15, 13);
  f.WaitFor([&] { return asStarted(); }, 5000);
  tap(close);
  EXPECT_EQ(sys::WaitForExit(r.main, testtime::Ms(30000)), 0) << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(r.main.ended);
  EXPECT_TRUE(f.WaitFor([&] { return kill(r.vmPid, 0) != 0; }, 15000)) << "the video manager stayed";
}

}  // namespace
