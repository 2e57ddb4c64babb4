// The first-generation program as a user meets it on a display without a window manager: the
// skin's own title buttons, the about window, and the skin change, driven with the pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/fallback/fallback_folder.h"
#include "tests/support/test_clip.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/gui/screen_shot.h"
#include "tests/support/x_input.h"
#include "tests/support/test_time.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char16_t kTitle[] = u"Tessaro Vidrella HD 2";

// Polls `done` until it holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  const auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

xwin::Geometry Where(xwin::WindowId w) { return xwin::GetGeometry(w).value_or(xwin::Geometry{}); }

// The skin's buttons look at the button's state each pass.
void Click(int x, int y) { xinput::Click(x, y, 60, 150); }
// A click whose press and release come at once, over before the program's next look at the
// button.
void QuickClick(int x, int y) {
  xinput::MovePointer(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // pointer motion before the press
  xinput::LeftButton(true);
  xinput::LeftButton(false);
}

// The x of the middle of main tab `index` (0-based) of a main window at `g`: six tabs of a
// sixth of the width each, centred.
int TabX(const xwin::Geometry& g, int index) {
  const int tab = int(std::lround(g.width / 6.0)), left = int(std::lround((g.width - 6 * tab) * 0.5));
  return g.rootX + left + index * tab + tab / 2;
}

// Closes a skinned box by its OK button, centred at its foot; a press that came too soon is
// given again. Whether the box went.
bool CloseBox(xwin::WindowId box) {
  const xwin::Geometry b = Where(box);
  auto gone = [&] { return !xwin::IsWindow(box) || !Where(box).mapped; };
  for (int i = 0; i < 3 && !gone(); ++i) {
    Click(b.rootX + b.width / 2, b.rootY + b.height - 24);
    WaitFor(gone, 5000);
  }
  return gone();
}

// Channels within `tolerance` of each other.
bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
  for (int c = 0; c < 24; c += 8)
    if (std::abs(int((a >> c) & 255) - int((b >> c) & 255)) > tolerance) return false;
  return true;
}

// The text the clipboard's owner hands over as UTF-8, asked on a connection of the test's own;
// empty when nobody answers within `ms`.
std::string ClipboardText(int ms = 5000) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return {};
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom into = XInternAtom(d, "VIDRELLA_TEST_CLIPBOARD", False);
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), into, w, CurrentTime);
  XFlush(d);
  std::string text;
  bool answered = false;
  testtime::Until(ms, [&] {
    while (!answered && XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != SelectionNotify) continue;
      answered = true;
      Atom type = None;
      int format = 0;
      unsigned long count = 0, left = 0;
      unsigned char* data = nullptr;
      if (e.xselection.property != None &&
          XGetWindowProperty(d, w, into, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count, &left, &data) == Success &&
          data) {
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
      }
    }
    return answered;
  });
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return text;
}

// The staged program in a folder of its own, started and ready, its main window found.
struct Running : fallbacktest::FallbackFolder {
  sys::Process process;
  xwin::WindowId main = 0;
  explicit Running(const std::string& name) : FallbackFolder(name, "Ravelo;ravelo.dll;1\n") {}
  ~Running() {
    // Gone before the next test looks for its windows on the same display.
    if (sys::IsRunning(process)) sys::KillProcess(process);
    if (process.pid > 0) sys::WaitForExit(process, 20000);
  }
  // With `path` given, the program gets it as its PATH; the test keeps its own.
  bool Start(const std::string& path = {}) {
    SetEnvironment("true");
    const std::string testPath = getenv("PATH") ? getenv("PATH") : "";
    if (!path.empty()) setenv("PATH", path.c_str(), 1);
    process = StartFallback({});
    setenv("PATH", testPath.c_str(), 1);
    if (process.pid <= 0 || !WaitForEntries("v1-events.txt", "ready", 1, 60000)) return false;
    main = xwin::FindTopLevel(kTitle);
    return main && WaitFor([&] { return Where(main).mapped; });
  }
};

}  // namespace

TEST(FirstGenerationWindows, TitleButtonsOfTheSkinMaximiseMinimiseAndClose) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Running r("v1win-title");
  ASSERT_TRUE(r.Start());
  const xwin::Geometry g = Where(r.main);
  ASSERT_GE(g.width, 715);
  // The three buttons show the skin's inactive title picture (its plain face beside the
  // symbol), nothing of the skin's other buttons over them.
  const uint32_t face = 0x404048;
  for (int right : {24, 47, 70}) {
    const int x = g.rootX + g.width - right + 2, y = g.rootY + 5 + 9;
    EXPECT_TRUE(WaitFor([&] { return Near(shot::ScreenPixel(x, y), face); }, 10000))
        << "title button " << right << " shows " << std::hex << shot::ScreenPixel(x, y);
  }

  // Maximise fills the screen; the same button, now the restore picture, brings the old place.
  auto maximised = [&] { return Where(r.main).width == 1600 && Where(r.main).rootX == 0; };
  for (int attempt = 0; attempt < 3 && !maximised(); ++attempt) {
    Click(g.rootX + g.width - 47 + 9, g.rootY + 14);
    WaitFor(maximised, 8000);
  }
  ASSERT_TRUE(maximised()) << Where(r.main).width;
  // The maximised window shows its buttons at their new places before the second click.
  ASSERT_TRUE(WaitFor([&] { return Near(shot::ScreenPixel(1600 - 47 + 2, 14), face); }));
  // A click a busy machine's pass never saw is given again, as a user would.
  for (int attempt = 0; attempt < 3 && Where(r.main).width != g.width; ++attempt) {
    Click(1600 - 47 + 9, 14);
    WaitFor([&] { return Where(r.main).width == g.width; }, 8000);
  }
  ASSERT_EQ(Where(r.main).width, g.width);
  const xwin::Geometry h = Where(r.main);

  // Minimise asks the window manager for the iconic state, as the desktop's protocol has it;
  // here the test listens in its place.
  Display* d = xwin::Connection();
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);
  Click(h.rootX + h.width - 70 + 9, h.rootY + 14);
  const Atom changeState = XInternAtom(d, "WM_CHANGE_STATE", False);
  bool iconic = WaitFor([&] {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == changeState && e.xclient.data.l[0] == IconicState &&
          xwin::RootAncestor(e.xclient.window) == xwin::RootAncestor(r.main))
        return true;
    }
    return false;
  });
  XSelectInput(d, DefaultRootWindow(d), NoEventMask);
  EXPECT_TRUE(iconic);

  // Close ends the program.
  Click(h.rootX + h.width - 24 + 9, h.rootY + 14);
  EXPECT_EQ(sys::WaitForExit(r.process, 30000), 0);
  EXPECT_TRUE(r.WaitForEntries("v1-events.txt", "quit", 1, 1000));
}

