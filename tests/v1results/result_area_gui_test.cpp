// The result area of the main window on a display of its own: two portal panels with results,
// the enlarged view with its paging and header, opening and closing a panel, the logo of an
// empty strip, the wheel, the tile under the resting mouse, and the clip preview of a tile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "platform/inet/inet.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
#include "tests/support/v1_test_support.h"
#include "vidrella1/app/main_loop.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/flash_host.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/previews.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella1/ui/myvideos/entry_drag.h"
#include "vidrella1/ui/player/play_job_windows.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/player/playlist_view.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/main_window.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

void Settle(int ms = 150) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) gui::WaitWindowEvent(5);
}

void Button(bool down) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XTestFakeButtonEvent(d, 1, down ? True : False, 0);
  XFlush(d);
  XCloseDisplay(d);
}

void MovePointer(int x, int y) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XTestFakeMotionEvent(d, -1, x, y, 0);
  XFlush(d);
  XCloseDisplay(d);
}

std::string ReadText(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

uint32_t Pixel(int image, int x, int y) {
  cairo_surface_t* s = gfx::ImageSurface(image);
  cairo_surface_flush(s);
  return gfx::BitmapPixels(s)[y * gfx::BitmapPitch(s) / 4 + x] & 0xffffff;
}

class ResultArea : public ::testing::Test {
 protected:
  static inline int window = 0;
  static inline fs::path data;
  static inline v1::Portal* first = nullptr;
  static inline v1::Portal* second = nullptr;

  static v1::Portal* AddPortal(const char16_t* name, int number) {
    auto portal = std::make_unique<v1::Portal>();
    portal->host.displayName = name;
    portal->host.enabled = 1;
    portal->portalNumber = number;
    v1::Portal* raw = portal.get();
    v1::P().portals.push_back(std::move(portal));
    return raw;
  }

  // 57 results of the first portal in the current tab, without pictures to load.
  static void FillResults() {
    v1::Program& p = v1::P();
    v1::SearchTab* tab = p.currentTab.load();
    v1::ResultItem* head = nullptr;
    for (int i = 1; i <= 57; ++i) {
      auto item = std::make_unique<v1::ResultItem>();
      item->status = 1;
      item->tab = tab;
      item->portal = first;
      item->ordinal = i;
      item->title = u"Clip " + txt::Str(i);
      item->previewState = -1;
      item->mediaUrl = u"http://127.0.0.1:1/clip" + txt::Str(i) + u".flv";
      if (!head) head = item.get();
      p.results.push_back(std::move(item));
    }
    first->resultCount = 57;
    v1::StateOf(tab, first)->resultCount = 57;
    v1::StateOf(tab, first)->fieldText = u"cats";
    first->firstShown = head;
    v1::MergeSearchResults(*first, first->firstShown, 0, 0);
  }

  // The first tile of the first portal's strip on the desktop, and a point on it to press.
  // The results shown, the loop run a while, then the first tile as FirstTile gives it.
  static v1::ResultItem* ShowFirstTile(int& pressX, int& pressY, int& tileX, int& tileY);
  static v1::ResultItem* FirstTile(int& pressX, int& pressY, int& tileX, int& tileY) {
    int gx = 0, gy = 0, x = 0;
    if (!v1::GadgetOrigin(first->stripGadget, gx, gy)) return nullptr;
    v1::ResultItem* tile = nullptr;
    for (int px = 0; px < gui::GadgetWidth(first->stripGadget) && !tile; ++px) tile = v1::TileAt(*first, px, 50, &x);
    tileX = gui::WindowX(window) + gx + x;
    tileY = gui::WindowY(window) + gy + 1;
    pressX = tileX + 30;
    pressY = tileY + 49;
    return tile;
  }

  static void SetUpTestSuite() {
    ASSERT_TRUE(gui::Init());
    v1::Program& p = v1::P();
    data = v1support::UseFreshDataFolder("v1results");
    ASSERT_EQ(v1support::LoadShippedSkin(), 1);
    first = AddPortal(u"First", 1);
    second = AddPortal(u"Second", 2);
    window = v1::CreateMainWindow(60, 40, 703, 600, false);
    ASSERT_NE(window, 0);
    gui::HideWindow(window, false);
    gui::SetActiveWindow(window);
    p.ready = 1;
    FillResults();
    v1::RedrawChangedStrips();
    Settle();
  }

  static void TearDownTestSuite() { fs::remove_all(data); }

  void Click(int gadget, int type = gui::kTypeLeftClick, int x = 5, int y = 5) {
    v1::HandleMainWindowEvent(window, gui::kEventGadget, type, gadget, x, y);
  }
};

TEST_F(ResultArea, EnlargedViewPagesAndGoesBackToTheStrip) {
  v1::Program& p = v1::P();
  v1::MainWindow& m = v1::Main();
  v1::SearchTab* tab = p.currentTab.load();
  const int pageTiles = v1::PageTiles();
  ASSERT_EQ(pageTiles, m.layout.enlargedPerPage);
  ASSERT_GT(pageTiles, 1);
  ASSERT_LT(pageTiles, 57);

  Click(first->maximizeGadget);
  ASSERT_EQ(v1::EnlargedPortal(), first);
  EXPECT_EQ(tab->enlarged, 1);
  EXPECT_TRUE(gui::GadgetHidden(m.onlinePage));
  EXPECT_FALSE(gui::GadgetHidden(m.enlargedArea));
  EXPECT_EQ(first->lastIndex, pageTiles - 1);
  EXPECT_EQ(gui::GetGadgetText(m.enlargedHeader), v1::ResultsHeaderText(u"cats", 1, pageTiles - 1, 57));
  EXPECT_EQ(first->back, 0);
  EXPECT_EQ(first->more, 1);
  // A second portal's maximise picture does nothing while one portal is enlarged.
  Click(second->maximizeGadget);
  EXPECT_EQ(v1::EnlargedPortal(), first);

  // The page shows the tiles: the first tile's frame is drawn where the grid puts it.
  int left = 0, top = 0;
  v1::GridOrigin(m.layout.enlargedWidth, m.layout.listHeight, m.layout.enlargedPerRow, m.layout.rows, left, top);
  EXPECT_EQ(v1::EnlargedTileAt(left + 5 + 50, top + 5 + 50), first->shown[0]);
  EXPECT_EQ(v1::EnlargedTileAt(left + 5 + 113 + 50, top + 5 + 50), first->shown[1]);
  EXPECT_EQ(v1::EnlargedTileAt(left + 5 + 110, top + 5 + 50), nullptr);  // the gap between two tiles

  // The next page: pressed, then let go over it.
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.enlargedMore.gadget, 5, 5);
  EXPECT_EQ(m.captured, m.enlargedMore.gadget);
  Click(m.enlargedMore.gadget);
  EXPECT_EQ(m.captured, 0);
  EXPECT_EQ(first->firstShown->ordinal, pageTiles + 1);
  EXPECT_EQ(gui::GetGadgetText(m.enlargedHeader), v1::ResultsHeaderText(u"cats", pageTiles + 1, pageTiles - 1, 57));
  EXPECT_EQ(first->back, 1);
  // Let go elsewhere: no page step.
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.enlargedBack.gadget, 5, 5);
  EXPECT_EQ(m.captured, m.enlargedBack.gadget);
  Click(m.enlargedList, gui::kTypeLeftClick, 1, 1);
  EXPECT_EQ(first->firstShown->ordinal, pageTiles + 1);
  m.captured = 0;

  // The wheel scrolls the enlarged page, not the panels behind it.
  gui::SetScrollAreaPosition(m.enlargedArea, 0, 0);
  gui::SetScrollAreaPosition(m.onlinePage, 0, 0);
  v1::ScrollResultsByWheel(-120);
  EXPECT_EQ(gui::ScrollAreaY(m.enlargedArea), 30);
  EXPECT_EQ(gui::ScrollAreaY(m.onlinePage), 0);
  v1::ScrollResultsByWheel(120);
  EXPECT_EQ(gui::ScrollAreaY(m.enlargedArea), 0);

  // A double click on a tile plays it.
  const size_t jobs = p.jobs.size();
  Click(m.enlargedList, gui::kTypeLeftDoubleClick, left + 60, top + 60);
  ASSERT_EQ(p.jobs.size(), jobs + 1);
  EXPECT_EQ(p.jobs.back()->title, u"Clip " + txt::Str(pageTiles + 1));
  p.jobs.pop_back();

  // Closing: the panels come back and the strip starts at the page's first result.
  Click(m.enlargedClose.gadget);
  EXPECT_EQ(v1::EnlargedPortal(), nullptr);
  EXPECT_EQ(tab->enlarged, 0);
  EXPECT_FALSE(gui::GadgetHidden(m.onlinePage));
  EXPECT_TRUE(gui::GadgetHidden(m.enlargedArea));
  EXPECT_EQ(first->shown[0]->ordinal, pageTiles + 1);
  EXPECT_LE(first->lastIndex, v1::StripTiles() + 16);

  // Each search tab keeps its own view: a new tab has none, the old one shows it again.
  Click(first->maximizeGadget);
  ASSERT_EQ(v1::EnlargedPortal(), first);
  v1::ShowNewSearchTab(u"other");
  EXPECT_EQ(v1::EnlargedPortal(), nullptr);
  EXPECT_TRUE(gui::GadgetHidden(m.enlargedArea));
  v1::ShowSearchTab(tab);
  EXPECT_EQ(v1::EnlargedPortal(), first);
  EXPECT_FALSE(gui::GadgetHidden(m.enlargedArea));
  Click(m.enlargedClose.gadget);
  v1::SearchTab* other = nullptr;
  for (auto& t : p.tabs)
    if (t.get() != tab) other = t.get();
  v1::CloseSearchTab(other);
  v1::ShowSearchTab(tab);
  first->firstShown = p.results.front().get();
  v1::MergeSearchResults(*first, first->firstShown, 0, 0);
}

