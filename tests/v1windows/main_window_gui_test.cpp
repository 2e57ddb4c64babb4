// The first-generation main window on a display of its own, driven through the X server and
// handled as the main loop handles it: the "My Videos" page with its entries, the popup menus
// over the window, the search-tab strip with many tabs, and events that arrive while the
// window is moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "tests/gui/screen_shot.h"
#include "tests/v1portals/v1_fixture.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella1/app/main_loop.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/myvideos/entry_drag.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/myvideos/my_videos_view.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/window/window_chrome.h"
#include "tests/support/v1_test_support.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/x_input.h"
#include "tests/support/test_time.h"

namespace v1test {
namespace {

using v1::Favs;
using v1::Main;
using v1::P;

// The events handled, as the main loop saw them.
struct Seen {
  int window, event, type, gadget;
};
std::vector<Seen>& Handled() {
  static std::vector<Seen> h;
  return h;
}

// One pass of the main loop's share of the window: events collected into its queue and handed
// to the main window, then the per-pass steps of the buttons, the drag, the category list and
// the result area.
void Pass() {
  v1::Program& p = P();
  for (int i = 0; i < 100; ++i) {
    const int e = gui::WaitWindowEvent(1);
    if (!e) break;
    v1::QueueWindowEvent(e);
  }
  std::vector<v1::QueuedEvent> events;
  events.swap(v1::EventQueue());
  for (const v1::QueuedEvent& e : events) {
    if (!gui::IsWindow(e.window)) continue;
    Handled().push_back({e.window, e.event, e.type, e.gadget});
    v1::HandleMainWindowEvent(e.window, e.event, e.type, e.gadget, e.x, e.y);
    if (e.event == gui::kEventLeftDown || (e.event == gui::kEventGadget && (e.type == 0 || e.type == 2)))
      p.leftButton = 1;
  }
  p.previousLeftButton = p.leftButton;
  p.leftButton = gui::MouseButtonDown(1) ? 1 : 0;
  p.rightButton = gui::MouseButtonDown(2) ? 1 : 0;
  v1::EntryDragStep();
  v1::CommandButtonPass();
  v1::UpdateCategoryPanel();
  v1::ResultAreaStep();
}

template <class Done>
bool Until(Done done, int timeoutMs = 8000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(timeoutMs));
  while (std::chrono::steady_clock::now() < end) {
    Pass();
    if (done()) return true;
  }
  return false;
}

// Passes until the pointer's place has reached the program (its own reading of it).
void PointerTo(int x, int y) {
  xinput::MovePointer(x, y);
  Until([&] { return gui::DesktopMouseX() == x && gui::DesktopMouseY() == y; }, 3000);
}

void Click(int x, int y, int button = 1) {
  PointerTo(x, y);
  Display* d = xwin::Connection();
  XTestFakeButtonEvent(d, unsigned(button), True, 0);
  XFlush(d);
  Until([&] { return gui::MouseButtonDown(button == 3 ? 2 : button); }, 2000);
  XTestFakeButtonEvent(d, unsigned(button), False, 0);
  XFlush(d);
  Until([&] { return !gui::MouseButtonDown(button == 3 ? 2 : button); }, 2000);
}

void Keys(std::initializer_list<KeySym> keys) {
  Display* d = xwin::Connection();
  for (KeySym k : keys) {
    const KeyCode c = XKeysymToKeycode(d, k);
    XTestFakeKeyEvent(d, c, True, 0);
    XTestFakeKeyEvent(d, c, False, 0);
  }
  XFlush(d);
}

// The desktop centre of a gadget that lies on the main window itself.
void WindowGadgetCentre(int gadget, int& x, int& y) {
  x = gui::WindowX(Main().window) + gui::GadgetX(gadget) + gui::GadgetWidth(gadget) / 2;
  y = gui::WindowY(Main().window) + gui::GadgetY(gadget) + gui::GadgetHeight(gadget) / 2;
}

// The desktop centre of an entry's tile on the "My Videos" page; false when it is not shown.
bool EntryCentre(const v1::FavouriteEntry* entry, int& x, int& y) {
  const v1::MyVideosView& v = v1::MyVideos();
  int gx = 0, gy = 0;
  if (!v1::MyVideosOrigin(v.list, gx, gy)) return false;
  for (int ty = 0; ty < gui::GadgetHeight(v.list); ty += 5)
    for (int tx = 0; tx < gui::GadgetWidth(v.list); tx += 5) {
      int left = 0, top = 0;
      if (v1::MyVideosEntryAt(tx, ty, &left, &top) != entry) continue;
      x = gui::WindowX(Main().window) + gx + left + 54;
      y = gui::WindowY(Main().window) + gy + top + 40;
      return true;
    }
  return false;
}

// The entries the page's picture shows, in page order.
std::vector<std::u16string> ShownTitles() {
  const v1::MyVideosView& v = v1::MyVideos();
  std::vector<std::u16string> out;
  const v1::FavouriteEntry* last = nullptr;
  for (int ty = 0; ty < gui::GadgetHeight(v.list); ty += 20)
    for (int tx = 0; tx < gui::GadgetWidth(v.list); tx += 20)
      if (const v1::FavouriteEntry* e = v1::MyVideosEntryAt(tx, ty); e && e != last &&
          std::find(out.begin(), out.end(), e->title) == out.end()) {
        out.push_back(e->title);
        last = e;
      }
  return out;
}

// The colour on the screen at a desktop point.
gfx::Colour ScreenColour(int x, int y) {
  const int window = Main().window;
  const int grab = v1::GrabWindowImage(window, x - gui::WindowX(window), y - gui::WindowY(window), 1, 1);
  gfx::Colour c = 0;
  if (grab && gfx::StartDrawing(gfx::ImageOutput(grab))) {
    c = gfx::Point(0, 0) & 0xffffff;
    gfx::StopDrawing();
  }
  if (grab) gfx::FreeImage(grab);
  return c;
}

v1::FavouriteCategory* Category(const std::u16string& name) {
  for (auto& c : Favs().categories)
    if (c->name == name) return c.get();
  return nullptr;
}

class MainWindowOnScreen : public V1Core {
 protected:
  void SetUp() override {
    V1Core::SetUp();
    ASSERT_TRUE(gui::Init());
    P().portals.clear();
    // Each test builds the program's one main window afresh.
    Main() = v1::MainWindow{};
    v1::MyVideos() = v1::MyVideosView{};
    v1::CategoryView() = v1::CategoryListView{};
    P().currentTab = nullptr;
    P().tabs.clear();
    ASSERT_EQ(v1support::LoadShippedSkin(), 1);
  }
  void Open(const std::string& favourites, bool centred = false) {
    LoadFavouritesFrom(favourites);
    v1::BuildMainMenu();
    v1::BuildFixedMenus();
    window = v1::CreateMainWindow(40, 30, 703, 700, centred);
    ASSERT_NE(window, 0);
    gui::HideWindow(window, false);
    Until([] { return false; }, 300);
    Handled().clear();
  }
  void ShowMainTab(int tab) {
    int x = 0, y = 0;
    WindowGadgetCentre(Main().mainTabs[tab].gadget, x, y);
    Click(x, y);
    ASSERT_TRUE(Until([&] { return Main().currentMainTab == tab; }));
  }
  void TearDown() override {
    if (gui::IsWindow(window)) gui::CloseWindow(window);
    V1Core::TearDown();
  }
  int window = 0;
};

TEST_F(MainWindowOnScreen, MyVideosListsTheCategoryAndPlaysAndRemovesAnEntry) {
  Open("v1\r\n[category]Music\r\nhttp://a/1||One|||01:00||\r\nhttp://a/2||Two|||||\r\nhttp://a/3||Three|||||\r\n"
       "[category]Harbours\r\nhttp://h/1||Quay|||||\r\n[d-category]\r\n");
  ShowMainTab(v1::kTabMyVideos);
  ASSERT_EQ(Favs().currentCategory, Category(u"Music"));
  ASSERT_TRUE(Until([] { return ShownTitles().size() == 3; }));
  EXPECT_EQ(ShownTitles(), (std::vector<std::u16string>{u"One", u"Two", u"Three"}));
  // The tiles stand on the screen in the skin's colours: the frame round the first one.
  int x = 0, y = 0;
  ASSERT_TRUE(EntryCentre(v1::EntriesOf(Category(u"Music")).front(), x, y));
  EXPECT_TRUE(Until([&] { return ScreenColour(x - 54 + 2, y) == (v1::Skin().videoBorder & 0xffffff); }, 3000));
  // The three buttons above the list are on the page and its paging pictures beside it.
  for (int g : {v1::MainButtons().newCategory, v1::MainButtons().loadCategory, v1::MainButtons().addFlashVideo}) {
    int bx = 0, by = 0;
    EXPECT_TRUE(v1::ControlDesktopOrigin(g, bx, by));
    EXPECT_EQ(v1::TrackedControlAt(bx + 5, by + 5), g);
  }

  // A press on another category's row shows its entries.
  const v1::FavouriteCategory* harbours = Category(u"Harbours");
  const v1::CategoryListView& list = v1::CategoryView();
  Click(gui::WindowX(window) + gui::GadgetX(list.parent) + gui::GadgetX(list.container) + 60,
        gui::WindowY(window) + gui::GadgetY(list.parent) + gui::GadgetY(list.container) + gui::GadgetY(harbours->rowGadget) +
            10);
  ASSERT_TRUE(Until([&] { return Favs().currentCategory == harbours && ShownTitles().size() == 1; }));
  EXPECT_EQ(ShownTitles().front(), u"Quay");

  // A double click plays that entry on its own.
  v1::FavouriteEntry* quay = v1::EntriesOf(harbours).front();
  ASSERT_TRUE(EntryCentre(quay, x, y));
  P().jobs.clear();
  PointerTo(x, y);
  Display* d = xwin::Connection();
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
  }
  XFlush(d);
  ASSERT_TRUE(Until([] { return !P().jobs.empty(); }));
  Until([] { return false; }, 200);
  ASSERT_EQ(P().jobs.size(), 1u);
  EXPECT_EQ(P().jobs.front()->source, quay);
  EXPECT_EQ(P().jobs.front()->playlist, -1);
  P().jobs.clear();