TEST(FirstGenerationWindows, AboutWindowOpensFromItsTabAndClosesByItsButtons) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Running r("v1win-about");
  ASSERT_TRUE(r.Start());
  const xwin::WindowId about = xwin::FindTopLevel(u"About");
  ASSERT_NE(about, 0u);
  EXPECT_FALSE(Where(about).mapped);
  const xwin::Geometry g = Where(r.main);
  // The main window takes clicks again a moment after the about window closed: a click that
  // came too soon is given again, as a user would.
  auto openAbout = [&] {
    for (int i = 0; i < 3; ++i) {
      Click(TabX(g, 5), g.rootY + 60 + 10);  // the sixth tab
      if (WaitFor([&] { return Where(about).mapped; }, 5000)) return true;
    }
    return false;
  };
  ASSERT_TRUE(openAbout());
  const xwin::Geometry a = Where(about);
  EXPECT_EQ(a.width, 420);
  EXPECT_EQ(a.height, 300);
  // The whole window is painted from the skin's picture, down to the red line above its Close
  // button.
  EXPECT_TRUE(WaitFor([&] { return Near(shot::ScreenPixel(a.rootX + 20, a.rootY + 252), 0xc41818, 10); }))
      << std::hex << shot::ScreenPixel(a.rootX + 20, a.rootY + 252);
  auto closeBy = [&](int x, int y) {
    for (int i = 0; i < 3; ++i) {
      Click(a.rootX + x, a.rootY + y);
      if (WaitFor([&] { return !Where(about).mapped; }, 5000)) return true;
    }
    return false;
  };
  // Its Close button is the skin's push button on the about picture: lighter under the pointer,
  // the pressed face while held, and it closes on the release.
  const int faceX = a.rootX + 160 + 6, faceY = a.rootY + 260 + 10;
  const uint32_t normal = shot::ScreenPixel(faceX, faceY);
  xinput::MovePointer(faceX, faceY);
  EXPECT_TRUE(WaitFor([&] { return !Near(shot::ScreenPixel(faceX, faceY), normal, 10); }, 10000))
      << "no hover face: " << std::hex << normal;
  auto red = [](uint32_t c) { return int((c >> 16) & 255) > int((c >> 8) & 255) + 60; };
  bool pressed = false;
  for (int i = 0; i < 3 && !pressed; ++i) {
    xinput::LeftButton(true);
    pressed = WaitFor([&] { return red(shot::ScreenPixel(faceX, faceY)); }, 3000);
    if (!pressed) xinput::LeftButton(false);
    ASSERT_TRUE(pressed || Where(about).mapped) << "closed on the press";
  }
  EXPECT_TRUE(pressed) << "no pressed face: " << std::hex << shot::ScreenPixel(faceX, faceY);
  EXPECT_TRUE(Where(about).mapped) << "closed before the release";
  xinput::LeftButton(false);
  EXPECT_TRUE(WaitFor([&] { return !Where(about).mapped; }, 5000));
  // Its close picture at the top right closes it as well.
  ASSERT_TRUE(openAbout());
  EXPECT_TRUE(closeBy(396 + 9, 5 + 9));
  EXPECT_TRUE(sys::IsRunning(r.process));
}

namespace {

using shot::AreaHash;

// The rectangle plays: two grabs a little apart differ.
bool Moving(int x, int y, int w, int h) {
  return WaitFor([&] {
    const uint64_t a = AreaHash(x, y, w, h);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return AreaHash(x, y, w, h) != a;
  });
}

// The rectangle stands still: three grabs in a row are the same.
bool Still(int x, int y, int w, int h) {
  return WaitFor([&] {
    const uint64_t a = AreaHash(x, y, w, h);
    for (int i = 0; i < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (AreaHash(x, y, w, h) != a) return false;
    }
    return true;
  });
}

void Key(xwin::WindowId w, KeySym key) {
  Display* d = xwin::Connection();
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  const KeyCode c = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, c, True, 0);
  XTestFakeKeyEvent(d, c, False, 0);
  XFlush(d);
}

}  // namespace

