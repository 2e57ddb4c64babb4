// A demo window with every gadget kind, driven by synthetic input (XTest) on the test
// display; the event queue must report what the programs read.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Xlib's macros (None, Bool) must come after the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sstream>
#include <thread>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/gui_internal.h"
#include "tests/channel/peer_process.h"
#include "tests/gui/screen_shot.h"
#include "tests/support/test_time.h"

namespace {

using txt::Text;
using Clock = std::chrono::steady_clock;

struct Ev {
  int kind, window, gadget, type, data, wheel;
};

Display* D() { return xwin::Connection(); }
void Flush() { XFlush(D()); }
void Move(int x, int y) { XTestFakeMotionEvent(D(), -1, x, y, CurrentTime); Flush(); }
void Button(unsigned b, bool down) { XTestFakeButtonEvent(D(), b, down, CurrentTime); Flush(); }

// Whether `done` comes true within a bound fit for a slow machine.
template <class Done>
bool Within(Done done) {
  return testtime::Until(5000, done);
}
void Click(unsigned b = 1) { Button(b, true); Button(b, false); }
void Key(KeySym k, bool down) { XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), k), down, CurrentTime); Flush(); }
void Tap(KeySym k, KeySym modifier = 0) {
  if (modifier) Key(modifier, true);
  Key(k, true);
  Key(k, false);
  if (modifier) Key(modifier, false);
}

// Collects events until `count` arrived or `ms` passed.
std::vector<Ev> Collect(size_t count, int ms = 3000) {
  std::vector<Ev> out;
  auto deadline = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (out.size() < count && Clock::now() < deadline) {
    int k = gui::WaitWindowEvent(10);
    if (k) out.push_back({k, gui::EventWindow(), gui::EventGadget(), gui::EventType(), gui::EventData(), gui::EventWheelDelta()});
  }
  return out;
}

// Lets the double-click time pass and drops what is left, so click groups stay apart.
void Settle() {
  auto until = Clock::now() + std::chrono::milliseconds(gui::DoubleClickTime() + 80);
  while (Clock::now() < until) gui::WaitWindowEvent(10);
  gui::FlushEvents();
}

std::string Show(const std::vector<Ev>& v) {
  std::ostringstream o;
  for (const Ev& e : v) o << "{" << e.kind << " g" << e.gadget << " t" << e.type << " d" << e.data << "} ";
  return o.str();
}

bool Has(const std::vector<Ev>& v, int kind, int gadget, int type = -999) {
  for (const Ev& e : v) {
    if (e.kind == kind && e.gadget == gadget && (type == -999 || e.type == type)) return true;
  }
  return false;
}

constexpr int kWinX = 100, kWinY = 100;
enum : int {
  kWin = 1, kPicture = 1, kLabel, kEdit, kPassword, kCheck, kList, kBox, kBoxPicture, kScrollArea,
  kScrollBar, kProgress, kLink, kInner,
};

