// The main window's command buttons on a display of their own, driven by the real pointer:
// the portal-order buttons move the selected portal only when pressed and let go over them,
// the account editor opens over the pressed cell and commits on Return, the right-hand
// buttons keep their distance to the right edge and take new captions with a new language.
#include <gtest/gtest.h>


#include <chrono>
#include <string>
#include <vector>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "tests/v1portals/v1_fixture.h"
#include "vidrella1/app/main_loop.h"
#include "vidrella1/ui/dialogs/login_dialog.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/player/playlist_view.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella2/core/language_texts.h"
#include "tests/support/v1_test_support.h"
#include "tests/gui/screen_shot.h"
#include "tests/support/x_input.h"

namespace v1test {
namespace {

using v1::P;


// What the main loop does with events and the button pass, for `ms` milliseconds.
void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    const int e = gui::WaitWindowEvent(5);
    if (e)
      v1::HandleMainWindowEvent(gui::EventWindow(), e, gui::EventType(), gui::EventGadget(), gui::EventX(),
                                gui::EventY());
    v1::CommandButtonPass();
  }
}

// A press at one place and a release at another.
void PressAndRelease(int x1, int y1, int x2, int y2) {
  xinput::MovePointer(x1, y1);
  Pump(120);
  xinput::LeftButton(true);
  Pump(120);
  xinput::MovePointer(x2, y2);
  Pump(120);
  xinput::LeftButton(false);
  Pump(200);
}

class SettingsButtons : public V1Core {
 protected:
  void SetUp() override {
    V1Core::SetUp();
    if (!pluginsDat.empty()) WriteAll(data + "plugins.dat", pluginsDat);
    ASSERT_TRUE(gui::Init());
    P().portals.clear();
    ASSERT_EQ(v1support::LoadShippedSkin(), 1);
    window = v1::CreateMainWindow(40, 30, 703, 700, false);
    ASSERT_NE(window, 0);
    gui::HideWindow(window, false);
    Pump(300);
  }

  // The centre of a tracked control on the desktop.
  static void Centre(int gadget, int& x, int& y) {
    ASSERT_TRUE(v1::ControlDesktopOrigin(gadget, x, y));
    x += gui::GadgetWidth(gadget) / 2;
    y += gui::GadgetHeight(gadget) / 2;
  }

  int window = 0;
  std::string pluginsDat;  // the user's portal settings the window starts from; none when empty
};