  // Its menu's last item removes it from the category and from the page.
  Click(x, y, 3);
  ASSERT_TRUE(Until([] { return gui::MenuShown(); }));
  Keys({XK_Up, XK_Return});
  ASSERT_TRUE(Until([&] { return v1::EntriesOf(harbours).empty(); }));
  EXPECT_TRUE(Until([] { return ShownTitles().empty(); }));
  EXPECT_EQ(v1::EntriesOf(Category(u"Music")).size(), 3u);
}

TEST_F(MainWindowOnScreen, MyVideosPagesThroughALongCategory) {
  std::string file = "v1\r\n[category]Many\r\n";
  for (int i = 0; i < 40; ++i) file += "http://m/" + std::to_string(i) + "||Clip " + std::to_string(i) + "|||||\r\n";
  Open(file + "[d-category]\r\n");
  ShowMainTab(v1::kTabMyVideos);
  const int perPage = v1::MyVideosPerPage();
  ASSERT_LT(perPage, 40);
  ASSERT_TRUE(Until([&] { return static_cast<int>(ShownTitles().size()) == perPage; }));
  EXPECT_EQ(ShownTitles().front(), u"Clip 0");
  v1::MyVideosView& v = v1::MyVideos();
  // Nothing lies before the first page: its back picture takes no press.
  int x = 0, y = 0;
  v1::MyVideosOrigin(v.back.gadget, x, y);
  Click(gui::WindowX(window) + x + 20, gui::WindowY(window) + y + 60);
  Until([] { return false; }, 200);
  EXPECT_EQ(v.first, 0);
  EXPECT_EQ(Main().captured, 0);
  v1::MyVideosOrigin(v.more.gadget, x, y);
  Click(gui::WindowX(window) + x + 20, gui::WindowY(window) + y + 60);
  ASSERT_TRUE(Until([&] { return v.first == perPage; }));
  EXPECT_EQ(ShownTitles().front(), u"Clip " + txt::Str(perPage));
  // The page follows the current playlist entry: another category and back keeps the page.
  ASSERT_NE(Favs().currentEntry, nullptr);
  EXPECT_EQ(Favs().currentEntry->title, u"Clip " + txt::Str(perPage));
  v1::SelectCategory(Favs().downloadCategory);
  ASSERT_TRUE(Until([] { return ShownTitles().empty(); }));
  v1::SelectCategory(Category(u"Many"));
  ASSERT_TRUE(Until([&] { return !ShownTitles().empty(); }));
  EXPECT_EQ(ShownTitles().front(), u"Clip " + txt::Str(perPage));
}

