// The player's controls in the running program, as a user meets them: a clip served by a local
// server plays in the main window; the bottom bar's pause and play stop and resume it; a double
// click plays it full screen with the skin's bar in front, and Escape brings it back into the
// window, any number of times, with and without a window manager.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/dispatcher/program_folder.h"
// Xlib last (also through the shot helper): its macros clash with names above.
#include "tests/dispatcher/window_shot.h"
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include "tests/support/window_manager.h"
#include "tests/support/x_input.h"
#include "tests/support/test_time.h"

using namespace programtest;

namespace {

constexpr char16_t kFullScreenTitle[] = u"Tessaro Vidrella HD Player";

void Idle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A hash of what the screen shows in a rectangle of the desktop.
uint64_t RegionHash(int x, int y, int w, int h) {
  Display* d = xwin::Connection();
  XSync(d, False);
  // The root refuses a read that reaches past the screen: read only the part on it.
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  w = std::min(w, sw - x);
  h = std::min(h, sh - y);
  if (w <= 0 || h <= 0) return 0;
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return 0;
  uint64_t hash = 1469598103934665603ull;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) hash = (hash ^ (uint64_t(XGetPixel(img, i, j)) & 0xffffff)) * 1099511628211ull;
  XDestroyImage(img);
  return hash;
}

// The bottom bar's seek track and time text (the part the play position moves), on the desktop.
uint64_t TrackHash(xwin::WindowId frame) {
  std::optional<xwin::Geometry> g = xwin::GetGeometry(frame);
  if (!g) return 0;
  return RegionHash(g->rootX + int(std::lround(g->width * 0.5 - 168)) + 25, g->rootY + g->height - 60, 303, 40);
}

// The clip goes on: the track changes within `ms`.
bool TrackMoves(xwin::WindowId frame, int ms) {
  const uint64_t first = TrackHash(frame);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (std::chrono::steady_clock::now() < end) {
    Idle(100);
    if (TrackHash(frame) != first) return true;
  }
  return false;
}

// The clip stands still: the track stays the same for 1.5 s, within `ms`.
bool TrackStandsStill(xwin::WindowId frame, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (std::chrono::steady_clock::now() < end) {
    const uint64_t a = TrackHash(frame);
    Idle(1500);
    if (TrackHash(frame) == a) return true;
  }
  return false;
}

// Held as a hand holds it: the program reads the button's state once a pass, and a pass on a
// busy machine can take longer than a quick tap.
void Click(int x, int y) {
  xinput::MovePointer(x, y);
  Idle(60);
  xinput::LeftButton(true);
  Idle(150);
  xinput::LeftButton(false);
}

void DoubleClick(int x, int y) {
  xinput::MovePointer(x, y);
  Idle(60);
  for (int i = 0; i < 2; ++i) {
    xinput::LeftButton(true);
    Idle(30);
    xinput::LeftButton(false);
    Idle(30);
  }
}

// Escape held until the full-screen window has gone (a polling loop reads the key's state).
bool LeaveWithEscape(int ms) {
  Display* d = xwin::Connection();
  KeyCode esc = XKeysymToKeycode(d, XK_Escape);
  XTestFakeKeyEvent(d, esc, True, 0);
  XFlush(d);
  bool gone = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (!gone && std::chrono::steady_clock::now() < end) {
    Idle(50);
    xwin::WindowId w = xwin::FindTopLevel(kFullScreenTitle);
    std::optional<xwin::Geometry> g = w ? xwin::GetGeometry(w) : std::nullopt;
    gone = !g || !g->mapped;
  }
  XTestFakeKeyEvent(d, esc, False, 0);
  XFlush(d);
  return gone;
}

// The client windows titled like the full-screen player's, as the window manager stacks them
// (bottom first); without one, as the server stacks the root's children.
std::vector<xwin::WindowId> FullScreenWindowsInStackingOrder() {
  Display* d = xwin::Connection();
  XSync(d, False);
  std::vector<xwin::WindowId> stack;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Atom list = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", True);
  if (list && XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_WINDOW, &type, &format, &n, &after,
                                 &data) == Success && data && n > 0) {
    auto* ids = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < n; ++i) stack.push_back(ids[i]);
  } else {
    stack = xwin::ChildWindows(DefaultRootWindow(d));
  }
  if (data) XFree(data);
  std::vector<xwin::WindowId> out;
  for (xwin::WindowId w : stack) {
    std::optional<xwin::Geometry> g = xwin::GetGeometry(w);
    if (xwin::GetTitle(w) == Text(kFullScreenTitle) && g && g->mapped) out.push_back(w);
  }
  return out;
}