TEST_F(ResultArea, StripPagesByOneOnThePressOfAnEnabledPagingPicture) {
  v1::MainWindow& m = v1::Main();
  v1::Program& p = v1::P();
  first->firstShown = p.results.front().get();
  v1::MergeSearchResults(*first, first->firstShown, 0, 0);
  ASSERT_EQ(first->back, 0);
  ASSERT_EQ(first->more, 1);
  // Nothing before the first result: the press is ignored and takes no mouse.
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, first->backButton, 5, 5);
  EXPECT_EQ(m.captured, 0);
  EXPECT_EQ(first->firstShown->ordinal, 1);
  // On: the strip moves by one result at the press, before the release.
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, first->moreButton, 5, 5);
  EXPECT_EQ(m.captured, first->moreButton);
  EXPECT_EQ(first->firstShown->ordinal, 2);
  Click(first->moreButton);
  EXPECT_EQ(m.captured, 0);
  EXPECT_EQ(first->firstShown->ordinal, 2);
  EXPECT_EQ(first->back, 1);
  first->firstShown = p.results.front().get();
  v1::MergeSearchResults(*first, first->firstShown, 0, 0);
}

TEST_F(ResultArea, PanelsOpenCloseAndRestack) {
  ASSERT_EQ(first->panelOpen, 1);
  const int secondTop = gui::GadgetY(second->container);
  EXPECT_EQ(secondTop, 5 + 185);
  EXPECT_EQ(gui::GadgetX(first->toggleGadget), v1::Main().layout.panelWidth - 83);
  EXPECT_EQ(gui::GadgetX(first->moreButton), v1::Main().layout.panelWidth - 77);
  EXPECT_EQ(gui::GadgetX(first->stripGadget), 44);
  EXPECT_EQ(gui::GadgetY(first->stripGadget), 48);
  EXPECT_EQ(gui::GadgetWidth(first->stripGadget), v1::Main().layout.panelWidth - 121);
  EXPECT_EQ(gui::GadgetWidth(first->titleBack), v1::Main().layout.panelWidth - 33);
  EXPECT_EQ(gui::GadgetX(first->statusText), 529);
  EXPECT_EQ(gui::GadgetWidth(first->statusText), 78);  // a window of the design width

  Click(first->toggleGadget);
  EXPECT_EQ(first->panelOpen, 0);
  EXPECT_EQ(gui::GadgetHeight(first->container), 57);
  EXPECT_EQ(gui::GadgetY(second->container), 5 + 57);
  EXPECT_EQ(v1::StateOf(v1::P().currentTab.load(), first)->panelHeight, 57);
  // A double click toggles as well.
  Click(first->toggleGadget, gui::kTypeLeftDoubleClick);
  EXPECT_EQ(first->panelOpen, 1);
  EXPECT_EQ(gui::GadgetHeight(first->container), 185);
  EXPECT_EQ(gui::GadgetY(second->container), secondTop);
}