TEST_F(MainWindowOnScreen, EachPopupCommandRunsOnce) {
  Open("v1\r\n[category]A\r\nhttp://a/1||One|||||\r\n[category]B\r\n[category]C\r\n[category]D\r\n[d-category]\r\n");
  ShowMainTab(v1::kTabMyVideos);
  v1::FavouriteEntry* one = v1::EntriesOf(Category(u"A")).front();
  int x = 0, y = 0;
  ASSERT_TRUE(Until([&] { return EntryCentre(one, x, y); }));

  // Download from the entry's menu, with a download manager there to take it: one copy in the
  // download category, one in the file.
  const xwin::WindowId manager = xwin::CreatePlainWindow();
  v1::P().downloadManagerWindow = manager;
  Click(x, y, 3);
  ASSERT_TRUE(Until([] { return gui::MenuShown(); }));
  Keys({XK_Down, XK_Down, XK_Return});
  ASSERT_TRUE(Until([] { return !v1::EntriesOf(Favs().downloadCategory).empty(); }));
  Until([] { return false; }, 300);
  EXPECT_EQ(v1::EntriesOf(Favs().downloadCategory).size(), 1u);
  ASSERT_TRUE(v1::SaveFavourites());
  const std::string saved = FavouritesFile();
  size_t copies = 0;
  for (size_t at = saved.find("http://a/1"); at != std::string::npos; at = saved.find("http://a/1", at + 1)) ++copies;
  EXPECT_EQ(copies, 2u);  // its own and the download category's
  v1::P().downloadManagerWindow = 0;
  xwin::DestroyWindow(manager);

  // "Down" from the shown category's menu button: one place further.
  v1::SelectCategory(Category(u"A"));
  v1::RenderCategoryList(0);
  const v1::CategoryListView& list = v1::CategoryView();
  const int rowX = gui::WindowX(window) + gui::GadgetX(list.parent) + gui::GadgetX(list.container);
  const int rowY = gui::WindowY(window) + gui::GadgetY(list.parent) + gui::GadgetY(list.container) +
                   gui::GadgetY(Category(u"A")->rowGadget);
  Until([] { return false; }, 200);
  Click(rowX + v1::kCategoryRowWidth - 50 + 9, rowY + 4 + 10);
  ASSERT_TRUE(Until([] { return gui::MenuShown(); }));
  // Play, save, then down (up is greyed for the first category).
  Keys({XK_Down, XK_Down, XK_Down, XK_Return});
  ASSERT_TRUE(Until([] { return CategoryNames()[0] == "B"; }));
  Until([] { return false; }, 300);
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"B", "A", "C", "D", txt::N(Favs().downloadCategory->name)}));
}