// The program playing a served clip of `seconds` over its tile, with the player's window.
struct PlayingProgram {
  ProgramFolder f;
  testsrv::Server server;
  sys::Process main;
  xwin::WindowId input = 0, player = 0, frame = 0;

  void Start(int seconds) {
    ASSERT_NO_FATAL_FAILURE(StartWithServedClip(f, server, seconds, main, input, player));
    frame = xwin::FindTopLevel(u"Tessaro Vidrella HD");
    ASSERT_NE(frame, 0u);
    const Text page = txt::FromUtf8(server.Url("/watch?v=7"));
    Post(input, u"loadclip\x01" + page + u"\x03\x03");
    Idle(10);
    Post(input, u"playclip\x01" + page + u"\x03\x03" u"40\x03" u"80\x03" u"320\x03" u"240");
    ASSERT_TRUE(f.WaitFor("sent setvideoresolution", 30000) || !f.Entries("sent playingfailed").empty())
        << "the clip never started";
    ASSERT_TRUE(f.Entries("sent playingfailed").empty());
    Post(input, u"zoomready\x01");
  }

  xwin::Geometry Frame() const { return xwin::GetGeometry(frame).value_or(xwin::Geometry{}); }

  // The place that play and pause share in the bottom bar, on the desktop.
  void PlayPlace(int& x, int& y) const {
    xwin::Geometry g = Frame();
    x = g.rootX + int(g.width * 0.5 - 168);
    y = g.rootY + g.height - 62;
  }

  void Quit() {
    xinput::CloseWindow(frame);
    if (sys::WaitForExit(main, 30000) == -1 && sys::IsRunning(main)) {
      ::kill(main.pid, SIGKILL);
      ADD_FAILURE() << "the program did not quit";
    }
  }
};

// Full screen and back once: the picture moves in the full-screen window with the bar in front
// of it, and again in the main window afterwards, where the player still takes its clicks.
void FullScreenRoundTrip(PlayingProgram& pp, int round) {
  SCOPED_TRACE("round " + std::to_string(round));
  std::optional<xwin::Geometry> g = xwin::GetGeometry(pp.player);
  ASSERT_TRUE(g && g->mapped);
  // A double click that a window manager took for the activation of the window is given
  // again, as a user would.
  std::vector<xwin::WindowId> shown;
  for (int attempt = 0; attempt < 2 && shown.size() < 2; ++attempt) {
    DoubleClick(g->rootX + g->width / 2, g->rootY + g->height / 2);
    for (int i = 0; i < 100 && shown.size() < 2; ++i) {
      Idle(50);
      shown = FullScreenWindowsInStackingOrder();
    }
  }
  ASSERT_EQ(shown.size(), 2u) << "no full-screen window with its bar";
  // The bar is the smaller window, and it lies in front of the picture.
  std::optional<xwin::Geometry> first = xwin::GetGeometry(shown[0]), second = xwin::GetGeometry(shown[1]);
  ASSERT_TRUE(first && second);
  EXPECT_GT(first->width * first->height, second->width * second->height) << "the bar lies behind the picture";
  std::optional<xwin::Geometry> full = xwin::GetGeometry(pp.player);
  ASSERT_TRUE(full);
  EXPECT_GT(full->height, 600) << "the picture does not fill the screen";
  testshot::TakeShot(pp.player, VIDRELLA_TEST_BIN_DIR "/program_fullscreen_" + std::to_string(round) + ".png");
  // The bar shows the skin's pictures, not the video: its middle is the same in two shots.
  std::optional<xwin::Geometry> bar = xwin::GetGeometry(shown[1]);
  ASSERT_TRUE(bar);
  xinput::MovePointer(bar->rootX + 2, bar->rootY + bar->height / 2);  // keeps it shown
  Idle(300);
  testshot::TakeShot(shown[1], VIDRELLA_TEST_BIN_DIR "/program_fullscreen_bar.png");

  ASSERT_TRUE(LeaveWithEscape(10000)) << "Escape did not leave full screen";
  // The main window is painted again, with the clip going on in its bar.
  EXPECT_TRUE(TrackMoves(pp.frame, 5000)) << "the bottom bar stands still after full screen";
  testshot::TakeShot(pp.frame, VIDRELLA_TEST_BIN_DIR "/program_after_fullscreen.png");
  std::optional<xwin::Geometry> back = xwin::GetGeometry(pp.player);
  ASSERT_TRUE(back);
  EXPECT_LT(back->width, 600) << "the player did not come back to its tile";
  // The player still takes the mouse: a click on the picture reaches the program.
  const size_t clicks = pp.f.Entries("sent PlayerLeftClick").size();
  Click(back->rootX + back->width / 2, back->rootY + back->height / 2);
  bool heard = false;
  for (int i = 0; i < 100 && !heard; ++i) {
    Idle(30);
    heard = pp.f.Entries("sent PlayerLeftClick").size() > clicks;
  }
  EXPECT_TRUE(heard) << "the player window takes no clicks after full screen";
  xinput::MovePointer(back->rootX + back->width + 200, back->rootY);  // no double click with the next one
  Idle(600);
}

}  // namespace

