// The whole program on the test display: with the main process and its video manager
// running, records written into the main process's input control as the video manager writes
// them ask for a clip on a local server; the program looks up its stream and plays it in its
// player window until the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/dispatcher/program_folder.h"
#include "tests/support/test_server.h"
// Xlib last (also through the shot helper): its macros clash with names above.
#include "tests/dispatcher/window_shot.h"
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include "tests/support/x_input.h"
#include "tests/support/test_time.h"

namespace fs = std::filesystem;
using txt::Text;

using namespace programtest;

// The seek track of the main window's bottom bar (303 pixels, 20 rows), as 0x00RRGGBB pixels.
std::vector<uint32_t> SeekTrack(xwin::WindowId mainWindow) {
  std::vector<uint32_t> out;
  std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
  if (!g) return out;
  Display* d = xwin::Connection();
  XSync(d, False);
  const int x = g->rootX + int(std::lround(g->width * 0.5 - 168)) + 25, y = g->rootY + g->height - 60;
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 303, 20, AllPlanes, ZPixmap);
  if (!img) return out;
  for (int j = 0; j < 20; ++j) {
    for (int i = 0; i < 303; ++i) out.push_back(uint32_t(XGetPixel(img, i, j)) & 0xffffff);
  }
  XDestroyImage(img);
  return out;
}

// The children of a window as the server stacks them, bottom first.
std::vector<xwin::WindowId> StackingOrder(xwin::WindowId parent) {
  Display* d = xwin::Connection();
  Window root = 0, up = 0, *children = nullptr;
  unsigned n = 0;
  std::vector<xwin::WindowId> out;
  if (XQueryTree(d, parent, &root, &up, &children, &n)) out.assign(children, children + n);
  if (children) XFree(children);
  return out;
}

TEST(ProgramPlayer, AClipAskedForByTheVideoManagerPlaysInThePlayerWindow) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f;
  testsrv::Server server;
  sys::Process main;
  EndOnExit ender{main};
  xwin::WindowId input = 0, player = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithServedClip(f, server, 8, main, input, player));
  ASSERT_TRUE(xwin::IsWindow(input));

  // The video manager's records: the clip is loaded, then played over its tile.
  auto post = [input](const Text& record) { Post(input, record); };
  const Text page = txt::FromUtf8(server.Url("/watch?v=7"));
  const xwin::WindowId frame = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(frame, 0u);
  post(u"loadclip\x01" + page + u"\x03\x03");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  post(u"playclip\x01" + page + u"\x03\x03" u"40\x03" u"80\x03" u"320\x03" u"240");

  ASSERT_TRUE(f.WaitFor("sent setvideoresolution", 30000) || !f.Entries("sent playingfailed").empty())
      << "the clip never started";
  ASSERT_TRUE(f.Entries("sent playingfailed").empty());
  post(u"zoomready\x01");

  // The player's frames, not the window's black background, and moving.
  testshot::Shot shot;
  const bool moving = testshot::ShowsMovingVideo(
      player, VIDRELLA_TEST_BIN_DIR "/program_player.png",
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, &shot);
  EXPECT_EQ(shot.pixels, 320 * 240);
  EXPECT_TRUE(shot.ShowsPicture()) << shot.colours << " colours, " << shot.nonBlack
                                   << " pixels not black; see program_player.png";
  EXPECT_TRUE(moving) << "the picture does not change; see program_player.png";

  if (xwin::WindowId w = xwin::FindTopLevel(u"Tessaro Vidrella HD"))
    testshot::TakeShot(w, VIDRELLA_TEST_BIN_DIR "/program_playing.png");

  // Its sibling windows stacked over it (as a resize of the video manager's panel does), the
  // player comes back in front after the next frames, where it stays.
  const xwin::WindowId parent = xwin::ParentWindow(player);
  ASSERT_NE(parent, 0u);
  std::optional<xwin::Geometry> at = xwin::GetGeometry(player), outer = xwin::GetGeometry(frame);
  ASSERT_TRUE(at && outer);
  int raised = 0;
  for (xwin::WindowId w : xwin::ChildWindows(parent)) {
    std::optional<xwin::Geometry> s = xwin::GetGeometry(w);
    if (w == player || !s || !s->mapped || s->width > outer->width) continue;
    if (s->x <= at->x && s->y <= at->y && s->x + s->width >= at->x + at->width &&
        s->y + s->height >= at->y + at->height) {
      xwin::Raise(w);
      ++raised;
    }
  }
  ASSERT_GT(raised, 0) << "no panel under the player";
  XFlush(xwin::Connection());
  auto onTop = [&] {
    std::vector<xwin::WindowId> stack = StackingOrder(parent);
    return !stack.empty() && stack.back() == player;
  };
  bool front = false;
  for (int i = 0; i < testtime::Ms(250) && !front; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    front = onTop();
  }
  EXPECT_TRUE(front) << "the player window stays behind its siblings";

  // The bottom bar's seek track follows the playing clip.
  const std::vector<uint32_t> playing = SeekTrack(frame);
  ASSERT_FALSE(playing.empty());
  bool moved = false;
  for (int i = 0; i < testtime::Ms(30) && !moved; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    moved = SeekTrack(frame) != playing;
  }
  EXPECT_TRUE(moved) << "the seek track stands still";

  EXPECT_TRUE(f.WaitFor("sent nextvideo", 20000)) << "the clip never neared its end";
  std::vector<std::string> info = f.Entries("sent setvideoinfo");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(f.Entries("sent setvideoresolution").size(), 1u);
  EXPECT_NEAR(std::stod(Field(info.back(), 2)), 8.0, 0.1) << info.back();

  post(u"stopclip\x01");
  std::optional<xwin::Geometry> g;
  for (int i = 0; i < testtime::Ms(250) && (g = xwin::GetGeometry(player)) && g->mapped; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->mapped) << "the player window stays shown after the stop";

  // The whole main window with the player over it, to look at.
  xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  testshot::TakeShot(mainWindow, VIDRELLA_TEST_BIN_DIR "/program_after_stop.png");
  xinput::CloseWindow(mainWindow);
  // The exit code is not checked: the player's libraries leave reports of the leak checker.
  if (sys::WaitForExit(main, 30000) == -1 && sys::IsRunning(main)) {
    ::kill(main.pid, SIGKILL);
    ADD_FAILURE() << "the program did not quit";
  }
  EXPECT_FALSE(f.Entries("quit").empty());
  EXPECT_FALSE(f.Entries("player ended").empty()) << "the player loop was not ended at quit";
}