TEST_F(MainWindowOnScreen, ANewTabBeyondTheStripComesIntoViewAsTheCurrentOne) {
  Open("v1\r\n[category]A\r\n[d-category]\r\n");
  v1::MainWindow& m = Main();
  for (int n = 2; n <= 10; ++n) {
    ASSERT_NE(m.addTab.gadget, 0);
    // The control moves right with each tab; a user's click comes once the screen shows it
    // there (its picture, or its hover picture under the pointer). Before that, a press on the
    // new place may still reach what lay there.
    int x = 0, y = 0;
    ASSERT_TRUE(Until([&] {
      x = gui::WindowX(window) + gui::GadgetX(m.tabStrip) + gui::GadgetX(m.addTab.gadget);
      y = gui::WindowY(window) + gui::GadgetY(m.tabStrip) + gui::GadgetY(m.addTab.gadget);
      cairo_surface_t* screen = shot::Grab(x, y, gui::GadgetWidth(m.addTab.gadget), gui::GadgetHeight(m.addTab.gadget));
      if (!screen) return false;
      bool drawn = false;
      for (int picture : {m.addTabPictures.normal, m.addTabPictures.hover}) {
        cairo_surface_t* p = gfx::ImageSurface(picture);
        drawn = drawn || (p && shot::Match(screen, p, 2) == 1.0);
      }
      cairo_surface_destroy(screen);
      return drawn;
    })) << n;
    Click(x + 14, y + 14);
    ASSERT_TRUE(Until([&] { return static_cast<int>(P().tabs.size()) == n; }))
        << n << " hidden " << gui::GadgetHidden(m.addTab.gadget) << " at " << gui::GadgetX(m.addTab.gadget) << ","
        << gui::GadgetY(m.addTab.gadget) << " strip " << gui::GadgetX(m.tabStrip) << "," << gui::GadgetY(m.tabStrip)
        << " hidden " << gui::GadgetHidden(m.tabStrip) << " captured " << m.captured;
  }
  EXPECT_EQ(m.tabScrolling, 1);
  EXPECT_GT(m.firstVisibleTab, 0);
  v1::SearchTab* current = P().currentTab.load();
  EXPECT_EQ(current, P().tabs.back().get());
  // The current tab is among the shown ones, and the last one shown.
  ASSERT_FALSE(m.tabGadgets.empty());
  EXPECT_EQ(m.tabGadgets.back().second, current);

  // A tab keeps where its page was scrolled; a new one starts at the top.
  gui::SetScrollAreaInnerSize(m.onlinePage, 100, 3000);
  gui::SetScrollAreaPosition(m.onlinePage, 0, 240);
  v1::SearchTab* scrolled = current;
  v1::ShowSearchTab(P().tabs.front().get());
  EXPECT_EQ(gui::ScrollAreaY(m.onlinePage), 0);
  v1::ShowSearchTab(scrolled);
  EXPECT_EQ(gui::ScrollAreaY(m.onlinePage), 240);
}