TEST(ProgramControls, PauseAndPlayFromTheBottomBarThenFullScreenThreeTimes) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  PlayingProgram pp;
  // Ended also when the start fails half way: a program left running would meet the next test.
  EndOnExit ender{pp.main};
  ASSERT_NO_FATAL_FAILURE(pp.Start(40));
  ASSERT_TRUE(TrackMoves(pp.frame, 10000)) << "the clip does not play";

  // The shared place shows pause while playing; a click there pauses, and it shows play.
  int px = 0, py = 0;
  pp.PlayPlace(px, py);
  xinput::MovePointer(px + 400, py - 300);
  Idle(300);
  const uint64_t pauseLook = RegionHash(px + 2, py + 2, 20, 22);
  Click(px + 13, py + 13);
  EXPECT_TRUE(TrackStandsStill(pp.frame, 6000)) << "the clip did not pause";
  xinput::MovePointer(px + 400, py - 300);
  bool swapped = false;
  for (int i = 0; i < 60 && !swapped; ++i) {
    Idle(50);
    swapped = RegionHash(px + 2, py + 2, 20, 22) != pauseLook;
  }
  EXPECT_TRUE(swapped) << "the pause button did not give way to play";
  Click(px + 13, py + 13);
  EXPECT_TRUE(TrackMoves(pp.frame, 5000)) << "the clip did not resume";
  xinput::MovePointer(px + 400, py - 300);
  bool back = false;
  for (int i = 0; i < 60 && !back; ++i) {
    Idle(50);
    back = RegionHash(px + 2, py + 2, 20, 22) == pauseLook;
  }
  EXPECT_TRUE(back) << "pause is not shown again while playing";

  for (int round = 1; round <= 3; ++round) ASSERT_NO_FATAL_FAILURE(FullScreenRoundTrip(pp, round));
  pp.Quit();
}

// A click far into the seek bar moves the played part there at once, and the player follows:
// its own reports, taken again after four seconds, keep the bar there instead of pulling it back.
TEST(ProgramControls, AClickIntoTheSeekBarMovesThePlayer) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  PlayingProgram pp;
  // Ended also when the start fails half way: a program left running would meet the next test.
  EndOnExit ender{pp.main};
  ASSERT_NO_FATAL_FAILURE(pp.Start(40));
  ASSERT_TRUE(TrackMoves(pp.frame, 10000)) << "the clip does not play";
  const xwin::Geometry g = pp.Frame();
  const int seekX = g.rootX + int(std::lround(g.width * 0.5 - 143)), seekY = g.rootY + g.height - 50;
  // The track's look at 60 % of the clip, not played yet.
  auto look = [&] { return RegionHash(seekX + int(0.6 * 303) - 1, seekY - 1, 3, 3); };
  const uint64_t unplayed = look();
  // A click the busy machine missed is given again: a second seek to the same place changes
  // nothing the test looks at.
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    Click(seekX + int(0.7 * 303), seekY);
    xinput::MovePointer(seekX + 400, seekY - 300);
    for (int i = 0; i < 60 && !moved; ++i) {
      Idle(50);
      moved = look() != unplayed;
    }
  }
  EXPECT_TRUE(moved) << "the bar did not take the new place";
  // The player's reports count again 4 s after the click: by then it plays from 28 s.
  Idle(5500);
  EXPECT_NE(look(), unplayed) << "the player did not seek: its reports pulled the bar back";
  EXPECT_TRUE(TrackMoves(pp.frame, 5000)) << "the clip stopped after the seek";
  pp.Quit();
}