class DemoWindow : public ::testing::Test {
 protected:
  // The window manager's close request for the demo window.
  static void SendCloseRequest() {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = gui::WindowID(kWin);
    ev.xclient.message_type = XInternAtom(D(), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(D(), "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(D(), gui::WindowID(kWin), False, NoEventMask, &ev);
  }
  static void SetUpTestSuite() {
    setenv("GSETTINGS_BACKEND", "memory", 0);  // no settings daemon on the test display
    ASSERT_TRUE(gui::Init());
    int checker = gfx::CreateImage(gfx::kAny, 64, 64, gfx::Rgba(250, 220, 0, 255));
    gui::OpenWindow(kWin, kWinX, kWinY, 600, 450, u"Demo", gui::kWindowBorderless);
    gui::SetWindowColor(kWin, gfx::Rgb(230, 230, 240));
    gui::ImageGadget(kPicture, 10, 10, 64, 64, checker);
    gui::TextGadget(kLabel, 90, 10, 150, 20, u"Label over a background");
    gui::SetGadgetColor(kLabel, gfx::Rgb(0, 0, 128));
    gui::StringGadget(kEdit, 90, 40, 150, 26, u"");
    gui::StringGadget(kPassword, 90, 74, 150, 26, u"", gui::kStringPassword);
    gui::CheckBoxGadget(kCheck, 260, 10, 120, 24, u"Check");
    gui::ListIconGadget(kList, 10, 110, 300, 150, u"Name", 150, gui::kListFullRowSelect);
    gui::AddGadgetColumn(kList, 1, u"Size", 100);
    for (int i = 0; i < 3; ++i) gui::AddGadgetItem(kList, -1, u"Row " + txt::Str(i) + u"\n" + txt::Str(i * 10), checker);
    gui::SetGadgetItemColor(kList, 1, gfx::Rgb(200, 0, 0));
    gui::ContainerGadget(kBox, 320, 110, 120, 80);
    gui::SetGadgetColor(kBox, 0, gfx::Rgb(90, 120, 200));
    gui::ImageGadget(kBoxPicture, 10, 10, 40, 40, checker);
    gui::CloseGadgetList();
    gui::ScrollAreaGadget(kScrollArea, 450, 110, 120, 100, 400, 400, 10);
    gui::TextGadget(kInner, 5, 5, 100, 20, u"Inside");
    gui::CloseGadgetList();
    gui::ScrollBarGadget(kScrollBar, 10, 280, 300, 16, 0, 100, 10);
    gui::ProgressBarGadget(kProgress, 10, 310, 300, 16, 0, 100);
    gui::HyperLinkGadget(kLink, 10, 340, 200, 20, u"Visit the site", u"https://127.0.0.1/visit");
    gui::SetActiveWindow(kWin);
    Settle();
    // For a person to look at: the demo window as drawn.
    if (cairo_surface_t* shot = shot::Grab(kWinX, kWinY, 600, 450)) {
      cairo_surface_write_to_png(shot, VIDRELLA_TEST_BIN_DIR "/demo_window.png");
      cairo_surface_destroy(shot);
    }
  }
  static void TearDownTestSuite() { gui::CloseWindow(kWin); }
  void SetUp() override { Settle(); }
  static void ClickAt(int x, int y, unsigned b = 1) {
    Move(kWinX + x, kWinY + y);
    Click(b);
  }
};

TEST_F(DemoWindow, ClicksDoubleClicksRightClicksAndTheWheel) {
  ClickAt(42, 42);
  auto v = Collect(2);
  ASSERT_EQ(v.size(), 2u) << Show(v);
  EXPECT_EQ(v[0].kind, gui::kEventLeftDown);
  EXPECT_EQ(v[0].gadget, kPicture);
  EXPECT_EQ(v[1].kind, gui::kEventGadget);
  EXPECT_EQ(v[1].type, gui::kTypeLeftClick);
  EXPECT_EQ(v[1].window, kWin);
  Settle();

  Click();
  Click();
  v = Collect(4);
  ASSERT_EQ(v.size(), 4u) << Show(v);
  EXPECT_EQ(v[0].kind, gui::kEventLeftDown);
  EXPECT_EQ(v[1].type, gui::kTypeLeftClick);
  EXPECT_EQ(v[2].kind, gui::kEventLeftDouble);  // the second press is the double click
  EXPECT_EQ(v[3].kind, gui::kEventGadget);
  EXPECT_EQ(v[3].type, gui::kTypeLeftDoubleClick);
  EXPECT_TRUE(Collect(1, 300).empty());         // no click after the double click
  Settle();

  Click(3);
  v = Collect(2);
  ASSERT_EQ(v.size(), 2u) << Show(v);
  EXPECT_EQ(v[0].kind, gui::kEventRightDown);
  EXPECT_EQ(v[1].type, gui::kTypeRightClick);
  Settle();

  // The window's own surface: raw messages without a gadget.
  ClickAt(500, 420);
  v = Collect(1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, gui::kEventLeftDown);
  EXPECT_EQ(v[0].gadget, -1);
  EXPECT_EQ(gui::EventX(), 500);
  Settle();
  Click(4);
  Click(5);
  v = Collect(2);
  ASSERT_EQ(v.size(), 2u) << Show(v);
  EXPECT_EQ(v[0].kind, gui::kEventWheel);
  EXPECT_EQ(v[0].wheel, 120);
  EXPECT_EQ(v[1].wheel, -120);

  // A picture inside a container reports as itself; the container's own surface as the container.
  Settle();
  ClickAt(320 + 30, 110 + 30);
  v = Collect(2);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kBoxPicture, gui::kTypeLeftClick)) << Show(v);
  Settle();
  ClickAt(320 + 100, 110 + 70);
  v = Collect(2);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kBox, gui::kTypeLeftClick)) << Show(v);

  // A disabled window reports nothing.
  Settle();
  gui::DisableWindow(kWin, true);
  ClickAt(42, 42);
  EXPECT_TRUE(Collect(1, 300).empty());
  gui::DisableWindow(kWin, false);
}

TEST_F(DemoWindow, ShortcutsEditsAndCheckBox) {
  gui::AddKeyboardShortcut(kWin, XK_t, gui::kModControl, 1001);
  gui::AddKeyboardShortcut(kWin, XK_F1, 0, 1000);
  gui::AddKeyboardShortcut(kWin, XK_Return, 0, 1002);
  Move(kWinX + 500, kWinY + 420);
  gui::SetActiveWindow(kWin);
  Settle();
  Tap(XK_t, XK_Control_L);
  Tap(XK_F1);
  Tap(XK_Return);
  Tap(XK_t);  // no shortcut without Ctrl
  auto v = Collect(3);
  ASSERT_EQ(v.size(), 3u) << Show(v);
  for (const Ev& e : v) EXPECT_EQ(e.kind, gui::kEventMenu);
  EXPECT_EQ(v[0].gadget, 1001);
  EXPECT_EQ(v[1].gadget, 1000);
  EXPECT_EQ(v[2].gadget, 1002);
  gui::RemoveKeyboardShortcut(kWin, XK_Return, 0);

  // Typing into an edit: focus and change events, and the text on its window.
  ClickAt(150, 52);
  Tap(XK_a);
  Tap(XK_b);
  v = Collect(4);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kEdit, gui::kTypeFocus)) << Show(v);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kEdit, gui::kTypeChange)) << Show(v);
  EXPECT_EQ(gui::GetGadgetText(kEdit), u"ab");
  EXPECT_EQ(xwin::GetText(gui::GadgetID(kEdit)), Text(u"ab"));
  EXPECT_EQ(gui::GetActiveGadget(), kEdit);
  gui::SelectGadgetText(kEdit);
  int start = 0, end = 0;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(gui::detail::FindGadget(kEdit)->widget), &start, &end));
  EXPECT_EQ(end - start, 2);
  // Another writer of the window text (as another process would) shows in the edit.
  xwin::SetText(gui::GadgetID(kEdit), u"from outside");
  Collect(1, 200);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(gui::detail::FindGadget(kEdit)->widget)), "from outside");
  gui::SetGadgetText(kPassword, u"secret");
  EXPECT_EQ(gui::GetGadgetText(kPassword), u"secret");
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(gui::detail::FindGadget(kPassword)->widget)));

  Settle();
  ClickAt(275, 22);
  v = Collect(2);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kEdit, gui::kTypeLostFocus)) << Show(v);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kCheck, gui::kTypeLeftClick)) << Show(v);
  EXPECT_EQ(gui::GetGadgetState(kCheck), 1);
  gui::SetGadgetState(kCheck, 0);  // set by the program: no event
  EXPECT_TRUE(Collect(1, 200).empty());
  EXPECT_EQ(gui::GetGadgetState(kCheck), 0);
}