TEST_F(ResultArea, EmptyStripShowsTheHeaderLogoCentred) {
  v1::Program& p = v1::P();
  const int logo = gfx::CreateImage(gfx::kAny, 20, 10, gfx::Rgb(0, 200, 0));
  second->headerLogo = logo;
  second->redraw = 1;
  v1::RedrawChangedStrips();
  const int w = gfx::ImageWidth(second->stripImage);
  EXPECT_EQ(Pixel(second->stripImage, w / 2, 52), 0x00c800u);
  EXPECT_EQ(Pixel(second->stripImage, (w - 20) / 2 - 2, 52) == 0x00c800u, false);
  second->headerLogo = 0;
  gfx::FreeImage(logo);
  p.gridRedraw = 1;
  v1::RedrawChangedStrips();
}

TEST_F(ResultArea, RestingMouseHoversATileAndItsClipPreviewPlays) {
  v1::Program& p = v1::P();
  ASSERT_GE(first->lastIndex, 3);
  // The clip is served to any player; "/own.flv" only to this program's session, "/gone.flv"
  // to nobody.
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  const std::string clip = v1support::MakeShortClip(data / "served.mp4");
  ASSERT_FALSE(clip.empty());
  // (Xlib's "Status" macro hides the reply maker of that name.)
  auto refused = [](int code) {
    testsrv::Reply r;
    r.status = code;
    return r;
  };
  server.RouteReply("/clip2.flv", testsrv::Reply::Text(clip, "video/mp4"));
  server.Route("/own.flv", [clip, refused](const testsrv::Request& r) {
    return r.Agent() == "VidrellaClipFetch" ? testsrv::Reply::Text(clip, "video/mp4") : refused(403);
  });
  server.RouteReply("/gone.flv", refused(404));
  InetHandle* const oldSession = p.session;
  p.session = InetOpen(u"VidrellaClipFetch", INET_ACCESS_PRECONFIG, nullptr);
  const txt::Text oldCache = p.cacheFolder;
  p.cacheFolder = txt::FromUtf8((data / "Cache").string()) + u"/";
  fs::create_directories(data / "Cache");
  first->shown[1]->mediaUrl = server.UrlU("/clip2.flv");
  first->shown[2]->mediaUrl = server.UrlU("/own.flv");
  first->shown[2]->pageUrl = server.UrlU("/watch/own");
  first->shown[3]->mediaUrl = server.UrlU("/gone.flv");

  p.previewWindow = gui::OpenWindow(gui::kAny, 0, 0, 100, 75, u"MiniWindow", gui::kWindowBorderless | gui::kWindowInvisible);
  // The staged player library plays the preview; the host notes each page it is given.
  setenv("VIDRELLA_TEST_DUMP", data.c_str(), 1);
  p.flashLibrary = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/pexaro1.so"));
  ASSERT_TRUE(p.flashLibrary);
  v1::StartFlashHostThread();
  for (int i = 0; i < 2000 && !p.flashLoopRunning.load(); ++i) sys::Delay(1);
  ASSERT_EQ(p.flashLoopRunning.load(), 1);
  int gx = 0, gy = 0;
  ASSERT_TRUE(v1::GadgetOrigin(first->stripGadget, gx, gy));
  // The pointer over a tile of the strip, then the hover that follows.
  auto hover = [&](v1::ResultItem* wanted) {
    bool found = false;
    for (int x = 0; x < gui::GadgetWidth(first->stripGadget) && !found; x += 10)
      if (v1::TileAt(*first, x, 50) == wanted) {
        MovePointer(gui::WindowX(window) + gx + x + 20, gui::WindowY(window) + gy + 50);
        found = true;
      }
    Settle();
    v1::ResultAreaStep();
    v1::RedrawChangedStrips();
    return found;
  };
  // Steps the preview until it shows or gives up (bounded).
  auto stepPreview = [&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    do {
      v1::HoverPreviewStep(0);
      gui::WaitWindowEvent(5);
    } while (v1::Hover().item && v1::Hover().state != 1 && std::chrono::steady_clock::now() < end);
  };
  auto leave = [&] {
    MovePointer(gui::WindowX(window) + 5, gui::WindowY(window) + 5);
    Settle();
    v1::ResultAreaStep();
  };
  v1::ResultItem* target = first->shown[1];
  ASSERT_TRUE(hover(target));
  EXPECT_EQ(first->hoverItem, target);
  // Drawn highlighted, the tile asks for its clip preview and carries the loading animation.
  EXPECT_EQ(v1::Hover().item, target);
  EXPECT_EQ(v1::Hover().state, 2);
  EXPECT_EQ(v1::Overlay().flag, 1);
  EXPECT_EQ(v1::Overlay().item, target);
  EXPECT_NE(v1::Overlay().saved, 0);

  // After the rest time the preview thread finds the known stream and the page goes to the
  // player while the window still hides; it shows over the tile once the clip has started,
  // above the main window even where it stood below it (no window manager keeps it on top).
  xwin::Lower(gui::WindowID(p.previewWindow));
  v1::HoverPreviewStep(0);
  for (int i = 0; i < 2000 && !v1::Hover().handed; ++i) {
    v1::HoverPreviewStep(0);
    sys::Delay(1);
  }
  EXPECT_EQ(v1::Hover().handed, 1);
  stepPreview();
  ASSERT_EQ(v1::Hover().state, 1);
  EXPECT_EQ(p.preview.state.load(), 2);
  EXPECT_TRUE(gui::WindowVisible(p.previewWindow));
  {
    // The root's children in stacking order, bottom first.
    Display* d = xwin::Connection();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<xwin::WindowId> stack;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) stack.assign(children, children + count);
    if (children) XFree(children);
    const auto at = [&](int w) {
      return std::find(stack.begin(), stack.end(), xwin::RootAncestor(gui::WindowID(w))) - stack.begin();
    };
    EXPECT_GT(at(p.previewWindow), at(window));
  }
  EXPECT_EQ(gui::WindowX(p.previewWindow), gui::WindowX(window) + gx + v1::Hover().x + 4);
  EXPECT_NE(p.preview.playerPage.find(u"clip2.flv"), txt::Text::npos);
  const std::string loads = ReadText(data / "v1-player.txt");
  EXPECT_NE(loads.find("load "), std::string::npos);
  EXPECT_NE(loads.find("clip2.flv"), std::string::npos) << loads;
  EXPECT_TRUE(v1::ClipCache().empty());  // played as it came: nothing fetched
  // The player's picture in the window lets a press through to it: the tile may be dragged.
  MovePointer(gui::WindowX(p.previewWindow) + 50, gui::WindowY(p.previewWindow) + 37);
  Settle(100);
  Button(true);
  for (int i = 0; i < 60 && v1::Drag().phase == 0; ++i) {
    if (const int e = gui::WaitWindowEvent(5)) v1::NotePreviewPress(gui::EventWindow(), e, gui::EventData());
    p.leftButton = gui::MouseButtonDown(1) ? 1 : 0;
    v1::WatchPreviewMouse();
  }
  Button(false);
  EXPECT_EQ(v1::Drag().phase, 1);
  EXPECT_EQ(v1::Drag().item, target);
  v1::CancelEntryDrag();
  Settle(50);
  p.leftButton = 0;
  v1::WatchPreviewMouse();
  // The animation goes once the preview no longer loads.
  v1::StepPreviewOverlay(15);
  EXPECT_EQ(v1::Overlay().flag, 0);
  EXPECT_EQ(v1::Overlay().saved, 0);

  // A second of playing asks for the picture: the tile without a preview takes the grab.
  v1::Hover().displayClock -= 1000;
  v1::HoverPreviewStep(0);
  EXPECT_EQ(v1::Hover().capture, 2);
  gui::SetActiveWindow(window);
  Settle(100);
  if (gui::GetActiveWindow() == window) {
    v1::RedrawChangedStrips();
    EXPECT_EQ(target->previewState.load(), 100);
    EXPECT_GT(target->previewImage.load(), 0);
    EXPECT_EQ(v1::Hover().capture, 0);
  }

  // A hand's clicks on the playing preview, each press held 120 ms, read as the loop reads
  // them: a right click asks for the tile's menu once the button is let go; a double click
  // plays the tile. (The main window was brought forward above: the preview goes
  // back over it, as the program shows it.)
  xwin::Raise(gui::WindowID(p.previewWindow));
  auto handPasses = [&](int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (const int e = gui::WaitWindowEvent(2)) v1::NotePreviewPress(gui::EventWindow(), e, gui::EventData());
      p.leftButton = gui::MouseButtonDown(1) ? 1 : 0;
      p.rightButton = gui::MouseButtonDown(2) ? 1 : 0;
      v1::WatchPreviewMouse();
    }
  };
  auto rightButton = [](bool down) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeButtonEvent(d, 3, down ? True : False, 0);
    XFlush(d);
    XCloseDisplay(d);
  };
  auto heldPress = [&] {
    Button(true);
    handPasses(120);
    Button(false);
  };
  ASSERT_TRUE(gui::WindowVisible(p.previewWindow));
  ASSERT_EQ(v1::Hover().item, target);
  MovePointer(gui::WindowX(p.previewWindow) + 50, gui::WindowY(p.previewWindow) + 37);
  handPasses(50);
  auto menus = [&] {
    const std::string events = ReadText(data / "v1-events.txt");
    size_t n = 0;
    for (size_t at = events.find(" menu "); at != std::string::npos; at = events.find(" menu ", at + 1)) ++n;
    return n;
  };
  const size_t menusBefore = menus();
  rightButton(true);
  handPasses(120);
  EXPECT_EQ(menus(), menusBefore) << "the menu came on the press";
  rightButton(false);
  handPasses(100);
  EXPECT_EQ(menus(), menusBefore + 1) << "no menu once the button was let go";
  {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, 0);
    XFlush(d);
    XCloseDisplay(d);
  }
  handPasses(100);
  ASSERT_TRUE(gui::WindowVisible(p.previewWindow));
  const size_t jobsBefore = p.jobs.size();
  heldPress();
  handPasses(80);
  heldPress();
  handPasses(50);
  ASSERT_EQ(p.jobs.size(), jobsBefore + 1) << "the double click on the preview played nothing";
  EXPECT_EQ(p.jobs.back()->source, target);
  p.jobs.pop_back();
  EXPECT_FALSE(gui::WindowVisible(p.previewWindow));

  // Leaving the tile: no hover, the preview window hides.
  leave();
  EXPECT_EQ(first->hoverItem, nullptr);
  EXPECT_EQ(v1::Hover().item, nullptr);
  EXPECT_FALSE(gui::WindowVisible(p.previewWindow));
  // The preview's player was stopped with its window.
  const std::string after = ReadText(data / "v1-player.txt");
  EXPECT_EQ(after.substr(after.size() - 6), "load \n") << after;

  // A stream the player is refused but the program's session gets: fetched whole into the
  // cache folder, remembered for later play requests, and the copy plays.
  ASSERT_TRUE(hover(first->shown[2]));
  ASSERT_EQ(v1::Hover().item, first->shown[2]);
  stepPreview();
  ASSERT_EQ(v1::Hover().state, 1);
  EXPECT_TRUE(gui::WindowVisible(p.previewWindow));
  ASSERT_EQ(v1::ClipCache().size(), 1u);
  const v1::CachedClip fetched = v1::ClipCache().front();
  EXPECT_EQ(fetched.key1, server.UrlU("/own.flv"));
  EXPECT_EQ(fetched.key2, first->shown[2]->pageUrl);
  EXPECT_NE(fetched.media.find(u"/Cache/clip_"), txt::Text::npos);
  EXPECT_TRUE(txt::EndsWith(fetched.media, u".flv"));
  EXPECT_EQ(fs::file_size(txt::ToUtf8(fetched.media)), clip.size());
  EXPECT_FALSE(fs::exists(txt::ToUtf8(fetched.media) + ".part"));
  EXPECT_EQ(p.preview.mediaUrl, fetched.media);
  EXPECT_EQ(v1::FindCachedMediaUrl(server.UrlU("/own.flv"), u""), fetched.media);
  EXPECT_EQ(server.RequestCount("/own.flv"), 2u);  // the player's, refused; the fetch
  leave();
  // Played in full afterwards, the clip plays from that copy.
  v1::PlayJob* job = v1::RequestPlayback(first->shown[2], 1, 1, 1, -1);
  ASSERT_NE(job, nullptr);
  v1::ProcessPlayJobs();
  const std::string played = ReadText(data / "v1-player.txt");
  const size_t lastLoad = played.rfind("load ");
  ASSERT_NE(lastLoad, std::string::npos);
  EXPECT_NE(played.find("clip_", lastLoad), std::string::npos) << played.substr(lastLoad);
  EXPECT_EQ(server.RequestCount("/own.flv"), 2u);
  v1::ClosePlayerWindow(v1::FindPlayerWindow(job->playerWindow.load()));
  p.jobs.remove_if([job](const auto& j) { return j.get() == job; });

  // Refused to everyone: the preview gives up, hides, and nothing is kept.
  ASSERT_TRUE(hover(first->shown[3]));
  ASSERT_EQ(v1::Hover().item, first->shown[3]);
  stepPreview();
  EXPECT_EQ(v1::Hover().item, nullptr);
  EXPECT_FALSE(gui::WindowVisible(p.previewWindow));
  EXPECT_EQ(v1::ClipCache().size(), 1u);
  size_t files = 0;
  for (const auto& f : fs::directory_iterator(data / "Cache")) files += f.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  leave();

  EXPECT_TRUE(v1::StopFlashHostThread(3000));
  unsetenv("VIDRELLA_TEST_DUMP");
  InetCloseHandle(p.session);
  p.session = oldSession;
  p.cacheFolder = oldCache;
  v1::ClipCache().clear();
}

}  // namespace

