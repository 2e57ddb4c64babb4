/*
 * Builds the main window and keeps it laid out: title buttons, six main tabs, four pages, the
 * portal panels and the strip of search tabs. The record behind Main() holds the gadgets and sizes
 * that nearly everything here shares. Skin measures go through ComputeMainLayout into m.layout and
 * from there to the gadgets, so the skin must be taken before the layout and the layout computed
 * before anything is placed. Portals carry the state of the search tab in view, which
 * ShowSearchTab stores and swaps. Drawing of the strips is requested through redraw flags and done
 * later by RedrawChangedStrips.
 */
#include "vidrella1/ui/window/main_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <unordered_map>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/core/previews.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/core/settings1_file.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella1/ui/myvideos/my_videos_view.h"
#include "vidrella1/ui/player/playlist_view.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_change.h"
#include "vidrella1/ui/skin/skin_choice.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/skin/skin_tabs.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/window/internet_items.h"
#include "vidrella1/ui/window/window_chrome.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/settings_files.h"

namespace v1 {

namespace {

constexpr int kPanelTitle = 35;
constexpr int kPortalStripHeight = 105;
// The strip picture starts 13 pixels into this area and is 105 high, so 15 pixels of the body stay
// free below it.
constexpr int kPanelBody = 133;

// Room for the result count: 78 pixels in a window of the design width, growing with it.
int StatusTextWidth() { return std::max(40, Main().width - Main().layout.designWidth + 78); }
// Width of a search tab when no skin is loaded; with a skin, PlanSearchTabs decides the widths.
constexpr int kTabWidth = 110;

// The strip fills the space between the paging buttons: it begins at 44 and the right button at
// panel width - 77, which together take 121. A panel of 720 gives 599 pixels. The floor of 117
// keeps room for one tile.
int StripWidth() { return std::max(117, Main().layout.panelWidth - 121); }

// Centres the tiles, each taking 117 pixels with its gap, and shifts them 4 to the right. Five
// tiles in a strip of 599 leave 14 pixels, so the first starts at 14 / 2 + 4 = 11. Drawing and hit
// testing both use this value and must go on agreeing.
int StripLeft(int count) { return std::max(0, static_cast<int>(std::lround((StripWidth() - count * 117) * 0.5 + 4))); }

// Creates one portal's panel inside the gadget list that is open, which has to be the online
// page's scroll area. The container opens a list of its own, so the positions below count from the
// panel's corner until CloseGadgetList at the end.
void BuildPortalPanel(Portal& portal, int width) {
  const int w = width - 33;
  portal.panelOpen = portal.host.enabled ? 1 : 0;
  portal.container = gui::ContainerGadget(gui::kAny, 5, static_cast<int>(portal.panelTop), w, static_cast<int>(portal.panelHeight));
  gui::SetGadgetColor(portal.container, 0, gfx::Rgb(60, 10, 10));
  // The title bar's and the strip area's backgrounds first, so that the controls lie over them.
  const PanelBackground& back = PanelBackgrounds(w);
  portal.titleBack = gui::ImageGadget(gui::kAny, 0, 0, w, kPanelTitle, back.head);
  portal.bodyBack = gui::ImageGadget(gui::kAny, 0, kPanelTitle, w, kPanelBody, back.body);
  portal.nameLabel = gui::TextGadget(gui::kAny, 10, 11, 102, 15, portal.host.displayName);
  gui::SetGadgetFont(portal.nameLabel, u"Arial", 9, true);
  gui::SetGadgetColor(portal.nameLabel, gfx::Rgb(255, 255, 255));
  portal.searchLabel = gui::TextGadget(gui::kAny, 79, 11, 100, 15, T("VDL_SearchDP"));
  gui::SetGadgetColor(portal.searchLabel, gfx::Rgb(255, 255, 255));
  portal.searchField = gui::StringGadget(gui::kAny, 182, 9, 150, 17, u"");
  // Skin buttons: they fade between their pictures and take the press protocol of the main
  // window's buttons; the release over one starts its search.
  const MainWindow& m = Main();
  // Names the containers around the buttons from the outside in: the online page, its scroll area,
  // then this panel.
  const ControlPlace place{m.window, {m.pages[kTabOnline], m.onlinePage, portal.container}};
  portal.searchButton = CreateImageButton(gui::kAny, 335, 8, 80, 19, T("VDL_Search"), 0, 0, false);
  TrackControlPlace(portal.searchButton, place);
  // The advanced button exists only for a portal that offers an advanced search. Elsewhere
  // advancedButton stays unset, which is why its other uses test it first.
  if (portal.host.getPageSearchEx) {
    portal.advancedButton = CreateImageButton(gui::kAny, 417, 8, 100, 19, T("VDL_Advanced_search"), 0, 0, false);
    TrackControlPlace(portal.advancedButton, place);
  }
  portal.statusText = gui::TextGadget(gui::kAny, 529, 11, StatusTextWidth(), 15, u"");
  gui::SetGadgetColor(portal.statusText, gfx::Rgb(255, 255, 255));
  portal.toggleGadget = gui::ImageGadget(gui::kAny, width - 83, 9, 18, 18, PanelTogglePicture(portal.panelOpen != 0));
  portal.maximizeGadget = gui::ImageGadget(gui::kAny, width - 60, 9, 18, 18, EnlargePicture(false));
  // Both paging buttons start with their disabled pictures, since a new panel has no results to
  // page through yet.
  portal.backButton = gui::ImageGadget(gui::kAny, 2, kPanelTitle, 42, 131, PagingPictures(false, false).disabled);
  portal.stripImage = gfx::CreateImage(gfx::kAny, StripWidth(), kPortalStripHeight, gfx::Rgb(20, 20, 20));
  portal.stripGadget = gui::ImageGadget(gui::kAny, 44, kPanelTitle + 13, StripWidth(), kPortalStripHeight, portal.stripImage);
  // Mirrors the back button: at width - 77 and 42 wide it ends 2 pixels before the panel's right
  // edge, as the other starts 2 pixels after the left one.
  portal.moreButton = gui::ImageGadget(gui::kAny, width - 77, kPanelTitle, 42, 131, PagingPictures(true, false).disabled);
  ShowPanelBody(portal);
  // A switched-off portal keeps its panel, but its search field and buttons can't be used.
  if (!portal.host.enabled) {
    gui::DisableGadget(portal.searchField, true);
    SetButtonDisabled(portal.searchButton, 1);
    if (portal.advancedButton) SetButtonDisabled(portal.advancedButton, 1);
  }
  gui::CloseGadgetList();
}

// The strip's background: the panel's search-area body where the skin has one.
void DrawStripBackground(int width) {
  // The plain box comes first, so the strip is also cleared of its old tiles when the skin has no
  // body picture.
  gfx::Box(0, 0, width, kPortalStripHeight, gfx::Rgb(20, 20, 20));
  const int body = PanelBackgrounds(Main().layout.panelWidth - 33).body;
  // The strip gadget lies 44 pixels right of and 13 below the body picture's corner. Drawing the
  // body shifted back by the same amounts makes the two join without a seam, so these numbers must
  // follow the gadget's position.
  if (gfx::IsImage(body)) gfx::DrawImage(body, -44, -13);
}

// Redraws a portal's whole strip into its picture and then hands the picture to the gadget. If
// drawing can't start it leaves at once, and the strip and the result count stay as they were.
void DrawStrip(Portal& portal) {
  if (!gfx::StartDrawing(gfx::ImageOutput(portal.stripImage))) return;
  const int width = gfx::OutputWidth();
  DrawStripBackground(width);
  const int count = StripTiles();
  const int left = StripLeft(count);
  ResultItem* hover = nullptr;
  int hoverX = 0;
  // lastIndex is the last filled place and is -1 for an empty strip, so the loop then does
  // nothing. A place in between may be null and is left blank.
  for (int i = 0; i < count && i <= portal.lastIndex; ++i) {
    ResultItem* item = portal.shown[i];
    if (!item) continue;
    // The tile under the mouse is put aside and drawn after the others, so that nothing drawn for
    // a neighbour covers it.
    if (item == portal.hoverItem) {
      hover = item;
      hoverX = left + i * 117;
    } else {
      DrawListLine(item, left + i * 117, 1, false, portal.stripGadget, portal.stripImage, width, nullptr);
    }
  }
  if (hover) DrawListLine(hover, hoverX, 1, true, portal.stripGadget, portal.stripImage, width, nullptr);
  if (portal.lastIndex < 0) {
    // An empty strip shows the portal's logo, and why it is empty.
    if (portal.headerLogo && gfx::IsImage(portal.headerLogo))
      gfx::DrawAlphaImage(portal.headerLogo,
                          static_cast<int>(std::lround((width - gfx::ImageWidth(portal.headerLogo)) * 0.5)),
                          static_cast<int>(std::lround((kPortalStripHeight - gfx::ImageHeight(portal.headerLogo)) * 0.5)));
    gfx::DrawingMode(gfx::kModeTransparent);
    gfx::DrawingFont(UiFonts().arial7);
    Text status;
    gfx::Colour colour = gfx::Rgb(255, 0, 0);
    // The first reason that applies wins: no connection at all, then the portal's own fault, then
    // a running search, and last a search that ended without results. If none applies the text
    // stays empty and only the logo shows.
    if (portal.marks[0]) {
      status = T("VDL_No_Internet_Connection");
    } else if (portal.marks[2] == kFaultNoConnection) {
      status = T("VDL_Portal_No_Connection");
    } else if (portal.marks[2] == kFaultErrorAnswer) {
      status = T("VDL_Portal_Error_Answer");
    } else if (portal.marks[2] == kFaultNotAnswering) {
      status = T("VDL_Portal_Not_Answering");
    } else if (portal.searchState.load() == 1) {
      status = T("VDL_Loading");
      colour = gfx::Rgb(255, 50, 50);
    } else if (portal.threadHandle.load() == 1) {
      status = T("VDL_No_Videos_found");
    }
    gfx::DrawText((width - gfx::TextWidth(status)) / 2, 93, status, colour);
    if (!status.empty()) v2::TestDumpLine("v1-events.txt", u"strip " + portal.host.displayName + u" " + status);
    gfx::DrawingMode(gfx::kModeDefault);
  }
  gfx::StopDrawing();
  // The picture is given to the gadget only after drawing on it has been closed.
  gui::SetGadgetImage(portal.stripGadget, portal.stripImage);
  // The count is hidden by the setting as well as left unwritten, so an old number can't stay
  // visible once the option is off.
  if (P().settings.showNumber) gui::SetGadgetText(portal.statusText, ResultsStatusText(portal.resultCount));
  gui::HideGadget(portal.statusText, !P().settings.showNumber);
}

}  // namespace

// Finds the portal whose panel a gadget belongs to, or null if it belongs to none. The optional
// advanced button is compared only where it exists, so an unset number can't match.
Portal* PortalOfGadget(int gadget) {
  for (auto& p : P().portals)
    if (gadget == p->searchButton || (p->advancedButton && gadget == p->advancedButton) || gadget == p->stripGadget || gadget == p->searchField || gadget == p->backButton ||
        gadget == p->moreButton || gadget == p->toggleGadget || gadget == p->maximizeGadget)
      return p.get();
  return nullptr;
}

// Turns a point in the strip into the result drawn there, using the same count and left edge as
// DrawStrip. With the first tile at 11, x = 250 gives 239 / 117 = 2 with 5 over, so it hits the
// third tile, whose left edge 245 goes to tileX. The result can still be null where a place is
// empty.
ResultItem* TileAt(Portal& portal, int x, int y, int* tileX) {
  if (y < 1 || y > 104) return nullptr;
  const int count = StripTiles();
  const int left = StripLeft(count);
  // Points left of the first tile must go before the division: it rounds towards zero, so a small
  // negative distance would count as tile 0.
  if (x < left) return nullptr;
  const int index = (x - left) / 117;
  // Each step of 117 pixels holds a tile of 109 and a gap of 8. Remainders 109 to 116 lie in the
  // gap and hit nothing.
  if (index >= count || index > portal.lastIndex || (x - left) % 117 > 108) return nullptr;
  if (tileX) *tileX = left + index * 117;
  return portal.shown[index];
}

// Copies what the portal panels show now into the current tab, so that ShowSearchTab can bring it
// back later. It writes to whichever tab is current, so it has to run before currentTab changes.
void StorePortalStatesInTab() {
  SearchTab* tab = P().currentTab.load();
  if (!tab) return;
  for (auto& portal : P().portals)
    if (PortalTabState* s = StateOf(tab, portal.get())) {
      s->firstItem = portal->firstShown;
      s->fieldText = gui::GetGadgetText(portal->searchField);
      for (int i = 0; i < 3; ++i) s->marks[i] = portal->marks[i];
      s->searchState = portal->searchState.load();
      s->searchThread = portal->threadHandle.load();
      s->resultCount = portal->resultCount;
    }
  // An empty main field leaves the tab's caption alone, so clearing the field doesn't wipe the
  // tab's name.
  tab->caption = gui::GetGadgetText(Main().searchField).empty() ? tab->caption : gui::GetGadgetText(Main().searchField);
}

MainWindow& Main() {
  static MainWindow m;
  return m;
}

MainSkinMetrics& SkinMetrics() {
  static MainSkinMetrics m;
  return m;
}

// Works out all sizes from the skin's measures and the outer size, without touching a gadget. For
// a panel 720 wide and at most 568 high: the enlarged view is 687 wide with (687 - 94) / 113 = 5
// tiles a row, the list is 528 high with (528 - 60) / 115 = 4 rows, so a page holds 20 tiles, and
// the portal strip has (720 - 113) / 117 = 5 columns.
MainLayout ComputeMainLayout(const MainSkinMetrics& skin, int width, int height) {
  MainLayout l;
  l.border = static_cast<int>(std::lround((skin.leftSlice + skin.rightSlice) * 0.5));
  // The narrowest width the skin is designed for: both borders and 703 pixels between them.
  // CreateMainWindow and Reskin never make the window narrower than this.
  l.designWidth = 2 * l.border + 703;
  l.tabWidth = static_cast<int>(std::lround(width / 6.0));
  l.panelX = skin.panelX;
  l.panelY = skin.panelY;
  l.panelWidth = width - skin.panelX - skin.panelRightOffset;
  l.panelHeight = height - skin.panelY - skin.panelBottomOffset;
  // The list never gets lower than 528, even where the panel is, so there are always at least four
  // rows of tiles.
  l.listHeight = std::max(l.panelHeight - 40, 528);
  l.enlargedWidth = l.panelWidth - 33;
  l.myVideosWidth = l.enlargedWidth - 224;
  l.enlargedPerRow = (l.enlargedWidth - 94) / 113;
  l.myVideosPerRow = (l.myVideosWidth - 94) / 113;
  l.rows = (l.listHeight - 60) / 115;
  l.enlargedPerPage = l.enlargedPerRow * l.rows;
  l.myVideosPerPage = l.myVideosPerRow * l.rows;
  l.portalColumns = (l.panelWidth - 113) / 117;
  l.stripWidth = width - 2 * l.border - 29;
  return l;
}

// Keeps a control at its designed distance from the right edge. With a design width of 745, a
// control at 500 stands 245 from the right, so in a window 945 wide it moves to 700.
int RightAnchored(int skinX, int width, int designWidth) { return width - (designWidth - skinX); }

// The design width depends only on the skin's side slices, so zero can be passed for the window's
// size.
int MainDesignWidth() { return ComputeMainLayout(SkinMetrics(), 0, 0).designWidth; }

namespace {

void RepaintSettingsPicture(MainWindow& m);

constexpr int kTitleButton = 18;
constexpr int kStripRowHeight = 29;

// The three buttons keep to the right edge: the close button ends 6 pixels before it, and steps of
// 23 with a width of 18 leave 5 pixels between them.
void PlaceTitleButtons(MainWindow& m) {
  gui::ResizeGadget(m.closeButton.gadget, m.width - 24, 5, kTitleButton, kTitleButton);
  gui::ResizeGadget(m.maximizeButton.gadget, m.width - 47, 5, kTitleButton, kTitleButton);
  gui::ResizeGadget(m.minimizeButton.gadget, m.width - 70, 5, kTitleButton, kTitleButton);
}

void PlaceSearchControls(MainWindow& m) {
  const MainSkinMetrics& k = SkinMetrics();
  const int design = m.layout.designWidth;
  gui::ResizeGadget(m.searchField, RightAnchored(k.searchFieldX, m.width, design), k.searchFieldY, k.searchFieldWidth, 20);
  PlaceMainCommandButtons(m);
}

// The pages and the portal panels follow the panel rectangle.
void PlacePages(MainWindow& m) {
  const MainLayout& l = m.layout;
  for (int i = 0; i < 4; ++i) {
    // The online page starts lower than the others and is shorter by the same amount, so all four
    // end at the same bottom edge. The lower limit of 1 keeps a very small window from asking for
    // a zero or negative height.
    const int top = i == kTabOnline ? l.panelY + kOnlinePageOffset : l.panelY;
    const int height = i == kTabOnline ? l.panelHeight - kOnlinePageOffset : l.panelHeight;
    gui::ResizeGadget(m.pages[i], l.panelX, top, l.panelWidth, std::max(1, height));
  }
  gui::ResizeGadget(m.onlinePage, 0, 0, l.panelWidth, std::max(1, l.panelHeight - kOnlinePageOffset));
  gui::ResizeGadget(m.settingsArea, 0, 0, l.panelWidth, std::max(1, l.panelHeight));
  RepaintSettingsPicture(m);
  // The inner height is the stack of portal panels plus 50 pixels of free space below the last
  // one.
  gui::SetScrollAreaInnerSize(m.onlinePage, l.panelWidth - 23, m.stackHeight + 50);
  // At least one tile is kept for the strip and for the enlarged page, so neither count can drop
  // to zero in a narrow window.
  StripTiles() = std::max(1, l.portalColumns);
  PageTiles() = std::max(1, l.enlargedPerPage);
  PlaceEnlargedView(m);
  PlaceMyVideosPage(m);
  const int stripWidth = std::max(117, l.panelWidth - 121);
  for (auto& portal : P().portals) {
    // A portal without a panel has no gadgets to place; this is so while the window is still being
    // built.
    if (!portal->container) continue;
    gui::ResizeGadget(portal->container, -1, -1, l.panelWidth - 33, -1);
    gui::ResizeGadget(portal->statusText, 529, 11, StatusTextWidth(), 15);
    const PanelBackground& back = PanelBackgrounds(l.panelWidth - 33);
    gui::ResizeGadget(portal->titleBack, 0, 0, l.panelWidth - 33, kPanelTitle);
    gui::ResizeGadget(portal->bodyBack, 0, kPanelTitle, l.panelWidth - 33, kPanelBody);
    gui::SetGadgetImage(portal->titleBack, back.head);
    gui::SetGadgetImage(portal->bodyBack, back.body);
    gui::ResizeGadget(portal->toggleGadget, l.panelWidth - 83, -1, -1, -1);
    gui::ResizeGadget(portal->maximizeGadget, l.panelWidth - 60, -1, -1, -1);
    gui::ResizeGadget(portal->moreButton, l.panelWidth - 77, -1, -1, -1);
    // The strip's picture is made anew only when its width changed. The new one is blank, so the
    // portal is marked and the next RedrawChangedStrips fills it and puts it into the gadget.
    if (gfx::ImageWidth(portal->stripImage) != stripWidth) {
      gfx::FreeImage(portal->stripImage);
      portal->stripImage = gfx::CreateImage(gfx::kAny, stripWidth, kPortalStripHeight, gfx::Rgb(20, 20, 20));
      gui::ResizeGadget(portal->stripGadget, -1, -1, stripWidth, kPortalStripHeight);
      portal->redraw = 1;
    }
  }
  P().gridRedraw = 1;
}

// The settings page's texts stand on the skin's settings background in its text colour.
gfx::Colour SettingsTextColour() { return SkinLoaded() ? Skin().settingsText : gfx::Rgb(255, 255, 255); }

int Heading(int x, int y, int width, View text) {
  const int g = gui::TextGadget(gui::kAny, x, y, width, 17, text);
  gui::SetGadgetFont(g, u"Arial", 10, true);
  gui::SetGadgetColor(g, SettingsTextColour());
  return g;
}

constexpr int kSettingsPageWidth = 680, kSettingsPageHeight = 1000;

// The settings page's picture: the page colour, and over it the skin's settings background
// centred on the panel and repeated as a window's class brush repeats.
void ComposeSettingsPicture(MainWindow& m) {
  // Composed again for each new panel width or skin, always in the same picture, which is created
  // on the first call only.
  const gfx::Colour page = SkinLoaded() ? Skin().backgroundColour : gfx::Rgb(22, 22, 24);
  if (!gfx::IsImage(m.settingsPicture))
    m.settingsPicture = gfx::CreateImage(gfx::kAny, kSettingsPageWidth, kSettingsPageHeight, page);
  if (!gfx::StartDrawing(gfx::ImageOutput(m.settingsPicture))) return;
  gfx::Box(0, 0, kSettingsPageWidth, kSettingsPageHeight, page);
  // Without a skin, or for a skin without a usable settings background, the sizes below stay 0 and
  // the page shows just its plain colour. The size test also keeps the loops from stepping by
  // zero.
  const int back = SkinLoaded() && gfx::IsImage(Skin().settingsBackground) ? Skin().settingsBackground : 0;
  const int bw = back ? gfx::ImageWidth(back) : 0, bh = back ? gfx::ImageHeight(back) : 0;
  if (bw > 0 && bh > 0) {
    const int left = static_cast<int>(std::lround((m.layout.panelWidth - bw) * 0.5 - 11.5));
    // The columns start at or left of 0 and run through the centred position. For a panel of 723
    // and a picture 400 wide, left is 150, so the copies go to -250, 150 and 550 and cover the
    // page's full 680 pixels.
    for (int y = 0; y < kSettingsPageHeight; y += bh)
      for (int x = left - ((left + bw - 1) / bw) * bw; x < kSettingsPageWidth; x += bw) gfx::DrawImage(back, x, y);
  }
  gfx::StopDrawing();
}

// An option of the page: a check box standing on the page's picture. The captions are set
// small, so that the longest stays inside its column.
int Box(const MainWindow& m, int x, int y, int width, View text, uint8_t state) {
  const int g = gui::CheckBoxGadget(gui::kAny, x, y, width, 20, text);
  gui::SetGadgetFont(g, u"Arial", 8);
  gui::SetGadgetColor(g, SettingsTextColour());
  gui::SetGadgetState(g, state ? 1 : 0);
  // The box is registered with the page's picture so that it can be painted on it.
  // RepaintSettingsPicture passes the picture again whenever that has been composed anew.
  RegisterCustomControl(g, m.window, m.settingsPicture);
  return g;
}

// Fills the settings page from the current settings. It expects the page's scroll area as the open
// gadget list, and its own container has to be closed again at the end for the caller's closing
// calls to match.
void BuildSettingsPage(MainWindow& m) {
  const ProgramSettings& s = P().settings;
  SettingsBoxes& b = m.boxes;
  // Every control of the page stands in one container whose background is the page's picture,
  // so the skin's background lies behind the whole page, lists included.
  ComposeSettingsPicture(m);
  // The container is opened after the picture is composed, since it takes that picture as its
  // pattern on the next line.
  m.settingsPage = gui::ContainerGadget(gui::kAny, 0, 0, kSettingsPageWidth, kSettingsPageHeight);
  gui::SetGadgetPattern(m.settingsPage, m.settingsPicture);
  m.generalHeading = Heading(10, 10, 300, T("VDL_General"));
  b.showPreview = Box(m, 13, 43, 240, T("VDL_Show_Preview"), s.showPreview);
  b.showLength = Box(m, 13, 63, 240, T("VDL_Show_Length"), s.showLength);
  b.showViewers = Box(m, 13, 83, 240, T("VDL_Show_Viewers"), s.showViewers);
  b.showPlacement = Box(m, 13, 103, 240, T("VDL_Show_Placement"), s.showRanking);
  b.showClipPreview = Box(m, 13, 123, 240, T("VDL_Show_Clip_Preview"), s.showClipPreview);
  b.showName = Box(m, 303, 43, 200, T("VDL_Show_Name"), s.showName);
  b.showRating = Box(m, 303, 63, 200, T("VDL_Show_Rating"), s.showRating);
  b.showNumber = Box(m, 303, 83, 240, T("VDL_Show_Number"), s.showNumber);
  b.maximal100 = Box(m, 303, 103, 240, T("VDL_Maximal_100"), s.maxHundredResults);
  b.alwaysOnTop = Box(m, 303, 123, 235, T("VDL_AlwaysOnTop"), s.playersOnTop);
  m.skinsHeading = Heading(10, 183, 300, T("VDL_Skins"));
  m.skinPreview = gui::ImageGadget(gui::kAny, 13, 214, 156, 88, 0);
  m.skinList = gui::ListIconGadget(gui::kAny, 170, 214, 483, 88, T("VDL_Name"), 200, gui::kListFullRowSelect);
  gui::AddGadgetColumn(m.skinList, 1, T("VDL_Status"), 253);
  // The preview and the list both exist by now, which FillSkinList needs: it fills the one and
  // draws the current skin's preview into the other.
  FillSkinList();
  m.portalsHeading = Heading(10, 336, 300, T("VDL_Video_portals"));
  m.portalList = gui::ListIconGadget(gui::kAny, 13, 370, 530, 155, T("VDL_Video_portals"), 200, gui::kListFullRowSelect);
  gui::AddGadgetColumn(m.portalList, 1, T("VDL_User"), 150);
  gui::AddGadgetColumn(m.portalList, 2, T("VDL_Password"), 150);
  for (auto& portal : P().portals) {
    // The password is never shown, only one mark per character.
    const Text marks(portal->host.password.size(), u'\u25CF');
    const int row = gui::AddGadgetItem(m.portalList, -1, portal->host.displayName + u"\n" + portal->host.userName + u"\n" + marks,
                                       portal->logoImage);
    // Each row carries the address of its portal, so a click can be led back to it without
    // comparing names. The portal objects must therefore outlive the rows.
    gui::SetGadgetItemData(m.portalList, row, reinterpret_cast<intptr_t>(portal.get()));
  }
  m.languageHeading = Heading(10, 560, 300, T("VDL_Sprachauswahl"));
  m.languageList = gui::ListIconGadget(gui::kAny, 13, 594, 640, 155, T("VDL_Language"), 300, gui::kListFullRowSelect);
  gui::AddGadgetColumn(m.languageList, 1, T("VDL_Autor"), 308);
  m.channelsHeading = Heading(10, 788, 300, T("VDL_Channels"));
  m.settingsExplanation = gui::TextGadget(gui::kAny, 24, 827, 430, 60, T("VDL_Settings_Explanation"));
  gui::SetGadgetFont(m.settingsExplanation, u"Arial", 8);
  gui::SetGadgetColor(m.settingsExplanation, SettingsTextColour());
  CreateSettingsButtons(m, m.pages[kTabSettings], m.settingsArea);
  gui::CloseGadgetList();
}

// The options stand on the page's picture as it is now (a new skin, a new width).
void RepaintSettingsPicture(MainWindow& m) {
  // LayoutMainWindow and a change of skin both lead here, so the page may not exist yet; then
  // there is nothing to paint.
  if (!gui::IsGadget(m.settingsPage)) return;
  ComposeSettingsPicture(m);
  // The pattern is set again after composing, and after it the boxes get the picture, so page and
  // boxes show the same background.
  gui::SetGadgetPattern(m.settingsPage, m.settingsPicture);
  const SettingsBoxes& b = m.boxes;
  for (int g : {b.showPreview, b.showLength, b.showViewers, b.showPlacement, b.showClipPreview, b.showName, b.showRating,
                b.showNumber, b.maximal100, b.alwaysOnTop})
    if (gui::IsGadget(g)) SetControlsValueByKey(g, m.window, m.settingsPicture);
}

// The check boxes of the settings page back into the settings.
void TakeSettingsBoxes(const MainWindow& m) {
  ProgramSettings& s = P().settings;
  const SettingsBoxes& b = m.boxes;
  // A box that doesn't exist leaves its setting as it was instead of clearing it. The value stored
  // is always 0 or 1.
  auto state = [](int g, uint8_t& v) {
    if (gui::IsGadget(g)) v = gui::GetGadgetState(g) ? 1 : 0;
  };
  state(b.showPreview, s.showPreview);
  state(b.showLength, s.showLength);
  state(b.showViewers, s.showViewers);
  state(b.showPlacement, s.showRanking);
  state(b.showClipPreview, s.showClipPreview);
  state(b.showName, s.showName);
  state(b.showRating, s.showRating);
  state(b.showNumber, s.showNumber);
  state(b.maximal100, s.maxHundredResults);
  state(b.alwaysOnTop, s.playersOnTop);
  // Many of these options decide what is drawn on a tile, so everything in view is asked to
  // redraw.
  P().gridRedraw = 1;
}

}  // namespace

// Gives the language key of an option's caption, or an empty string for a gadget that isn't one of
// the option boxes. Boxes not yet created have the number 0 and are passed over, so gadget 0
// matches none of them.
const char* SettingsBoxKey(int gadget) {
  const SettingsBoxes& b = Main().boxes;
  const std::pair<int, const char*> boxes[] = {
      {b.showPreview, "VDL_Show_Preview"}, {b.showLength, "VDL_Show_Length"},   {b.showViewers, "VDL_Show_Viewers"},
      {b.showPlacement, "VDL_Show_Placement"}, {b.showClipPreview, "VDL_Show_Clip_Preview"},
      {b.showName, "VDL_Show_Name"},       {b.showRating, "VDL_Show_Rating"},   {b.showNumber, "VDL_Show_Number"},
      {b.maximal100, "VDL_Maximal_100"},   {b.alwaysOnTop, "VDL_AlwaysOnTop"}};
  for (const auto& [g, key] : boxes)
    if (g && g == gadget) return key;
  return "";
}

void TakeSettingsPage() {
  const MainWindow& m = Main();
  // The boxes are read when the page is left; a quit from the page leaves it too.
  if (gui::IsWindow(m.window) && m.currentMainTab == kTabSettings) TakeSettingsBoxes(m);
}

// Copies the window's place into the settings in memory; writing them to disk is left to
// SaveSettings. While the window is maximised only the rectangle to restore is stored, and the
// normal window values keep what they had before.
void KeepPlacementInSettings(const MainWindow& m) {
  ProgramSettings& s = P().settings;
  s.windowMaximized = m.maximized ? 1 : 0;
  if (m.maximized) {
    s.restoredX = m.restoredX;
    s.restoredY = m.restoredY;
    s.restoredWidth = m.restoredWidth;
    s.restoredHeight = m.restoredHeight;
  } else {
    s.windowX = m.x;
    s.windowY = m.y;
    s.windowWidth = m.width;
    s.windowHeight = m.height;
  }
}

namespace {

// Takes the loaded skin's measures and pictures into the shared metrics and picture sets. Without
// a skin everything keeps its present value, and so does each measure whose place the skin gives
// with no width.
void TakeSkin() {
  MainWindow& m = Main();
  if (!SkinLoaded()) return;
  const SkinRecord& s = Skin();
  MainSkinMetrics& k = SkinMetrics();
  k.leftSlice = gfx::ImageWidth(s.backgroundLeft);
  k.rightSlice = gfx::ImageWidth(s.backgroundRight);
  if (s.tabButtonHeight > 0) k.tabHeight = s.tabButtonHeight;
  k.panelX = s.panelItemX;
  k.panelY = s.panelItemY;
  k.panelRightOffset = s.panelItemRightOffset;
  k.panelBottomOffset = s.panelItemBottomOffset;
  k.ellipseWidth = s.ellipseWidth;
  k.ellipseHeight = s.ellipseHeight;
  if (s.searchFieldPos.w > 0) {
    k.searchFieldX = s.searchFieldPos.x;
    k.searchFieldY = s.searchFieldPos.y;
    k.searchFieldWidth = s.searchFieldPos.w;
  }
  if (s.searchButtonPos.w > 0) {
    k.searchButtonX = s.searchButtonPos.x;
    k.buttonY = s.searchButtonPos.y;
  }
  if (s.downloadsButtonPos.w > 0) k.downloadsButtonX = s.downloadsButtonPos.x;
  WindowPictures& pics = Pictures();
  // The title-bar pictures of the skin come as active (pressed), inactive, over.
  auto take = [](PictureSet& set, const std::array<int, 3>& skin) {
    // The inactive picture is the one a skin must have; without it the old set stays whole. A
    // missing pressed or over picture is replaced by the inactive one, so a skin with only that
    // picture still gives a complete set.
    if (skin[1]) set = PictureSet{skin[1], skin[2] ? skin[2] : skin[1], skin[0] ? skin[0] : skin[1], skin[1]};
  };
  take(pics.close, s.closeButton);
  take(pics.minimize, s.minimizeButton);
  take(pics.maximize, s.maximizeButton);
  take(pics.restore, s.restoreButton);
  // The tab pictures are drawn for the window's width, so they must wait until it is known. On the
  // first call from CreateMainWindow it is still 0 and they are left out, which is why that method
  // takes the skin a second time.
  if (m.width > 0 && RenderTabButtons(m.width, 1))
    for (int i = 0; i < 6; ++i) {
      const auto& t = MainTabs().pictures[i];
      if (t[0]) pics.mainTabs[i] = PictureSet{t[0], t[1] ? t[1] : t[0], t[2] ? t[2] : t[0], t[0]};
    }
  if (s.eyeImage) LocalFilePictures().eye = s.eyeImage;
}

// The skin's background composed for the window's size, drawn behind every gadget; `force`
// for a new window, otherwise only a new size draws it again (a move keeps it).
void ComposeBackground(MainWindow& m, int force) {
  if (!SkinLoaded() || !gui::IsWindow(m.window)) return;
  ComposeMainBackground(m.width, m.height, force);
  if (gfx::IsImage(MainBackground().image)) gui::SetWindowBackground(m.window, MainBackground().image, false);
  // The enlarged view's paging buttons stand on its preview area at the new size.
  RebuildStripImages(PreviewStripPicture(m.layout.enlargedWidth, m.layout.listHeight));
}

// The pages stand on the skin's background colour.
void ColourPages(MainWindow& m) {
  const gfx::Colour colour = SkinLoaded() ? Skin().backgroundColour : gfx::Rgb(35, 35, 40);
  for (int page : m.pages)
    if (gui::IsGadget(page)) gui::SetGadgetColor(page, 0, colour);
}

// A new skin: its pictures and measures, then the window laid out again with them.
void Reskin() {
  MainWindow& m = Main();
  // The skin is taken while m.width still holds the real width, because the tab pictures are drawn
  // for it. Only afterwards may the width be cleared.
  TakeSkin();
  SetDesignWidth(MainDesignWidth());
  // The rectangle is saved first since the next step destroys the width. LayoutMainWindow returns
  // without doing anything when the rectangle is unchanged, so without the 0 a skin change at the
  // same size would move nothing.
  const int x = m.x, y = m.y, w = m.width, h = m.height;
  m.width = 0;  // forces the layout
  // A new skin may be designed wider than the window is now; the window then grows to that width.
  LayoutMainWindow(x, y, std::max(w, MainDesignWidth()), h);
  // Clearing shown drops the old skin's picture numbers before the new pictures are put up.
  for (PictureControl* c : {&m.closeButton, &m.minimizeButton, &m.maximizeButton}) c->shown = 0;
  ShowPicture(m.closeButton, Pictures().close.normal);
  ShowPicture(m.minimizeButton, Pictures().minimize.normal);
  ShowPicture(m.maximizeButton, m.maximized ? Pictures().restore.normal : Pictures().maximize.normal);
  for (PictureControl& c : m.mainTabs) c.shown = 0;
  PlaceMainTabButtons();
  ColourPages(m);
  // The settings page takes the new skin's background and text colour.
  RepaintSettingsPicture(m);
  const SettingsBoxes& box = m.boxes;
  for (int g : {box.showPreview, box.showLength, box.showViewers, box.showPlacement, box.showClipPreview, box.showName, box.showRating,
                box.showNumber, box.maximal100, box.alwaysOnTop, m.generalHeading, m.skinsHeading, m.portalsHeading,
                m.languageHeading, m.channelsHeading, m.settingsExplanation})
    if (gui::IsGadget(g)) gui::SetGadgetColor(g, SettingsTextColour());
  FillSkinList();
  BuildInternetCells();
}

}  // namespace

// Builds the window hidden and returns its number, or 0 if it couldn't be opened. Every container
// opens a gadget list that has to be closed again, so the order of the closing calls decides which
// parent a gadget gets.
int CreateMainWindow(int x, int y, int width, int height, bool centred) {
  Program& p = P();
  MainWindow& m = Main();
  LoadUiFonts();
  // Needed before the window opens, because the smallest width allowed comes from the skin's
  // slices.
  TakeSkin();
  PlainPictures();
  LoadTilePictures(p.programFolder);
  const MainSkinMetrics& k = SkinMetrics();
  // The settings keep the outer rectangle as it was laid out, so it is opened as it stands.
  const int outerWidth = std::max(width, MainDesignWidth()), outerHeight = std::max(height, 360);
  // The centred place is worked out here rather than left to the toolkit, which would only
  // place the window once it shows: every layout until then would move it to the corner.
  if (centred) {
    // In a work area 1920 wide a window of 1000 goes to 460. A window larger than the area is put
    // at the area's own corner, so its title bar stays reachable.
    const gui::Rect area = gui::WorkArea(0);
    x = area.x + std::max(0, (area.width - outerWidth) / 2);
    y = area.y + std::max(0, (area.height - outerHeight) / 2);
  }
  const unsigned flags = gui::kWindowBorderless | gui::kWindowInvisible;
  m.window = gui::OpenWindow(gui::kAny, x, y, outerWidth, outerHeight, kMainWindowTitle, flags);
  if (!m.window) return 0;
  p.mainWindow = m.window;
  // The position is read back from the opened window, so the record holds where it really stands
  // and not only what was asked for.
  m.x = gui::WindowX(m.window);
  m.y = gui::WindowY(m.window);
  m.width = outerWidth;
  m.height = outerHeight;
  m.restoredX = m.x;
  m.restoredY = m.y;
  m.restoredWidth = m.width;
  m.restoredHeight = m.height;
  // The rectangle passed in is then already the maximised one. Only the rectangle to go back to is
  // replaced, with the same lower limits as the window itself.
  if (p.settings.windowMaximized) {
    // Restoring later goes back to the rectangle kept from the last session.
    m.maximized = 1;
    m.restoredX = p.settings.restoredX;
    m.restoredY = p.settings.restoredY;
    m.restoredWidth = std::max(p.settings.restoredWidth, MainDesignWidth());
    m.restoredHeight = std::max(p.settings.restoredHeight, 360);
  }
  m.layout = ComputeMainLayout(k, m.width, m.height);
  SetDesignWidth(m.layout.designWidth);
  // Now that the width is known this second call can draw the main tabs' pictures. The gadgets
  // created below take their pictures from these sets.
  TakeSkin();
  PlainPictures();
  gui::SetWindowColor(m.window, SkinLoaded() ? Skin().backgroundColour : gfx::Rgb(35, 35, 40));
  ComposeBackground(m, 1);
  gui::SetWindowShapeRoundRect(m.window, k.ellipseWidth, k.ellipseHeight);
  gui::EnableWindowDrop(m.window, true, true);
  gui::UseGadgetList(m.window);
  m.titleLabel = gui::TextGadget(gui::kAny, 12, 8, 300, 20, kMainWindowTitle);
  gui::SetGadgetFont(m.titleLabel, u"Arial", 10, true);
  gui::SetGadgetColor(m.titleLabel, gfx::Rgb(255, 255, 255));
  const WindowPictures& pics = Pictures();
  m.closeButton.gadget = gui::ImageGadget(gui::kAny, 0, 5, kTitleButton, kTitleButton, pics.close.normal);
  m.maximizeButton.gadget = gui::ImageGadget(gui::kAny, 0, 5, kTitleButton, kTitleButton,
                                             m.maximized ? pics.restore.normal : pics.maximize.normal);
  m.minimizeButton.gadget = gui::ImageGadget(gui::kAny, 0, 5, kTitleButton, kTitleButton, pics.minimize.normal);
  m.closeButton.shown = pics.close.normal;
  m.maximizeButton.shown = m.maximized ? pics.restore.normal : pics.maximize.normal;
  m.minimizeButton.shown = pics.minimize.normal;
  // Created with a dummy place and size; PlaceSearchControls sets the real ones just below.
  m.searchField = gui::StringGadget(gui::kAny, 0, 0, 10, 20, u"");
  CreateMainCommandButtons(m);
  PlaceTitleButtons(m);
  PlaceSearchControls(m);
  m.tabStrip = gui::ContainerGadget(gui::kAny, m.layout.border, k.tabHeight + 60, m.width - 2 * m.layout.border,
                                    kStripRowHeight);
  // Closes the tab strip's container, so that the main tabs become children of the window and not
  // of the strip.
  gui::CloseGadgetList();
  for (int i = 0; i < 6; ++i)
    m.mainTabs[i].gadget = gui::ImageGadget(gui::kAny, i * m.layout.tabWidth, 60, m.layout.tabWidth, k.tabHeight,
                                            pics.mainTabs[i].normal);

  // Page 0: the portal panels in a scroll area; the plug-in list decides its inner height.
  const MainLayout& l = m.layout;
  m.pages[kTabOnline] = gui::ContainerGadget(gui::kAny, l.panelX, l.panelY + kOnlinePageOffset, l.panelWidth,
                                             std::max(1, l.panelHeight - kOnlinePageOffset));
  const Text pluginsFolder = p.programFolder + u"plugins/";
  auto bytes = sys::ReadFileBytes(pluginsFolder + p.pluginListName, 1 << 20);
  // A plug-in list that can't be read counts as an empty one and doesn't stop the window from
  // opening.
  std::vector<v2::PluginListLine> shipped = bytes ? v2::ParsePluginList(*bytes, pluginsFolder) : std::vector<v2::PluginListLine>{};
  // Must come before the scroll area and the panels: the height returned here sets the area's
  // inner height.
  m.stackHeight = ReadPluginList(shipped);
  StripTiles() = std::max(1, l.portalColumns);
  PageTiles() = std::max(1, l.enlargedPerPage);
  m.onlinePage = gui::ScrollAreaGadget(gui::kAny, 0, 0, l.panelWidth, std::max(1, l.panelHeight - kOnlinePageOffset),
                                       l.panelWidth - 23, m.stackHeight + 50, 30);
  for (auto& portal : p.portals) BuildPortalPanel(*portal, l.panelWidth);
  // Closes only the scroll area. The enlarged view is then built beside it on the same page, so
  // that one can be hidden while the other shows.
  gui::CloseGadgetList();
  BuildEnlargedView(m);
  gui::CloseGadgetList();

  // Page 1: my videos (the favourites fill it), page 2: settings, page 3: internet.
  m.pages[kTabMyVideos] = gui::ContainerGadget(gui::kAny, l.panelX, l.panelY, l.panelWidth, l.panelHeight);
  BuildMyVideosPage(m, m.pages[kTabMyVideos]);
  m.pages[kTabSettings] = gui::ContainerGadget(gui::kAny, l.panelX, l.panelY, l.panelWidth, l.panelHeight);
  m.settingsArea = gui::ScrollAreaGadget(gui::kAny, 0, 0, l.panelWidth, l.panelHeight, 680, 1000, 30);
  BuildSettingsPage(m);
  // Two lists are open here, the settings scroll area and the page around it, and each needs its
  // own closing call.
  gui::CloseGadgetList();
  gui::CloseGadgetList();
  m.pages[kTabInternet] = gui::ContainerGadget(gui::kAny, l.panelX, l.panelY, l.panelWidth, l.panelHeight);
  // The grid of internet items is centred in the panel when the window is built; the cells
  // themselves come from BuildInternetCells.
  m.internetGrid = gui::ContainerGadget(gui::kAny, static_cast<int>((l.panelWidth - 665) * 0.5 - 11.5), 0, 700, 700);
  gui::CloseGadgetList();
  gui::CloseGadgetList();
  RenderInternetTabItems();
  BuildInternetCells();
  ColourPages(m);

  gui::AddKeyboardShortcut(m.window, 0xff0d, 0, 0);
  gui::AddKeyboardShortcut(m.window, 0xffbe, 0, 1000);
  gui::AddKeyboardShortcut(m.window, 't', gui::kModControl, 1001);
  // The first search tab has to exist before the strip is laid out, since the strip is drawn from
  // the list of tabs.
  OpenSearchTab(Text(), 0, 1);
  LayoutSearchTabs();
  // A restart from the other generation's skin choice comes back on the settings page.
  m.currentMainTab = kTabOnline;
  // The current tab was set to the online page just before, so this first switch never counts as
  // leaving the settings page and doesn't read the boxes or save.
  SwitchMainTab(p.settings.guiSettingsTaken ? kTabSettings : kTabOnline);
  ShowAboutBox();
  // Registered only at the end, when all the gadgets Reskin works on have been created.
  AddReskinStep(Reskin);
  // Every change of the favourites reaches the open playlists and the category rows.
  Favs().refreshPlaylistView = RefreshPlaylistView;
  Favs().redrawCategoryList = [] { RenderCategoryList(0); };
  return m.window;
}

// Centres the row of six tabs, because six rounded widths seldom add up to the window's width. At
// 1000 each tab is 167 wide, the row is 1002, and it starts at -1, so one pixel is cut off on
// either side.
int PlaceMainTabButtons() {
  MainWindow& m = Main();
  const WindowPictures& pics = Pictures();
  const int tab = m.layout.tabWidth;
  const int left = static_cast<int>(std::lround((m.width - 6 * tab) * 0.5));
  for (int i = 0; i < 6; ++i) {
    gui::ResizeGadget(m.mainTabs[i].gadget, left + i * tab, 60, tab, SkinMetrics().tabHeight);
    ShowPicture(m.mainTabs[i], i == m.currentMainTab ? pics.mainTabs[i].pressed : pics.mainTabs[i].normal);
  }
  return 0;
}

// Shows one page and hides the other three. Only 0 to 3 have a page; any other number changes
// nothing, and that includes the last two of the six main tabs.
void SwitchMainTab(int tab) {
  MainWindow& m = Main();
  if (tab < 0 || tab > 3) return;
  const int old = m.currentMainTab;
  if (old == kTabSettings && tab != kTabSettings) {
    // Leaving the settings page is the moment its boxes take effect. They and the window's place
    // must be in the settings before SaveSettings writes them.
    TakeSettingsBoxes(m);
    KeepPlacementInSettings(m);
    SaveSettings();
  }
  if (tab != old) HideHoverWindow();
  m.currentMainTab = tab;
  for (int i = 0; i < 4; ++i) gui::HideGadget(m.pages[i], i != tab);
  // The search tabs belong to the online page, but their strip is not inside it, so it has to be
  // hidden separately.
  gui::HideGadget(m.tabStrip, tab != kTabOnline);
  PlaceMainTabButtons();
}

void TakeSettingsBeforeQuit() {
  MainWindow& m = Main();
  if (m.currentMainTab == kTabSettings) TakeSettingsBoxes(m);
}

// Moves and sizes the window with everything in it; kKeepValue for an argument keeps the present
// value. It returns 0 in every case, so the result says nothing about whether anything changed.
int LayoutMainWindow(int x, int y, int width, int height) {
  MainWindow& m = Main();
  if (!gui::IsWindow(m.window)) return 0;
  if (x == kKeepValue) x = m.x;
  if (y == kKeepValue) y = m.y;
  if (width == kKeepValue) width = m.width;
  if (height == kKeepValue) height = m.height;
  // An unchanged rectangle ends the call before the costly composing and placing. A caller that
  // needs a new layout at the same size has to alter the record first, as Reskin does.
  if (x == m.x && y == m.y && width == m.width && height == m.height) return 0;
  m.x = x;
  m.y = y;
  m.width = width;
  m.height = height;
  // The placing methods below read the width and layout from the record and take no sizes of their
  // own, so both must be up to date first.
  m.layout = ComputeMainLayout(SkinMetrics(), width, height);
  gui::ResizeWindow(m.window, x, y, width, height);
  ComposeBackground(m, 0);
  gui::SetWindowShapeRoundRect(m.window, SkinMetrics().ellipseWidth, SkinMetrics().ellipseHeight);
  gui::ResizeGadget(m.tabStrip, m.layout.border, SkinMetrics().tabHeight + 60, width - 2 * m.layout.border, kStripRowHeight);
  PlaceTitleButtons(m);
  PlaceSearchControls(m);
  PlaceMainTabButtons();
  PlacePages(m);
  KeepPlacementInSettings(m);
  return 0;
}

namespace {

// Lays the window out maximised or restored, keeps its placement, and shows the maximise
// button's picture for the other way.
void PlaceMainWindow(MainWindow& m, bool maximized, int x, int y, int width, int height) {
  // Set before the layout, because LayoutMainWindow keeps the placement itself. With the old value
  // it would store the maximised rectangle as the normal window's place.
  m.maximized = maximized ? 1 : 0;
  LayoutMainWindow(x, y, width, height);
  // Needed although the layout does the same: that returns early for an unchanged rectangle, and
  // the maximised state would then not reach the settings.
  KeepPlacementInSettings(m);
  ShowPicture(m.maximizeButton, maximized ? Pictures().restore.normal : Pictures().maximize.normal);
  gui::RedrawWindow(m.window);
}

}  // namespace

// Goes one way only: it fills the work area of the monitor the window is on. The way back to the
// kept rectangle is RelayoutMainWindow.
void ToggleMainWindowMaximized() {
  MainWindow& m = Main();
  if (!gui::IsWindow(m.window)) return;
  // The rectangle to restore is taken only from a normal window. A second call while maximised, or
  // one from a minimised window, must not replace it.
  if (!m.maximized && !gui::WindowMinimized(m.window)) {
    m.restoredX = m.x;
    m.restoredY = m.y;
    m.restoredWidth = m.width;
    m.restoredHeight = m.height;
  }
  const gui::Rect area = gui::WorkArea(gui::WindowMonitor(m.window));
  PlaceMainWindow(m, true, area.x, area.y, area.width, area.height);
}

void RelayoutMainWindow() {
  MainWindow& m = Main();
  if (!gui::IsWindow(m.window)) return;
  PlaceMainWindow(m, false, m.restoredX, m.restoredY, m.restoredWidth, m.restoredHeight);
}

// Frees the old cells and makes them anew, so it can be called again after each change of skin. A
// slot without an item or picture stays empty, with no gadget.
void BuildInternetCells() {
  MainWindow& m = Main();
  if (!gui::IsGadget(m.internetGrid)) return;
  const SkinRecord& k = Skin();
  gui::OpenGadgetList(m.internetGrid);
  for (int n = 0; n < kInternetCells; ++n) {
    PictureControl& c = m.internetCells[n];
    if (c.gadget) gui::FreeGadget(c.gadget);
    c = PictureControl{};
    const int picture = k.internetItemInactive[static_cast<size_t>(n)];
    if (!InternetItemOfSlot(n) || !gfx::IsImage(picture)) continue;
    // Two columns 340 apart and rows 65 apart, with the first row 25 down. Slot 5 is in the second
    // column of the third row, at 340, 2 * 65 + 25 = 155.
    c.gadget = gui::ImageGadget(gui::kAny, (n % 2) * 340, (n / 2) * 65 + 25, 150, 40, picture);
    c.shown = picture;
  }
  gui::CloseGadgetList();
}

// Sets the page's headings and column titles again in the current language. The option boxes are
// not handled here; SettingsBoxKey gives the key for their captions.
void RelabelSettingsPage() {
  const MainWindow& m = Main();
  const std::pair<int, const char*> labels[] = {
      {m.generalHeading, "VDL_General"},       {m.skinsHeading, "VDL_Skins"},
      {m.portalsHeading, "VDL_Video_portals"}, {m.languageHeading, "VDL_Sprachauswahl"},
      {m.channelsHeading, "VDL_Channels"},     {m.settingsExplanation, "VDL_Settings_Explanation"}};
  for (const auto& [gadget, key] : labels)
    if (gadget && gui::IsGadget(gadget)) gui::SetGadgetText(gadget, T(key));
  const std::tuple<int, int, const char*> columns[] = {
      {m.portalList, 0, "VDL_Video_portals"}, {m.portalList, 1, "VDL_User"},   {m.portalList, 2, "VDL_Password"},
      {m.skinList, 0, "VDL_Name"},            {m.skinList, 1, "VDL_Status"},   {m.languageList, 0, "VDL_Language"},
      {m.languageList, 1, "VDL_Autor"}};
  for (const auto& [gadget, column, key] : columns)
    if (gadget && gui::IsGadget(gadget)) gui::SetGadgetColumnTitle(gadget, column, T(key));
}

// Rebuilds the list in the order of SkinList, so a row's number is also the skin's index.
// ChooseSkinFromList and the preview rely on that.
void FillSkinList() {
  MainWindow& m = Main();
  if (!gui::IsGadget(m.skinList)) return;
  gui::ClearGadgetItems(m.skinList);
  const std::vector<SkinListEntry>& list = SkinList();
  for (size_t i = 0; i < list.size(); ++i) {
    const bool current = static_cast<int>(i) == CurrentSkinIndex();
    const int row = gui::AddGadgetItem(m.skinList, -1, list[i].displayName + u"\n" + T(current ? "VDL_aktiv" : "VDL_inaktiv"));
    // A skin that can't be chosen stays in the list but is greyed; ChooseSkinFromList refuses it.
    if (!list[i].selectable) gui::SetGadgetItemColor(m.skinList, row, gfx::Rgb(200, 200, 200));
  }
  if (CurrentSkinIndex() >= 0) {
    gui::SetGadgetState(m.skinList, CurrentSkinIndex());
    ShowSkinPreview(CurrentSkinIndex());
  }
}

void ShowSkinPreview(int index) {
  MainWindow& m = Main();
  const std::vector<SkinListEntry>& list = SkinList();
  if (!gui::IsGadget(m.skinPreview) || index < 0 || index >= static_cast<int>(list.size())) return;
  // One picture is created on first use and drawn over for every later skin, so choosing skins
  // doesn't pile up images.
  static int picture = 0;
  if (!picture) picture = gfx::CreateImage(gfx::kAny, 156, 88);
  if (!gfx::StartDrawing(gfx::ImageOutput(picture))) return;
  gfx::Box(0, 0, 156, 88, gfx::Rgb(255, 255, 255));
  gfx::OutlineBox(0, 0, 156, 88, gfx::Rgb(0, 0, 0));
  const int preview = list[static_cast<size_t>(index)].previewImage;
  if (gfx::IsImage(preview))
    gfx::DrawImage(preview, 78 - gfx::ImageWidth(preview) / 2, 44 - gfx::ImageHeight(preview) / 2);
  gfx::StopDrawing();
  gui::SetGadgetImage(m.skinPreview, picture);
}

bool ChooseSkinFromList(int index) {
  Program& p = P();
  MainWindow& m = Main();
  const std::vector<SkinListEntry>& list = SkinList();
  // Choosing the skin already in use is refused like a wrong index, so nothing is loaded or
  // restarted for it.
  if (index < 0 || index >= static_cast<int>(list.size()) || index == CurrentSkinIndex()) return false;
  const SkinListEntry& e = list[static_cast<size_t>(index)];
  if (!e.selectable) return false;
  if (e.generation == 0) {
    if (!ChooseSkinEntry(index)) return false;
    // Only the status column changes: the chosen row becomes active and all the others inactive.
    for (int row = 0; row < gui::CountGadgetItems(m.skinList); ++row)
      gui::SetGadgetItemText(m.skinList, row, T(row == index ? "VDL_aktiv" : "VDL_inaktiv"), 1);
    return true;
  }
  // A skin of the other generation: that program starts with it and this window's place.
  const v2::GuiSettings g = v2::settings::RestartHandOver(e.folder, {m.x, m.y, m.width, m.height}, m.maximized,
                                                          p.uiLanguageCode);
  if (!v2::settings::WriteGuiSettings(p.dataFolder, g))
    std::fprintf(stderr, "Vidrella: guisettings.dat could not be written; restarting without the hand-over\n");
  RequestQuit(2);
}

// Tests the mouse as a rectangle without size against two areas side by side: a text of 265 by 14,
// and directly to its right one of 73 by 19. Both keep their distance from the window's right
// edge.
bool OverAdvertisement(int x, int y, int width, int designWidth, int textX, int textY) {
  const int left = RightAnchored(textX, width, designWidth);
  return RectsOverlap(x, y, 0, 0, left + 265, textY, 73, 19) || RectsOverlap(x, y, 0, 0, left, textY, 265, 14);
}

// Lists the parts of a picture that differ from the pixel at x, y, as runs one pixel high. With K
// for that colour, a row K K A A K A gives two runs: start 2 with width 2, and start 5 with width
// 1. The list is empty without a surface, for a point outside the picture, or if every pixel has
// that colour.
std::vector<gui::Rect> RegionFromBitmapMask(int image, int x, int y) {
  std::vector<gui::Rect> runs;
  cairo_surface_t* s = gfx::ImageSurface(image);
  if (!s) return runs;
  const int w = gfx::ImageWidth(image), h = gfx::ImageHeight(image);
  if (x < 0 || y < 0 || x >= w || y >= h) return runs;
  // Cairo wants a surface flushed before its pixels are read directly, or drawing still pending
  // could be missed.
  cairo_surface_flush(s);
  const uint32_t* px = gfx::BitmapPixels(s);
  // The pitch is given in bytes and a pixel takes four, so dividing gives the step from row to row
  // in pixels.
  const int pitch = gfx::BitmapPitch(s) / 4;
  const uint32_t key = px[y * pitch + x];
  for (int row = 0; row < h; ++row) {
    const uint32_t* line = px + row * pitch;
    for (int col = 0; col < w;) {
      if (line[col] == key) {
        ++col;
        continue;
      }
      const int start = col;
      while (col < w && line[col] != key) ++col;
      runs.push_back({start, row, col - start, 1});
    }
  }
  return runs;
}

int ShapeWindowAtPixel(int window, int image, int x, int y) {
  if (!gui::IsWindow(window) || !gfx::IsImage(image)) return 0;
  // An empty region means a point outside the picture or a picture of one colour. The first would
  // make the pixel read below go out of range, the second would leave no window to see.
  if (RegionFromBitmapMask(image, x, y).empty()) return 0;
  cairo_surface_t* s = gfx::ImageSurface(image);
  const int pitch = gfx::BitmapPitch(s) / 4;
  // Cairo keeps colours multiplied by their alpha. The mask gets the plain colour, with the alpha
  // bits cut off on the next line.
  const gfx::Colour key = gfx::UnpremultiplyPixel(gfx::BitmapPixels(s)[y * pitch + x]);
  gui::SetWindowShapeMask(window, image, static_cast<int64_t>(key & 0xffffff));
  gui::SetWindowBackground(window, image, false);
  return 1;
}

int ShapeWindowToBitmap(int window, int image) { return ShapeWindowAtPixel(window, image, 0, 0); }

// Throws away all tab gadgets and builds the strip anew from the list of tabs. tabGadgets and
// tabPlaces are filled in step, so one slot number fits both; PressCloseMark depends on this.
void LayoutSearchTabs(bool keepLastVisible) {
  MainWindow& m = Main();
  for (auto& [gadget, tab] : m.tabGadgets) gui::FreeGadget(gadget);
  m.tabGadgets.clear();
  m.tabPlaces.clear();
  // Only the pictures made here for the plain look are freed, and only after the gadgets that
  // showed them are gone.
  for (int image : m.plainTabImages) gfx::FreeImage(image);
  m.plainTabImages.clear();
  std::vector<SearchTab*> tabs;
  for (auto& tab : P().tabs) tabs.push_back(tab.get());
  gui::OpenGadgetList(m.tabStrip);
  if (SkinLoaded()) {
    const StripLayout plan = PlanSearchTabs(static_cast<int>(tabs.size()), m.width, m.layout.border, keepLastVisible,
                                            m.firstVisibleTab);
    // The plan may move the first visible tab, for instance to show the last one. It is kept so
    // that the next layout starts from the same scroll position.
    m.firstVisibleTab = plan.firstVisible;
    m.closeMarks = plan.closeMarks;
    for (const TabPlace& place : plan.places) {
      if (place.index < 0 || place.index >= static_cast<int>(tabs.size())) continue;
      SearchTab* tab = tabs[static_cast<size_t>(place.index)];
      const bool current = tab == P().currentTab.load();
      // The caption is rendered before its pictures are fetched, so the new gadget shows the
      // present text and width. Only the current tab can have a close mark.
      RenderSearchTabCaption(tab, place.left, place.width, current && plan.closeMarks);
      const TabPictures& pics = PicturesOf(tab);
      m.tabGadgets.push_back(
          {gui::ImageGadget(gui::kAny, place.left, 0, place.width, kStripRowHeight, current ? pics.active : pics.normal), tab});
      m.tabPlaces.push_back({place.left, place.width});
    }
    PlaceStripControls(plan.scrolling != 0, plan.visibleTabs, static_cast<int>(tabs.size()), plan.addTabX);
  } else {
    // With a single tab there is no close mark in the plain look.
    m.closeMarks = tabs.size() > 1;
    int x = 0;
    for (SearchTab* tab : tabs) {
      const bool current = tab == P().currentTab.load();
      // Each plain tab is its own picture, 110 wide and 2 pixels from the next, so the third
      // starts at 224. The caption is shortened letter by letter until it fits into 90 pixels,
      // which leaves room for the mark.
      const int img = gfx::CreateImage(gfx::kAny, kTabWidth, 22, current ? gfx::Rgb(150, 20, 20) : gfx::Rgb(70, 70, 75));
      if (gfx::StartDrawing(gfx::ImageOutput(img))) {
        gfx::DrawingMode(gfx::kModeTransparent);
        gfx::DrawingFont(UiFonts().arial8);
        Text caption = tab->caption.empty() ? T("VDL_Unnamed") : tab->caption;
        while (!caption.empty() && gfx::TextWidth(caption) > kTabWidth - 20) caption.pop_back();
        gfx::DrawText(4, 4, caption, gfx::Rgb(255, 255, 255));
        if (current && m.closeMarks) gfx::DrawText(kTabWidth - 14, 4, u"x", gfx::Rgb(255, 255, 255));
        gfx::StopDrawing();
      }
      m.plainTabImages.push_back(img);
      m.tabGadgets.push_back({gui::ImageGadget(gui::kAny, x, 0, kTabWidth, 22, img), tab});
      m.tabPlaces.push_back({x, kTabWidth});
      x += kTabWidth + 2;
    }
  }
  gui::CloseGadgetList();
}

// The mark's area counts from the tab's right edge, and its right and lower limits lie outside it.
// For a tab 110 wide it covers x from 94 to 105 and y from 3 to 15.
bool InCloseMark(int tabWidth, int x, int y) { return x >= tabWidth - 16 && x < tabWidth - 4 && y >= 3 && y < 16; }

// Notes that the mark is held down and, with a skin, shows it pressed. The tab isn't closed here.
// A slot beyond either list is ignored.
void PressCloseMark(size_t slot) {
  MainWindow& m = Main();
  if (slot >= m.tabGadgets.size() || slot >= m.tabPlaces.size()) return;
  const int gadget = m.tabGadgets[slot].first;
  m.closePressed = 1;
  if (SkinLoaded()) {
    RenderSearchTabCaption(m.tabGadgets[slot].second, m.tabPlaces[slot].first, m.tabPlaces[slot].second, true, 1);
    gui::SetGadgetImage(gadget, PicturesOf(m.tabGadgets[slot].second).active);
  }
}

namespace {

// Where each search tab had scrolled the online page and its enlarged view, by tab number.
struct TabScroll {
  int online = 0, enlarged = 0;
};
// Kept for as long as the program runs. Asking for a tab that has no entry creates one with both
// positions 0, which is how a new tab starts at the top.
std::unordered_map<int32_t, TabScroll>& TabScrolls() {
  static std::unordered_map<int32_t, TabScroll> kept;
  return kept;
}

}  // namespace

// Puts the state of the tab in view away and brings up the given one: its results, search fields,
// enlarged view and scroll positions. Null is ignored.
void ShowSearchTab(SearchTab* tab) {
  Program& p = P();
  if (!tab) return;
  MainWindow& m = Main();
  // The tiles of the tab that goes out of view take their clip preview with them.
  HideHoverWindow();
  // Has to come before currentTab changes, or the old tab's results and texts would be written
  // into the new one.
  StorePortalStatesInTab();
  if (SearchTab* old = p.currentTab.load(); old && old != tab && gui::IsGadget(m.onlinePage))
    TabScrolls()[old->number] = {gui::ScrollAreaY(m.onlinePage),
                                 gui::IsGadget(m.enlargedArea) ? gui::ScrollAreaY(m.enlargedArea) : 0};
  p.currentTab = tab;
  for (auto& portal : p.portals) {
    PortalTabState* s = StateOf(tab, portal.get());
    if (!s) continue;
    portal->resultCount = s->resultCount;
    portal->searchState = s->searchState.load();
    // Each tab tells its own portals' ends: the one shown before may have searched where this
    // tab never did.
    portal->threadHandle = s->searchThread.load();
    for (int i = 0; i < 3; ++i) portal->marks[i] = s->marks[i];
    portal->firstShown = s->firstItem;
    // The strip is emptied first and then filled from the tab's first kept result; a tab without
    // results keeps -1 and shows the logo. The hovered item is dropped because it belonged to the
    // tab before.
    portal->lastIndex = -1;
    portal->hoverItem = nullptr;
    if (s->firstItem) MergeSearchResults(*portal, s->firstItem, 0, 0);
    gui::SetGadgetText(portal->searchField, s->fieldText);
    portal->redraw = 1;
  }
  gui::SetGadgetText(Main().searchField, tab->caption);
  v2::TestDumpLine("v1-events.txt", u"tab shown " + txt::Str(int64_t(tab->number)));
  // Each tab keeps its own enlarged view.
  Portal* enlarged = tab->enlarged ? tab->enlargedPortal : nullptr;
  // The stack of panels and the enlarged view share the page, so exactly one of them is shown.
  if (gui::IsGadget(m.enlargedArea)) {
    gui::HideGadget(m.onlinePage, enlarged != nullptr);
    gui::HideGadget(m.enlargedArea, enlarged == nullptr);
  }
  m.enlargedHover = nullptr;
  if (enlarged) {
    // The enlarged portal becomes the current one before its results are merged and the header is
    // refreshed.
    p.currentPortal = enlarged;
    if (enlarged->firstShown) MergeSearchResults(*enlarged, enlarged->firstShown, 0, 1);
    UpdateResultsHeader();
    p.gridRedraw = 1;
  }
  // Each tab comes back scrolled as it was left; a new one starts at the top.
  const TabScroll scroll = TabScrolls()[tab->number];
  // Done after the views have been switched and filled, as the last step before the strip of tabs
  // is laid out.
  if (gui::IsGadget(m.onlinePage)) gui::SetScrollAreaPosition(m.onlinePage, 0, scroll.online);
  if (gui::IsGadget(m.enlargedArea)) gui::SetScrollAreaPosition(m.enlargedArea, 0, scroll.enlarged);
  // A tab opened at the end of a strip that scrolls is brought into view.
  LayoutSearchTabs(!p.tabs.empty() && p.tabs.back().get() == tab);
}

// Starts the same search on every enabled portal in the current tab and names the tab after it.
// Blank text or no current tab ends it before anything changes. atOnce starts each portal
// directly; otherwise each is only asked to start.
void SearchAllPortals(View text, bool atOnce) {
  Program& p = P();
  SearchTab* tab = p.currentTab.load();
  if (!tab || txt::Trim(text).empty()) return;
  tab->caption = Text(text);
  tab->values[0] = tab->values[1] = 1;
  LayoutSearchTabs();
  for (auto& portal : p.portals) {
    if (!portal->host.enabled) continue;
    gui::SetGadgetText(portal->searchField, text);
    if (PortalTabState* s = StateOf(tab, portal.get())) s->fieldText = Text(text);
    if (atOnce) StartPortalNow(*portal, text);
    else AskPortalStart(*portal);
  }
  v2::TestDumpLine("v1-events.txt", u"search " + Text(text));
}

namespace {

// The question whether the other portals should search too; its check box decides whether it
// is asked again, whatever the answer.
void OfferAllPortalsSearch(Portal& portal, View text) {
  Program& p = P();
  // Nothing is asked if the user has turned the question off, or if there is no window to ask in.
  if (!p.settings.askPortalSearch || !p.mainWindow || !gui::Initialised()) return;
  int again = 1;
  const int answer = SkinQuestionBox(kSplashTitle, T("VDL_Portal_Search_Info"), 4, 0, T("VDL_Show_Suggestion_again"), &again);
  // Stored before the answer is looked at, so the check box counts even when the user declines.
  p.settings.askPortalSearch = again ? 1 : 0;
  if (answer != 6) return;
  gui::SetGadgetText(Main().searchField, text);
  SearchTab* tab = p.currentTab.load();
  if (tab) {
    tab->caption = Text(text);
    tab->values[0] = tab->values[1] = 1;
  }
  LayoutSearchTabs();
  for (auto& other : p.portals) {
    // The portal the search came from is left out: StartUserSearch starts it itself once this
    // returns.
    if (other.get() == &portal || !other->host.enabled) continue;
    gui::SetGadgetText(other->searchField, text);
    if (PortalTabState* s = StateOf(tab, other.get())) s->fieldText = Text(text);
    AskPortalStart(*other);
  }
}

}  // namespace

void StartUserSearch(Portal& portal) {
  // The text is taken before the question is shown, so this portal and the others search for the
  // same words whatever happens to the field meanwhile.
  const Text text = gui::GetGadgetText(portal.searchField);
  OfferAllPortalsSearch(portal, text);
  StartSearch(portal, text);
}

// Opens a new tab, brings it into view and returns it. The main field has to be cleared between
// the two steps.
SearchTab* ShowNewSearchTab(View caption) {
  SearchTab* tab = OpenSearchTab(caption, 0, 0);
  // The main field shows no search either: showing the tab would take the text the tab before
  // left in it as the new tab's caption.
  if (const int field = Main().searchField; field && gui::IsGadget(field)) gui::SetGadgetText(field, u"");
  ShowSearchTab(tab);
  return tab;
}

// Draws what has been marked since the last call, so several changes in between cost one drawing.
void RedrawChangedStrips() {
  Program& p = P();
  // Reading and clearing are one step, so a request that arrives during the drawing is kept for
  // the next call.
  const bool all = p.gridRedraw.exchange(0) != 0;
  if (EnlargedPortal()) {
    // The strips are hidden behind the enlarged view, so their marks are dropped undrawn. The
    // enlarged page itself is drawn only when gridRedraw was set.
    for (auto& portal : p.portals) portal->redraw = 0;
    if (all) {
      DrawEnlargedPage(true);
      UpdateResultsHeader();
    }
    return;
  }
  for (auto& portal : p.portals)
    if ((portal->redraw.exchange(0) || all) && portal->stripImage) DrawStrip(*portal);
}

// Asks for the preview pictures of the tiles now in the strips of enabled portals, leaving out
// places beyond the last result.
void StartVisiblePreviewLoads() {
  Program& p = P();
  for (auto& portal : p.portals) {
    if (!portal->host.enabled) continue;
    // A closed panel shows no tiles, so it fetches none; a portal whose intake is held back
    // while the user looks elsewhere fetches and decodes at a slower pace.
    StripRules rules;
    rules.previewsOn = portal->panelOpen != 0;
    rules.limited = portal->intakePause != 0;
    bool leftOver = false;
    for (int i = 0; i < StripTiles() && i <= portal->lastIndex; ++i) {
      rules.index = i;
      // Every tile is asked, even after one has been refused, because |= always evaluates its
      // right side.
      if (ResultItem* item = portal->shown[i]) leftOver |= !StartItemLoader(*item, true, &rules);
    }
    // A tile whose loader did not start leaves its strip marked, so the next RedrawChangedStrips
    // comes back to it.
    if (leftOver) portal->redraw = 1;
  }
}

}  // namespace v1