TEST_F(DemoWindow, ListSelectsActivatesAndEditsInPlace) {
  GtkTreeView* view = GTK_TREE_VIEW(gui::detail::FindGadget(kList)->widget);
  auto rowCentre = [&](int row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle r;
    gtk_tree_view_get_background_area(view, path, nullptr, &r);
    gtk_tree_path_free(path);
    int wx = 0, wy = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(view, r.x + 60, r.y + r.height / 2, &wx, &wy);
    return std::pair<int, int>(10 + wx, 110 + wy);
  };
  EXPECT_EQ(gui::CountGadgetItems(kList), 3);
  EXPECT_EQ(gui::GetGadgetItemText(kList, 2, 1), u"20");
  auto [x, y] = rowCentre(1);
  ClickAt(x, y);
  auto v = Collect(1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].type, gui::kTypeLeftClick);
  EXPECT_EQ(gui::GetGadgetState(kList), 1);
  EXPECT_EQ(gui::GetGadgetText(kList), u"Row 1");
  Settle();
  Click();
  Click();
  v = Collect(3);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kList, gui::kTypeLeftDoubleClick)) << Show(v);
  Settle();
  Click(3);
  v = Collect(1);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kList, gui::kTypeRightClick)) << Show(v);

  gui::SetGadgetItemData(kList, 2, 77);
  EXPECT_EQ(gui::GetGadgetItemData(kList, 2), 77);
  gui::EditGadgetItem(kList, 2);
  Collect(1, 200);
  GtkTreePath* cursor = nullptr;
  GtkTreeViewColumn* column = nullptr;
  gtk_tree_view_get_cursor(view, &cursor, &column);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(gtk_tree_path_get_indices(cursor)[0], 2);
  gtk_tree_path_free(cursor);
  GtkWidget* editing = gtk_container_get_focus_child(GTK_CONTAINER(view));
  EXPECT_NE(editing, nullptr) << "no cell editor";
  Tap(XK_X, XK_Shift_L);
  Tap(XK_Return);
  v = Collect(1);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kList, gui::kTypeEdited)) << Show(v);
  EXPECT_EQ(gui::GetGadgetItemText(kList, 2), u"X");
  gui::RemoveGadgetItem(kList, 0);
  EXPECT_EQ(gui::GetGadgetItemText(kList, 0), u"Row 1");
  gui::SetGadgetState(kList, -1);
  EXPECT_EQ(gui::GetGadgetState(kList), -1);
}

TEST_F(DemoWindow, PopupMenuSkipsTheDisabledItem) {
  gui::CreatePopupMenu(1);
  gui::MenuItem(1, 10, u"First");
  gui::MenuBar(1);
  gui::MenuItem(1, 11, u"Disabled");
  gui::MenuItem(1, 12, u"Third");
  gui::DisableMenuItem(1, 11, true);
  Move(kWinX + 450, kWinY + 300);
  gui::DisplayPopupMenu(1, kWin);
  Collect(1, 300);
  EXPECT_TRUE(gui::MenuShown());
  Tap(XK_Down);
  Tap(XK_Down);
  Tap(XK_Return);
  auto v = Collect(1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, gui::kEventMenu);
  EXPECT_EQ(v[0].gadget, 12);
  EXPECT_EQ(v[0].window, kWin);
  EXPECT_FALSE(gui::MenuShown());
  gui::FreeMenu(1);
}

// A menu that the program opens from its loop while the right button is still down (no event
// being handled) stays open after that button's release, and a click on an item picks it once.
TEST_F(DemoWindow, PopupMenuOpenedOnARightPressStaysAfterTheRelease) {
  gui::CreatePopupMenu(1);
  gui::MenuItem(1, 20, u"Rename");
  gui::MenuItem(1, 21, u"Delete");
  const int px = kWinX + 300, py = kWinY + 200;
  Move(px, py);
  Button(3, true);
  Collect(100, 150);  // the press reaches the window; the loop sees the button held
  gui::DisplayPopupMenu(1, kWin);
  Collect(100, 100);
  Button(3, false);
  auto afterRelease = Collect(1, 600);
  EXPECT_TRUE(afterRelease.empty()) << Show(afterRelease);
  EXPECT_TRUE(gui::MenuShown()) << "the menu closed with the release that opened it";
  // The first item lies just below and right of where the menu opened.
  Move(px + 30, py + 12);
  Collect(100, 150);
  Click(1);
  auto v = Collect(3, 1500);
  std::vector<int> picked;
  for (const Ev& e : v)
    if (e.kind == gui::kEventMenu) picked.push_back(e.gadget);
  EXPECT_EQ(picked, std::vector<int>{20}) << Show(v);
  EXPECT_FALSE(gui::MenuShown());
  gui::FreeMenu(1);
}

TEST_F(DemoWindow, SubmenuItemsComeBackAsTheParentsAndOutliveIt) {
  gui::CreatePopupMenu(1);
  gui::MenuItem(1, 10, u"First");
  const int sub = gui::SubMenu(1, gui::kAny, u"More");
  ASSERT_NE(sub, 0);
  EXPECT_EQ(gui::SubMenu(999, gui::kAny, u"None"), 0);
  gui::MenuItem(sub, 1100, u"One");
  gui::MenuItem(sub, 1101, u"Two");
  gui::MenuItem(sub, 1102, u"Three");
  gui::DisableMenuItem(sub, 1101, true);
  Move(kWinX + 450, kWinY + 300);
  gui::DisplayPopupMenu(1, kWin);
  Collect(1, 300);
  Tap(XK_Down);
  Tap(XK_Down);
  Tap(XK_Right);
  Collect(1, 200);
  Tap(XK_Down);
  Tap(XK_Return);
  auto v = Collect(1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, gui::kEventMenu);
  EXPECT_EQ(v[0].gadget, 1102);
  EXPECT_EQ(v[0].window, kWin);
  // The parent goes first, as a rebuilt menu frees it; its submenu is freed after it.
  gui::FreeMenu(1);
  gui::MenuItem(sub, 1103, u"Late");
  gui::FreeMenu(sub);
}