namespace {

// The pointer over a control of the search-tab strip.
void PointAtStripControl(int gadget) {
  const v1::MainWindow& m = v1::Main();
  MovePointer(gui::WindowX(m.window) + gui::GadgetX(m.tabStrip) + gui::GadgetX(gadget) + 10,
              gui::WindowY(m.window) + gui::GadgetY(m.tabStrip) + 10);
  Settle(100);
}

TEST_F(ResultArea, TabStripScrollsByItsButtonsAndAddsTabs) {
  v1::Program& p = v1::P();
  v1::MainWindow& m = v1::Main();
  v1::SearchTab* home = p.currentTab.load();
  ASSERT_NE(m.addTab.gadget, 0);
  EXPECT_TRUE(gui::GadgetHidden(m.tabScrollLeft.gadget));

  // The add-tab control: pressed, then let go over it, opens a tab.
  const size_t before = p.tabs.size();
  PointAtStripControl(m.addTab.gadget);
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.addTab.gadget, 5, 5);
  EXPECT_EQ(m.captured, m.addTab.gadget);
  EXPECT_EQ(p.tabs.size(), before);
  Click(m.addTab.gadget);
  EXPECT_EQ(m.captured, 0);
  ASSERT_EQ(p.tabs.size(), before + 1);

  // More tabs than fit: the strip scrolls and shows its scroll buttons.
  while (p.tabs.size() < 12) {
    v1::ShowNewSearchTab(u"more");
  }
  m.firstVisibleTab = 0;
  v1::LayoutSearchTabs();
  ASSERT_EQ(m.tabScrolling, 1);
  EXPECT_FALSE(gui::GadgetHidden(m.tabScrollRight.gadget));
  EXPECT_FALSE(v1::TabScrollEnabled(false));
  ASSERT_TRUE(v1::TabScrollEnabled(true));
  EXPECT_EQ(m.tabScrollLeft.shown, v1::Skin().tabScroll[2]);  // disabled