TEST_F(SettingsButtons, PortalOrderButtonsAndAccountEditorByThePointer) {
  ASSERT_GE(P().portals.size(), 2u);
  v1::MainWindow& m = v1::Main();
  v1::SwitchMainTab(v1::kTabSettings);
  // The portal part of the page is brought into view.
  gui::SetScrollAreaPosition(m.settingsArea, 0, 300);
  Pump(300);
  const txt::Text first = v1::PortalAt(0)->host.displayName, second = v1::PortalAt(1)->host.displayName;
  gui::SetGadgetState(m.portalList, 0);
  int upX = 0, upY = 0, downX = 0, downY = 0;
  Centre(v1::PortalDownButton(), downX, downY);
  Centre(v1::PortalUpButton(), upX, upY);
  EXPECT_EQ(v1::TrackedControlAt(downX, downY), v1::PortalDownButton());

  // Pressed elsewhere and let go over the button, or pressed and let go elsewhere: nothing.
  PressAndRelease(downX - 200, downY + 100, downX, downY);
  PressAndRelease(downX, downY, downX - 200, downY + 100);
  EXPECT_EQ(v1::PortalAt(0)->host.displayName, first);

  // Pressed and let go over it: the selected portal moves down and stays selected.
  PressAndRelease(downX, downY, downX, downY);
  EXPECT_EQ(v1::PortalAt(0)->host.displayName, second);
  EXPECT_EQ(v1::PortalAt(1)->host.displayName, first);
  EXPECT_EQ(gui::GetGadgetItemText(m.portalList, 1), first);
  EXPECT_EQ(gui::GetGadgetState(m.portalList), 1);
  PressAndRelease(upX, upY, upX, upY);
  EXPECT_EQ(v1::PortalAt(0)->host.displayName, first);
  EXPECT_EQ(gui::GetGadgetState(m.portalList), 0);
  // At the top there is nowhere to go.
  PressAndRelease(upX, upY, upX, upY);
  EXPECT_EQ(v1::PortalAt(0)->host.displayName, first);

  // A press on the user cell of row 1 opens the editor over that cell; Return commits it.
  const gui::Rect cell = gui::GadgetItemRect(m.portalList, 1, 1);
  ASSERT_GT(cell.width, 0);
  int areaX = 0, areaY = 0;
  ASSERT_TRUE(v1::PlaceDesktopOrigin({m.window, {m.pages[v1::kTabSettings], m.settingsArea}}, areaX, areaY));
  const int cellX = areaX + gui::GadgetX(m.portalList) + cell.x + cell.width / 2;
  const int cellY = areaY + gui::GadgetY(m.portalList) + cell.y + cell.height / 2;
  PressAndRelease(cellX, cellY, cellX, cellY);
  ASSERT_NE(v1::AccountEditor(), 0);
  EXPECT_EQ(v1::AccountEditorRow(), 1);
  EXPECT_EQ(v1::AccountEditorColumn(), 1);
  EXPECT_EQ(gui::GadgetX(v1::AccountEditor()), gui::GadgetX(m.portalList) + cell.x + 6);
  EXPECT_EQ(gui::GadgetY(v1::AccountEditor()), gui::GadgetY(m.portalList) + cell.y + 2);
  xinput::TypeText("robin");
  Pump(300);
  EXPECT_EQ(v1::AccountEditor(), 0);
  EXPECT_EQ(v1::PortalAt(1)->host.userName, u"robin");
  EXPECT_EQ(gui::GetGadgetItemText(m.portalList, 1, 1), u"robin");

  // The password cell: the text stays hidden in the list.
  const gui::Rect pw = gui::GadgetItemRect(m.portalList, 1, 2);
  const int pwX = areaX + gui::GadgetX(m.portalList) + pw.x + pw.width / 2;
  PressAndRelease(pwX, cellY, pwX, cellY);
  ASSERT_NE(v1::AccountEditor(), 0);
  EXPECT_EQ(v1::AccountEditorColumn(), 2);
  xinput::TypeText("abc");
  Pump(300);
  EXPECT_EQ(v1::PortalAt(1)->host.password, u"abc");
  EXPECT_EQ(gui::GetGadgetItemText(m.portalList, 1, 2), u"\u25CF\u25CF\u25CF");
  // An open edit is taken when another cell is pressed.
  PressAndRelease(pwX, cellY, pwX, cellY);
  ASSERT_EQ(v1::AccountEditorColumn(), 2);
  PressAndRelease(cellX, cellY, cellX, cellY);
  EXPECT_EQ(v1::AccountEditorColumn(), 1);
  EXPECT_EQ(v1::PortalAt(1)->host.password, u"abc");
  v1::CommitOpenAccountEdit();
  EXPECT_EQ(v1::AccountEditor(), 0);
  EXPECT_EQ(v1::PortalAt(1)->host.userName, u"robin");  // reopened and left as it was
  gui::CloseWindow(window);
}

