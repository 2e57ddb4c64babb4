// The main window: a borderless window with its own title-bar buttons, the search field with
// its buttons, six main tabs over four pages (online videos, my videos, settings, internet),
// the search-tab strip, and on the online page one panel per portal whose strip shows the
// result tiles. Its look comes from the skin's pictures (ui_common.h) where the skin has them.
#pragma once

#include <vector>

#include "platform/gui/gui.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/results/ui_common.h"

namespace v1 {

// What the layout takes from the skin; the defaults are those of a skin without the keys.
struct MainSkinMetrics {
  int leftSlice = 5, rightSlice = 5, topSlice = 0, bottomSlice = 0;
  int tabHeight = 20;
  int panelX = 11, panelY = 105, panelRightOffset = 6, panelBottomOffset = 46;
  int ellipseWidth = 6, ellipseHeight = 6;
  // Right-hand controls, placed for a window of the design width.
  int searchFieldX = 400, searchFieldY = 32, searchFieldWidth = 170;
  int searchButtonX = 575, downloadsButtonX = 660, buttonY = 31;
};
MainSkinMetrics& SkinMetrics();

// The sizes that follow from the window's size.
struct MainLayout {
  int border = 0, designWidth = 0;
  int tabWidth = 0;
  int panelX = 0, panelY = 0, panelWidth = 0, panelHeight = 0;
  int listHeight = 0, enlargedWidth = 0, myVideosWidth = 0;
  int enlargedPerRow = 0, myVideosPerRow = 0, rows = 0, enlargedPerPage = 0, myVideosPerPage = 0;
  int portalColumns = 0;
  int stripWidth = 0;  // room for the search tabs
};
MainLayout ComputeMainLayout(const MainSkinMetrics& skin, int width, int height);
// x of a control placed at `skinX` in a window of the design width, kept at its distance to
// the right edge.
int RightAnchored(int skinX, int width, int designWidth);
int MainDesignWidth();

constexpr int kOnlinePageOffset = 24;
constexpr int kKeepValue = -65535;

enum MainTab { kTabOnline = 0, kTabMyVideos = 1, kTabSettings = 2, kTabInternet = 3, kTabHelp = 4, kTabAbout = 5 };

// The ten display check boxes of the settings page, in page order.
struct SettingsBoxes {
  int showPreview = 0, showLength = 0, showViewers = 0, showPlacement = 0, showClipPreview = 0;
  int showName = 0, showRating = 0, showNumber = 0, maximal100 = 0, alwaysOnTop = 0;
};

struct MainWindow {
  int window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int restoredX = 0, restoredY = 0, restoredWidth = 0, restoredHeight = 0;
  int maximized = 0;
  MainLayout layout;
  int titleLabel = 0;
  PictureControl closeButton, maximizeButton, minimizeButton;
  int searchField = 0, searchButton = 0, downloadsButton = 0, newTabButton = 0;
  int tabStrip = 0;
  std::vector<std::pair<int, SearchTab*>> tabGadgets;
  std::vector<std::pair<int, int>> tabPlaces;  // left and width of each shown tab
  std::vector<int> plainTabImages;
  int firstVisibleTab = 0;
  int closeMarks = 0;     // the current tab shows its close mark (more than one tab)
  int closePressed = 0;   // its close mark is held
  PictureControl mainTabs[6];
  int currentMainTab = kTabOnline;
  int aboutModal = 0;  // the about window shows; the main and player windows take no input
  int pages[4] = {0, 0, 0, 0};
  int onlinePage = 0;  // the scroll area holding the portal panels
  int stackHeight = 0;
  int favouritesLabel = 0;
  SettingsBoxes boxes;
  int settingsArea = 0;  // the settings page's scroll area
  // The page inside it, 680 x 1000, and the picture it stands on: the skin's settings background
  // over the page colour, centred on the panel and repeated down the page.
  int settingsPage = 0, settingsPicture = 0;
  int skinList = 0, skinPreview = 0, portalList = 0, languageList = 0;
  // The settings page's frame captions and its explanation, re-captioned with a new language.
  int generalHeading = 0, skinsHeading = 0, portalsHeading = 0, languageHeading = 0, channelsHeading = 0;
  int settingsExplanation = 0;
  int internetLabel = 0;
  int internetGrid = 0;
  PictureControl internetCells[14];  // item n = 2 x row + column; gadget 0 when unused
  // The enlarged view: one portal's results on a page of rows and columns.
  int enlargedArea = 0, enlargedHeader = 0, enlargedList = 0, enlargedImage = 0;
  PictureControl enlargedClose, enlargedBack, enlargedMore;
  ResultItem* enlargedHover = nullptr;
  // The strip's add-tab control and its two scroll buttons (shown while the tabs do not fit).
  PictureControl addTab, tabScrollLeft, tabScrollRight;
  PictureSet addTabPictures;
  int tabScrolling = 0, visibleTabs = 0;
  int64_t tabRepeatClock = 0;
  int tabRepeatDelay = 0;
  int captured = 0;       // the pressed picture control holding the mouse
  int mouseDown = 0;
  int middleState = 0, middleEdge = 0, middleTarget = 0;
};
MainWindow& Main();

// Builds the window, loads the plug-ins into their panels and opens the first search tab.
// 0 when the window cannot be opened.
int CreateMainWindow(int x, int y, int width, int height, bool centred);
// Lays the window out for a new outer rectangle; kKeepValue keeps a value. Nothing happens
// for an unchanged rectangle. Returns 0.
int LayoutMainWindow(int x, int y, int width, int height);
// Fills the work area; the rectangle before is kept to return to.
void ToggleMainWindowMaximized();
// Back from the maximised state to the kept rectangle.
void RelayoutMainWindow();
// Centres the six main tabs and shows the current one active.
int PlaceMainTabButtons();
// The window's place as the settings keep it (the rectangle to return to while maximised).
void KeepPlacementInSettings(const MainWindow& m);
// The settings page's check boxes into the settings while the page shows.
void TakeSettingsPage();
// The settings key of one of the page's check boxes, empty for any other gadget.
const char* SettingsBoxKey(int gadget);
// The internet page's item buttons, one per entry that has a picture (7 rows of 2).
void BuildInternetCells();
// Makes a main tab (0..3) current: its page shows, the strip only on the online page;
// leaving the settings page takes its check boxes into the settings and saves them.
void SwitchMainTab(int tab);
// Shows the about window modally: the main window and every player window are disabled until
// it is closed (main_events.cpp).
void OpenAboutWindow();
// Hides the about window and gives the main window and the players their input back.
void CloseAboutWindow();
// Before the program quits: the settings page's check boxes, while it shows, go into the
// settings that the quit saves.
void TakeSettingsBeforeQuit();

// The settings page's skin list: one row per skin, greyed when it cannot be chosen, the
// current one marked active and selected.
void FillSkinList();
// The settings page's frame captions, explanation and list column headings in the current
// language.
void RelabelSettingsPage();
// The 156 x 88 preview of skin list entry `index` in the preview gadget.
void ShowSkinPreview(int index);
// A double click on skin list entry `index`: a first-generation skin is applied at once, a
// second-generation one is handed over through guisettings.dat and a restart. False when
// nothing happens (the current skin, or one that cannot be chosen).
bool ChooseSkinFromList(int index);

// Whether (x, y) of a window `width` wide lies on the title bar's advertisement, whose text
// the skin places at (textX, textY) for a window of the design width.
bool OverAdvertisement(int x, int y, int width, int designWidth, int textX, int textY);

// Rectangles of the pixel runs of an image that differ from its pixel at (x, y), row by row;
// empty for a missing image or one without such pixels.
std::vector<gui::Rect> RegionFromBitmapMask(int image, int x, int y);
// Cuts the window to those runs and gives it the image as background. 0 (and the window left
// as it is) when the window, the image or the region is missing.
int ShapeWindowAtPixel(int window, int image, int x, int y);
int ShapeWindowToBitmap(int window, int image);

// Starts the search typed into the main field on every enabled portal; `atOnce` starts each
// now rather than on the next pass.
void SearchAllPortals(View text, bool atOnce = false);
// The search the user starts from a portal's field: while the user wants that question, the
// offer to search the other enabled portals for the same text first.
void StartUserSearch(Portal& portal);
// Opens a search tab without a search (or with `caption`), clears the main field and shows it.
SearchTab* ShowNewSearchTab(View caption);
// Makes a tab current and shows its portals' views.
void ShowSearchTab(SearchTab* tab);
// Keeps the portals' view state in the current search tab before another one shows.
void StorePortalStatesInTab();
// Lays the tab strip out again; with `keepLastVisible` a strip that scrolls shows its last tab.
void LayoutSearchTabs(bool keepLastVisible = false);
// Redraws the strips and status texts marked as changed.
void RedrawChangedStrips();
// Loader starts for the shown tiles of every portal.
void StartVisiblePreviewLoads();
// Whether (x, y) in a tab `tabWidth` wide lies on its close mark (12 x 13 at width - 16, 3).
bool InCloseMark(int tabWidth, int x, int y);
// Shows the close mark of the shown tab in `slot` pressed.
void PressCloseMark(size_t slot);
// The portal a gadget of a portal panel belongs to.
Portal* PortalOfGadget(int gadget);
// The tile under (x, y) of a portal's strip.
ResultItem* TileAt(Portal& portal, int x, int y, int* tileX = nullptr);

// The pictures of the result area's controls: a panel's open/close toggle, the picture that
// opens (or, `close`, closes) the enlarged view, and the paging pictures of a portal strip or
// of the enlarged view.
int PanelTogglePicture(bool open);
int EnlargePicture(bool close);
const PictureSet& PagingPictures(bool right, bool enlarged);
// The skin's search-area pictures scaled to a portal panel `width` wide: the 35-pixel title bar
// and the 133-pixel area under it (plain colours without a skin); made again for a new width.
struct PanelBackground {
  int width = 0, head = 0, body = 0;
  int skin = 0;  // the skin load they were made from
};
const PanelBackground& PanelBackgrounds(int width);
// The enlarged view's gadgets on the online page, and their places for the page's size.
void BuildEnlargedView(MainWindow& m);
void PlaceEnlargedView(MainWindow& m);

// Where a picture gadget of the result area (a portal's strip, the enlarged list) starts in
// the main window's client area; false for another gadget.
bool GadgetOrigin(int gadget, int& x, int& y);
// Shows `portal` alone on the enlarged page of the current search tab; closing goes back to
// the panels with the page's first item still in the portal's strip.
void OpenEnlargedView(Portal& portal);
void CloseEnlargedView();
// The portal in the current tab's enlarged view, null while it is closed.
Portal* EnlargedPortal();
// Draws the enlarged page's tiles and starts their loaders (when `start`).
void DrawEnlargedPage(bool start);
// The tile under (x, y) of the enlarged list.
ResultItem* EnlargedTileAt(int x, int y, int* tileX = nullptr, int* tileY = nullptr);
// Opens or closes a portal's panel and stacks all panels again from the top.
void TogglePortalPanel(Portal& portal);
// A closed panel keeps its title bar and an empty strip of its body: its tiles and paging
// pictures go out of sight, where the panel's height would cut them.
void ShowPanelBody(Portal& portal);
// The paging pictures of the portal strips and the enlarged view: disabled while there is
// nothing to page to, else following the mouse.
void UpdatePagingPictures();
// One step of a portal strip's page (`direction` -1 back, +1 on) and one page of the enlarged
// view; the held paging picture of a strip repeats its step.
void StepStripPage(Portal& portal, int direction);
void StepEnlargedPage(int direction);
void RepeatHeldPaging();
// Main loop, each pass: the hovered tiles, the paging pictures and a held paging picture.
void ResultAreaStep();
// Main loop, each pass: the tile under the resting mouse becomes the hovered one of its strip
// or of the enlarged list.
void HoverTilesStep();

// The add-tab control and the scroll buttons of the search-tab strip: placed for a strip laid
// out with `scrolling`, `visibleTabs` of `tabCount` shown from the first visible one and the
// add-tab control at `addTabX` (called while the strip's gadget list is open); then, for each
// event, the press protocol with their pictures (a disabled scroll button ignores the mouse; a
// press of an enabled one scrolls by one tab at once); and, each pass, the repetition while a
// scroll button stays pressed. The add-tab control's command runs on its release.
void PlaceStripControls(bool scrolling, int visibleTabs, int tabCount, int addTabX);
void StripControlsEvent(int event, int gadget);
bool StripControlReleased(int pressed, int gadget);
void RepeatHeldTabScroll();
bool TabScrollEnabled(bool right);

// Each pass: a picture control that holds the mouse is let go once the left button is up,
// and its command runs when the pointer is still over it. The window's hold on the mouse
// keeps the release from reaching the control itself.
void ReleaseCapturedControlStep();
// A press of the left button on a picture control: the second press of a quick pair comes as
// a double click and presses the control as well.
inline bool IsPress(int event) { return event == gui::kEventLeftDown || event == gui::kEventLeftDouble; }
// One queued event of the main window (or of one of its gadgets); main_events.cpp.
void HandleMainWindowEvent(int window, int event, int type, int gadget, int x, int y);

}  // namespace v1