// The volume slider answers where its bars are painted (the field at H - 36, the bars from
// H - 29): a click on them sets the level there, and a drag along them follows the pointer.
TEST(ProgramControls, TheVolumeAnswersOnItsPaintedBars) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  PlayingProgram pp;
  EndOnExit ender{pp.main};
  ASSERT_NO_FATAL_FAILURE(pp.Start(40));
  ASSERT_TRUE(TrackMoves(pp.frame, 10000)) << "the clip does not play";
  const xwin::Geometry g = pp.Frame();
  const int left = g.rootX + int(std::lround(g.width * 0.5 + 38)) + 21, y = g.rootY + g.height - 20;
  // The painted bars between 40 and 75 of the level: shown at the start level (80), gone at 30.
  auto look = [&] { return RegionHash(left + 40, y - 6, 35, 10); };
  const uint64_t full = look();
  auto waitChange = [&](uint64_t from) {
    for (int i = 0; i < 60; ++i) {
      Idle(50);
      if (look() != from) return true;
    }
    return false;
  };
  bool lowered = false;
  for (int attempt = 0; attempt < 3 && !lowered; ++attempt) {
    Click(left + 30, y);
    lowered = waitChange(full);
  }
  ASSERT_TRUE(lowered) << "a click on the painted volume bars did nothing";
  const uint64_t low = look();
  // A drag on the bars from 30 up to 90 shows them again.
  xinput::MovePointer(left + 30, y);
  Idle(60);
  xinput::LeftButton(true);
  for (int x = 30; x <= 90; x += 10) {
    xinput::MovePointer(left + x, y);
    Idle(40);
  }
  bool raised = waitChange(low);
  xinput::LeftButton(false);
  EXPECT_TRUE(raised) << "a drag along the painted volume bars did nothing";
  pp.Quit();
}

// Under a window manager the windows that keep above others are stacked among themselves: the
// bar must still come in front of the full-screen picture.
TEST(ProgramControls, FullScreenBarInFrontUnderAWindowManager) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  testwm::WindowManager wm;
  ASSERT_TRUE(wm.managing) << "openbox did not take over the display";

  PlayingProgram pp;
  // Ended also when the start fails half way: a program left running would meet the next test.
  EndOnExit ender{pp.main};
  ASSERT_NO_FATAL_FAILURE(pp.Start(30));
  ASSERT_TRUE(TrackMoves(pp.frame, 10000)) << "the clip does not play";
  ASSERT_NO_FATAL_FAILURE(FullScreenRoundTrip(pp, 1));
  ASSERT_NO_FATAL_FAILURE(FullScreenRoundTrip(pp, 2));
  pp.Quit();
}

namespace {

// Starts the program with a clip address nothing answers and waits until its video manager is
// ready.
void StartWithNothingToPlay(ProgramFolder& f, sys::Process& main) {
  main = f.Start("http://127.0.0.1:1/none.mp4");
  ASSERT_GT(main.pid, 0);
  ASSERT_TRUE(f.WaitFor("ready", 60000)) << "the video manager never got ready";
}

}  // namespace