TEST_F(DemoWindow, DropsCloseSizeAndTheLink) {
  gui::EnableWindowDrop(kWin, true, true);
  // The same path the drag-and-drop handler takes with the data it received.
  gui::DeliverDrop(kWin, u"file:///tmp/a%20b.mp4\r\nhttp://example.invalid/x\r\nfile:///tmp/c.flv\r\n", true);
  gui::DeliverDrop(kWin, u"https://127.0.0.1/watch?v=1", false);
  ASSERT_EQ(gui::WaitWindowEvent(100), gui::kEventDrop);
  EXPECT_EQ(gui::EventDropType(), gui::kDropFiles);
  EXPECT_EQ(gui::EventDropFiles(), u"/tmp/a b.mp4\n/tmp/c.flv");
  ASSERT_EQ(gui::WaitWindowEvent(100), gui::kEventDrop);
  EXPECT_EQ(gui::EventDropType(), gui::kDropText);
  EXPECT_EQ(gui::EventDropText(), u"https://127.0.0.1/watch?v=1");

  // The window manager's close request.
  SendCloseRequest();
  Flush();
  auto v = Collect(1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, gui::kEventClose);
  EXPECT_TRUE(gui::IsWindow(kWin));  // the program decides

  gui::ResizeWindow(kWin, -1, -1, 620, 460);
  v = Collect(5, 1000);
  bool sized = false;
  for (const Ev& e : v) sized = sized || (e.kind == gui::kEventSizeOrActivate && e.type == gui::kTypeSize);
  EXPECT_TRUE(sized) << Show(v);
  EXPECT_EQ(gui::WindowWidth(kWin), 620);
  gui::ResizeWindow(kWin, -1, -1, 600, 450);
  Settle();

  // The link opens its address with the desktop's opener (a stand-in on PATH here).
  std::string folder = VIDRELLA_TEST_BIN_DIR "/fake-opener";
  std::string log = folder + "/opened.txt";
  std::remove(log.c_str());
  std::system(("mkdir -p '" + folder + "'").c_str());
  std::ofstream(folder + "/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << log << "'\n";
  std::system(("chmod +x '" + folder + "/xdg-open'").c_str());
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (folder + ":" + path).c_str(), 1);
  ClickAt(40, 350);
  v = Collect(2);
  EXPECT_TRUE(Has(v, gui::kEventGadget, kLink, gui::kTypeLeftClick)) << Show(v);
  std::string opened;
  for (int i = 0; i < testtime::Ms(300) && opened.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(log) >> opened;
  }
  EXPECT_EQ(opened, "https://127.0.0.1/visit");
  EXPECT_FALSE(gui::OpenWithShell(u"ftp://127.0.0.1/x"));
  EXPECT_FALSE(gui::OpenWithShell(u"--help"));
  EXPECT_FALSE(gui::OpenWithShell(u"/no/such/file.mp4"));
  setenv("PATH", path.c_str(), 1);
}

// A close request that came in while a modal section ended outlives the flush that drops
// what the section left behind: the user who closed the window still gets it closed.
TEST_F(DemoWindow, AFlushKeepsACloseRequest) {
  SendCloseRequest();
  // The request is with this process once the server has answered.
  XSync(D(), False);
  gui::FlushEvents();
  bool closed = false;
  for (const Ev& e : Collect(5, 500)) closed = closed || (e.kind == gui::kEventClose && e.window == kWin);
  EXPECT_TRUE(closed);
}

// A real drag and drop (XDND) from a window of another process, driven by the pointer.
TEST_F(DemoWindow, FileDraggedFromAnotherProcessDrops) {
  gui::EnableWindowDrop(kWin, true, true);
  xwin::WindowId report = xwin::CreatePlainWindow();
  peer::Child source = peer::Start({"drag", "760", "600", std::to_string(report)}, VIDRELLA_GUI_PEER_PATH);
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && xwin::GetText(report).value_or(u"").empty()) gui::WaitWindowEvent(10);
  ASSERT_FALSE(xwin::GetText(report).value_or(u"").empty());
  while (Clock::now() < deadline && shot::ScreenPixel(800, 640) != 0xfaa000) gui::WaitWindowEvent(10);
  Move(800, 640);
  Collect(1, 100);
  Button(1, true);
  const int toX = kWinX + 450, toY = kWinY + 400;
  for (int i = 1; i <= 20; ++i) {
    Move(800 + (toX - 800) * i / 20, 640 + (toY - 640) * i / 20);
    Collect(1, 30);
  }
  Collect(1, 100);
  Button(1, false);
  int kind = 0;
  deadline = Clock::now() + std::chrono::milliseconds(testtime::Ms(5000));
  while (Clock::now() < deadline && kind != gui::kEventDrop) kind = gui::WaitWindowEvent(10);
  ASSERT_EQ(kind, gui::kEventDrop);
  EXPECT_EQ(gui::EventWindow(), kWin);
  EXPECT_EQ(gui::EventDropType(), gui::kDropFiles);
  EXPECT_EQ(gui::EventDropFiles(), u"/tmp/dropped file.mp4");
  xwin::SetText(report, u"quit");
  EXPECT_EQ(peer::Wait(source, 10000), 0);
  xwin::DestroyWindow(report);
}