TEST(FirstGenerationWindows, PlayerWindowPausesSeeksAndSetsTheVolume) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Running r("v1win-player");
  // A clip of thirty seconds whose every frame differs from the last.
  const std::string clip = r.root + "/clip.mp4";
  ASSERT_TRUE(testclip::Make(clip, "testsrc2=duration=30:size=160x120:rate=10"));
  r.SetEnvironment("true");
  r.process = r.StartFallback({txt::FromUtf8(clip)});
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "ready", 1, 60000));
  xwin::WindowId player = 0;
  ASSERT_TRUE(WaitFor([&] {
    player = xwin::FindTopLevel(u"clip.mp4");
    if (!player) player = xwin::FindTopLevel(u"clip");
    return player && Where(player).mapped;
  }));
  const xwin::Geometry g = Where(player);
  // The video area inside the frame.
  const int vx = g.rootX + 24, vy = g.rootY + 34, vw = g.width - 48, vh = g.height - 76;
  ASSERT_TRUE(Moving(vx, vy, vw, vh)) << "the clip never played";
  // As a user does, a click on the title row first: the program hands the player the keyboard.
  // In the first seconds after the start the program takes the keyboard back to its search
  // field whenever it leaves, until the user clicks; a key given before would go there.
  auto playerFocused = [&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(xwin::Connection(), &focus, &revert);
    return focus == player;
  };
  bool clicked = false;
  for (int i = 0; i < 3 && !clicked; ++i) {
    Click(g.rootX + 120, g.rootY + 15);
    clicked = WaitFor(playerFocused, 5000);
  }
  ASSERT_TRUE(clicked) << "a click never gave the player the keyboard";

  Key(player, XK_space);
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "player", 1, 10000));
  EXPECT_EQ(r.Entries("v1-events.txt", "player")[0], "player pause");
  EXPECT_TRUE(Still(vx, vy, vw, vh)) << "the clip went on after the pause";
  Key(player, XK_space);
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "player", 2, 10000));
  EXPECT_EQ(r.Entries("v1-events.txt", "player")[1], "player play");
  EXPECT_TRUE(Moving(vx, vy, vw, vh)) << "the clip stayed paused";

  // Ten seconds on, then back: the second seek starts where the first one went.
  Key(player, XK_Right);
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "player", 3, 10000));
  const std::string forward = r.Entries("v1-events.txt", "player")[2];
  ASSERT_EQ(proctest::Field(forward, 1), "seek") << forward;
  const int from = std::stoi(proctest::Field(forward, 2)), to = std::stoi(proctest::Field(forward, 3));
  EXPECT_EQ(to, from + 10);
  Key(player, XK_Left);
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "player", 4, 10000));
  const std::string back = r.Entries("v1-events.txt", "player")[3];
  const int reached = std::stoi(proctest::Field(back, 2));
  EXPECT_GE(reached, to - 1) << back;
  EXPECT_EQ(std::stoi(proctest::Field(back, 3)), std::max(0, reached - 10)) << back;

  // The volume starts full; down and up again in steps of ten.
  size_t seen = 4;
  for (KeySym k : {XK_Down, XK_Down, XK_Up}) {
    Key(player, k);
    ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "player", ++seen, 10000));
  }
  const auto lines = r.Entries("v1-events.txt", "player");
  EXPECT_EQ(lines[4], "player volume 90");
  EXPECT_EQ(lines[5], "player volume 80");
  EXPECT_EQ(lines[6], "player volume 90");
}