TEST_F(MainWindowOnScreen, EventsThatArriveDuringAMoveAreHandledAfterIt) {
  Open("v1\r\n[category]A\r\n[d-category]\r\n");
  // A second window of the program, closed by the window manager while the move runs.
  const int other = gui::OpenWindow(gui::kAny, 600, 500, 120, 80, u"other", gui::kWindowBorderless);
  ASSERT_NE(other, 0);
  Until([] { return false; }, 200);
  const xwin::WindowId otherId = gui::WindowID(other);
  // A point of the window's own surface, clear of its controls and borders.
  const int sx = gui::WindowX(window) + 200, sy = gui::WindowY(window) + 50;
  const int startX = gui::WindowX(window);
  PointerTo(sx, sy);
  std::thread user([&] {
    xinput::OwnConnection in;
    in.Button(true);
    // The move runs while the button is held: the pointer moves, the close arrives.
    for (int i = 1; i <= 20; ++i) {
      in.MoveTo(sx + 2 * i, sy);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = otherId;
    e.xclient.message_type = XInternAtom(in.d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(in.d, "WM_DELETE_WINDOW", False));
    XSendEvent(in.d, otherId, False, NoEventMask, &e);
    XFlush(in.d);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    in.Button(false);
  });
  const bool closeSeen = Until([&] {
    for (const Seen& s : Handled())
      if (s.window == other && s.event == gui::kEventClose) return true;
    return false;
  });
  user.join();
  EXPECT_TRUE(closeSeen);
  // It was a move: the window followed the pointer (from where it was when the move began).
  EXPECT_TRUE(Until([&] { return gui::WindowX(window) > startX + 30 && gui::WindowX(window) <= startX + 40; }, 3000));
  gui::CloseWindow(other);
}

TEST_F(MainWindowOnScreen, TheAboutWindowHoldsTheMainWindowUntilItIsClosed) {
  Open("v1\r\n[category]A\r\n[d-category]\r\n");
  v1::MainWindow& m = Main();
  int ax = 0, ay = 0;
  WindowGadgetCentre(m.mainTabs[v1::kTabAbout].gadget, ax, ay);
  Click(ax, ay);
  ASSERT_TRUE(Until([] { return gui::IsWindow(v1::AboutWindow()) && gui::WindowVisible(v1::AboutWindow()); }));
  const int about = v1::AboutWindow();
  EXPECT_TRUE(gui::WindowDisabled(window));
  // A click on another main tab meanwhile changes nothing.
  int sx = 0, sy = 0;
  WindowGadgetCentre(m.mainTabs[v1::kTabSettings].gadget, sx, sy);
  if (!v1::RectsOverlap(sx, sy, 1, 1, gui::WindowX(about), gui::WindowY(about), gui::WindowWidth(about),
                        gui::WindowHeight(about))) {
    Click(sx, sy);
    Until([] { return false; }, 300);
    EXPECT_EQ(m.currentMainTab, v1::kTabOnline);
  }
  // A press on its body moves it with the pointer.
  const int ax0 = gui::WindowX(about), ay0 = gui::WindowY(about);
  const int px = ax0 + 200, py = ay0 + 40;
  PointerTo(px, py);
  std::thread user([&] {
    xinput::OwnConnection in;
    in.Button(true);
    for (int i = 1; i <= 10; ++i) {
      in.MoveTo(px + 3 * i, py + 2 * i);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    in.Button(false);
  });
  const bool moved = Until([&] { return gui::WindowX(about) == ax0 + 30 && gui::WindowY(about) == ay0 + 20; });
  user.join();
  EXPECT_TRUE(moved) << gui::WindowX(about) - ax0 << "," << gui::WindowY(about) - ay0;
  EXPECT_TRUE(gui::WindowVisible(about));
  EXPECT_TRUE(gui::WindowDisabled(window));
  // Closed the way a window manager closes it: the main window takes input and the focus again.
  const xwin::WindowId id = gui::WindowID(about);
  {
    xinput::OwnConnection in;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(in.d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(in.d, "WM_DELETE_WINDOW", False));
    XSendEvent(in.d, id, False, NoEventMask, &e);
    XFlush(in.d);
  }
  ASSERT_TRUE(Until([&] { return !gui::WindowVisible(about) && !gui::WindowDisabled(window); }));
  EXPECT_EQ(m.aboutModal, 0);
  EXPECT_TRUE(Until([&] { return gui::GetActiveWindow() == window; }, 3000));
  Click(sx, sy);
  EXPECT_TRUE(Until([&] { return m.currentMainTab == v1::kTabSettings; }));
}

// A top-level window of the display one pixel high and `width` wide at (x, y): the upper edge
// of a frame drawn around a rectangle.
bool FrameEdgeAt(Display* d, int x, int y, int width) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  bool found = false;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      found = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.x == x && a.y == y &&
              a.width == width && a.height == 1;
    }
    XFree(children);
  }
  return found;
}

