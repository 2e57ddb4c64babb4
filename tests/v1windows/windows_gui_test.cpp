// The first-generation windows on a display of their own: moving a window with the mouse,
// the modal dialogs, and the main window's tabs, maximising and layout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/inet/inet.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
#include "tests/support/test_time.h"
#include "tests/support/v1_test_support.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/player/playlist_view.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_choice.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/skin/skin_tabs.h"
#include "vidrella1/ui/window/internet_items.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/window/window_chrome.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/language_texts.h"
// These two bring Xlib, whose macros clash with names in the headers above.
#include "tests/gui/screen_shot.h"
#include "tests/support/x_input.h"

namespace {

namespace fs = std::filesystem;

using Input = xinput::OwnConnection;

void Settle(int ms = 200) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) gui::WaitWindowEvent(5);
}

// The first shown top-level window titled `title` (UTF-8), asked over a connection of the
// caller's own; 0 while there is none.
Window ShownTopLevel(Display* d, const std::string& title) {
  Window root = DefaultRootWindow(d), parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
  const Atom name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, kids[i], name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
      if (std::string(reinterpret_cast<char*>(data), count) == title) found = kids[i];
      XFree(data);
    }
  }
  if (kids) XFree(kids);
  return found;
}

// Runs `act` on another thread once a window titled `title` shows, while the modal call on
// this thread waits for it.
template <typename F>
std::thread Later(const std::u16string& title, F act) {
  return std::thread([title, act] {
    Input in;
    const std::string utf8 = txt::ToUtf8(title);
    for (int i = 0; i < 1000 && !ShownTopLevel(in.d, utf8); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    act();
  });
}

class V1Windows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gui::Init());
    // The dialogs take their frames and buttons from the staged window-theme library.
    v1::P().themeLibrary = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/quorlite.so"));
    ASSERT_TRUE(v1::P().themeLibrary);
    sys::CallByName<int>(v1::P().themeLibrary, "InitSkins");
  }
};

TEST_F(V1Windows, DragMovesTheWindowByTheMouseOffset) {
  const int w = gui::OpenWindow(gui::kAny, 200, 150, 300, 200, u"drag me", gui::kWindowBorderless);
  ASSERT_NE(w, 0);
  Settle();
  Input in;
  in.MoveTo(350, 250);
  in.Button(true);
  std::thread mover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 1; i <= 10; ++i) {
      Input step;
      step.MoveTo(350 + 4 * i, 250 + 3 * i);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Input up;
    up.Button(false);
  });
  for (int i = 0; i < 200 && !gui::MouseButtonDown(1); ++i) Settle(5);
  v1::DragWindowLoop(w, 0);
  mover.join();
  EXPECT_EQ(gui::WindowX(w), 240);
  EXPECT_EQ(gui::WindowY(w), 180);
  EXPECT_FALSE(gui::MouseButtonDown(1));
  gui::CloseWindow(w);
}

TEST_F(V1Windows, QuestionBoxAnswers) {
  // Yes/no closed by the window's close: 0; with Escape: 7; Return does not end it.
  std::atomic<bool> stop{false};
  auto closeIt = Later(u"Question one", [&] {
    Input in;
    in.Key(XK_Return);  // ignored for a yes/no question
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xwin::WindowId box = xwin::FindTopLevel(u"Question one");
    if (box) xinput::CloseWindow(box);
  });
  EXPECT_EQ(v1::SkinQuestionBox(u"Question one", u"Go on?", 4), 0);
  closeIt.join();

  auto escape = Later(u"Question two", [] {
    xwin::WindowId box = xwin::FindTopLevel(u"Question two");
    Input in;
    if (box) {
      XSetInputFocus(in.d, box, RevertToParent, CurrentTime);
      in.Key(XK_Escape);
    }
  });
  EXPECT_EQ(v1::SkinQuestionBox(u"Question two", u"Go on?\nReally?", 4), 7);
  escape.join();

  // A click on the skinned Yes button: 6.
  auto yes = Later(u"Question three", [] {
    xwin::WindowId box = xwin::FindTopLevel(u"Question three");
    if (!box) return;
    Input in;
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(in.d, box, DefaultRootWindow(in.d), 0, 0, &rx, &ry, &child);
    XWindowAttributes a;
    XGetWindowAttributes(in.d, box, &a);
    in.MoveTo(rx + a.width / 2 - 50, ry + a.height - 34 + 10);  // inside Yes (half - 100 .. half - 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    in.Button(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    in.Button(false);
  });
  EXPECT_EQ(v1::SkinQuestionBox(u"Question three", u"Go on?", 4), 6);
  yes.join();

  // A message box gives 1 however it ends; its check box writes its state back.
  int value = 1;
  auto closeMessage = Later(u"Note", [] {
    xwin::WindowId box = xwin::FindTopLevel(u"Note");
    if (box) xinput::CloseWindow(box);
  });
  EXPECT_EQ(v1::SkinQuestionBox(u"Note", u"Done.", 0, 0, u"Do not show again", &value), 1);
  closeMessage.join();
  EXPECT_EQ(value, 1);
}