TEST_F(DemoWindow, BarsScrollAreaClipboardPointerAndKeys) {
  gui::SetGadgetState(kScrollBar, 50);
  EXPECT_EQ(gui::GetGadgetState(kScrollBar), 50);
  gui::SetGadgetState(kScrollBar, 500);
  EXPECT_EQ(gui::GetGadgetState(kScrollBar), 91);  // maximum - page + 1
  gui::SetScrollBarRange(kScrollBar, 0, 20, 5);
  EXPECT_EQ(gui::GetGadgetState(kScrollBar), 16);
  gui::SetGadgetState(kProgress, 30);
  EXPECT_EQ(gui::GetGadgetState(kProgress), 30);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(gui::detail::FindGadget(kProgress)->widget)), 0.3);
  gui::SetScrollAreaPosition(kScrollArea, 0, 100);
  EXPECT_EQ(gui::ScrollAreaY(kScrollArea), 100);

  gui::SetClipboardText(u"clip \u00e9");
  EXPECT_EQ(gui::GetClipboardText(), u"clip \u00e9");

  Move(333, 222);
  Collect(1, 100);
  EXPECT_EQ(gui::DesktopMouseX(), 333);
  EXPECT_EQ(gui::DesktopMouseY(), 222);
  Button(1, true);
  EXPECT_TRUE(gui::MouseButtonDown(1));
  Button(1, false);
  EXPECT_FALSE(gui::MouseButtonDown(1));
  Key(XK_Shift_L, true);
  EXPECT_TRUE(gui::KeyDown(XK_Shift_L));
  Key(XK_Shift_L, false);
  EXPECT_FALSE(gui::KeyDown(XK_Shift_L));
  Settle();

  // Captured: a press far outside still comes to the window.
  gui::CaptureMouse(kWin);
  EXPECT_EQ(gui::CapturedWindow(), kWin);
  Move(20, 20);
  Click();
  auto v = Collect(1);
  gui::ReleaseMouse();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, gui::kEventLeftDown);
  EXPECT_EQ(v[0].window, kWin);
  EXPECT_EQ(gui::CapturedWindow(), 0);
}

// The loops poll pointer, buttons and keys many times a pass: at rest the answers come without
// asking the server, and input from anywhere on the display (here another connection, as
// another program or the user) is seen at once, before the toolkit has even read its events.
TEST_F(DemoWindow, PointerAndKeysAreAskedAgainOnlyAfterInput) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  auto otherMove = [&](int x, int y) {
    XTestFakeMotionEvent(other, -1, x, y, CurrentTime);
    XSync(other, False);
  };
  auto otherKey = [&](KeySym k, bool down) {
    XTestFakeKeyEvent(other, XKeysymToKeycode(other, k), down, CurrentTime);
    XSync(other, False);
  };
  auto otherButton = [&](unsigned b, bool down) {
    XTestFakeButtonEvent(other, b, down, CurrentTime);
    XSync(other, False);
  };
  // Outside the demo window, where a press reaches no gadget.
  otherMove(900, 700);
  ASSERT_TRUE(Within([] { return gui::DesktopMouseX() == 900 && gui::DesktopMouseY() == 700; }));
  Settle();

  const long long asked = xwin::InputStateQueries();
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(gui::DesktopMouseX(), 900);
    EXPECT_FALSE(gui::MouseButtonDown(1));
    EXPECT_FALSE(gui::KeyDown(XK_Shift_L));
  }
  EXPECT_LE(xwin::InputStateQueries() - asked, 6) << "the server was asked on every call at rest";
  // Nothing changes the answers at rest, however long it lasts: a loop passing once a second
  // asks nothing.
  const long long rested = xwin::InputStateQueries();
  for (auto until = Clock::now() + std::chrono::milliseconds(4 * xwin::kInputStateMaxAgeMs); Clock::now() < until;) {
    EXPECT_EQ(gui::DesktopMouseX(), 900);
    EXPECT_FALSE(gui::KeyDown(XK_Shift_L));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // (One stray event of the toolkit may ask both once.)
  EXPECT_LE(xwin::InputStateQueries() - rested, 2) << "answers at rest were asked again as they aged";

  // A window of another program mapped under the pointer at rest is the window under it at
  // once, although no input came.
  const xwin::WindowId before = xwin::QueryPointer().child;
  const Window covering = XCreateSimpleWindow(other, DefaultRootWindow(other), 880, 680, 60, 60, 0, 0, 0);
  XMapWindow(other, covering);
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::QueryPointer().child == covering; })) << "child stayed " << before;
  XDestroyWindow(other, covering);
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::QueryPointer().child == before; }));

  otherMove(910, 705);
  EXPECT_TRUE(Within([] { return gui::DesktopMouseX() == 910 && gui::DesktopMouseY() == 705; }));
  otherButton(1, true);
  EXPECT_TRUE(Within([] { return gui::MouseButtonDown(1); }));
  otherButton(1, false);
  EXPECT_TRUE(Within([] { return !gui::MouseButtonDown(1); }));
  otherKey(XK_Shift_L, true);
  EXPECT_TRUE(Within([] { return gui::KeyDown(XK_Shift_L); }));
  otherKey(XK_Shift_L, false);
  EXPECT_TRUE(Within([] { return !gui::KeyDown(XK_Shift_L); }));
  // The same after the toolkit has taken the events: the answers follow the last input.
  Settle();
  EXPECT_EQ(gui::DesktopMouseX(), 910);
  EXPECT_FALSE(gui::KeyDown(XK_Shift_L));
  XCloseDisplay(other);
}