// A language chosen on the settings page shows in the main window at once (the tab captions
// and the section buttons, without a resize), and it is the language of the next start.
TEST(ProgramControls, ALanguageChangeShowsAtOnceAndIsKept) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f;
  sys::Process main;
  EndOnExit ender{main};
  ASSERT_NO_FATAL_FAILURE(StartWithNothingToPlay(f, main));
  ASSERT_TRUE(f.WaitFor("dispatcher", 20000));
  const xwin::WindowId input = std::stoul(Field(f.Entries("dispatcher")[0], 1));
  const xwin::WindowId frame = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(frame, 0u);
  xwin::Geometry g = xwin::GetGeometry(frame).value_or(xwin::Geometry{});
  ASSERT_GT(g.width, 300);
  // The band of the section buttons under the title bar.
  auto captions = [&g] { return RegionHash(g.rootX + 10, g.rootY + 70, g.width - 20, 28); };
  xinput::MovePointer(g.rootX + g.width / 2, g.rootY + g.height / 2);
  uint64_t english = captions();
  for (int i = 0; i < 20; ++i) {  // settled: two looks a while apart agree
    Idle(250);
    uint64_t now = captions();
    if (now == english) break;
    english = now;
  }
  testshot::TakeShot(frame, VIDRELLA_TEST_BIN_DIR "/program_language_before.png");
  // The language table lists the shipped languages by file name: German comes first.
  Post(input, u"selectlanguage\x01" u"0");
  bool changed = false;
  for (int i = 0; i < 100 && !changed; ++i) {
    Idle(50);
    changed = captions() != english;
  }
  testshot::TakeShot(frame, VIDRELLA_TEST_BIN_DIR "/program_language_after.png");
  EXPECT_TRUE(changed) << "the section buttons keep their captions; see program_language_after.png";
  // The search field's hint is in the new language too.
  EXPECT_TRUE(f.WaitFor("field hint Suchen", 30000)) << "the hint stayed English";

  xinput::CloseWindow(frame);
  if (sys::WaitForExit(main, 30000) == -1 && sys::IsRunning(main)) {
    ::kill(main.pid, SIGKILL);
    ADD_FAILURE() << "the program did not quit";
  }
  std::string saved;
  for (const auto& e : fs::recursive_directory_iterator(f.root / "data")) {
    if (e.path().filename() == "settings.dat") saved = ReadAll(e.path());
  }
  ASSERT_FALSE(saved.empty()) << "no settings.dat written at quit";
  std::string narrow;
  for (char c : saved)
    if (c) narrow += c;
  EXPECT_NE(narrow.find("de-de"), std::string::npos) << "the chosen language was not kept";
}

namespace {

// The mapped message window of the program (the skinned message is 310 wide), 0 when none.
xwin::WindowId FindMessage() {
  for (xwin::WindowId w : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()))) {
    std::optional<xwin::Geometry> d = xwin::GetGeometry(w);
    if (d && d->mapped && d->width == 310) return w;
  }
  return 0;
}

// Starts the program from a folder whose language files lack the help pages, clicks its Help
// button and waits for the message that says so to take the keyboard: the main window and the
// message, both 0 when a step failed.
void OpenMissingHelpMessage(ProgramFolder& f, sys::Process& main, xwin::WindowId& frame, xwin::WindowId& dialog) {
  frame = dialog = 0;
  const fs::path lang = f.program / "lang";
  const fs::path shipped = fs::read_symlink(lang);
  fs::remove(lang);
  fs::create_directories(lang);
  for (const auto& e : fs::directory_iterator(shipped))
    if (e.path().filename().string().rfind("VDLH-", 0) != 0) fs::create_symlink(e.path(), lang / e.path().filename());
  ASSERT_NO_FATAL_FAILURE(StartWithNothingToPlay(f, main));
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  const xwin::Geometry g = xwin::GetGeometry(mainWindow).value_or(xwin::Geometry{});
  // The header's six buttons share the window's width; Help is the fifth.
  const int buttonWidth = g.width / 6, firstButton = (g.width - buttonWidth * 6) / 2;
  Click(g.rootX + firstButton + buttonWidth * 4 + buttonWidth / 2, g.rootY + 82);
  ASSERT_TRUE(f.WaitFor("help failed", 20000)) << "the help button did nothing";
  xwin::WindowId message = 0;
  for (int i = 0; i < 200 && !message; ++i) {
    Idle(50);
    message = FindMessage();
  }
  ASSERT_NE(message, 0u) << "no message";
  std::optional<xwin::Geometry> d = xwin::GetGeometry(message);
  ASSERT_TRUE(d);
  xinput::MovePointer(d->rootX + 150, d->rootY + 40);
  ASSERT_TRUE(WaitForFocus(message)) << "the message never took the keyboard";
  frame = mainWindow;
  dialog = message;
}

void PressReturn(bool flush = true) {
  Display* x = xwin::Connection();
  const KeyCode ret = XKeysymToKeycode(x, XK_Return);
  XTestFakeKeyEvent(x, ret, True, 0);
  XTestFakeKeyEvent(x, ret, False, 0);
  if (flush) XFlush(x);
}

}  // namespace