namespace {

// A plain picture of one colour.
void WritePng(const std::string& path, int w, int h, uint32_t rgb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// Pixels of a rectangle of the screen near a colour.
int CountNear(int x, int y, int w, int h, uint32_t rgb) {
  XSync(xwin::Connection(), False);
  cairo_surface_t* s = shot::Grab(x, y, w, h);
  if (!s) return 0;
  int n = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) n += Near(shot::Pixel(s, i, j), rgb, 12);
  cairo_surface_destroy(s);
  return n;
}

void DoubleClick(int x, int y) {
  xinput::MovePointer(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  for (int i = 0; i < 2; ++i) {
    xinput::LeftButton(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    xinput::LeftButton(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

}  // namespace

TEST(FirstGenerationWindows, SkinChangeReskinsMainWindowPlayerPanelsAndTabsAtOnce) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Running r("v1win-reskin");
  // The shipped skins, and "green": black with a green head, search area and player frame.
  const fs::path stage = fs::path(VIDRELLA_STAGE_DIR) / "skins";
  fs::remove(r.program + "/skins");
  fs::create_directories(r.program + "/skins/v1");
  fs::create_directory_symlink(stage / "v2", r.program + "/skins/v2");
  fs::create_directory_symlink(stage / "v1/black", r.program + "/skins/v1/black");
  const fs::path green = r.program + "/skins/v1/green";
  fs::copy(stage / "v1/black", green, fs::copy_options::recursive);
  constexpr uint32_t kGreen = 0x009600;
  WritePng((green / "head.png").string(), 715, 60, kGreen);
  WritePng((green / "searcharea.png").string(), 665, 168, kGreen);
  WritePng((green / "player_head.png").string(), 300, 34, kGreen);
  {
    std::string ini = proctest::ReadAll((stage / "v1/black/skin.ini").string());
    ini.replace(ini.find("Skin_name=Black"), 15, "Skin_name=Green");
    fs::remove(green / "skin.ini");
    std::ofstream(green / "skin.ini") << ini;
  }
  // A clip plays in a player window all the while.
  const std::string clip = r.root + "/clip.mp4";
  ASSERT_TRUE(testclip::Make(clip, "testsrc2=duration=30:size=160x120:rate=10"));
  r.SetEnvironment("true");
  r.process = r.StartFallback({txt::FromUtf8(clip)});
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "ready", 1, 60000));
  r.main = xwin::FindTopLevel(kTitle);
  xwin::WindowId player = 0;
  ASSERT_TRUE(WaitFor([&] {
    player = xwin::FindTopLevel(u"clip.mp4");
    if (!player) player = xwin::FindTopLevel(u"clip");
    return r.main && player && Where(player).mapped && Where(r.main).mapped;
  }));
  // The player stands at the top left, under the main window where they meet; its head stays
  // in view above it.
  xwin::Lower(player);
  XSync(xwin::Connection(), False);
  auto m = [&] { return Where(r.main); };
  auto p = [&] { return Where(player); };
  // Before: nothing green in the head, the search area of the portals or the player's head.
  // (The head between the title and the banner box.)
  auto headGreen = [&] { return CountNear(m().rootX + 150, m().rootY + 2, 110, 28, kGreen); };
  EXPECT_EQ(headGreen(), 0);
  EXPECT_EQ(CountNear(p().rootX + 40, p().rootY + 2, 200, 20, kGreen), 0);
  const int tabStripY = 86;
  const int tabsBefore = CountNear(m().rootX + 6, m().rootY + tabStripY + 10, 200, 10, 0xe6e6e8);
  const xwin::Geometry placeBefore = m();

  // The settings tab, then a double click on the green skin's row of the skin list.
  const int listX = m().rootX + 11 + 170 + 60, firstRow = m().rootY + 118 + 214 + 36;
  // The page is up once the list's white heading shows.
  bool page = false;
  for (int i = 0; i < 3 && !page; ++i) {
    Click(TabX(m(), 2), m().rootY + 70);
    page = WaitFor([&] { return Near(shot::ScreenPixel(listX, m().rootY + 118 + 214 + 12), 0xffffff, 8); }, 5000);
  }
  if (!page) {
    cairo_surface_t* screen = shot::Grab(0, 0, 1600, 1000);
    cairo_surface_write_to_png(screen, (r.root + "/settings.png").c_str());
    cairo_surface_destroy(screen);
  }
  ASSERT_TRUE(page) << "the settings page never showed; the screen is in " << r.root;
  bool changed = false;
  for (int row = 0; row < 2 && !changed; ++row) {
    DoubleClick(listX, firstRow + row * 24);
    changed = WaitFor([&] { return headGreen() > 2000; }, 10000);
  }
  if (!changed) {
    cairo_surface_t* screen = shot::Grab(0, 0, 1600, 1000);
    cairo_surface_write_to_png(screen, (r.root + "/screen.png").c_str());
    cairo_surface_destroy(screen);
  }
  ASSERT_TRUE(changed) << "the green skin was never applied; the screen is in " << r.root;
  // The main window stays where it was.
  EXPECT_EQ(m().rootX, placeBefore.rootX);
  EXPECT_EQ(m().rootY, placeBefore.rootY);
  EXPECT_EQ(m().width, placeBefore.width);
  // The player window took the new head at once (brought forward to be seen).
  xwin::Raise(player);
  XSync(xwin::Connection(), False);
  EXPECT_TRUE(WaitFor([&] { return CountNear(p().rootX + 40, p().rootY + 2, 200, 20, kGreen) > 2000; }, 5000));
  xwin::Lower(player);
  XSync(xwin::Connection(), False);
  // Back on the online page: the portals' panels stand on the green search area, and the
  // search tabs are still there.
  bool panels = false;
  for (int i = 0; i < 3 && !panels; ++i) {
    Click(TabX(m(), 0), m().rootY + 70);
    panels = WaitFor([&] { return CountNear(m().rootX + 11, m().rootY + 118, m().width - 20, 200, kGreen) > 2000; }, 5000);
  }
  if (!panels) {
    cairo_surface_t* screen = shot::Grab(0, 0, 1600, 1000);
    cairo_surface_write_to_png(screen, (r.root + "/panels.png").c_str());
    cairo_surface_destroy(screen);
  }
  EXPECT_TRUE(panels) << "the panels kept the old search area; the screen is in " << r.root;
  EXPECT_TRUE(WaitFor(
      [&] { return CountNear(m().rootX + 6, m().rootY + tabStripY + 10, 200, 10, 0xe6e6e8) >= std::max(1, tabsBefore); }))
      << tabsBefore;
  EXPECT_TRUE(sys::IsRunning(r.process));
}

namespace {

// A number field (from 0, blank separated) of an entry.
int Number(const std::string& line, int field) { return std::stoi(proctest::Field(line, field)); }

}  // namespace

TEST(FirstGenerationWindows, MyVideosArrowsStepThePlaylistAPageAtATime) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Running r("v1win-playlist");
  fs::create_directories(fs::path(r.DataFile("favoriten.dat")).parent_path());
  {
    std::ofstream out(r.DataFile("favoriten.dat"), std::ios::binary);
    out << "v1\r\n[category]Many\r\n";
    // Files of this computer without a picture: their tiles say so at once and stay as drawn.
    for (int i = 1; i <= 40; ++i) {
      const std::string clip = r.root + "/clip" + std::to_string(i) + ".mp4";
      std::ofstream{clip};
      out << clip << "||Clip " << i << "|||||\r\n";
    }
    out << "[d-category]\r\n";
  }
  ASSERT_TRUE(r.Start());
  const xwin::Geometry g = Where(r.main);
  // The paging pictures beside the tiles, and a piece of the tiles.
  const int backX = g.rootX + 11 + 5 + 221 + 21, moreX = g.rootX + g.width - 6 - 77 + 5 + 21, arrowY = g.rootY + 118 + 30 + 174 + 65;
  const int tilesX = g.rootX + 11 + 5 + 270 + 10, tilesY = g.rootY + 118 + 30 + 50 + 10;
  auto tiles = [&] { return AreaHash(tilesX, tilesY, 220, 200); };
  // The page shows a moment after its tab was pressed: a press that came too soon is given again.
  bool stepped = false;
  for (int i = 0; i < 3 && !stepped; ++i) {
    Click(TabX(g, 1), g.rootY + 70);
    Click(moreX, arrowY);
    stepped = r.WaitForEntries("v1-events.txt", "playlist", 1, 5000);
  }
  ASSERT_TRUE(stepped) << "the forward arrow never stepped";
  // The current entry moved a page on and the page is the one that starts with it.
  const std::string first = r.Entries("v1-events.txt", "playlist")[0];
  const int perPage = Number(first, 1) - 1;
  ASSERT_GT(perPage, 0) << first;
  ASSERT_LT(2 * perPage, 40) << first;
  EXPECT_EQ(Number(first, 2), perPage + 1) << first;
  ASSERT_TRUE(Still(tilesX, tilesY, 220, 200));
  const uint64_t second = tiles();

  Click(moreX, arrowY);
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "playlist", 2, 10000));
  EXPECT_EQ(r.Entries("v1-events.txt", "playlist")[1],
            "playlist " + std::to_string(2 * perPage + 1) + " " + std::to_string(2 * perPage + 1));
  EXPECT_TRUE(WaitFor([&] { return tiles() != second; }, 10000)) << "the third page looks like the second";

  // Back: the second page as it was, then the first.
  Click(backX, arrowY);
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "playlist", 3, 10000));
  EXPECT_EQ(r.Entries("v1-events.txt", "playlist")[2],
            "playlist " + std::to_string(perPage + 1) + " " + std::to_string(perPage + 1));
  EXPECT_TRUE(WaitFor([&] { return tiles() == second; }, 10000)) << "the second page came back otherwise";
  Click(backX, arrowY);
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "playlist", 4, 10000));
  EXPECT_EQ(r.Entries("v1-events.txt", "playlist")[3], "playlist 1 1");

  // Held down, the forward arrow pages on by itself: two pages while the button stays down.
  xinput::MovePointer(moreX, arrowY);
  ASSERT_TRUE(WaitFor([&] {
    Display* d = xwin::Connection();
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask) && x == moreX && y == arrowY;
  }));
  xinput::LeftButton(true);
  const bool repeated = r.WaitForEntries("v1-events.txt", "playlist", 6, 15000);
  xinput::LeftButton(false);
  ASSERT_TRUE(repeated) << "holding the arrow paged no further";
  const auto held = r.Entries("v1-events.txt", "playlist");
  EXPECT_EQ(held[4], "playlist " + std::to_string(perPage + 1) + " " + std::to_string(perPage + 1));
  EXPECT_EQ(held[5], "playlist " + std::to_string(2 * perPage + 1) + " " + std::to_string(2 * perPage + 1));
  EXPECT_TRUE(sys::IsRunning(r.process));
}