TEST_F(SettingsButtons, MainButtonsFollowTheRightEdgeToggleAndTakeNewCaptions) {
  v1::MainWindow& m = v1::Main();
  const v1::MainGadgets& b = v1::MainButtons();
  ASSERT_NE(b.search, 0);
  ASSERT_NE(b.downloadManager, 0);
  ASSERT_NE(b.addAddress, 0);
  const v1::SkinRecord& s = v1::Skin();
  const int design = v1::MainDesignWidth();
  v1::LayoutMainWindow(v1::kKeepValue, v1::kKeepValue, m.width + 150, v1::kKeepValue);
  Pump(200);
  EXPECT_EQ(gui::GadgetX(b.search), m.width - (design - s.searchButtonPos.x));
  EXPECT_EQ(gui::GadgetX(b.downloadManager), m.width - (design - s.downloadsButtonPos.x));
  EXPECT_EQ(gui::GadgetX(b.addAddress), m.width - (design - s.urlAddressPos.x));
  // The face is made from the background behind the new place.
  EXPECT_EQ(v1::FindImageButton(b.search)->x, gui::GadgetX(b.search));

  // The downloads button is a toggle: a click turns it on and it stays pressed.
  int x = 0, y = 0;
  Centre(b.downloadManager, x, y);
  PressAndRelease(x, y, x, y);
  EXPECT_EQ(v1::FindImageButton(b.downloadManager)->on, 1);
  EXPECT_EQ(v1::FindImageButton(b.downloadManager)->target[v1::kPressed], 100.0f);
  PressAndRelease(x, y, x, y);
  EXPECT_EQ(v1::FindImageButton(b.downloadManager)->on, 0);

  // A new language: the buttons and the search caption on the background take its texts.
  const txt::Text before = v2::lang::Get("VDL_Search");
  v2::lang::Set("VDL_Search", u"Suchen");
  v2::lang::Set("VDL_SearchDP", u"Suche:");
  v1::RelabelMainWindow();
  EXPECT_EQ(v1::FindImageButton(b.search)->caption, u"Suchen");
  EXPECT_EQ(v1::MainBackground().searchLabel, u"Suche:");
  // The about window's role column keeps its blank line before the last role.
  const txt::Text chief = v2::lang::Get("VDL_Chief_Developer");
  v2::lang::Set("VDL_Chief_Developer", u"Chef");
  v1::RelabelAboutBox();
  const txt::Text roles = v1::AboutCaptionsText();
  EXPECT_EQ(roles.substr(0, 6), u"Chef:\n");
  EXPECT_NE(roles.find(u":\n\n"), txt::Text::npos);
  v2::lang::Set("VDL_Chief_Developer", chief);
  v2::lang::Set("VDL_Search", before);
  gui::CloseWindow(window);
}

// The settings page's frame captions and the column headings of its three lists follow a
// new language in place; the lists keep their rows.
TEST_F(SettingsButtons, SettingsCaptionsAndColumnHeadingsTakeANewLanguage) {
  v1::MainWindow& m = v1::Main();
  ASSERT_TRUE(gui::IsGadget(m.portalList));
  EXPECT_EQ(gui::GetGadgetColumnTitle(m.portalList, 1), v2::lang::Get("VDL_User"));
  const int skinRows = gui::CountGadgetItems(m.skinList);
  struct Change {
    const char* key;
    const char16_t* text;
  } changes[] = {{"VDL_User", u"Benutzer"}, {"VDL_Password", u"Passwort"}, {"VDL_Video_portals", u"Videoportale"},
                 {"VDL_Name", u"Name!"},    {"VDL_Status", u"Zustand"},   {"VDL_Language", u"Sprache"},
                 {"VDL_Autor", u"Autor!"},  {"VDL_General", u"Allgemein"}, {"VDL_Skins", u"Oberflächen"},
                 {"VDL_Sprachauswahl", u"Sprachwahl"}, {"VDL_Channels", u"Kanäle"},
                 {"VDL_Settings_Explanation", u"Erklärung"}};
  std::vector<txt::Text> before;
  for (const Change& c : changes) {
    before.push_back(v2::lang::Get(c.key));
    v2::lang::Set(c.key, c.text);
  }
  v1::RelabelMainWindow();
  struct Column {
    int gadget, column;
    const char16_t* title;
  } columns[] = {{m.portalList, 0, u"Videoportale"}, {m.portalList, 1, u"Benutzer"}, {m.portalList, 2, u"Passwort"},
                 {m.skinList, 0, u"Name!"},          {m.skinList, 1, u"Zustand"},    {m.languageList, 0, u"Sprache"},
                 {m.languageList, 1, u"Autor!"}};
  for (const Column& c : columns) EXPECT_EQ(gui::GetGadgetColumnTitle(c.gadget, c.column), c.title) << c.column;
  EXPECT_EQ(gui::GetGadgetColumnTitle(m.portalList, 3), u"");  // no such column
  struct Label {
    int gadget;
    const char16_t* text;
  } labels[] = {{m.generalHeading, u"Allgemein"},   {m.skinsHeading, u"Oberflächen"},
                {m.portalsHeading, u"Videoportale"}, {m.languageHeading, u"Sprachwahl"},
                {m.channelsHeading, u"Kanäle"},      {m.settingsExplanation, u"Erklärung"}};
  for (const Label& l : labels) EXPECT_EQ(gui::GetGadgetText(l.gadget), l.text);
  EXPECT_EQ(gui::CountGadgetItems(m.skinList), skinRows);
  for (size_t i = 0; i < before.size(); ++i) v2::lang::Set(changes[i].key, before[i]);
  gui::CloseWindow(window);
}