// A search by title need run again only when a window at the top of the display appeared or
// changed its title or user data; a window titled some time after its creation (as a program
// names its window once it is made) counts again then.
TEST_F(DemoWindow, TitlesOfWindowsAtTheTopAreWatched) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // Watched before it was asked for the first time: a title written to a window made earlier.
  const Window early = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  XSync(other, False);
  unsigned long long seen = xwin::TopLevelTitleChanges();
  XStoreName(other, early, "Early window named late");
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::TopLevelTitleChanges() != seen; })) << "the title of a window there before";
  EXPECT_EQ(xwin::FindTopLevel(u"Early window named late"), early);

  seen = xwin::TopLevelTitleChanges();
  const Window later = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::TopLevelTitleChanges() != seen; })) << "a new window";
  seen = xwin::TopLevelTitleChanges();
  // Another property of it, or input, is no title.
  XChangeProperty(other, later, XInternAtom(other, "_VIDRELLA_TEXT", False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("x"), 1);
  XTestFakeMotionEvent(other, -1, 700, 600, CurrentTime);
  XSync(other, False);
  Settle();
  EXPECT_EQ(xwin::TopLevelTitleChanges(), seen);
  XStoreName(other, later, "Named after its making");
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::TopLevelTitleChanges() != seen; })) << "a title written later";
  EXPECT_EQ(xwin::FindTopLevel(u"Named after its making"), later);
  seen = xwin::TopLevelTitleChanges();
  const long data[2] = {42, 0};
  XChangeProperty(other, later, XInternAtom(other, "_VIDRELLA_USER_DATA", False), XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data), 2);
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::TopLevelTitleChanges() != seen; })) << "user data";
  EXPECT_EQ(xwin::GetUserData(later), 42);
  XCloseDisplay(other);
}

// Another program's window: its map state is asked again only after it was mapped, unmapped or
// went (or the windows at the top changed), and which top-level window holds it only after the
// windows at the top changed. At rest, however long, neither count grows.
TEST_F(DemoWindow, MapStateAndTopLevelsAreAskedAgainOnlyAfterAChange) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // Titles watched as well: both selections on the same window must stand together.
  xwin::TopLevelTitleChanges();
  ASSERT_NE(xwin::TopLevelChanges(), 0u) << "the windows at the top are not watched";
  const Window root = DefaultRootWindow(other);
  const Window frame = XCreateSimpleWindow(other, root, 20, 20, 200, 200, 0, 0, 0);
  const Window client = XCreateSimpleWindow(other, root, 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(other, frame);
  unsigned long long top = xwin::TopLevelChanges();
  XMapWindow(other, client);
  XSync(other, False);
  ASSERT_TRUE(Within([&] { return xwin::TopLevelChanges() != top; }));
  unsigned long long state = xwin::WindowStateChanges(client);
  top = xwin::TopLevelChanges();

  // At rest: input, a property and a window inside it are no change of either.
  const Window inside = XCreateSimpleWindow(other, client, 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(other, inside);
  XChangeProperty(other, client, XInternAtom(other, "_VIDRELLA_TEXT", False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("x"), 1);
  XTestFakeMotionEvent(other, -1, 700, 600, CurrentTime);
  XSync(other, False);
  for (auto until = Clock::now() + std::chrono::milliseconds(4 * xwin::kInputStateMaxAgeMs); Clock::now() < until;) {
    EXPECT_EQ(xwin::WindowStateChanges(client), state);
    EXPECT_EQ(xwin::TopLevelChanges(), top);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Put into a frame (as a window manager does): the windows at the top changed.
  XReparentWindow(other, client, frame, 0, 0);
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::TopLevelChanges() != top; })) << "re-parented from the root";
  EXPECT_TRUE(Within([&] { return xwin::WindowStateChanges(client) != state; }));
  Settle();
  state = xwin::WindowStateChanges(client);
  top = xwin::TopLevelChanges();
  // Hidden and shown inside its frame: only its own events tell it.
  XUnmapWindow(other, client);
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::WindowStateChanges(client) != state; })) << "unmapped in its frame";
  state = xwin::WindowStateChanges(client);
  XMapWindow(other, client);
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::WindowStateChanges(client) != state; })) << "mapped in its frame";
  state = xwin::WindowStateChanges(client);
  EXPECT_EQ(xwin::TopLevelChanges(), top) << "a window below the top counted as one at the top";
  XDestroyWindow(other, client);
  XSync(other, False);
  EXPECT_TRUE(Within([&] { return xwin::WindowStateChanges(client) != state; })) << "gone";
  XDestroyWindow(other, frame);
  XCloseDisplay(other);
}

TEST_F(DemoWindow, RequestersAnswerThroughTheirButtons) {
  struct Answer {
    int code;
    const char16_t* text;
  };
  auto answerSoon = [](int code, const char16_t* text) {
    static Answer a;
    a = {code, text};
    g_timeout_add(150, [](gpointer) -> gboolean {
      if (!gui::RequesterOpen()) return G_SOURCE_CONTINUE;
      gui::AnswerOpenRequester(a.code, a.text);
      return G_SOURCE_REMOVE;
    }, nullptr);
  };
  answerSoon(6, u"");
  EXPECT_EQ(gui::MessageRequester(u"Title", u"Really?", gui::kRequesterYesNoCancel | gui::kIconQuestion), 6);
  answerSoon(2, u"");
  EXPECT_EQ(gui::MessageRequester(u"Title", u"Really?", gui::kRequesterYesNoCancel), 2);
  answerSoon(1, u"typed");
  EXPECT_EQ(gui::InputRequester(u"Name", u"New category", u"Unnamed"), u"typed");
  answerSoon(1, u"");
  EXPECT_EQ(gui::InputRequester(u"Name", u"New category", u"Unnamed"), u"Unnamed");
  answerSoon(2, u"");
  EXPECT_EQ(gui::InputRequester(u"Name", u"New category", u"Unnamed"), u"");
  answerSoon(1, u"/tmp/list.m3u");
  EXPECT_EQ(gui::SaveFileRequester(u"Save", u"/tmp/playlist.m3u", u"Playlists (*.m3u)|*.m3u|All files (*.*)|*.*"),
            u"/tmp/list.m3u");
  answerSoon(2, u"");
  EXPECT_EQ(gui::OpenFileRequester(u"Open", u"", u"Playlists (*.m3u)|*.m3u"), u"");
  answerSoon(1, u"/tmp");
  EXPECT_EQ(gui::PathRequester(u"Folder", u"/tmp"), u"/tmp/");
  EXPECT_FALSE(gui::RequesterOpen());
}