// Without the player host library the start asks whether to get the player; the user goes on
// without it. The program stays usable: a clip asked for fails at once with "playingfailed",
// so the video manager moves on, and the program quits normally.
TEST(ProgramPlayer, WithoutThePlayerLibraryClipsFailAndTheProgramGoesOn) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f(false);
  testsrv::Server server;
  server.RouteReply("/media/clip.mp4", testsrv::Reply::Text("not needed", "video/mp4"));
  sys::Process main = f.Start(server.Url("/media/clip.mp4"));
  ASSERT_GT(main.pid, 0);
  EndOnExit ender{main};

  // The question comes before the main window: the only shown window with the product's title.
  xwin::WindowId question = 0;
  std::optional<xwin::Geometry> g;
  for (int i = 0; i < 1500; ++i) {
    for (xwin::WindowId w : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()))) {
      g = xwin::GetTitle(w) == Text(u"Tessaro Vidrella HD") ? xwin::GetGeometry(w) : std::nullopt;
      if (g && g->mapped && g->width > 100) {
        question = w;
        break;
      }
    }
    if (question) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(question, 0u) << "no question about the missing player";
  // "No" (go on without the player) is the middle one of the three buttons along the bottom. The
  // question goes once it took the click; a click that came before its buttons were ready is
  // given again.
  auto asking = [&] {
    const std::optional<xwin::Geometry> q = xwin::GetGeometry(question);
    return q && q->mapped;
  };
  for (int attempt = 0; attempt < 5 && asking(); ++attempt) {
    ClickAt(g->rootX + g->width / 2, g->rootY + g->height - 12);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(5000));
         asking() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  ASSERT_TRUE(f.WaitFor("dispatcher", 60000)) << "the program did not go on";
  const std::string entry = f.Entries("dispatcher")[0];
  ASSERT_EQ(Field(entry, 3), "noplayer") << entry;
  const xwin::WindowId input = std::stoul(Field(entry, 1));
  ASSERT_TRUE(f.WaitFor("ready", 60000)) << "the video manager never got ready";

  const Text page = txt::FromUtf8(server.Url("/watch?v=3"));
  Post(input, u"loadclip\x01" + page + u"\x03\x03");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Post(input, u"playclip\x01" + page + u"\x03\x03" u"40\x03" u"80\x03" u"320\x03" u"240");
  EXPECT_TRUE(f.WaitFor("sent playingfailed", 30000)) << "the clip neither played nor failed";
  EXPECT_TRUE(f.Entries("sent setvideoresolution").empty());

  // A second clip after the video manager's stop fails the same way.
  Post(input, u"stopclip\x01");
  ASSERT_TRUE(f.WaitFor("command stopclip", 20000)) << "the stop was not taken";
  Post(input, u"loadclip\x01" + page + u"\x03\x03");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Post(input, u"playclip\x01" + page + u"\x03\x03" u"40\x03" u"80\x03" u"320\x03" u"240");
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (f.Entries("sent playingfailed").size() < 2 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(f.Entries("sent playingfailed").size(), 2u);

  xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  xinput::CloseWindow(mainWindow);
  if (sys::WaitForExit(main, 30000) == -1 && sys::IsRunning(main)) {
    ::kill(main.pid, SIGKILL);
    ADD_FAILURE() << "the program did not quit";
  }
  EXPECT_FALSE(f.Entries("quit").empty());
}