TEST_F(SettingsButtons, PlayerBottomRowHandsItsClipToTheCommands) {
  v1::ResultItem clip;
  clip.pageUrl = u"http://127.0.0.1:9/watch?v=1";
  clip.title = u"clip";
  v1::PlayJob job;
  job.source = &clip;
  v1::PlayerWindow* w = v1::CreatePlayerWindow(640, 480, u"clip", job);
  ASSERT_NE(w, nullptr);
  Pump(300);
  // Favourites, download and copy from the left, 120 x 21 on the bottom row.
  const int xs[3] = {23, 152, 281};
  for (int b = 0; b < 3; ++b) {
    const int g = v1::PlayerBottomButton(*w, b);
    ASSERT_NE(g, 0);
    EXPECT_EQ(gui::GadgetX(g), xs[b]);
    EXPECT_EQ(gui::GadgetY(g), 480 - 30);
  }
  // Let go over the copy button: the clip's page address is on the clipboard.
  gui::SetClipboardText(u"before");
  int x = 0, y = 0;
  Centre(v1::PlayerBottomButton(*w, 2), x, y);
  PressAndRelease(x, y, x, y);
  EXPECT_EQ(gui::GetClipboardText(), clip.pageUrl);
  EXPECT_EQ(v1::Menus().target, &clip);
  // The row follows a new size.
  v1::LayoutPlayerWindow(*w, w->x, w->y, 700, 520);
  EXPECT_EQ(gui::GadgetY(v1::PlayerBottomButton(*w, 0)), 520 - 30);
  const int copy = v1::PlayerBottomButton(*w, 2);
  v1::ClosePlayerWindow(w);
  EXPECT_EQ(v1::TrackedControlAt(x, y), 0);
  EXPECT_NE(copy, 0);
  gui::CloseWindow(window);
}