TEST(Windows, ShapesBackgroundsChildWindowsAndStates) {
  ASSERT_TRUE(gui::Init());
  const int x = 760, y = 120;
  int w = gui::OpenWindow(gui::kAny, x, y, 100, 80, u"Shaped", gui::kWindowBorderless | gui::kWindowTopmost);
  gui::SetWindowColor(w, gfx::Rgb(255, 0, 0));
  gui::SetWindowShapeRoundRect(w, 40, 40);
  auto waitFor = [](int px, int py, uint32_t rgb) {
    auto deadline = Clock::now() + std::chrono::milliseconds(testtime::Ms(5000));
    while (Clock::now() < deadline && shot::ScreenPixel(px, py) != rgb) gui::WaitWindowEvent(10);
    return shot::ScreenPixel(px, py);
  };
  EXPECT_EQ(waitFor(x + 50, y + 40, 0xff0000), 0xff0000u);
  EXPECT_NE(shot::ScreenPixel(x, y), 0xff0000u);        // the corner is cut away
  EXPECT_EQ(shot::ScreenPixel(x + 20, y), 0xff0000u);   // the top edge between the corners stays

  // A mask from a picture: the transparent left half goes.
  int mask = gfx::CreateImage(gfx::kAny, 100, 80, gfx::Rgba(0, 0, 0, 255));
  uint32_t* px = gfx::BitmapPixels(gfx::ImageSurface(mask));
  int pitch = gfx::BitmapPitch(gfx::ImageSurface(mask)) / 4;
  for (int j = 0; j < 80; ++j)
    for (int i = 0; i < 50; ++i) px[j * pitch + i] = 0;
  cairo_surface_mark_dirty(gfx::ImageSurface(mask));
  gui::SetWindowShapeMask(w, mask);
  EXPECT_NE(waitFor(x + 10, y + 40, 0x123456), 0xff0000u);
  EXPECT_EQ(shot::ScreenPixel(x + 75, y + 40), 0xff0000u);
  gui::ClearWindowShape(w);

  // A tiled background: a 20x10 picture, left half blue, right half white.
  int tile = gfx::CreateImage(gfx::kAny, 20, 10, gfx::Rgba(255, 255, 255, 255));
  px = gfx::BitmapPixels(gfx::ImageSurface(tile));
  pitch = gfx::BitmapPitch(gfx::ImageSurface(tile)) / 4;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) px[j * pitch + i] = 0xff0000ff;
  cairo_surface_mark_dirty(gfx::ImageSurface(tile));
  gui::SetWindowBackground(w, tile, true);
  EXPECT_EQ(waitFor(x + 45, y + 45, 0x0000ff), 0x0000ffu);   // tile 3 of the row, left half
  EXPECT_EQ(shot::ScreenPixel(x + 55, y + 45), 0xffffffu);
  EXPECT_EQ(shot::ScreenPixel(x + 5, y + 75), 0x0000ffu);

  // A child window lives inside its parent and reports its own events.
  int child = gui::OpenWindow(gui::kAny, 10, 10, 30, 30, u"", gui::kWindowChild, w);
  ASSERT_NE(child, 0);
  gui::SetWindowColor(child, gfx::Rgb(0, 255, 0));
  EXPECT_EQ(xwin::RootAncestor(gui::WindowID(child)), gui::WindowID(w));
  EXPECT_EQ(waitFor(x + 20, y + 20, 0x00ff00), 0x00ff00u);
  Settle();
  Move(x + 20, y + 20);
  Click();
  auto v = Collect(3, 1000);
  EXPECT_TRUE(std::any_of(v.begin(), v.end(), [&](const Ev& e) {
    return e.kind == gui::kEventLeftDown && e.window == child;
  })) << Show(v);
  Settle();

  gui::SetWindowOpacity(w, 128);
  EXPECT_EQ(gui::GetWindowOpacity(w), 128);
  gui::SetWindowCursor(w, gui::kCursorSizeNWSE);
  EXPECT_EQ(gui::GetWindowCursor(w), gui::kCursorSizeNWSE);
  gui::SetWindowIcon(w, tile);
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(D(), gui::WindowID(w), XInternAtom(D(), "_NET_WM_ICON", False), 0, 4, False,
                     AnyPropertyType, &type, &format, &n, &after, &data);
  EXPECT_GT(n, 2u);  // width, height and pixels
  if (data) XFree(data);

  ASSERT_GE(gui::ExamineDesktops(), 1);
  gui::Rect desk = gui::DesktopRect(0), work = gui::WorkArea(0);
  EXPECT_GT(desk.width, 0);
  EXPECT_LE(work.width, desk.width);
  gui::MaximizeWindow(w);
  EXPECT_TRUE(gui::WindowMaximized(w));
  EXPECT_EQ(gui::WindowWidth(w), work.width);
  EXPECT_EQ(gui::WindowHeight(w), work.height);
  gui::RestoreWindow(w);
  EXPECT_FALSE(gui::WindowMaximized(w));
  EXPECT_EQ(gui::WindowWidth(w), 100);
  // Minimising asks the window manager: with none on this display nothing iconifies the
  // window, and it stays as it is. Iconified as a manager does it (unmapped behind the toolkit),
  // it is minimised, and restoring brings it back.
  gui::MinimizeWindow(w);
  Settle();
  EXPECT_FALSE(gui::WindowMinimized(w));
  auto viewable = [&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(D(), gui::WindowID(w), &a) && a.map_state == IsViewable;
  };
  EXPECT_TRUE(viewable());
  XUnmapWindow(D(), gui::WindowID(w));
  Flush();
  EXPECT_TRUE(Within([&] {
    gui::PumpEvents();
    return gui::WindowMinimized(w);
  }));
  gui::RestoreWindow(w);
  EXPECT_TRUE(Within([&] {
    gui::PumpEvents();
    return !gui::WindowMinimized(w) && viewable();
  }));

  gui::SetWindowTitle(w, u"Renamed \u00ae");
  EXPECT_EQ(xwin::FindTopLevel(u"Renamed \u00ae"), gui::WindowID(w));
  gui::CloseWindow(w);
  EXPECT_FALSE(gui::IsWindow(w));
  EXPECT_FALSE(gui::IsWindow(child));
}

