// Window services across processes on the test display: titles, user data, child windows,
// geometry, liveness, and a window of another process embedded into a container.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "tests/channel/peer_process.h"
#include "tests/gui/screen_shot.h"
#include "vidrella2/core/command_channel.h"
#include "tests/support/test_time.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <signal.h>

namespace {

using txt::Text;
using Clock = std::chrono::steady_clock;

// Waits (pumping our own events when the widget layer runs) until `w` has a text.
Text WaitForText(xwin::WindowId w, int ms = 15000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (Clock::now() < deadline) {
    Text t = xwin::GetText(w).value_or(u"");
    if (!t.empty()) return t;
    if (gui::Initialised()) gui::WaitWindowEvent(5);
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

std::vector<xwin::WindowId> Ids(const Text& line) {
  std::vector<xwin::WindowId> out;
  std::istringstream in(txt::N(line));
  unsigned long v;
  while (in >> v) out.push_back(v);
  return out;
}

TEST(CrossProcessWindows, TitleUserDataChildrenGeometryAndLiveness) {
  ASSERT_NE(xwin::Connection(), nullptr);
  xwin::WindowId report = xwin::CreatePlainWindow();
  peer::Child owner = peer::Start({"owner", std::to_string(report)});
  Text answer = WaitForText(report);
  ASSERT_FALSE(answer.empty());
  Text title = txt::StringField(answer, 1, u"\n");
  std::vector<xwin::WindowId> ids = Ids(txt::StringField(answer, 2, u"\n"));
  ASSERT_EQ(ids.size(), 4u);

  EXPECT_EQ(xwin::FindTopLevel(title), ids[0]);
  EXPECT_EQ(xwin::FindTopLevel(title + u" "), 0u);  // exact titles only
  EXPECT_EQ(xwin::GetTitle(ids[0]), title);
  EXPECT_EQ(xwin::GetUserData(ids[0]), -123456789);
  EXPECT_EQ(xwin::ChildWindows(ids[0]), (std::vector<xwin::WindowId>{ids[1], ids[2], ids[3]}));
  EXPECT_EQ(xwin::GetText(ids[1]), Text(u"one"));
  EXPECT_EQ(xwin::GetText(ids[3]), Text(u"three"));
  EXPECT_EQ(xwin::ParentWindow(ids[2]), ids[0]);
  EXPECT_EQ(xwin::RootAncestor(ids[2]), ids[0]);

  // Another process's window moves and resizes on request.
  ASSERT_TRUE(xwin::MoveResize(ids[2], 5, 6, 30, 40));
  auto g = xwin::GetGeometry(ids[2]);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->x, 5);
  EXPECT_EQ(g->y, 6);
  EXPECT_EQ(g->width, 30);
  EXPECT_EQ(g->height, 40);

  EXPECT_TRUE(xwin::SetBackgroundColour(ids[2], 0x00ff00));
  // Our own user data and text on its window are visible to it and back.
  EXPECT_TRUE(xwin::SetUserData(ids[0], 42));
  EXPECT_EQ(xwin::GetUserData(ids[0]), 42);

  EXPECT_TRUE(xwin::IsWindow(ids[0]));
  xwin::SetText(report, u"quit");
  EXPECT_EQ(peer::Wait(owner, 10000), 0);
  // The owner has gone: its windows are no longer windows and every call fails quietly.
  EXPECT_FALSE(xwin::IsWindow(ids[0]));
  EXPECT_FALSE(xwin::IsWindow(ids[1]));
  EXPECT_FALSE(xwin::GetText(ids[1]).has_value());
  EXPECT_FALSE(xwin::SetText(ids[1], u"x"));
  EXPECT_EQ(xwin::AppendText(ids[1], u"x", u"\x02"), xwin::AppendResult::NoWindow);
  EXPECT_EQ(xwin::TakeText(ids[1]), u"");
  EXPECT_EQ(xwin::ChildWindows(ids[0]).size(), 0u);
  EXPECT_EQ(xwin::GetUserData(ids[0]), 0);
  EXPECT_FALSE(xwin::MoveResize(ids[2], 0, 0, 1, 1));
  EXPECT_FALSE(xwin::SetBackgroundColour(ids[2], 0));
  EXPECT_EQ(xwin::FindTopLevel(title), 0u);
  xwin::DestroyWindow(report);
}

// The window at a screen point: the top one of the shown windows there, none over the bare
// desktop or where a window is hidden.
TEST(CrossProcessWindows, TheTopLevelWindowAtAPoint) {
  ASSERT_NE(xwin::Connection(), nullptr);
  const xwin::WindowId below = xwin::CreatePlainWindow(), above = xwin::CreatePlainWindow();
  ASSERT_TRUE(xwin::MoveResize(below, 100, 100, 200, 200));
  ASSERT_TRUE(xwin::MoveResize(above, 250, 250, 100, 100));
  ASSERT_TRUE(xwin::Show(below));
  ASSERT_TRUE(xwin::Show(above));
  struct Case {
    int x, y;
    xwin::WindowId expected;
  };
  const Case cases[] = {{150, 150, below}, {299, 299, above}, {340, 340, above}, {50, 50, 0}, {301, 120, 0}};
  for (const Case& c : cases) EXPECT_EQ(xwin::TopLevelAt(c.x, c.y), c.expected) << c.x << "," << c.y;
  ASSERT_TRUE(xwin::Hide(above));
  EXPECT_EQ(xwin::TopLevelAt(299, 299), below);
  EXPECT_EQ(xwin::TopLevelAt(340, 340), 0u);
  xwin::DestroyWindow(above);
  xwin::DestroyWindow(below);
}

TEST(CrossProcessWindows, EditsOfAGtkProcessAreReachableByHandle) {
  ASSERT_TRUE(gui::Init());
  xwin::WindowId report = xwin::CreatePlainWindow();
  peer::Child owner = peer::Start({"owner", std::to_string(report)}, VIDRELLA_GUI_PEER_PATH);
  std::vector<xwin::WindowId> ids = Ids(WaitForText(report));
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(xwin::FindTopLevel(u"Tessaro\u00ae Vidrella peer window"), ids[0]);
  EXPECT_EQ(xwin::GetUserData(ids[0]), 123456789);
  // The edits are windows of their own below the top-level, found in creation order.
  std::vector<xwin::WindowId> all = xwin::ChildWindows(ids[0], true);
  std::vector<xwin::WindowId> edits;
  for (xwin::WindowId w : all) {
    if (w == ids[1] || w == ids[2] || w == ids[3]) edits.push_back(w);
  }
  EXPECT_EQ(edits, (std::vector<xwin::WindowId>{ids[1], ids[2], ids[3]}));
  EXPECT_EQ(xwin::GetText(ids[1]), Text(u"input"));
  EXPECT_EQ(xwin::GetText(ids[2]), Text(u"output"));
  EXPECT_EQ(xwin::AppendText(ids[3], u"a", u"\x02"), xwin::AppendResult::Done);
  EXPECT_EQ(xwin::AppendText(ids[3], u"b", u"\x02"), xwin::AppendResult::Done);
  EXPECT_EQ(xwin::TakeText(ids[3]), u"a\x02" u"b");
  xwin::SetText(report, u"quit");
  EXPECT_EQ(peer::Wait(owner, 10000), 0);
  EXPECT_FALSE(xwin::IsWindow(ids[1]));
  xwin::DestroyWindow(report);
}

// The main window's real controls: a container that can embed, holding hidden zero-size
// edits. The video-manager side finds them below the container and completes the handshake.
TEST(CrossProcessWindows, HandshakeOverHiddenEditsOfTheWidgetLayer) {
  ASSERT_TRUE(gui::Init());
  int win = gui::OpenWindow(gui::kAny, 0, 0, 400, 300, u"main", gui::kWindowInvisible | gui::kWindowBorderless);
  int panel = gui::ContainerGadget(gui::kAny, 0, 0, 400, 300, gui::kContainerEmbed);
  int edits[3];
  for (int& e : edits) {
    e = gui::StringGadget(gui::kAny, 0, 0, 0, 0, u"");
    gui::HideGadget(e, true);
  }
  gui::CloseGadgetList();
  v2::CommandChannel& ch = v2::Channel();
  ch = v2::CommandChannel{};
  ch.childHostPanel = gui::GadgetID(panel);
  ch.mainInputEdit = gui::GadgetID(edits[0]);
  ch.mainOutputEdit = gui::GadgetID(edits[1]);
  ch.mainViewStateEdit = gui::GadgetID(edits[2]);
  ch.pumpEvents = [] { gui::WindowEvent(); };
  ASSERT_NE(ch.childHostPanel, gui::WindowID(win));  // a window of its own
  v2::PrepareChannelForStart(u"Dark");
  EXPECT_EQ(gui::GetGadgetText(edits[1]), u"output\x01" u"Dark");

  peer::Child vm = peer::Start({"vm", std::to_string(ch.childHostPanel)});
  auto alive = [&] { return peer::Running(vm); };
  auto reply = v2::WaitForPanelReply(10000, alive);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(xwin::IsWindow(xwin::WindowId(txt::Val(*reply))));
  EXPECT_EQ(gui::GetGadgetText(panel), *reply);  // the panel's text is the reply slot
  EXPECT_EQ(gui::GetGadgetText(edits[0]), u"");    // taken over and cleared by the video manager
  v2::ClearPanelReply();
  v2::SendCommand(u"setlanguage\x01" u"Clips|en|", 0);
  reply = v2::WaitForPanelReply(10000, alive);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, u"ready");
  auto cats = v2::SplitCommands(v2::ReceiveCommand(0));
  ASSERT_EQ(cats.size(), 1u);
  EXPECT_EQ(cats[0].argument, u"2\x03Music\x03Sport Dark\x03");
  v2::SendCommand(u"end\x01", 0);
  EXPECT_EQ(peer::Wait(vm, 10000), 0);
  ch = v2::CommandChannel{};
  gui::CloseWindow(win);
}

// A green borderless host window at x, y with a 200 x 120 embedding container at 40, 30, and the
// peer's plug started into it; `report` is where the plug tells its window and hears "quit".
struct PluggedHost {
  int win = 0, panel = 0;
  xwin::WindowId report = 0, plugWindow = 0;
  peer::Child plug;
};
void StartPluggedHost(PluggedHost& h, int x, int y) {
  ASSERT_TRUE(gui::Init());
  h.win = gui::OpenWindow(gui::kAny, x, y, 300, 200, u"host", gui::kWindowBorderless);
  ASSERT_NE(h.win, 0);
  gui::SetWindowColor(h.win, gfx::Rgb(40, 160, 60));
  h.panel = gui::ContainerGadget(gui::kAny, 40, 30, 200, 120, gui::kContainerEmbed);
  gui::CloseGadgetList();
  h.report = xwin::CreatePlainWindow();
  h.plug = peer::Start({"plug", std::to_string(gui::GadgetID(h.panel)), std::to_string(h.report)},
                       VIDRELLA_GUI_PEER_PATH);
  h.plugWindow = xwin::WindowId(txt::Val(WaitForText(h.report)));
  ASSERT_NE(h.plugWindow, 0u);
}

TEST(CrossProcessWindows, PlugOfAnotherProcessShowsInsideTheContainer) {
  const int kX = 60, kY = 70;
  PluggedHost h;
  ASSERT_NO_FATAL_FAILURE(StartPluggedHost(h, kX, kY));
  const int win = h.win;
  const xwin::WindowId report = h.report, plugWindow = h.plugWindow;
  peer::Child& plug = h.plug;

  // Shown once the plug's blue box is on the screen.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && shot::ScreenPixel(kX + 40 + 50, kY + 30 + 50) != 0x1e3cdc) {
    gui::WaitWindowEvent(10);
  }
  for (int i = 0; i < 20; ++i) gui::WaitWindowEvent(5);
  EXPECT_EQ(xwin::RootAncestor(plugWindow), gui::WindowID(win));