  // A disabled button ignores the press.
  PointAtStripControl(m.tabScrollLeft.gadget);
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.tabScrollLeft.gadget, 5, 5);
  EXPECT_EQ(m.captured, 0);
  EXPECT_EQ(m.firstVisibleTab, 0);
  // An enabled one scrolls on the press.
  PointAtStripControl(m.tabScrollRight.gadget);
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.tabScrollRight.gadget, 5, 5);
  EXPECT_EQ(m.captured, m.tabScrollRight.gadget);
  EXPECT_EQ(m.firstVisibleTab, 1);
  Click(m.tabScrollRight.gadget);
  EXPECT_EQ(m.captured, 0);
  EXPECT_EQ(m.firstVisibleTab, 1);
  EXPECT_TRUE(v1::TabScrollEnabled(false));
  // At the end the right button is disabled.
  m.firstVisibleTab = 100;
  v1::LayoutSearchTabs();
  EXPECT_EQ(m.firstVisibleTab, static_cast<int>(p.tabs.size()) - m.visibleTabs);
  EXPECT_FALSE(v1::TabScrollEnabled(true));

  while (p.tabs.size() > 1) {
    v1::SearchTab* last = p.tabs.back().get();
    if (last == home) last = p.tabs.front().get();
    v1::CloseSearchTab(last);
  }
  v1::ShowSearchTab(home);
  EXPECT_TRUE(gui::GadgetHidden(m.tabScrollRight.gadget));
}

}  // namespace

namespace {

// What the main loop does for a drag: the events to the handler, the buttons read, the step.
void DragPasses(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    const int e = gui::WaitWindowEvent(5);
    if (e) {
      v1::NotePreviewPress(gui::EventWindow(), e, gui::EventData());
      v1::HandleMainWindowEvent(gui::EventWindow(), e, gui::EventType(), gui::EventGadget(), gui::EventX(),
                                gui::EventY());
      v1::HandlePlayerWindowEvent(gui::EventWindow(), e, gui::EventType(), gui::EventGadget(), gui::EventX(),
                                  gui::EventY());
    }
    v1::P().leftButton = gui::MouseButtonDown(1) ? 1 : 0;
    v1::P().rightButton = gui::MouseButtonDown(2) ? 1 : 0;
    v1::WatchPreviewMouse();
    v1::EntryDragStep();
    v1::UpdateHoveredPlaylistRows(gui::DesktopMouseX(), gui::DesktopMouseY());
  }
}