TEST_F(MainWindowOnScreen, AResizeByTheCornerShowsItsOutlineAndSizesTheWindowOnRelease) {
  Open("v1\r\n[category]A\r\n[d-category]\r\n");
  v1::MainWindow& m = Main();
  const int x0 = gui::WindowX(window), y0 = gui::WindowY(window), w0 = m.width, h0 = m.height;
  const int composed = v1::MainBackground().compositions;
  // The lower right corner zone, inside the rounded corner.
  const int sx = x0 + w0 - 6, sy = y0 + h0 - 6;
  PointerTo(sx, sy);
  bool outlineSeen = false, windowKeptItsSize = false;
  std::thread user([&] {
    xinput::OwnConnection in;
    in.Button(true);
    for (int i = 1; i <= 10; ++i) {
      in.MoveTo(sx + 4 * i, sy + 3 * i);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // While the button is held only the outline follows: two nested frames at the new size.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(5000));
    while (!outlineSeen && std::chrono::steady_clock::now() < end) {
      outlineSeen = FrameEdgeAt(in.d, x0, y0, w0 + 40) && FrameEdgeAt(in.d, x0 + 1, y0 + 1, w0 + 38);
      if (!outlineSeen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XWindowAttributes a{};
    windowKeptItsSize = XGetWindowAttributes(in.d, gui::WindowID(window), &a) && a.width == w0;
    in.Button(false);
  });
  // The release comes after the outline was seen, which may take a while on a busy machine.
  const bool resized = Until([&] { return m.width == w0 + 40 && m.height == h0 + 30; }, 20000);
  user.join();
  EXPECT_TRUE(outlineSeen);
  EXPECT_TRUE(windowKeptItsSize);
  EXPECT_TRUE(resized);
  EXPECT_TRUE(Until([&] { return gui::WindowWidth(window) == w0 + 40; }, 3000));
  // The outline went with the release.
  EXPECT_FALSE(FrameEdgeAt(xwin::Connection(), x0, y0, w0 + 40));
  // The skin's background was drawn once, for the new size; moving the window keeps it.
  EXPECT_EQ(v1::MainBackground().width, w0 + 40);
  EXPECT_EQ(v1::MainBackground().compositions, composed + 1);
  v1::LayoutMainWindow(x0 + 10, y0 + 10, m.width, m.height);
  EXPECT_TRUE(Until([&] { return gui::WindowX(window) == x0 + 10; }, 3000));
  EXPECT_EQ(v1::MainBackground().compositions, composed + 1);
}

TEST_F(MainWindowOnScreen, ADoubleClickOnTheSurfaceMaximisesAndAnotherRestoresThePlace) {
  // Started centred, as a first start is: restoring comes back to the centre, not the corner.
  Open("v1\r\n[category]A\r\n[d-category]\r\n", true);
  v1::MainWindow& m = Main();
  const int x0 = m.x, y0 = m.y, w0 = m.width, h0 = m.height;
  const gui::Rect area = gui::WorkArea(gui::WindowMonitor(window));
  EXPECT_EQ(x0, area.x + (area.width - w0) / 2);
  EXPECT_EQ(gui::WindowX(window), x0);
  EXPECT_GT(y0, 0);
  const int sx = gui::WindowX(window) + 200, sy = gui::WindowY(window) + 50;
  auto doubleClick = [](int x, int y) {
    PointerTo(x, y);
    std::thread user([] {
      xinput::OwnConnection in;
      for (int i = 0; i < 2; ++i) {
        in.Button(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        in.Button(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    });
    user.join();
  };
  doubleClick(sx, sy);
  ASSERT_TRUE(Until([&] { return m.maximized == 1; }));
  EXPECT_EQ(m.width, area.width);
  // The user pauses between the two gestures: a first click within the toolkit's double-click
  // time of the last one would make a third click of the first gesture.
  Until([] { return false; }, 800);
  doubleClick(gui::WindowX(window) + 200, gui::WindowY(window) + 50);
  ASSERT_TRUE(Until([&] { return m.maximized == 0; }));
  EXPECT_EQ(m.x, x0);
  EXPECT_EQ(m.y, y0);
  EXPECT_EQ(m.width, w0);
  EXPECT_EQ(m.height, h0);
  EXPECT_TRUE(Until([&] { return gui::WindowX(window) == x0 && gui::WindowY(window) == y0; }, 3000));
}

}  // namespace
}  // namespace v1test