  cairo_surface_t* actual = shot::Grab(kX, kY, 300, 200);
  cairo_surface_t* expected =
      cairo_image_surface_create_from_png(VIDRELLA_FIXTURES_DIR "/gui/embedded_plug.png");
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS);
  double match = shot::Match(actual, expected, 24);
  if (match < 0.995) cairo_surface_write_to_png(actual, VIDRELLA_TEST_BIN_DIR "/embedded_plug_actual.png");
  EXPECT_GE(match, 0.995) << "see embedded_plug_actual.png in the test folder";
  cairo_surface_destroy(actual);
  cairo_surface_destroy(expected);

  xwin::SetText(report, u"quit");
  EXPECT_EQ(peer::Wait(plug, 10000), 0);
  gui::CloseWindow(win);
  xwin::DestroyWindow(report);
}

// The container sized anew (its host window made smaller or larger) takes the plug with it, below
// the size the plug was opened at as well as above it.
TEST(CrossProcessWindows, ThePlugFollowsItsContainerSmallerAndLarger) {
  PluggedHost h;
  ASSERT_NO_FATAL_FAILURE(StartPluggedHost(h, 60, 70));
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && xwin::RootAncestor(h.plugWindow) != gui::WindowID(h.win)) gui::WaitWindowEvent(10);
  ASSERT_EQ(xwin::RootAncestor(h.plugWindow), gui::WindowID(h.win));
  const int panel = h.panel;
  const struct {
    int width, height;
  } sizes[] = {{120, 80}, {250, 160}, {200, 120}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    gui::ResizeGadget(panel, 40, 30, s.width, s.height);
    std::optional<xwin::Geometry> g;
    deadline = Clock::now() + std::chrono::milliseconds(testtime::Ms(10000));
    while (Clock::now() < deadline) {
      gui::WaitWindowEvent(10);
      g = xwin::GetGeometry(h.plugWindow);
      if (g && g->width == s.width && g->height == s.height) break;
    }
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, s.width);
    EXPECT_EQ(g->height, s.height);
  }
  xwin::SetText(h.report, u"quit");
  EXPECT_EQ(peer::Wait(h.plug, 10000), 0);
  gui::CloseWindow(h.win);
  xwin::DestroyWindow(h.report);
}