// One pixel of a player window's playlist picture.
gfx::Colour PlaylistPixel(const v1::PlayerWindow& w, int x, int y) {
  gfx::Colour c = 0;
  if (gfx::StartDrawing(gfx::ImageOutput(v1::PlaylistOf(w).image))) {
    c = gfx::Point(x, y);
    gfx::StopDrawing();
  }
  return c;
}

// A player window right of the main window whose open playlist shows the entries "one",
// "two" and "three" of one category.
v1::PlayerWindow* OpenMusicPlayer(v1::PlayJob& job) {
  v1support::MusicPlaylist(job);
  v1::PlayerWindow* w = v1::CreatePlayerWindow(700, 480, u"clip", job);
  if (!w) return nullptr;
  v1::PlaylistOf(*w).width = v1::kExpandedPlaylist;
  v1::LayoutPlayerWindow(*w, 720, 40, w->width, w->height);
  Settle(300);
  return w;
}

// The left button pressed at a desktop point, the loop running on.
void PressAt(int x, int y) {
  MovePointer(x, y);
  DragPasses(150);
  Button(true);
  DragPasses(150);
}

std::vector<txt::Text> TitlesOf(const v1::FavouriteCategory* category) {
  std::vector<txt::Text> titles;
  for (v1::FavouriteEntry* e : v1::EntriesOf(category)) titles.push_back(e->title);
  return titles;
}

}  // namespace

v1::ResultItem* ResultArea::ShowFirstTile(int& pressX, int& pressY, int& tileX, int& tileY) {
  FillResults();
  v1::RedrawChangedStrips();
  DragPasses(100);
  return FirstTile(pressX, pressY, tileX, tileY);
}

// A tile pressed and moved with the button held follows the pointer in a translucent window
// and lands in the playlist row it is let go over; a press let go in place drags nothing, and
// a tile let go over nothing is dropped nowhere.
TEST_F(ResultArea, DraggedTileFollowsThePointerAndLandsInAPlaylistRow) {
  v1::MainWindow& m = v1::Main();
  ASSERT_EQ(m.currentMainTab, v1::kTabOnline);
  FillResults();
  v1::RedrawChangedStrips();
  DragPasses(100);
  v1::PlayJob job;
  v1::PlayerWindow* w = OpenMusicPlayer(job);
  ASSERT_NE(w, nullptr);
  v1::FavouriteCategory* music = v1::Favs().categories.back().get();
  ASSERT_EQ(TitlesOf(music), (std::vector<txt::Text>{u"one", u"two", u"three"}));

  int pressX = 0, pressY = 0, tileX = 0, tileY = 0;
  v1::ResultItem* tile = FirstTile(pressX, pressY, tileX, tileY);
  ASSERT_NE(tile, nullptr);

  // Let go where it was pressed: no drag window, nothing added.
  PressAt(pressX, pressY);
  EXPECT_EQ(v1::Drag().phase, 1);
  EXPECT_EQ(v1::Drag().item, tile);
  Button(false);
  DragPasses(200);
  EXPECT_EQ(v1::Drag().phase, 0);
  EXPECT_EQ(v1::Drag().window, 0);
  EXPECT_EQ(TitlesOf(music).size(), 3u);

  // Pressed and moved: the drag window stands at the tile's place plus the movement.
  PressAt(pressX, pressY);
  MovePointer(pressX + 40, pressY + 30);
  DragPasses(200);
  ASSERT_EQ(v1::Drag().phase, 2);
  const int drag = v1::Drag().window;
  ASSERT_NE(drag, 0);
  EXPECT_TRUE(gui::WindowVisible(drag));
  EXPECT_EQ(gui::GetWindowTitle(drag), u"Preview");
  EXPECT_EQ(gui::GetWindowOpacity(drag), 150);
  EXPECT_EQ(gui::WindowWidth(drag), v1::kDragWindowWidth);
  EXPECT_EQ(gui::WindowHeight(drag), v1::kDragWindowHeight);
  EXPECT_EQ(v1::Drag().x, tileX + 40);
  EXPECT_EQ(v1::Drag().y, tileY + 30);

  // Over the second playlist row of the player window the row lights up, then let go.
  const int rowX = gui::WindowX(w->window) + w->width - 330 + 20, rowY = gui::WindowY(w->window) + 29 + 25;
  const gfx::Colour plainRow = PlaylistPixel(*w, 6, 29 + 20 + 8);
  EXPECT_EQ(v1::PlaylistOf(*w).hoveredRow, 0);
  MovePointer(rowX, rowY);
  DragPasses(200);
  EXPECT_EQ(v1::Drag().playlistTarget, 2);
  EXPECT_EQ(v1::PlaylistOf(*w).hoveredRow, 2);
  EXPECT_NE(PlaylistPixel(*w, 6, 29 + 20 + 8), plainRow);
  // Moved on to the first row, the second one goes back to plain.
  MovePointer(rowX, rowY - 20);
  DragPasses(150);
  EXPECT_EQ(v1::PlaylistOf(*w).hoveredRow, 1);
  EXPECT_EQ(PlaylistPixel(*w, 6, 29 + 20 + 8), plainRow);
  MovePointer(rowX, rowY);
  DragPasses(150);
  Button(false);
  DragPasses(200);
  EXPECT_EQ(v1::Drag().phase, 0);
  EXPECT_FALSE(gui::IsWindow(drag));
  EXPECT_EQ(TitlesOf(music), (std::vector<txt::Text>{u"one", tile->title, u"two", u"three"}));
  EXPECT_EQ(v1::EntriesOf(music)[1]->status, v1::kSourceWeb);
  EXPECT_EQ(v1::EntriesOf(music)[1]->mediaUrl, tile->mediaUrl);

  // Dropped over nothing, or past the playlist's left edge, nothing changes.
  EXPECT_EQ(v1::DropItemAt(*tile, gui::WindowX(w->window) + w->width - 331, rowY), v1::kDroppedNowhere);
  EXPECT_EQ(v1::DropItemAt(*tile, 2, 2), v1::kDroppedNowhere);
  EXPECT_EQ(TitlesOf(music).size(), 4u);
  // Off the window no row stays lit; below the last entry none lights up.
  MovePointer(gui::WindowX(w->window) - 20, rowY);
  DragPasses(150);
  EXPECT_EQ(v1::PlaylistOf(*w).hoveredRow, 0);
  MovePointer(rowX, gui::WindowY(w->window) + 29 + 20 * 6 + 5);
  DragPasses(150);
  EXPECT_EQ(v1::PlaylistOf(*w).hoveredRow, 0);
  v1::ClosePlayerWindow(w);
  v1::Favs().entries.clear();
  v1::Favs().categories.clear();
  MovePointer(5, 5);
  DragPasses(100);
}