// The check box of a question stands on the skin's window picture like the text above it,
// not on a plain face of its own, and the texts are readable on the black skin's dark picture.
TEST_F(V1Windows, QuestionBoxCheckBoxStandsOnTheWindowPicture) {
  ASSERT_EQ(v1support::LoadShippedSkin(), 1);
  int value = 0;
  uint32_t under = 0, below = 0;
  int light = 0;
  auto look = Later(u"Checked note", [&] {
    Input in;
    const Window box = ShownTopLevel(in.d, "Checked note");
    if (!box) return;
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(in.d, box, DefaultRootWindow(in.d), 0, 0, &rx, &ry, &child);
    XWindowAttributes a;
    XGetWindowAttributes(in.d, box, &a);
    // The check box lies 65 above the foot, as wide as the text; its right part is empty. The
    // text's line lies above it.
    const int checkY = a.height - 65;
    for (int i = 0; i < 250; ++i) {
      XImage* img = XGetImage(in.d, DefaultRootWindow(in.d), rx, ry, unsigned(a.width), unsigned(a.height), AllPlanes,
                              ZPixmap);
      if (!img) break;
      under = uint32_t(XGetPixel(img, a.width / 2 + 50, checkY + 10)) & 0xffffff;
      below = uint32_t(XGetPixel(img, a.width / 2 + 50, checkY + 24)) & 0xffffff;
      light = 0;
      for (int y = 50; y < checkY - 2; ++y)
        for (int x = 20; x < a.width - 20; ++x) {
          const uint32_t p = uint32_t(XGetPixel(img, x, y));
          light += ((p & 255) + ((p >> 8) & 255) + ((p >> 16) & 255)) > 3 * 170 ? 1 : 0;
        }
      XDestroyImage(img);
      // Once drawn: the window picture is up and the text on it.
      if (below != 0xebebebu && light > 30) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xinput::CloseWindow(box);
  });
  EXPECT_EQ(v1::SkinQuestionBox(u"Checked note", u"Done with everything here, for now.", 0, 0, u"Again", &value), 1);
  look.join();
  EXPECT_GT(light, 30) << "the question's text does not stand out from the dark picture";
  for (int c = 0; c < 24; c += 8)
    EXPECT_NEAR(int((under >> c) & 255), int((below >> c) & 255), 12) << std::hex << under << " " << below;
}

TEST_F(V1Windows, CategoryBoxShowsTheNewPresetEachTime) {
  const int parent = gui::OpenWindow(gui::kAny, 10, 10, 200, 100, u"owner");
  ASSERT_NE(parent, 0);
  Settle();
  auto confirm = [](const char* typed) {
    return Later(v1::kMainWindowTitle, [typed] {
      Input in;
      xwin::WindowId box = xwin::FindTopLevel(v1::kMainWindowTitle);
      if (!box) return;
      XSetInputFocus(in.d, box, RevertToParent, CurrentTime);
      // The keys follow once the server has moved the focus there.
      Window focus = 0;
      int revert = 0;
      for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(10000));
           std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
        XGetInputFocus(in.d, &focus, &revert);
        if (focus == box) break;
      }
      if (*typed) in.Key(XK_BackSpace), in.Key(XStringToKeysym(typed));
      in.Key(XK_Return);
    });
  };
  int confirmed = 0;
  auto first = confirm("");
  EXPECT_EQ(v1::SkinInputBox(&confirmed, u"Music", parent), u"Music");
  first.join();
  EXPECT_EQ(confirmed, 1);
  confirmed = 0;
  auto second = confirm("");
  EXPECT_EQ(v1::SkinInputBox(&confirmed, u"Films", parent), u"Films");
  second.join();
  EXPECT_EQ(confirmed, 1);
  // Escape gives "" and leaves the flag alone.
  confirmed = 0;
  auto cancel = Later(v1::kMainWindowTitle, [] {
    Input in;
    xwin::WindowId box = xwin::FindTopLevel(v1::kMainWindowTitle);
    if (box) XSetInputFocus(in.d, box, RevertToParent, CurrentTime);
    in.Key(XK_Escape);
  });
  EXPECT_EQ(v1::SkinInputBox(&confirmed, u"Other", parent), u"");
  cancel.join();
  EXPECT_EQ(confirmed, 0);
  v1::CloseKeptDialogs();
  gui::CloseWindow(parent);
}