// Only the shown category's row carries its menu and play buttons: a row shown before gives them
// back. The Load Category button opens a requester that says what it is for.
TEST(FirstGenerationWindows, CategoryRowsAndTheLoadCategoryRequester) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Running r("v1win-categories");
  fs::create_directories(fs::path(r.DataFile("favoriten.dat")).parent_path());
  std::ofstream(r.DataFile("favoriten.dat"), std::ios::binary)
      << "v1\r\n[category]Harbour films\r\n[category]mine\r\n[category]mine (2)\r\n[d-category]\r\n";
  ASSERT_TRUE(r.Start());
  const xwin::Geometry g = Where(r.main);
  // The rows lie 28 pixels apart from the list's top left corner; the buttons at 170 to 215.
  const int rowX = g.rootX + 16, rowY = g.rootY + 184;
  auto buttons = [&](int row) { return AreaHash(rowX + 168, rowY + row * 28 + 3, 50, 22); };
  // The page is up once the place of its Load Category button changed and the list holds still.
  const int loadX = g.rootX + 340, loadY = g.rootY + 136;
  const uint64_t online = AreaHash(loadX - 40, loadY - 6, 80, 12);
  bool shown = false;
  for (int i = 0; i < 3 && !shown; ++i) {
    Click(TabX(g, 1), g.rootY + 70);
    shown = WaitFor([&] { return AreaHash(loadX - 40, loadY - 6, 80, 12) != online; }, 5000);
  }
  ASSERT_TRUE(shown) << "the My Videos page never came";
  ASSERT_TRUE(Still(rowX, rowY, 220, 4 * 28));
  ASSERT_NE(buttons(0), buttons(1)) << "the first row shows no buttons";
  // Each row's tab spans the row, under a long name and the buttons: past the tab picture's own
  // width a row with a short name still shows its tab's edges, not the bare list.
  auto colours = [&](int row) {
    cairo_surface_t* s = shot::Grab(rowX + 110, rowY + row * 28, 50, 28);
    std::set<uint32_t> seen;
    for (int j = 0; s && j < 28; ++j)
      for (int i = 0; i < 50; ++i) seen.insert(shot::Pixel(s, i, j));
    if (s) cairo_surface_destroy(s);
    return seen.size();
  };
  for (int row = 1; row < 4; ++row) EXPECT_GT(colours(row), 1u) << "row " << row << " shows no tab past its picture's width";
  const uint64_t plain = buttons(2);
  EXPECT_EQ(buttons(1), plain);
  // Another row chosen takes the buttons; the first row gives them back.
  bool moved = false;
  for (int i = 0; i < 3 && !moved; ++i) {
    Click(rowX + 60, rowY + 28 + 14);
    moved = WaitFor([&] { return buttons(1) != plain; }, 5000);
  }
  ASSERT_TRUE(moved) << "the second row never became the shown one";
  EXPECT_TRUE(WaitFor([&] { return buttons(0) == plain; }, 5000)) << "the first row keeps its buttons";
  EXPECT_EQ(buttons(3), plain);

  // "Load Category", beside "New category" over the list.
  xwin::WindowId requester = 0;
  for (int i = 0; i < 3 && !requester; ++i) {
    Click(loadX, loadY);
    WaitFor([&] { return (requester = xwin::FindTopLevel(u"Load Category")) != 0; }, 5000);
  }
  ASSERT_NE(requester, 0u) << "no requester titled \"Load Category\"";
  xinput::CloseWindow(requester);
  EXPECT_TRUE(WaitFor([&] { return !xwin::FindTopLevel(u"Load Category"); }, 10000));
  EXPECT_TRUE(sys::IsRunning(r.process));
}

namespace {

// The shown top-level windows with a title, in creation order.
std::vector<xwin::WindowId> ShownWithTitle(std::u16string_view title) {
  std::vector<xwin::WindowId> out;
  for (xwin::WindowId w : xwin::ChildWindows(DefaultRootWindow(xwin::Connection())))
    if (xwin::GetTitle(w) == std::u16string(title) && Where(w).mapped) out.push_back(w);
  return out;
}

}  // namespace