// Files dropped on an open playlist go to the row under the pointer, or after the last row.
TEST_F(SettingsButtons, DroppedFilesTakeThePlaylistRowUnderThePointer) {
  v1::PlayJob job;
  v1support::MusicPlaylist(job);
  v1::FavouritesState& f = v1::Favs();
  v1::PlayerWindow* w = v1::CreatePlayerWindow(700, 480, u"clip", job);
  ASSERT_NE(w, nullptr);
  v1::PlaylistState& s = v1::PlaylistOf(*w);
  const int left = w->width - 330;
  EXPECT_EQ(v1::PlaylistDropRow(*w, left + 10, 29 + 25), 0);  // folded: no rows to drop on
  s.width = v1::kExpandedPlaylist;
  v1::LayoutPlayerWindow(*w, w->x, w->y, w->width, w->height);
  struct Case {
    int x, y, row;
  } cases[] = {{left + 10, 29, 1},       {left + 10, 29 + 25, 2}, {left + 273, 29 + 45, 3},
               {left + 10, 29 + 200, 4}, {left - 1, 29, 0},       {left + 274, 29, 0},
               {left + 10, 28, 0},       {left + 10, 480 - 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(v1::PlaylistDropRow(*w, c.x, c.y), c.row) << c.x << "," << c.y;

  const v1::FavouriteEntry* current = f.currentEntry;
  v1::InsertIntoPlaylist(*w, 2, u"/tmp/middle.mp4");
  v1::InsertIntoPlaylist(*w, 1, u"/tmp/first.flv");
  v1::InsertIntoPlaylist(*w, 6, u"/tmp/last.mov");
  std::vector<txt::Text> titles;
  for (auto& e : f.entries) titles.push_back(e->title);
  EXPECT_EQ(titles, (std::vector<txt::Text>{u"first.flv", u"one", u"middle.mp4", u"two", u"three", u"last.mov"}));
  EXPECT_EQ(s.entryCount, 6);
  EXPECT_EQ(f.currentEntry, current);
  v1::ClosePlayerWindow(w);
  f.entries.clear();
  f.categories.clear();
  gui::CloseWindow(window);
}

// The downloads button is held down exactly while the download manager's window shows.
TEST_F(SettingsButtons, DownloadsButtonFollowsTheManagerWindow) {
  const int manager = gui::OpenWindow(gui::kAny, 0, 0, 200, 100, u"manager", gui::kWindowInvisible);
  ASSERT_NE(manager, 0);
  P().downloadManagerWindow = gui::WindowID(manager);
  const int button = v1::MainButtons().downloadManager;
  gui::HideWindow(manager, false);
  Pump(200);
  v1::ShowDownloadManagerState();
  EXPECT_EQ(v1::GetControlValue(button), 1);
  gui::HideWindow(manager, true);
  Pump(200);
  v1::ShowDownloadManagerState();
  EXPECT_EQ(v1::GetControlValue(button), 0);
  P().downloadManagerWindow = 0;
  gui::CloseWindow(manager);
  gui::CloseWindow(window);
}

// A video behind a log-in: the notice names the portal and offers its page and the log-in.
TEST_F(SettingsButtons, LockedVideoNoticeNamesThePortal) {
  ASSERT_FALSE(P().portals.empty());
  v1::ResultItem clip;
  clip.pageUrl = u"http://127.0.0.1:9/watch?v=2";
  v1::PlayJob job;
  job.source = &clip;
  job.address = clip.pageUrl;
  job.portal = v1::PortalAt(0);
  v1::PlayerWindow* w = v1::CreatePlayerWindow(640, 480, u"clip", job);
  ASSERT_NE(w, nullptr);
  int openPage = 0, login = 0;
  EXPECT_FALSE(v1::LockedNoticeShown(*w, &openPage, &login));
  v2::lang::Set("VDL_Video_is_locked", u"Log in at <side>.");
  v1::ShowLockedNotice(*w);
  ASSERT_TRUE(v1::LockedNoticeShown(*w, &openPage, &login));
  EXPECT_EQ(gui::GetGadgetText(w->label), u"Log in at " + v1::PortalTitle(v1::PortalAt(0)->host.displayName) + u".");
  EXPECT_EQ(gui::GadgetWidth(openPage), 180);
  EXPECT_EQ(gui::GadgetY(login), gui::GadgetY(openPage));
  EXPECT_GT(gui::GadgetX(login), gui::GadgetX(openPage) + 179);
  // Shown again with a new language's texts, its buttons are made anew in the same places.
  const int loginX = gui::GadgetX(login);
  v1::ShowLockedNotice(*w);
  ASSERT_TRUE(v1::LockedNoticeShown(*w, &openPage, &login));
  EXPECT_TRUE(gui::IsGadget(openPage));
  EXPECT_EQ(gui::GadgetX(login), loginX);
  v1::ClosePlayerWindow(w);
  gui::CloseWindow(window);
}

// A local file has nothing to keep, download or pass on.
TEST_F(SettingsButtons, LocalFilePlayerHasNoBottomRow) {
  v1::ResultItem file;
  file.status = -3;
  file.pageUrl = u"/tmp/none.flv";
  v1::PlayJob job;
  job.source = &file;
  v1::PlayerWindow* w = v1::CreatePlayerWindow(640, 480, u"file", job);
  ASSERT_NE(w, nullptr);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(v1::PlayerBottomButton(*w, b), 0);
  v1::ClosePlayerWindow(w);
  gui::CloseWindow(window);
}

// The user switched Kaptero off: its panel's search button shows the skin's disabled picture
// and takes no press; the button of a portal that is on starts its search when let go over.
class PortalPanelButtons : public SettingsButtons {
 protected:
  void SetUp() override {
    pluginsDat = "ravelo.dll;1;\r\nkaptero.dll;0;\r\nbelvix.dll;1;\r\n<Userdata>\r\n";
    SettingsButtons::SetUp();
  }
};

TEST_F(PortalPanelButtons, SwitchedOffPortalsButtonShowsDisabledAndTakesNoPress) {
  ASSERT_GE(P().portals.size(), 2u);
  v1::Portal* on = v1::PortalAt(0);
  v1::Portal* off = v1::PortalAt(1);
  ASSERT_EQ(on->host.displayName, u"Ravelo");
  ASSERT_EQ(off->host.displayName, u"Kaptero");
  // No search leaves the machine: without a connection a search only counts and marks itself.
  P().connection = 0;
  P().settings.askPortalSearch = 0;
  const v1::ImageButton* offButton = v1::FindImageButton(off->searchButton);
  const v1::ImageButton* onButton = v1::FindImageButton(on->searchButton);
  ASSERT_NE(offButton, nullptr);
  ASSERT_NE(onButton, nullptr);
  for (int i = 0; i < 100 && v1::FadeRunning(); ++i) Pump(20);

  // A pixel where the skin's normal and disabled faces differ tells which one is on screen.
  auto pixelOf = [](int image, int x, int y) {
    cairo_surface_t* s = gfx::ImageSurface(image);
    cairo_surface_flush(s);
    return gfx::BitmapPixels(s)[y * (gfx::BitmapPitch(s) / 4) + x] & 0xffffffu;
  };
  const auto& faces = offButton->images->pictures;
  int px = -1, py = -1;
  for (int y = 1; y < 18 && px < 0; ++y)
    for (int x = 1; x < 79 && px < 0; ++x)
      if (pixelOf(faces[v1::kDisabled], x, y) != pixelOf(faces[v1::kNormal], x, y)) px = x, py = y;
  ASSERT_GE(px, 0) << "the skin's disabled face looks like its normal one";
  int offX = 0, offY = 0, onX = 0, onY = 0;
  ASSERT_TRUE(v1::ControlDesktopOrigin(off->searchButton, offX, offY));
  ASSERT_TRUE(v1::ControlDesktopOrigin(on->searchButton, onX, onY));
  EXPECT_EQ(shot::ScreenPixel(offX + px, offY + py), pixelOf(faces[v1::kDisabled], px, py));
  EXPECT_EQ(shot::ScreenPixel(onX + px, onY + py), pixelOf(onButton->images->pictures[v1::kNormal], px, py));

  const int offSearches = off->searchCounter, onSearches = on->searchCounter;
  PressAndRelease(offX + 40, offY + 9, offX + 40, offY + 9);
  EXPECT_EQ(off->searchCounter, offSearches);
  // Pressed on the button and let go beside it: nothing either.
  PressAndRelease(onX + 40, onY + 9, onX + 200, onY + 9);
  EXPECT_EQ(on->searchCounter, onSearches);
  PressAndRelease(onX + 40, onY + 9, onX + 40, onY + 9);
  EXPECT_EQ(on->searchCounter, onSearches + 1);
  EXPECT_EQ(on->marks[0], 1);
  EXPECT_EQ(P().currentPortal, on);
  EXPECT_EQ(off->searchCounter, offSearches);
  gui::CloseWindow(window);
}

}  // namespace
}  // namespace v1test