TEST_F(V1Windows, MainWindowTabsMaximiseAndLayout) {
  v1::Program& p = v1::P();
  const fs::path data = v1support::UseFreshDataFolder("v1windows-data");
  // The shipped skin gives the window its pictures and measures.
  ASSERT_EQ(v1support::LoadShippedSkin(), 1);
  const int window = v1::CreateMainWindow(100, 80, 703, 600, false);
  ASSERT_NE(window, 0);
  gui::HideWindow(window, false);
  Settle();
  v1::MainWindow& m = v1::Main();
  EXPECT_EQ(m.width, v1::MainDesignWidth());
  EXPECT_EQ(m.layout.border, v1::Skin().borderWidth);
  EXPECT_EQ(m.closeButton.shown, v1::Skin().closeButton[1]);
  EXPECT_EQ(m.mainTabs[v1::kTabOnline].shown, v1::MainTabs().pictures[v1::kTabOnline][2]);
  EXPECT_EQ(v1::MainBackground().width, m.width);
  EXPECT_EQ(gui::GadgetX(m.closeButton.gadget), m.width - 24);
  EXPECT_EQ(gui::GadgetX(m.minimizeButton.gadget), m.width - 70);

  // A main tab switches on the press; leaving the settings page saves its check boxes.
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.mainTabs[v1::kTabSettings].gadget, 5, 5);
  EXPECT_EQ(m.currentMainTab, v1::kTabSettings);
  EXPECT_FALSE(gui::GadgetHidden(m.pages[v1::kTabSettings]));
  EXPECT_TRUE(gui::GadgetHidden(m.pages[v1::kTabOnline]));
  EXPECT_TRUE(gui::GadgetHidden(m.tabStrip));
  gui::SetGadgetState(m.boxes.showRating, 0);
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.mainTabs[v1::kTabOnline].gadget, 5, 5);
  EXPECT_EQ(m.currentMainTab, v1::kTabOnline);
  EXPECT_FALSE(gui::GadgetHidden(m.tabStrip));
  EXPECT_EQ(p.settings.showRating, 0);
  EXPECT_TRUE(fs::exists(data / "settings1.dat"));

  // Maximise and back: exactly the rectangle from before.
  const int x = m.x, y = m.y, w = m.width, h = m.height;
  v1::ToggleMainWindowMaximized();
  const gui::Rect area = gui::WorkArea(gui::WindowMonitor(window));
  EXPECT_EQ(m.width, area.width);
  EXPECT_EQ(gui::GadgetX(m.closeButton.gadget), area.width - 24);
  EXPECT_EQ(p.settings.windowMaximized, 1);
  v1::RelayoutMainWindow();
  EXPECT_EQ(m.x, x);
  EXPECT_EQ(m.y, y);
  EXPECT_EQ(m.width, w);
  EXPECT_EQ(m.height, h);
  EXPECT_EQ(p.settings.windowMaximized, 0);

  // A wider window keeps the search field at its distance to the right edge.
  const int fromRight = m.width - gui::GadgetX(m.searchField);
  v1::LayoutMainWindow(v1::kKeepValue, v1::kKeepValue, m.width + 150, v1::kKeepValue);
  EXPECT_EQ(m.width - gui::GadgetX(m.searchField), fromRight);
  EXPECT_EQ(gui::GadgetWidth(m.pages[v1::kTabSettings]), m.width - 11 - 6);
  // The enlarged view's paging buttons stand on its preview area at the new size: the strip
  // picture follows the window and carries the skin's preview area.
  {
    const int strip = v1::MainBackground().previewStrip;
    ASSERT_TRUE(gfx::IsImage(strip));
    EXPECT_EQ(gfx::ImageWidth(strip), m.layout.enlargedWidth);
    EXPECT_EQ(gfx::ImageHeight(strip), m.layout.listHeight);
    EXPECT_EQ(v1::MainBackground().stripWidth, m.layout.panelWidth);
    const int area = v1::Skin().previewArea;
    ASSERT_TRUE(gfx::IsImage(area));
    uint32_t want = 0, got = 0;
    const int ax = gfx::ImageWidth(area) / 2, ay = gfx::ImageHeight(area) / 2;
    if (gfx::StartDrawing(gfx::ImageOutput(area))) {
      want = gfx::Point(ax, ay) & 0xffffff;
      gfx::StopDrawing();
    }
    // The middle of the stretched picture is the middle of the skin's (a shade apart where
    // the picture's fill runs from top to bottom).
    if (gfx::StartDrawing(gfx::ImageOutput(strip))) {
      got = gfx::Point(m.layout.enlargedWidth / 2, m.layout.listHeight / 2) & 0xffffff;
      gfx::StopDrawing();
    }
    for (int c = 0; c < 24; c += 8)
      EXPECT_NEAR(int((got >> c) & 255), int((want >> c) & 255), 4) << std::hex << got << " " << want;
    EXPECT_NE(got, v1::Skin().backgroundColour & 0xffffff);
  }

  // A wheel turn towards the user scrolls the page 30 pixels down.
  gui::SetScrollAreaPosition(m.settingsArea, 0, 0);
  EXPECT_EQ(v1::ScrollAreaByWheel(-120, m.settingsArea), 30);
  EXPECT_EQ(v1::ScrollAreaByWheel(120, m.settingsArea), 0);

  // The close mark of the current search tab closes it when let go over it; one tab alone
  // offers no close mark.
  ASSERT_EQ(p.tabs.size(), 1u);
  EXPECT_EQ(m.closeMarks, 0);
  v1::ShowNewSearchTab(u"second");
  ASSERT_EQ(p.tabs.size(), 2u);
  EXPECT_EQ(m.closeMarks, 1);
  size_t slot = 0;
  while (slot < m.tabGadgets.size() && m.tabGadgets[slot].second != p.currentTab.load()) ++slot;
  ASSERT_LT(slot, m.tabGadgets.size());
  const int tabGadget = m.tabGadgets[slot].first, tabWidth = m.tabPlaces[slot].second;
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, tabGadget, tabWidth - 10, 8);
  EXPECT_EQ(m.captured, tabGadget);
  v1::HandleMainWindowEvent(window, gui::kEventGadget, gui::kTypeLeftClick, tabGadget, tabWidth - 10, 8);
  EXPECT_EQ(m.captured, 0);
  EXPECT_EQ(p.tabs.size(), 1u);
  EXPECT_EQ(m.closeMarks, 0);
  // A press on the tab elsewhere does not close it.
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.tabGadgets[0].first, 20, 8);
  EXPECT_EQ(m.captured, 0);

  // The internet page: a cell for each entry with a picture, pressed and let go like a button.
  v1::Internet().items.clear();
  v1::InternetMenuItem entry;
  entry.text = u"Homepage";
  entry.slot = 0;
  v1::Internet().items.push_back(entry);
  v1::BuildInternetCells();
  ASSERT_NE(m.internetCells[0].gadget, 0);
  EXPECT_EQ(m.internetCells[1].gadget, 0);
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.mainTabs[v1::kTabInternet].gadget, 5, 5);
  ASSERT_EQ(m.currentMainTab, v1::kTabInternet);
  const int cell = m.internetCells[0].gadget;
  gui::SetActiveWindow(window);
  {
    Input in;  // the pointer over the cell, as for a real press
    in.MoveTo(gui::WindowX(window) + gui::GadgetX(m.pages[v1::kTabInternet]) + gui::GadgetX(m.internetGrid) + 20,
              gui::WindowY(window) + gui::GadgetY(m.pages[v1::kTabInternet]) + gui::GadgetY(m.internetGrid) + 40);
  }
  Settle(100);
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, cell, 10, 10);
  EXPECT_EQ(m.captured, cell);
  EXPECT_EQ(m.internetCells[0].shown, v1::Skin().internetItemActive[0]);
  v1::HandleMainWindowEvent(window, gui::kEventGadget, gui::kTypeLeftClick, cell, 10, 10);
  EXPECT_EQ(m.captured, 0);
  EXPECT_EQ(m.internetCells[0].shown, v1::Skin().internetItemInactive[0]);
  v1::Internet().items.clear();
  v1::HandleMainWindowEvent(window, gui::kEventLeftDown, 0, m.mainTabs[v1::kTabOnline].gadget, 5, 5);

  // The skin list: greyed entries and the current skin are not chosen again.
  v1::SkinList().clear();
  v1::SkinList().push_back({u"black", u"Black", 0, 0, 1});
  v1::SkinList().push_back({u"grey", u"Grey", 0, 0, 0});
  v1::SetCurrentSkinIndex(0);
  v1::FillSkinList();
  ASSERT_EQ(gui::CountGadgetItems(m.skinList), 2);
  EXPECT_EQ(gui::GetGadgetItemText(m.skinList, 0, 1), v1::T("VDL_aktiv"));
  EXPECT_EQ(gui::GetGadgetItemText(m.skinList, 1, 1), v1::T("VDL_inaktiv"));
  EXPECT_EQ(gui::GetGadgetState(m.skinList), 0);
  EXPECT_FALSE(v1::ChooseSkinFromList(0));
  EXPECT_FALSE(v1::ChooseSkinFromList(1));
  EXPECT_FALSE(v1::ChooseSkinFromList(7));
  EXPECT_FALSE(fs::exists(data / "guisettings.dat"));

  // A picture of nothing but the key colour shapes nothing.
  const int flat = gfx::CreateImage(gfx::kAny, 40, 40, gfx::Rgb(255, 0, 255));
  EXPECT_EQ(v1::ShapeWindowToBitmap(v1::AboutWindow(), flat), 0);
  gfx::FreeImage(flat);
  fs::remove_all(data);
}