// Resting the dragged tile on the favourites tab opens its page; let go over a category row
// it joins that category. A right press gives the drag up.
TEST_F(ResultArea, DraggedTileJoinsTheCategoryItIsLetGoOver) {
  v1::MainWindow& m = v1::Main();
  v1::FavouritesState& f = v1::Favs();
  f.entries.clear();
  f.categories.clear();
  v1::FavouriteCategory* cats = v1::NewCategory(u"Cats");
  v1::FavouriteCategory* dogs = v1::NewCategory(u"Dogs");
  ASSERT_NE(cats, nullptr);
  ASSERT_NE(dogs, nullptr);
  v1::SwitchMainTab(v1::kTabOnline);
  v1::RenderCategoryList(0);
  int pressX = 0, pressY = 0, tileX = 0, tileY = 0;
  v1::ResultItem* tile = ShowFirstTile(pressX, pressY, tileX, tileY);
  ASSERT_NE(tile, nullptr);
  PressAt(pressX, pressY);
  MovePointer(pressX + 20, pressY + 20);
  DragPasses(150);
  ASSERT_EQ(v1::Drag().phase, 2);
  // Over the favourites tab the page changes under the drag.
  const int tab = m.mainTabs[v1::kTabMyVideos].gadget;
  ASSERT_NE(tab, 0);
  MovePointer(gui::WindowX(window) + gui::GadgetX(tab) + gui::GadgetWidth(tab) / 2,
              gui::WindowY(window) + gui::GadgetY(tab) + gui::GadgetHeight(tab) / 2);
  DragPasses(200);
  ASSERT_EQ(m.currentMainTab, v1::kTabMyVideos);
  // The second category's row.
  v1::RenderCategoryList(0);
  Settle(100);
  const v1::CategoryListView& v = v1::CategoryView();
  const int rowX = gui::WindowX(window) + gui::GadgetX(v.parent) + gui::GadgetX(v.container) + gui::GadgetX(dogs->rowGadget) + 30;
  const int rowY = gui::WindowY(window) + gui::GadgetY(v.parent) + gui::GadgetY(v.container) + gui::GadgetY(dogs->rowGadget) + 10;
  EXPECT_EQ(v1::CategoryRowAt(rowX, rowY), dogs);
  // Under the drag the row lights up, and goes back to plain after the drop.
  auto rowPixel = [](const v1::FavouriteCategory* c) { return Pixel(c->rowImage, 5, 14); };
  const uint32_t plain = rowPixel(dogs);
  MovePointer(rowX, rowY);
  DragPasses(200);
  EXPECT_EQ(v1::CategoryView().dropTarget, dogs);
  EXPECT_NE(rowPixel(dogs), plain);
  EXPECT_EQ(rowPixel(cats), plain);
  Button(false);
  DragPasses(200);
  EXPECT_EQ(v1::Drag().phase, 0);
  EXPECT_EQ(v1::CategoryView().dropTarget, nullptr);
  EXPECT_EQ(rowPixel(dogs), plain);
  EXPECT_EQ(TitlesOf(dogs), (std::vector<txt::Text>{tile->title}));
  EXPECT_TRUE(TitlesOf(cats).empty());

  // A category row shows only on the favourites page.
  v1::SwitchMainTab(v1::kTabOnline);
  EXPECT_EQ(v1::CategoryRowAt(rowX, rowY), nullptr);
  // Dragging, a right press ends the drag without a drop.
  v1::RecordPendingDrag(tile, first->stripGadget, 0, 0, 0, 0);
  v1::P().leftButton = 1;
  v1::P().rightButton = 1;
  v1::EntryDragStep();
  EXPECT_EQ(v1::Drag().phase, 0);
  // A tile that a new search freed meanwhile ends the drag as well.
  v1::ResultItem loose;
  v1::RecordPendingDrag(&loose, first->stripGadget, 0, 0, 0, 0);
  v1::P().rightButton = 0;
  v1::EntryDragStep();
  EXPECT_EQ(v1::Drag().phase, 0);
  EXPECT_EQ(v1::Drag().window, 0);
  v1::P().leftButton = 0;
  EXPECT_EQ(TitlesOf(dogs).size(), 1u);
  f.entries.clear();
  f.categories.clear();
  v1::RenderCategoryList(0);
  MovePointer(5, 5);
  DragPasses(100);
}