// The help button of a program whose help pages are missing says so in a skinned message
// instead of doing nothing; the message closes with Return and the program goes on.
TEST(ProgramControls, HelpWithoutItsPagesSaysSo) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f;
  sys::Process main;
  EndOnExit ender{main};
  xwin::WindowId frame = 0, dialog = 0;
  ASSERT_NO_FATAL_FAILURE(OpenMissingHelpMessage(f, main, frame, dialog));
  testshot::TakeShot(dialog, VIDRELLA_TEST_BIN_DIR "/program_help_missing.png");
  PressReturn();
  for (int i = 0; i < 100 && FindMessage(); ++i) Idle(50);
  EXPECT_EQ(FindMessage(), 0u) << "the message did not close";
  EXPECT_TRUE(sys::IsRunning(main));
  xinput::CloseWindow(frame);
  EXPECT_NE(sys::WaitForExit(main, 30000), -1) << "the program did not quit";
}

// A user who answers a message and closes the program in the same moment gets the program
// closed: the close request comes in right behind the key that ends the message.
TEST(ProgramControls, AClosingRightBehindTheAnswerToAMessageQuits) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f;
  sys::Process main;
  EndOnExit ender{main};
  xwin::WindowId frame = 0, dialog = 0;
  ASSERT_NO_FATAL_FAILURE(OpenMissingHelpMessage(f, main, frame, dialog));
  PressReturn(false);
  xinput::CloseWindow(frame);
  EXPECT_TRUE(f.WaitFor("quit", 30000)) << "the close request was lost";
  EXPECT_NE(sys::WaitForExit(main, 30000), -1) << "the program did not quit";
}

// The maximise button gives the window the screen's work area, and the wall fills all of it:
// what lies right of the old width shows the wall's own background, as the old area does.
TEST(ProgramControls, MaximisedTheWallFillsTheWindowAndRestoreGoesBack) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f;
  sys::Process main;
  EndOnExit ender{main};
  ASSERT_NO_FATAL_FAILURE(StartWithNothingToPlay(f, main));
  const xwin::WindowId frame = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(frame, 0u);
  const xwin::Geometry before = xwin::GetGeometry(frame).value_or(xwin::Geometry{});
  ASSERT_GT(before.width, 300);
  ASSERT_LT(before.width, 1400) << "the test needs room to grow";
  // The wall's background, well inside the old area.
  const int midY = before.rootY + before.height / 2;
  auto colourAt = [](int x, int y) {
    Display* d = xwin::Connection();
    XSync(d, False);
    if (x < 0 || y < 0 || x >= DisplayWidth(d, DefaultScreen(d)) || y >= DisplayHeight(d, DefaultScreen(d))) return 0u;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    uint32_t p = img ? uint32_t(XGetPixel(img, 0, 0)) & 0xffffff : 0;
    if (img) XDestroyImage(img);
    return p;
  };
  const uint32_t wall = colourAt(before.rootX + before.width / 2, midY);

  Click(before.rootX + before.width - 48 + 8, before.rootY + 4 + 6);  // the maximise button
  xwin::Geometry big{};
  for (int i = 0; i < 200; ++i) {
    Idle(50);
    big = xwin::GetGeometry(frame).value_or(xwin::Geometry{});
    if (big.width > before.width + 200) break;
  }
  ASSERT_GT(big.width, before.width + 200) << "the window was not maximised";
  xinput::MovePointer(big.rootX + 5, big.rootY + big.height - 5);
  // Right of the old width, half way down: the wall's background once the wall has taken the
  // new size.
  const int newX = big.rootX + before.width + (big.width - before.width) / 2;
  const int newY = big.rootY + big.height / 2;
  bool filled = false;
  for (int i = 0; i < 100 && !filled; ++i) {
    Idle(50);
    filled = colourAt(newX, newY) == wall && colourAt(big.rootX + big.width - 30, newY) == wall;
  }
  testshot::TakeShot(frame, VIDRELLA_TEST_BIN_DIR "/program_maximised.png");
  EXPECT_TRUE(filled) << std::hex << "wall " << wall << ", new area " << colourAt(newX, newY)
                      << "; see program_maximised.png";

  // The restore button sits where maximise was, at the new right edge.
  Click(big.rootX + big.width - 48 + 8, big.rootY + 4 + 6);
  xwin::Geometry back{};
  for (int i = 0; i < 200; ++i) {
    Idle(50);
    back = xwin::GetGeometry(frame).value_or(xwin::Geometry{});
    if (back.width == before.width) break;
  }
  EXPECT_EQ(back.width, before.width);
  EXPECT_EQ(back.height, before.height);

  xinput::CloseWindow(frame);
  if (sys::WaitForExit(main, 30000) == -1 && sys::IsRunning(main)) {
    ::kill(main.pid, SIGKILL);
    ADD_FAILURE() << "the program did not quit";
  }
}