// Help opens through the desktop's opener; without it a skinned box names what is missing,
// closes by its button, and the main window takes the next press again.
TEST(FirstGenerationWindows, AMissingOpenerIsReportedInASkinnedBox) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Running r("v1win-noopener");
  // The program finds no outside programs at all.
  const std::string emptyPath = r.root + "/empty-path";
  fs::create_directories(emptyPath);
  ASSERT_TRUE(r.Start(emptyPath));
  const xwin::Geometry g = Where(r.main);
  auto askHelp = [&](size_t times) {
    for (int i = 0; i < 3; ++i) {
      Click(TabX(g, 4), g.rootY + 70);
      if (r.WaitForEntries("v1-events.txt", "missing", times, 5000)) return true;
    }
    return false;
  };
  ASSERT_TRUE(askHelp(1)) << "nothing noticed the missing opener";
  // The box carries the program's title beside the main window.
  std::vector<xwin::WindowId> shown;
  ASSERT_TRUE(WaitFor([&] { return (shown = ShownWithTitle(kTitle)).size() == 2; }, 10000));
  const xwin::WindowId box = shown[0] == r.main ? shown[1] : shown[0];
  const xwin::Geometry b = Where(box);
  EXPECT_GE(b.width, 300);
  EXPECT_GE(b.height, 140);
  EXPECT_TRUE(CloseBox(box)) << "the box stayed";
  EXPECT_TRUE(askHelp(2)) << "the main window took no press after the box";
  EXPECT_TRUE(sys::IsRunning(r.process));
}

// An opener that starts but finds no browser ends with a failure status: a skinned box tells
// it, with where the help lies.
TEST(FirstGenerationWindows, AnOpenerThatFindsNoBrowserIsReportedInASkinnedBox) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Running r("v1win-failingopener");
  const std::string path = r.root + "/path";
  fs::create_directories(path);
  std::ofstream(path + "/xdg-open") << "#!/bin/sh\necho \"xdg-open: no method available\" >&2\nexit 4\n";
  fs::permissions(path + "/xdg-open", fs::perms::owner_all);
  ASSERT_TRUE(r.Start(path));
  const xwin::Geometry g = Where(r.main);
  bool told = false;
  for (int i = 0; i < 3 && !told; ++i) {
    Click(TabX(g, 4), g.rootY + 70);
    told = r.WaitForEntries("v1-events.txt", "help failed", 1, 10000);
  }
  ASSERT_TRUE(told) << "the opener's failure went unnoticed";
  EXPECT_EQ(r.Entries("v1-events.txt", "help failed")[0], "help failed 4");
  std::vector<xwin::WindowId> shown;
  ASSERT_TRUE(WaitFor([&] { return !(shown = ShownWithTitle(u"Help")).empty(); }, 10000)) << "no box";
  EXPECT_TRUE(CloseBox(shown[0])) << "the box stayed";
  EXPECT_TRUE(sys::IsRunning(r.process));
}

namespace {

// Types plain text into the window that holds the keyboard; Return after it when asked.
void TypeAddress(const std::string& text, bool thenReturn) {
  Display* d = xwin::Connection();
  const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    const KeySym sym = c == '/'   ? XK_slash
                       : c == ':' ? XK_colon
                       : c == '.' ? XK_period
                       : c == '_' ? XK_underscore
                                  : KeySym(c);
    const bool shift = c == ':' || c == '_';
    if (shift) XTestFakeKeyEvent(d, shiftKey, True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), False, 0);
    if (shift) XTestFakeKeyEvent(d, shiftKey, False, 0);
  }
  if (thenReturn) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, 0);
  }
  XFlush(d);
}

// Pixels of a window's area on the screen that are not black.
int LitPixels(xwin::WindowId w) {
  const xwin::Geometry g = Where(w);
  int lit = 0;
  for (int y = g.rootY + 8; y < g.rootY + g.height - 8; y += 6)
    for (int x = g.rootX + 8; x < g.rootX + g.width - 8; x += 6)
      if ((shot::ScreenPixel(x, y) & 0xffffff) > 0x202020) ++lit;
  return lit;
}

// The "URL address" dialog opened with a click on its button, where the program noted the
// button: the one other shown window with the program's title; 0 when none came.
xwin::WindowId OpenAddressDialog(const Running& r) {
  const std::string place = r.Entries("v1-events.txt", "addressbutton").back();
  const int bx = std::stoi(proctest::Field(place, 1)), by = std::stoi(proctest::Field(place, 2)),
            bw = std::stoi(proctest::Field(place, 3)), bh = std::stoi(proctest::Field(place, 4));
  const xwin::Geometry g = Where(r.main);
  for (int attempt = 0; attempt < 3; ++attempt) {
    Click(g.rootX + bx + bw / 2, g.rootY + by + bh / 2);
    std::vector<xwin::WindowId> shown;
    if (WaitFor([&] { return (shown = ShownWithTitle(kTitle)).size() == 2; }, 8000))
      return shown[0] == r.main ? shown[1] : shown[0];
  }
  return 0;
}

}  // namespace