// An edit drawn over a picture of a field: with focus, the theme may draw neither its frame
// nor its (blue) focus ring over the picture; a plain edit keeps them.
TEST(Windows, BorderlessEditShowsNoFocusRing) {
  ASSERT_TRUE(gui::Init());
  const int x = 760, y = 260, grey = 60;
  int w = gui::OpenWindow(gui::kAny, x, y, 320, 100, u"Fields", gui::kWindowBorderless | gui::kWindowTopmost);
  gui::SetWindowColor(w, gfx::Rgb(grey, grey, grey));
  gui::UseGadgetList(w);
  int plain = gui::StringGadget(gui::kAny, 10, 10, 300, 28, u"");
  int bare = gui::StringGadget(gui::kAny, 10, 60, 300, 28, u"", gui::kStringBorderless);
  for (int g : {plain, bare}) gui::SetGadgetColor(g, gfx::Rgb(255, 255, 255), gfx::Rgb(grey, grey, grey));
  gui::CloseGadgetList();
  gui::SetActiveWindow(w);
  // Pixels of the edit's area far from grey: frame, ring or shadow of the theme.
  auto themed = [&](int gadget, int top) {
    gui::SetActiveGadget(gadget);
    auto until = Clock::now() + std::chrono::milliseconds(600);
    while (Clock::now() < until) gui::WaitWindowEvent(10);
    EXPECT_EQ(gui::GetActiveGadget(), gadget);
    cairo_surface_t* s = shot::Grab(x + 8, y + top - 2, 304, 32);
    if (!s) return -1;
    int n = 0;
    for (int py = 0; py < 32; ++py) {
      for (int px = 0; px < 304; ++px) {
        uint32_t p = shot::Pixel(s, px, py);
        int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
        // The text cursor is white: it is the edit's own, not the theme's.
        if (r == 255 && g == 255 && b == 255) continue;
        if (std::abs(r - grey) + std::abs(g - grey) + std::abs(b - grey) > 30) ++n;
      }
    }
    cairo_surface_destroy(s);
    return n;
  };
  EXPECT_GT(themed(plain, 10), 100);
  EXPECT_EQ(themed(bare, 60), 0);
  gui::CloseWindow(w);
}

// The accessibility bridge is left out of the toolkit's start only where it could find no bus
// at all; every way it has of finding one keeps it.
TEST(Toolkit, AccessibilityBusIsLookedForOnlyWhereOneCanBeFound) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("a11y-bus-" + std::to_string(getpid()));
  const fs::path bare = root / "bare", launcher = root / "launcher", runtime = root / "run", noBus = root / "nobus";
  for (const fs::path& d : {bare, launcher, runtime, noBus}) fs::create_directories(d);
  { std::ofstream(launcher / "dbus-launch") << "#!/bin/sh\n"; }
  fs::permissions(launcher / "dbus-launch", fs::perms::owner_exec, fs::perm_options::add);
  { std::ofstream(bare / "dbus-launch") << "not a program\n"; }  // not executable
  { std::ofstream(runtime / "bus"); }
  // The table runs without a display (any earlier toolkit start may have left the root
  // window's name for the bus behind); the display's part follows.
  const char* names[] = {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH", "DISPLAY"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* n : names) saved[n] = std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt;

  struct Case {
    const char* what;
    std::map<std::string, std::string> env;  // everything else unset
    bool reachable;
  };
  const Case cases[] = {
      {"nothing to find", {{"PATH", bare.string()}}, false},
      {"runtime folder without a bus", {{"PATH", bare.string()}, {"XDG_RUNTIME_DIR", noBus.string()}}, false},
      {"empty addresses", {{"PATH", bare.string()}, {"DBUS_SESSION_BUS_ADDRESS", ""}, {"AT_SPI_BUS_ADDRESS", ""}}, false},
      {"session bus address", {{"PATH", bare.string()}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}}, true},
      {"accessibility bus address", {{"PATH", bare.string()}, {"AT_SPI_BUS_ADDRESS", "unix:path=/x"}}, true},
      {"session bus socket", {{"PATH", bare.string()}, {"XDG_RUNTIME_DIR", runtime.string()}}, true},
      {"a launcher on the PATH", {{"PATH", bare.string() + ":" + launcher.string()}}, true},
  };
  for (const Case& c : cases) {
    for (const char* n : names) unsetenv(n);
    for (const auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
    EXPECT_EQ(gui::detail::AccessibilityBusReachable(), c.reachable) << c.what;
  }
  // A bus the display announces on its root window.
  for (const char* n : names) unsetenv(n);
  setenv("PATH", bare.string().c_str(), 1);
  ASSERT_TRUE(saved["DISPLAY"]);
  setenv("DISPLAY", saved["DISPLAY"]->c_str(), 1);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XInternAtom(d, "AT_SPI_BUS", False);
  XSync(d, False);
  EXPECT_TRUE(gui::detail::AccessibilityBusReachable()) << "announced on the display";
  XCloseDisplay(d);

  for (const auto& [k, v] : saved) {
    if (v) setenv(k.c_str(), v->c_str(), 1);
    else unsetenv(k.c_str());
  }
  fs::remove_all(root);
}

}  // namespace