// A playlist row pressed and moved to another row of its own playlist moves its entry there;
// let go over its own row it stays, and nothing is copied.
TEST_F(ResultArea, PlaylistEntryDraggedToAnotherRowMovesThere) {
  v1::PlayJob job;
  v1::PlayerWindow* w = OpenMusicPlayer(job);
  ASSERT_NE(w, nullptr);
  v1::FavouriteCategory* music = v1::Favs().categories.back().get();
  const int left = gui::WindowX(w->window) + w->width - 330 + 20, top = gui::WindowY(w->window) + 29;
  auto rowY = [&](int row) { return top + (row - 1) * 20 + 10; };

  PressAt(left, rowY(3));
  ASSERT_EQ(v1::Drag().phase, 1);
  ASSERT_NE(v1::Drag().entry, nullptr);
  EXPECT_EQ(v1::Drag().entry->title, u"three");
  MovePointer(left, rowY(2));
  DragPasses(150);
  MovePointer(left, rowY(1));
  DragPasses(200);
  EXPECT_EQ(v1::Drag().phase, 2);
  EXPECT_EQ(v1::Drag().playlistTarget, 1);
  Button(false);
  DragPasses(200);
  EXPECT_EQ(TitlesOf(music), (std::vector<txt::Text>{u"three", u"one", u"two"}));

  v1::FavouriteEntry* two = v1::EntriesOf(music)[2];
  struct Case {
    int row;
    int result;
    std::vector<txt::Text> order;
  } cases[] = {{3, v1::kDroppedNowhere, {u"three", u"one", u"two"}},   // its own row
               {4, v1::kDroppedNowhere, {u"three", u"one", u"two"}},   // past the last, where it is
               {2, v1::kMovedInPlaylist, {u"three", u"two", u"one"}},
               {4, v1::kMovedInPlaylist, {u"three", u"one", u"two"}},  // past the last row: last
               {1, v1::kMovedInPlaylist, {u"two", u"three", u"one"}}};
  for (const Case& c : cases) {
    EXPECT_EQ(v1::DropItemAt(*two, left, rowY(c.row), two), c.result) << c.row;
    EXPECT_EQ(TitlesOf(music), c.order) << c.row;
  }
  v1::ClosePlayerWindow(w);
  v1::Favs().entries.clear();
  v1::Favs().categories.clear();
  MovePointer(5, 5);
  DragPasses(100);
}

// The hover preview stands over its tile: a press there moved with the button held drags the
// tile (not on the settings page); a double click plays it with the buttons its kind offers.
TEST_F(ResultArea, PressOnTheHoverPreviewDragsItsTileAndADoubleClickPlaysIt) {
  v1::Program& p = v1::P();
  v1::SwitchMainTab(v1::kTabOnline);
  int pressX = 0, pressY = 0, tileX = 0, tileY = 0;
  v1::ResultItem* tile = ShowFirstTile(pressX, pressY, tileX, tileY);
  ASSERT_NE(tile, nullptr);
  if (!p.previewWindow || !gui::IsWindow(p.previewWindow))
    p.previewWindow = gui::OpenWindow(gui::kAny, 0, 0, 100, 75, u"MiniWindow", gui::kWindowBorderless | gui::kWindowInvisible);
  ASSERT_NE(p.previewWindow, 0);
  auto showPreview = [&] {
    v1::SetHoverItem(tile, first->stripGadget, 0, 0);
    gui::ResizeWindow(p.previewWindow, tileX + 4, tileY + 4, 100, 75);
    gui::HideWindow(p.previewWindow, false);
    Settle(150);
  };
  showPreview();
  ASSERT_EQ(v1::Hover().item, tile);

  PressAt(tileX + 50, tileY + 40);
  EXPECT_EQ(v1::Drag().phase, 1);
  EXPECT_EQ(v1::Drag().item, tile);
  EXPECT_EQ(v1::Drag().source, p.previewWindow);
  MovePointer(tileX + 90, tileY + 70);
  DragPasses(200);
  EXPECT_EQ(v1::Drag().phase, 2);
  EXPECT_EQ(v1::Drag().x, tileX + 40);
  EXPECT_EQ(v1::Drag().y, tileY + 30);
  Button(false);
  DragPasses(150);
  EXPECT_EQ(v1::Drag().phase, 0);

  // Another page than the first two: no drag.
  showPreview();
  v1::SwitchMainTab(v1::kTabSettings);
  v1::HandlePreviewMouse(gui::kEventLeftDown);
  EXPECT_EQ(v1::Drag().phase, 0);
  v1::SwitchMainTab(v1::kTabOnline);

  struct Case {
    int32_t status;
    int32_t buttons[3];
  };
  const int32_t portalStatus = tile->status.load();
  for (const Case& c : {Case{portalStatus, {1, 1, 1}}, Case{v1::kSourceWeb, {1, 0, 1}}, Case{v1::kSourceLocal, {0, 0, 0}}}) {
    showPreview();
    tile->status = c.status;
    const size_t jobs = p.jobs.size();
    v1::HandlePreviewMouse(gui::kEventLeftDouble);
    ASSERT_EQ(p.jobs.size(), jobs + 1) << c.status;
    const v1::PlayJob& job = *p.jobs.back();
    EXPECT_EQ(job.state.load(), 1);
    EXPECT_EQ(job.buttons[0], c.buttons[0]) << c.status;
    EXPECT_EQ(job.buttons[1], c.buttons[1]) << c.status;
    EXPECT_EQ(job.buttons[2], c.buttons[2]) << c.status;
    EXPECT_EQ(v1::Hover().item, nullptr);
    EXPECT_FALSE(gui::WindowVisible(p.previewWindow));
    p.jobs.pop_back();
  }
  tile->status = portalStatus;

  // Two quick presses on it are a double click.
  showPreview();
  const size_t jobs = p.jobs.size();
  MovePointer(tileX + 50, tileY + 40);
  DragPasses(50);
  for (int i = 0; i < 2; ++i) {
    Button(true);
    DragPasses(40);
    Button(false);
    DragPasses(40);
  }
  ASSERT_EQ(p.jobs.size(), jobs + 1);
  EXPECT_EQ(p.jobs.back()->buttons[1], 1);
  EXPECT_EQ(v1::Hover().item, nullptr);
  p.jobs.pop_back();

  // One double click seen by the preview and by the strip under it opens one player; a
  // double click on the strip a moment later is another one.
  showPreview();
  int gx = 0, gy = 0;
  ASSERT_TRUE(v1::GadgetOrigin(first->stripGadget, gx, gy));
  const int stripX = tileX - gui::WindowX(window) - gx + 30;
  v1::HandlePreviewMouse(gui::kEventLeftDouble);
  Click(first->stripGadget, gui::kTypeLeftDoubleClick, stripX, 50);
  EXPECT_EQ(p.jobs.size(), jobs + 1);
  const auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(v1::kDoubleClickRepeatMs + 50);
  while (std::chrono::steady_clock::now() < later) gui::WaitWindowEvent(5);
  Click(first->stripGadget, gui::kTypeLeftDoubleClick, stripX, 50);
  EXPECT_EQ(p.jobs.size(), jobs + 2);
  p.jobs.pop_back();
  p.jobs.pop_back();
  MovePointer(5, 5);
  DragPasses(100);
}