TEST_F(V1Windows, PlayerWindowWithAPlaylist) {
  ASSERT_EQ(v1support::LoadShippedSkin(), 1);
  v1::PlayJob job;
  v1support::MusicPlaylist(job);
  v1::FavouritesState& f = v1::Favs();
  v1::PlayerWindow* w = v1::CreatePlayerWindow(640, 480, u"clip", job);
  ASSERT_NE(w, nullptr);
  Settle();
  v1::PlaylistState& s = v1::PlaylistOf(*w);
  // The three controls under the video stand on the skin's control bar: it shows in the gaps
  // between them, where the frame is black otherwise.
  {
    const int gapX = gui::WindowX(w->window) + w->videoWidth / 2 - 60 + 30 + 7;
    const int gapY = gui::WindowY(w->window) + w->videoHeight - 34 + 15;
    uint32_t gap = 0;
    for (int i = 0; i < 100 && (gap = shot::ScreenPixel(gapX, gapY)) != 0x2c2c32u; ++i) Settle(20);
    EXPECT_EQ(gap, 0x2c2c32u) << std::hex << gap;
    EXPECT_EQ(shot::ScreenPixel(gapX - 40, gapY), 0u);
  }
  EXPECT_EQ(s.width, v1::kCollapsedPlaylist);
  EXPECT_EQ(w->videoWidth, 640 - 39);
  EXPECT_EQ(w->videoHeight, 440);
  EXPECT_EQ(s.entryCount, 3);
  EXPECT_EQ(s.currentIndex, 1);
  // Every row fits: no scroll bar.
  EXPECT_TRUE(gui::GadgetHidden(s.scrollBar));
  // Clicks go through the window's own event handling, until what they change has changed.
  auto click = [&](int x, int y, const std::function<bool()>& done) {
    Input in;
    in.MoveTo(gui::WindowX(w->window) + x, gui::WindowY(w->window) + y);
    in.Button(true);
    in.Button(false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end)
      if (const int ev = gui::WaitWindowEvent(5))
        v1::HandlePlayerWindowEvent(gui::EventWindow(), ev, gui::EventType(), gui::EventGadget(), gui::EventX(),
                                    gui::EventY());
    return done();
  };
  // The back control under the video: from the first entry to the last.
  EXPECT_TRUE(click(w->videoWidth / 2 - 60 + 15, w->videoHeight - 34 + 15, [&] { return s.currentIndex == 3; }));
  // Forward from the last: the first again.
  EXPECT_TRUE(click(w->videoWidth / 2 + 30 + 15, w->videoHeight - 34 + 15, [&] { return s.currentIndex == 1; }));
  // The bar at the right edge opens the playlist: the video gives way.
  EXPECT_TRUE(click(640 - 20, 240, [&] { return s.width == v1::kExpandedPlaylist; }));
  EXPECT_EQ(w->videoWidth, 640 - v1::kExpandedPlaylist);
  // Elsewhere on the bar, so that the two presses do not make a double click.
  EXPECT_TRUE(click(640 - 20, 300, [&] { return s.width == v1::kCollapsedPlaylist; }));
  // Maximise fills the work area and restores to the size before.
  v1::TogglePlayerWindowMaximized(*w);
  const gui::Rect area = gui::WorkArea(gui::WindowMonitor(w->window));
  EXPECT_EQ(w->width, area.width);
  EXPECT_EQ(w->videoWidth, area.width - 39);
  v1::UpdatePlayerWindow(*w);
  EXPECT_EQ(w->width, 640);
  EXPECT_EQ(w->height, 480);
  // The info bar sits over the bottom of the video, 40 higher with a playlist.
  const int bar = v1::ShowPlayerInfoBar(*w, 15);
  ASSERT_NE(bar, 0);
  EXPECT_TRUE(v1::SetPlayerInfoSeconds(*w, 14));
  EXPECT_EQ(gui::WindowY(bar), w->y + 480 - 69 - 40);
  EXPECT_EQ(gui::WindowWidth(bar), 640 - 48 - 39);
  // It ends above the three controls under the video.
  EXPECT_EQ(gui::WindowHeight(bar), 30);
  EXPECT_LE(gui::WindowY(bar) + gui::WindowHeight(bar), w->y + w->videoHeight - 34);
  // Dragged by the pointer, the player takes its bar along; minimised, it takes it out of
  // sight, and restored it brings it back.
  {
    const int x0 = gui::WindowX(w->window), y0 = gui::WindowY(w->window);
    Input in;
    in.MoveTo(x0 + 100, y0 + 12);
    in.Button(true);
    std::thread mover([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      for (int i = 1; i <= 10; ++i) {
        Input step;
        step.MoveTo(x0 + 100 + 4 * i, y0 + 12 + 3 * i);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Input up;
      up.Button(false);
    });
    for (int i = 0; i < 200 && !gui::MouseButtonDown(1); ++i) Settle(5);
    v1::DragWindowLoop(w->window, 0);
    mover.join();
    EXPECT_EQ(gui::WindowX(w->window), x0 + 40);
    EXPECT_EQ(gui::WindowX(bar), x0 + 40 + 24);
    EXPECT_EQ(gui::WindowY(bar), y0 + 30 + 480 - 69 - 40);
  }
  // No window manager runs here to iconify the player: the test unmaps it as one does.
  XUnmapWindow(xwin::Connection(), gui::WindowID(w->window));
  XFlush(xwin::Connection());
  for (int i = 0; i < 200 && !gui::WindowMinimized(w->window); ++i) Settle(5);
  ASSERT_TRUE(gui::WindowMinimized(w->window));
  v1::FollowPlayerInfoBar(*w);
  EXPECT_FALSE(gui::WindowVisible(bar));
  gui::RestoreWindow(w->window);
  for (int i = 0; i < 200 && gui::WindowMinimized(w->window); ++i) Settle(5);
  v1::FollowPlayerInfoBar(*w);
  EXPECT_TRUE(gui::WindowVisible(bar));
  EXPECT_EQ(v1::PlayerInfoText(u"clip", 0), u"clip");
  EXPECT_EQ(v1::PlayerInfoText(u"clip", 15),
            u"clip  -  " + txt::ReplaceString(v1::T("VDL_Advertising_Text"), u"<time>", u"15"));
  // The close event asks the main loop to close it; closing lets go of the job.
  v1::HandlePlayerWindowEvent(w->window, gui::kEventClose, 0, -1);
  EXPECT_EQ(w->closeRequested.load(), 1);
  v1::ClosePlayerWindow(w);
  EXPECT_EQ(job.playerWindow.load(), -1);
  EXPECT_FALSE(gui::IsWindow(bar));
  f.entries.clear();
  f.categories.clear();
}

TEST_F(V1Windows, ConverterOfferOpensTheDownloadPageAndRunsNothing) {
  const fs::path tmp = fs::temp_directory_path() / ("v1windows-conv-" + std::to_string(getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp / "bin");
  setenv("TMPDIR", tmp.c_str(), 1);
  // The desktop's opener, standing in for the browser: it notes what it was asked to open.
  { std::ofstream(tmp / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (tmp / "opened").string() << "\"\n"; }
  fs::permissions(tmp / "bin" / "xdg-open", fs::perms::owner_all);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", ((tmp / "bin").string() + ":" + oldPath).c_str(), 1);
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  // Were this answer ever run, it would leave its mark.
  server.RouteReply("/linktarget/", testsrv::Reply::Text("#!/bin/sh\ntouch \"" + (tmp / "setup-ran").string() + "\"\n",
                                                          "application/octet-stream"));
  ASSERT_TRUE(testsrv::PointHosts((tmp / "hosts.ini").string(), {{"linktarget", server.BaseUrl()}}));
  v1::P().uiLanguageCode = u"en-us";
  v2::lang::Set("VDL_Downloading", u"Converter download");

  // The message says where the converter comes from; closing it ends the offer.
  std::atomic<bool> answered{false};
  std::thread ok([&] {
    for (int i = 0; i < 1000 && !answered; ++i) {
      if (xwin::WindowId box = xwin::FindTopLevel(u"Converter download")) xinput::CloseWindow(box);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  EXPECT_EQ(v1::ConverterOfferWindow(), 0);
  answered = true;
  ok.join();
  std::string opened;
  for (int i = 0; i < 250 && opened.empty(); ++i) {
    std::ifstream in(tmp / "opened");
    std::getline(in, opened);
    if (opened.empty()) Settle(20);
  }
  EXPECT_EQ(opened.rfind(server.BaseUrl() + "/linktarget/?product=0255&", 0), 0u) << opened;
  EXPECT_NE(opened.find("&lang=en-us&target=packdl1"), std::string::npos) << opened;
  EXPECT_EQ(v1::ClipManager().converterOfferActive, 0);
  // The program itself fetched nothing, wrote no setup and ran nothing.
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_FALSE(fs::exists(tmp / "Convelle Setup.exe"));
  EXPECT_FALSE(fs::exists(tmp / "setup-ran"));

  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("TMPDIR");
  fs::remove_all(tmp);
}

}  // namespace

namespace {

int MappedTopLevels() {
  Display* d = xwin::Connection();
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  int mapped = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++mapped;
    }
    XFree(children);
  }
  return mapped;
}

TEST_F(V1Windows, FocusFrameDrawnTwiceIsGone) {
  Settle();
  const int before = MappedTopLevels();
  v1::DrawFocusFrame(100, 100, 200, 120);
  Settle();
  EXPECT_GT(MappedTopLevels(), before);
  v1::DrawFocusFrame(100, 100, 200, 120);
  Settle();
  EXPECT_EQ(MappedTopLevels(), before);
}

}  // namespace