// The "URL address" dialog, in German: Play and Return each play the address or say why not.
// An address no portal claims is refused at once in a skinned box, without a player window;
// one a portal claims whose page fails opens a player window that says so.
TEST(FirstGenerationWindows, TheAddressDialogPlaysOrSaysWhyNot) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  testsrv::Server server;
  testsrv::Reply missing = testsrv::Reply::Text("gone");
  missing.status = 404;
  server.RouteReply("/ravelo.test/v_show/gone.html", missing);
  Running r("v1win-address");
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const bool started = r.Start();
  unsetenv("LC_ALL");
  ASSERT_TRUE(started);
  ASSERT_FALSE(r.Entries("v1-events.txt", "addressbutton").empty());
  auto openDialog = [&] { return OpenAddressDialog(r); };
  const std::string nobody = server.Url("/nothing/here.html");
  for (bool byReturn : {false, true}) {
    SCOPED_TRACE(byReturn ? "Return" : "Play");
    const xwin::WindowId dialog = openDialog();
    ASSERT_NE(dialog, 0u) << "no address dialog";
    const xwin::Geometry d = Where(dialog);
    ASSERT_TRUE(WaitFor([&] { return xinput::KeysReach(dialog); })) << "the keyboard never reached the dialog";
    TypeAddress(nobody, byReturn);
    if (!byReturn) Click(d.rootX + 55, d.rootY + 93);  // "Abspielen", the first of the three
    ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "noportal", byReturn ? 2 : 1, 20000)) << "the dialog did nothing";
    xwin::WindowId box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = xwin::FindTopLevel(u"URL-Adresse")) && Where(box).mapped; }))
        << "nothing told the user";
    EXPECT_EQ(xwin::FindTopLevel(txt::FromUtf8(nobody)), 0u) << "a player window opened for it";
    EXPECT_TRUE(CloseBox(box)) << "the box stayed";
  }

  // A page the portal claims but cannot turn into a stream: its window says so.
  const std::string gone = server.Url("/ravelo.test/v_show/gone.html");
  const xwin::WindowId dialog = openDialog();
  ASSERT_NE(dialog, 0u) << "no address dialog";
  ASSERT_TRUE(WaitFor([&] { return xinput::KeysReach(dialog); })) << "the keyboard never reached the dialog";
  TypeAddress(gone, true);
  EXPECT_TRUE(r.WaitForEntries("v1-player.txt", "failed", 1, 60000)) << "the look-up never ended";
  xwin::WindowId player = 0;
  ASSERT_TRUE(WaitFor([&] { return (player = xwin::FindTopLevel(txt::FromUtf8(gone))) && Where(player).mapped; }))
      << "no player window";
  EXPECT_TRUE(WaitFor([&] { return LitPixels(player) > 20; }, 10000)) << "the player window stays black";
  EXPECT_EQ(r.Entries("v1-events.txt", "noportal").size(), 2u);
  // The clip has the buttons of any clip from the web; the third passes its address on. A quick
  // hand's clicks, press and release at once, reach the player's buttons: that one, and the
  // title bar's last, which closes the window.
  const xwin::Geometry p = Where(player);
  QuickClick(p.rootX + 281 + 60, p.rootY + p.height - 30 + 10);
  EXPECT_TRUE(WaitFor([&] { return ClipboardText(1000) == gone; }, 10000))
      << "the Copy URL button did not pass the address on";
  QuickClick(p.rootX + p.width - 18, p.rootY + 14);
  EXPECT_TRUE(WaitFor([&] { return !Where(player).mapped; }, 10000)) << "the close button left the player open";
  EXPECT_TRUE(sys::IsRunning(r.process));
}

namespace {

// The German texts of the staged language file, as the program reads them.
std::string GermanText(const std::string& key) {
  std::ifstream in(std::string(VIDRELLA_STAGE_DIR) + "/lang/VDL-de-de.lang");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// A notice entry of the program's log as the box shows it: "<br>" are the line breaks, which
// the log gives as blanks.
std::string AsLogged(std::string text) {
  for (size_t at; (at = text.find("<br>")) != std::string::npos;) text.replace(at, 4, " ");
  return "notice " + text;
}

// The program started in German, ready, with its main window found.
bool StartInGerman(Running& r) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const bool started = r.Start();
  unsetenv("LC_ALL");
  return started;
}

}  // namespace

// Without a download manager, the player window's Download button keeps the clip in the
// download category and says so at once, in the user's language.
TEST(FirstGenerationWindows, DownloadWithoutADownloadManagerKeepsTheClipAndSaysSo) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  testsrv::Server server;
  testsrv::Reply missing = testsrv::Reply::Text("gone");
  missing.status = 404;
  server.RouteReply("/ravelo.test/v_show/kept.html", missing);
  Running r("v1win-download");
  ASSERT_TRUE(StartInGerman(r));
  // The download-manager child of this folder ends at once, as where none is installed.
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "downloadmanager gone", 1, 30000)) << r.LogTail("v1-events.txt");
  const xwin::WindowId dialog = OpenAddressDialog(r);
  ASSERT_NE(dialog, 0u) << "no address dialog";
  ASSERT_TRUE(WaitFor([&] { return xinput::KeysReach(dialog); })) << "the keyboard never reached the dialog";
  const std::string page = server.Url("/ravelo.test/v_show/kept.html");
  TypeAddress(page, true);
  xwin::WindowId player = 0;
  ASSERT_TRUE(WaitFor([&] { return (player = xwin::FindTopLevel(txt::FromUtf8(page))) && Where(player).mapped; }))
      << "no player window";
  const xwin::Geometry p = Where(player);

  // The second button of the bottom row, clicked quickly.
  QuickClick(p.rootX + 152 + 60, p.rootY + p.height - 30 + 10);
  const std::string told = AsLogged(GermanText("VDL_Download_Manager_Missing_Kept"));
  ASSERT_NE(told.find("<category>"), std::string::npos) << told;
  const std::string expected = told.substr(0, told.find("<category>")) + GermanText("VDL_Downloads") +
                               told.substr(told.find("<category>") + 10);
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "notice", 1, 10000)) << "nothing told the user" << r.LogTail("v1-events.txt");
  EXPECT_EQ(r.Entries("v1-events.txt", "notice")[0], expected);
  xwin::WindowId box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = xwin::FindTopLevel(txt::FromUtf8(GermanText("VDL_Download")))) && Where(box).mapped; }, 10000))
      << "no box titled " << GermanText("VDL_Download");
  // The clip is in the download category of the favourites file.
  EXPECT_TRUE(WaitFor([&] {
    const std::string stored = proctest::ReadAll(r.DataFile("favoriten.dat"));
    const size_t downloads = stored.find("[d-category]\r\n");
    return downloads != std::string::npos && stored.find(page + "|", downloads) != std::string::npos;
  }, 10000)) << proctest::ReadAll(r.DataFile("favoriten.dat"));
  EXPECT_TRUE(CloseBox(box)) << "the box stayed";
  EXPECT_TRUE(r.WaitForEntries("v1-events.txt", "notice closed", 1, 10000));
  EXPECT_TRUE(sys::IsRunning(r.process));
}