// The shown top-level window whose title ends with `tail`, 0 while there is none.
xwin::WindowId ShownWindowTitled(const Text& tail) {
  for (xwin::WindowId w : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()))) {
    const Text title = xwin::GetTitle(w).value_or(Text());
    std::optional<xwin::Geometry> g;
    if (title.size() >= tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0 &&
        (g = xwin::GetGeometry(w)) && g->mapped)
      return w;
  }
  return 0;
}

// A clip of a portal that wants a log-in: its plug-in answers "locked" until it has the right
// account. The program asks for it in its log-in dialog; what the user types there goes to the
// video manager and to the plug-in, and the clip is looked up again and plays.
TEST(ProgramPlayer, ALockedClipAsksForTheLogInAndPlaysWithTheAccountTyped) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f;
  f.AddPortal("Fixture.example", FIXTURE_PORTAL_LIBRARY);
  testsrv::Server server;
  sys::Process main;
  EndOnExit ender{main};
  xwin::WindowId input = 0, player = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithServedClip(f, server, 8, main, input, player));

  const Text page = txt::FromUtf8(server.Url("/fixture.example/locked/7"));
  Post(input, u"loadclip\x01" + page + u"\x03\x03");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Post(input, u"playclip\x01" + page + u"\x03\x03" u"40\x03" u"80\x03" u"320\x03" u"240");

  // The dialog is named after the portal; the user types once it holds the keyboard.
  xwin::WindowId dialog = 0;
  for (int i = 0; i < 1500 && !(dialog && HoldsFocus(dialog)); ++i) {
    if (!dialog) dialog = ShownWindowTitled(u" - Fixture");
    if (!f.Entries("sent playingfailed").empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(f.Entries("sent playingfailed").empty()) << "the locked clip failed without asking";
  ASSERT_NE(dialog, 0u) << "no log-in dialog";
  ASSERT_TRUE(HoldsFocus(dialog)) << "the log-in dialog never took the keyboard";
  testshot::TakeShot(dialog, VIDRELLA_TEST_BIN_DIR "/program_login.png");
  Display* d = xwin::Connection();
  auto press = [d](KeySym s) {
    KeyCode k = XKeysymToKeycode(d, s);
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
  };
  for (char c : std::string("ann")) press(KeySym(c));
  press(XK_Tab);
  for (char c : std::string("secret")) press(KeySym(c));
  press(XK_Return);
  XFlush(d);

  ASSERT_TRUE(f.WaitFor("sent login", 20000)) << "the account did not go to the video manager";
  const std::string login = f.Entries("sent login")[0];
  EXPECT_NE(login.find("Fixture.example\x03" "ann\x03" "secret"), std::string::npos) << login;
  // Only the plug-in that took the account answers with the clip.
  EXPECT_TRUE(f.WaitFor("sent setvideoresolution", 30000)) << "the clip did not play after the log-in";
  EXPECT_TRUE(f.Entries("sent playingfailed").empty());

  xinput::CloseWindow(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  if (sys::WaitForExit(main, 30000) == -1 && sys::IsRunning(main)) {
    ::kill(main.pid, SIGKILL);
    ADD_FAILURE() << "the program did not quit";
  }
}