// The plug's process ends without a word (as the video manager's does at quit) and the host
// closes its window before it has heard of the plug's end: the toolkit then tells a window that
// is gone that it is let go, and takes the server's error for that as expected. It must not end
// the host, whatever another library did to the process's error handling meanwhile.
TEST(CrossProcessWindows, HostOutlivesClosingAroundAPlugWhoseProcessHasEnded) {
  PluggedHost h;
  ASSERT_NO_FATAL_FAILURE(StartPluggedHost(h, 60, 70));
  const int win = h.win;
  const xwin::WindowId report = h.report, plugWindow = h.plugWindow;
  peer::Child& plug = h.plug;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && xwin::RootAncestor(plugWindow) != gui::WindowID(win)) gui::WaitWindowEvent(10);
  ASSERT_EQ(xwin::RootAncestor(plugWindow), gui::WindowID(win));

  // The player backend, when its video output ends, hands the process's error handling back to
  // Xlib's own, which ends a program at any error.
  XSetErrorHandler(nullptr);
  gui::WaitWindowEvent(5);
  kill(plug.pid, SIGKILL);
  peer::Wait(plug, 10000);
  deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && xwin::IsWindow(plugWindow)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  gui::CloseWindow(win);
  for (int i = 0; i < 20; ++i) gui::WaitWindowEvent(5);
  XSync(xwin::Connection(), False);
  EXPECT_FALSE(gui::IsWindow(win));
  xwin::DestroyWindow(report);
}

}  // namespace