// "Reset settings" asks first; on "Yes" the settings files are gone and the program starts
// again on its defaults, with no outside program.
TEST(ProgramControls, ResetSettingsAsksThenRemovesTheSettingsAndStartsAgain) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ProgramFolder f;
  sys::Process main;
  EndOnExit ender{main};
  ASSERT_NO_FATAL_FAILURE(StartWithNothingToPlay(f, main));
  ASSERT_TRUE(f.WaitFor("dispatcher", 20000));
  const xwin::WindowId input = std::stoul(Field(f.Entries("dispatcher")[0], 1));
  // The program's data folder under the data home.
  const fs::path data = f.root / "data" / "Tessaro" / "Tessaro Vidrella HD 2";
  fs::create_directories(data);
  for (const char* name : {"settings.dat", "settings3D.dat"}) std::ofstream(data / name) << "v100\r\n";

  auto findDialog = [] {
    for (xwin::WindowId w : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()))) {
      std::optional<xwin::Geometry> g = xwin::GetGeometry(w);
      if (xwin::GetTitle(w) == Text(u"Tessaro Vidrella HD") && g && g->mapped && g->width == 310) return w;
    }
    return xwin::WindowId(0);
  };
  auto waitDialog = [&findDialog] {
    xwin::WindowId w = 0;
    for (int i = 0; i < 200 && !w; ++i) {
      Idle(50);
      w = findDialog();
    }
    return w;
  };
  // "No" keeps everything.
  Post(input, u"reset\x01");
  xwin::WindowId dialog = waitDialog();
  ASSERT_NE(dialog, 0u) << "no question before the reset";
  ASSERT_TRUE(WaitForFocus(dialog)) << "the question never took the keyboard";
  std::optional<xwin::Geometry> g = xwin::GetGeometry(dialog);
  ASSERT_TRUE(g);
  testshot::TakeShot(dialog, VIDRELLA_TEST_BIN_DIR "/program_reset_question.png");
  Click(g->rootX + 156 + 70, g->rootY + 82 + 11);
  for (int i = 0; i < 100 && findDialog(); ++i) Idle(50);
  EXPECT_EQ(findDialog(), 0u);
  EXPECT_TRUE(fs::exists(data / "settings.dat"));
  EXPECT_TRUE(sys::IsRunning(main));

  // "Yes" removes them and the program comes back as a new process.
  Post(input, u"reset\x01");
  dialog = waitDialog();
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(WaitForFocus(dialog)) << "the question never took the keyboard";
  g = xwin::GetGeometry(dialog);
  ASSERT_TRUE(g);
  Click(g->rootX + 5 + 70, g->rootY + 82 + 11);
  EXPECT_TRUE(f.WaitFor("settings reset", 10000));
  EXPECT_EQ(sys::WaitForExit(main, 30000) == -1 && sys::IsRunning(main), false) << "the program did not end";
  EXPECT_FALSE(fs::exists(data / "settings.dat"));
  EXPECT_FALSE(fs::exists(data / "settings3D.dat"));
  // The new start writes its own lines, under another process number.
  std::string again;
  for (int i = 0; i < 1200 && again.empty(); ++i) {
    Idle(50);
    std::istringstream in(ReadAll(f.dump / "main.log"));
    for (std::string l; std::getline(in, l);) {
      if (l.find(" dispatcher ") != std::string::npos && l.rfind(std::to_string(main.pid) + " ", 0) != 0) again = l;
    }
  }
  ASSERT_FALSE(again.empty()) << "the program did not start again";
  const pid_t restarted = pid_t(std::stol(again.substr(0, again.find(' '))));
  // The new instance is ended as a user would: its window's close request.
  for (int i = 0; i < 200; ++i) {
    if (xwin::WindowId w = xwin::FindTopLevel(u"Tessaro Vidrella HD")) {
      std::optional<xwin::Geometry> mg = xwin::GetGeometry(w);
      if (mg && mg->mapped && mg->width > 400) {
        xinput::CloseWindow(w);
        break;
      }
    }
    Idle(50);
  }
  for (int i = 0; i < 600 && ::kill(restarted, 0) == 0; ++i) Idle(50);
  if (::kill(restarted, 0) == 0) {
    ::kill(restarted, SIGKILL);
    ADD_FAILURE() << "the restarted program did not quit";
  }
}