namespace {

// Types `path` into the open file requester `ask` (its place entry first) and confirms it with
// Return, given again while the requester stays open (the first may only end the entry's
// completion); the whole goes again when the toolkit had not taken the keys yet.
bool AnswerFileRequester(xwin::WindowId ask, const std::string& path) {
  Display* d = xwin::Connection();
  auto open = [&] { return xwin::IsWindow(ask) && Where(ask).mapped; };
  for (int attempt = 0; attempt < 3 && open(); ++attempt) {
    XSetInputFocus(d, ask, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    WaitFor([&] { return xwin::RootAncestor(xwin::KeyboardFocusWindow()) == xwin::RootAncestor(ask); }, 2000);
    xinput::CtrlKey(XK_l);
    xinput::CtrlKey(XK_a);
    xinput::TypeKeys(path);
    for (int enter = 0; enter < 3 && open(); ++enter) {
      xinput::PressKey(XK_Return);
      if (WaitFor([&] { return !open(); }, 3000)) return true;
    }
  }
  return !open();
}

}  // namespace

// A playlist is loaded as a user loads one, by "Load Category" on the My Videos page: whichever
// line ends it was written with, its entries show in its new category; entries that name
// nothing to play are left out and the user is told how many, in German.
TEST(FirstGenerationWindows, PlaylistsOfEveryLineEndLoadAndLeftOutEntriesAreTold) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  // A folder the keyboard can type: lower case, no shifted characters.
  const std::string lists = "/tmp/v1lists-" + std::to_string(getpid());
  fs::create_directories(lists);
  std::ofstream(lists + "/clip.mp4") << "x";
  struct Case {
    const char* name;
    const char* end;
  } cases[] = {{"crlf", "\r\n"}, {"cr", "\r"}, {"lf", "\n"}};
  for (const Case& c : cases) {
    const std::string n = c.name, e = c.end;
    std::ofstream(lists + "/" + n + ".m3u", std::ios::binary)
        << "#EXTM3U" << e << "#EXTINF:-1," << n << " web" << e << "http://media.example/" << n << ".flv" << e
        << "#EXTOURL:http://www.unclaimed.example/watch/" << n << e << e << "#EXTINF:-1," << n << " file" << e
        << lists << "/clip.mp4" << e;
  }
  // Two of three entries name files that are not there.
  std::ofstream(lists + "/broken.m3u", std::ios::binary)
      << "#EXTM3U\r\n#EXTINF:-1,gone one\r\n" << lists << "/gone1.mp4\r\n#EXTINF:-1,kept\r\n" << lists
      << "/clip.mp4\r\n#EXTINF:-1,gone two\r\ngone2.mp4\r\n";

  Running r("v1win-playlists");
  ASSERT_TRUE(StartInGerman(r));
  const xwin::Geometry g = Where(r.main);
  const int loadX = g.rootX + 340, loadY = g.rootY + 136;
  const uint64_t online = AreaHash(loadX - 40, loadY - 6, 80, 12);
  bool shown = false;
  for (int i = 0; i < 3 && !shown; ++i) {
    Click(TabX(g, 1), g.rootY + 70);
    shown = WaitFor([&] { return AreaHash(loadX - 40, loadY - 6, 80, 12) != online; }, 5000);
  }
  ASSERT_TRUE(shown) << "the My Videos page never came";
  const std::u16string requesterTitle = txt::FromUtf8(GermanText("VDL_Load_Category"));
  auto load = [&](const std::string& file) {
    xwin::WindowId requester = 0;
    for (int i = 0; i < 3 && !requester; ++i) {
      Click(loadX, loadY);
      WaitFor([&] { return (requester = xwin::FindTopLevel(requesterTitle)) != 0 && Where(requester).mapped; }, 5000);
    }
    return requester && AnswerFileRequester(requester, file);
  };

  for (const Case& c : cases) {
    const std::string n = c.name;
    SCOPED_TRACE(n);
    ASSERT_TRUE(load(lists + "/" + n + ".m3u")) << "the requester took no file";
    const std::string page = "shown " + n + " | " + n + " web | " + n + " file";
    EXPECT_TRUE(WaitFor([&] {
      const auto lines = r.Entries("v1-events.txt", "shown");
      return std::find(lines.begin(), lines.end(), page) != lines.end();
    }, 20000)) << r.LogTail("v1-events.txt");
  }
  EXPECT_TRUE(r.Entries("v1-events.txt", "notice").empty()) << "a whole playlist was told about";

  ASSERT_TRUE(load(lists + "/broken.m3u")) << "the requester took no file";
  std::string told = AsLogged(GermanText("VDL_Playlist_Entries_Left_Out"));
  told.replace(told.find("<count>"), 7, "2");
  ASSERT_TRUE(r.WaitForEntries("v1-events.txt", "notice", 1, 10000)) << "nothing told the user";
  EXPECT_EQ(r.Entries("v1-events.txt", "notice")[0], told);
  xwin::WindowId box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = xwin::FindTopLevel(txt::FromUtf8(GermanText("VDL_Favorites")))) && Where(box).mapped; }, 10000))
      << "no box";
  EXPECT_TRUE(CloseBox(box)) << "the box stayed";
  EXPECT_TRUE(WaitFor([&] {
    const auto lines = r.Entries("v1-events.txt", "shown");
    return std::find(lines.begin(), lines.end(), "shown broken | kept") != lines.end();
  }, 20000)) << r.LogTail("v1-events.txt");
  // Every loaded category is kept with its entries.
  EXPECT_TRUE(WaitFor([&] {
    const std::string stored = proctest::ReadAll(r.DataFile("favoriten.dat"));
    return stored.find("[category]broken\r\n") != std::string::npos && stored.find("|kept|") != std::string::npos &&
           stored.find("|cr web|") != std::string::npos;
  }, 10000)) << proctest::ReadAll(r.DataFile("favoriten.dat"));
  EXPECT_TRUE(sys::IsRunning(r.process));
  fs::remove_all(lists);
}
