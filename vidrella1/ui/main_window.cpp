/*
 * Builds the borderless main window and turns its events into searches, tab switches, paging and
 * playback. Each portal has a panel whose tiles are painted into one strip image, so clicks are
 * mapped back to results by the same arithmetic that placed the tiles. The portals hold the state
 * of the tab on show; switching tabs saves that state into the old tab and loads the new tab's.
 * Handlers mostly just set redraw flags, and RedrawChangedStrips does the painting.
 * CreateMainWindow has to run first, since the strip sizes derive from the width it records.
 */
#include "vidrella1/ui/main_window.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/core/previews.h"
#include "vidrella1/core/quit.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/ui_common.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

constexpr int kPanelTitle = 35;
constexpr int kStripHeight = 105;
constexpr int kTabWidth = 110;

// Room for the tiles between the two paging buttons, and at least one 117-pixel tile step however
// narrow the window. A width of 1000 gives 869.
int StripWidth() { return std::max(117, Main().width - 10 - 121); }

// Centres `count` tiles. Each step of 117 includes an 8-pixel gap, and adding 4 makes up for the
// last tile's unused gap. With a strip of 869 and 7 tiles: (869 - 819) / 2 + 4 = 29.
int StripLeft(int count) { return std::max(0, static_cast<int>(std::lround((StripWidth() - count * 117) * 0.5 + 4))); }

// Finds the portal by comparing gadget numbers; null means the gadget is on no portal panel.
// Labels and the status text are not compared, so their events match no portal.
Portal* PortalOfGadget(int gadget) {
  for (auto& p : P().portals)
    if (gadget == p->searchButton || gadget == p->stripGadget || gadget == p->searchField || gadget == p->backButton ||
        gadget == p->moreButton)
      return p.get();
  return nullptr;
}

// Turns a position inside the strip image into the result drawn there, or null for margins, gaps
// and unfilled places. It has to use the same left edge and step as DrawStrip, or clicks land on
// the wrong tile.
ResultItem* TileAt(Portal& portal, int x, int y) {
  if (y < 1 || y > 104) return nullptr;
  const int count = StripTiles();
  const int left = StripLeft(count);
  // Needed before the division: a small negative offset would round towards zero and count as tile
  // 0.
  if (x < left) return nullptr;
  const int index = (x - left) / 117;
  // A tile answers on offsets 0 to 108 of its step; 109 to 116 are the gap. With left at 29, x 300
  // gives tile 2 at offset 37, while x 260 gives offset 114 and so no tile.
  if (index >= count || index > portal.lastIndex || (x - left) % 117 > 108) return nullptr;
  return portal.shown[index];
}

// Adds one portal's panel to the gadget list that is open at the time, so the caller must have the
// online page's scroll area open. The container opens a list of its own, which makes the positions
// below relative to the panel, and the closing call at the end returns to the page.
void BuildPortalPanel(Portal& portal, int width) {
  const int w = width - 33;
  portal.container = gui::ContainerGadget(gui::kAny, 5, static_cast<int>(portal.panelTop), w, static_cast<int>(portal.panelHeight));
  gui::SetGadgetColor(portal.container, 0, gfx::Rgb(60, 10, 10));
  portal.nameLabel = gui::TextGadget(gui::kAny, 10, 11, 102, 15, portal.host.displayName);
  gui::SetGadgetFont(portal.nameLabel, u"Arial", 9, true);
  gui::SetGadgetColor(portal.nameLabel, gfx::Rgb(255, 255, 255));
  portal.searchLabel = gui::TextGadget(gui::kAny, 120, 11, 60, 15, T("VDL_SearchDP"));
  gui::SetGadgetColor(portal.searchLabel, gfx::Rgb(255, 255, 255));
  portal.searchField = gui::StringGadget(gui::kAny, 182, 9, 150, 17, u"");
  portal.searchButton = gui::ImageGadget(gui::kAny, 335, 8, 80, 19, ButtonImage(T("VDL_Search"), 80, 19));
  portal.statusText = gui::TextGadget(gui::kAny, 429, 11, std::max(40, w - 440), 15, u"");
  gui::SetGadgetColor(portal.statusText, gfx::Rgb(255, 255, 255));
  portal.backButton = gui::ImageGadget(gui::kAny, 2, kPanelTitle, 40, 131 - 20, ButtonImage(u"<", 40, 111));
  portal.stripImage = gfx::CreateImage(gfx::kAny, StripWidth(), kStripHeight, gfx::Rgb(20, 20, 20));
  portal.stripGadget = gui::ImageGadget(gui::kAny, 44, kPanelTitle + 5, StripWidth(), kStripHeight, portal.stripImage);
  portal.moreButton = gui::ImageGadget(gui::kAny, 44 + StripWidth() + 2, kPanelTitle, 40, 111, ButtonImage(u">", 40, 111));
  // A disabled portal keeps its place in the stack, but its field takes no input and its strip is
  // hidden.
  if (!portal.host.enabled) {
    gui::DisableGadget(portal.searchField, true);
    gui::HideGadget(portal.stripGadget, true);
  }
  gui::CloseGadgetList();
}

// Repaints the whole strip image, hands it to the gadget and refreshes the clip count. If drawing
// cannot start, it returns early and both strip and count stay as they were.
void DrawStrip(Portal& portal) {
  if (!gfx::StartDrawing(gfx::ImageOutput(portal.stripImage))) return;
  const int width = gfx::OutputWidth();
  gfx::Box(0, 0, width, kStripHeight, gfx::Rgb(20, 20, 20));
  const int count = StripTiles();
  const int left = StripLeft(count);
  ResultItem* hover = nullptr;
  for (int i = 0; i < count && i <= portal.lastIndex; ++i) {
    ResultItem* item = portal.shown[i];
    if (!item) continue;
    // The hovered tile is held back and drawn after the others, so that whatever it paints beyond
    // its own place lies on top of its neighbours.
    if (item == portal.hoverItem) hover = item;
    else DrawListLine(item, left + i * 117, 1, false);
  }
  if (hover)
    for (int i = 0; i < count && i <= portal.lastIndex; ++i)
      if (portal.shown[i] == hover) DrawListLine(hover, left + i * 117, 1, true);
  // An empty strip carries a message instead, the first that applies: no connection, then loading,
  // then nothing found. If none applies the text stays empty and the strip is plain.
  if (portal.lastIndex < 0) {
    gfx::DrawingMode(gfx::kModeTransparent);
    gfx::DrawingFont(UiFonts().arial7);
    Text status;
    gfx::Colour colour = gfx::Rgb(255, 0, 0);
    if (portal.marks[0]) {
      status = T("VDL_No_Internet_Connection");
    } else if (portal.searchState.load() == 1) {
      status = T("VDL_Loading");
      colour = gfx::Rgb(255, 50, 50);
    } else if (portal.threadHandle.load() == 1) {
      status = T("VDL_No_Videos_found");
    }
    gfx::DrawText((width - gfx::TextWidth(status)) / 2, 93, status, colour);
    gfx::DrawingMode(gfx::kModeDefault);
  }
  gfx::StopDrawing();
  gui::SetGadgetImage(portal.stripGadget, portal.stripImage);
  Text count_text;
  // One result takes the singular word and more take the plural; with no results the text stays
  // empty, which clears an earlier count.
  if (portal.resultCount == 1) count_text = u"1 " + T("VDL_Clip");
  else if (portal.resultCount > 1) count_text = txt::Str(portal.resultCount) + u" " + T("VDL_Clips");
  if (P().settings.showNumber) gui::SetGadgetText(portal.statusText, count_text);
  gui::HideGadget(portal.statusText, !P().settings.showNumber);
}

// Copies what the portals show into the current tab. It writes to whichever tab is current at the
// call, so it must run before currentTab is changed.
void StorePortalStatesInTab() {
  SearchTab* tab = P().currentTab.load();
  if (!tab) return;
  for (auto& portal : P().portals)
    if (PortalTabState* s = StateOf(tab, portal.get())) {
      s->firstItem = portal->firstShown;
      s->fieldText = gui::GetGadgetText(portal->searchField);
      for (int i = 0; i < 3; ++i) s->marks[i] = portal->marks[i];
      s->searchState = portal->searchState.load();
      s->resultCount = portal->resultCount;
    }
  // Text in the main search field becomes the tab's caption even if it was never searched for; an
  // empty field keeps the old caption.
  tab->caption = gui::GetGadgetText(Main().searchField).empty() ? tab->caption : gui::GetGadgetText(Main().searchField);
}

}  // namespace

MainWindow& Main() {
  static MainWindow m;
  return m;
}

// Returns the window number, or 0 if the window could not be opened, in which case no gadgets are
// made. The window is opened invisible and is not shown here.
int CreateMainWindow(int x, int y, int width, int height, bool centred) {
  Program& p = P();
  MainWindow& m = Main();
  LoadUiFonts();
  unsigned flags = gui::kWindowBorderless | gui::kWindowInvisible | gui::kWindowSizeable;
  if (centred) flags |= gui::kWindowScreenCentred;
  m.window = gui::OpenWindow(gui::kAny, x, y, width, height, kMainWindowTitle, flags);
  if (!m.window) return 0;
  p.mainWindow = m.window;
  // Must be set before any panel is built, because StripWidth reads it from Main() rather than
  // taking it as an argument.
  m.width = width;
  m.height = height;
  gui::SetWindowColor(m.window, gfx::Rgb(35, 35, 40));
  gui::UseGadgetList(m.window);
  m.titleLabel = gui::TextGadget(gui::kAny, 12, 10, 300, 20, kMainWindowTitle);
  gui::SetGadgetFont(m.titleLabel, u"Arial", 10, true);
  gui::SetGadgetColor(m.titleLabel, gfx::Rgb(255, 255, 255));
  m.closeButton = gui::ImageGadget(gui::kAny, width - 28, 6, 20, 20, ButtonImage(u"x", 20, 20));
  m.searchField = gui::StringGadget(gui::kAny, 10, 44, 300, 20, u"");
  m.searchButton = gui::ImageGadget(gui::kAny, 315, 43, 80, 22, ButtonImage(T("VDL_Search"), 80, 22));
  m.newTabButton = gui::ImageGadget(gui::kAny, 400, 43, 22, 22, ButtonImage(u"+", 22, 22));
  m.tabStrip = gui::ContainerGadget(gui::kAny, 10, 72, width - 20, 24);
  // Closes the tab strip's list while it is still empty; LayoutSearchTabs reopens it whenever the
  // tabs are rebuilt.
  gui::CloseGadgetList();

  // The plug-in list decides how high the online page's inner area is.
  const Text pluginsFolder = p.programFolder + u"plugins/";
  // An unreadable file gives an empty list, and ReadPluginList still runs, as the scroll area
  // needs the height it returns.
  auto bytes = sys::ReadFileBytes(pluginsFolder + p.pluginListName, 1 << 20);
  std::vector<v2::PluginListLine> shipped = bytes ? v2::ParsePluginList(*bytes, pluginsFolder) : std::vector<v2::PluginListLine>{};
  m.stackHeight = ReadPluginList(shipped);
  // Number of whole tiles that fit, at least one. The last tile needs no gap, so 942 is the
  // narrowest window for seven: (942 - 123) / 117 = 7, and the strip is then 811 pixels, exactly 7
  // * 117 - 8.
  StripTiles() = std::max(1, (width - 10 - 113) / 117);
  m.onlinePage = gui::ScrollAreaGadget(gui::kAny, 5, 100, width - 10, height - 105, width - 30, m.stackHeight, 20);
  for (auto& portal : p.portals) BuildPortalPanel(*portal, width);
  gui::CloseGadgetList();

  // The last argument is the number that arrives as `gadget` in a menu event:
  // HandleMainWindowEvent starts a search on 0 and opens a tab on 1001.
  gui::AddKeyboardShortcut(m.window, 0xff0d, 0, 0);
  gui::AddKeyboardShortcut(m.window, 0xffbe, 0, 1000);
  gui::AddKeyboardShortcut(m.window, 't', gui::kModControl, 1001);
  OpenSearchTab(T("VDL_Unnamed"), 0, 1);
  LayoutSearchTabs();
  return m.window;
}

// Throws away all tab gadgets and makes them again from the tab list. Call it after a change of
// caption, order or current tab; gadget numbers and references into tabGadgets from before the
// call are no longer valid.
void LayoutSearchTabs() {
  MainWindow& m = Main();
  for (auto& [gadget, tab] : m.tabGadgets) gui::FreeGadget(gadget);
  m.tabGadgets.clear();
  gui::OpenGadgetList(m.tabStrip);
  int x = 0;
  for (auto& tab : P().tabs) {
    const bool current = tab.get() == P().currentTab.load();
    int img = gfx::CreateImage(gfx::kAny, kTabWidth, 22, current ? gfx::Rgb(150, 20, 20) : gfx::Rgb(70, 70, 75));
    if (gfx::StartDrawing(gfx::ImageOutput(img))) {
      gfx::DrawingMode(gfx::kModeTransparent);
      gfx::DrawingFont(UiFonts().arial8);
      // Shortens a copy from the end until it fits in 102 pixels, so the tab keeps its full
      // caption.
      Text caption = tab->caption;
      while (!caption.empty() && gfx::TextWidth(caption) > kTabWidth - 8) caption.pop_back();
      gfx::DrawText(4, 4, caption, gfx::Rgb(255, 255, 255));
      gfx::StopDrawing();
    }
    m.tabGadgets.push_back({gui::ImageGadget(gui::kAny, x, 0, kTabWidth, 22, img), tab.get()});
    x += kTabWidth + 2;
  }
  gui::CloseGadgetList();
}

// Saves the tab being left, makes `tab` current and loads its state into the portals. A null tab
// changes nothing.
void ShowSearchTab(SearchTab* tab) {
  Program& p = P();
  if (!tab) return;
  StorePortalStatesInTab();
  p.currentTab = tab;
  for (auto& portal : p.portals) {
    PortalTabState* s = StateOf(tab, portal.get());
    if (!s) continue;
    portal->resultCount = s->resultCount;
    portal->searchState = s->searchState.load();
    portal->threadHandle = s->searchThread.load() == 1 ? 1 : portal->threadHandle.load();
    for (int i = 0; i < 3; ++i) portal->marks[i] = s->marks[i];
    portal->firstShown = s->firstItem;
    // The strip is emptied first and then refilled from the tab's first item. A tab without one
    // stays at -1, which makes DrawStrip show a message instead of tiles, and no hover carries
    // over from the previous tab.
    portal->lastIndex = -1;
    portal->hoverItem = nullptr;
    if (s->firstItem) MergeSearchResults(*portal, s->firstItem, 0, 0);
    gui::SetGadgetText(portal->searchField, s->fieldText);
    portal->redraw = 1;
  }
  // An unnamed tab shows an empty field, so its placeholder caption is not taken for search text.
  gui::SetGadgetText(Main().searchField, tab->caption == T("VDL_Unnamed") ? Text() : tab->caption);
  LayoutSearchTabs();
}

// Names the current tab after the text and marks the portals to start searching; the searches
// themselves do not run here. Blank text, or no current tab, does nothing.
void SearchAllPortals(View text) {
  Program& p = P();
  SearchTab* tab = p.currentTab.load();
  if (!tab || txt::Trim(text).empty()) return;
  tab->caption = Text(text);
  tab->values[0] = tab->values[1] = 1;
  LayoutSearchTabs();
  for (auto& portal : p.portals) {
    // A portal that is disabled or already has a start pending is left alone, and its field keeps
    // its text.
    if (!portal->host.enabled || portal->pendingStart != 0) continue;
    gui::SetGadgetText(portal->searchField, text);
    if (PortalTabState* s = StateOf(tab, portal.get())) s->fieldText = Text(text);
    portal->pendingStart = 1;
  }
  v2::TestDumpLine("v1-events.txt", u"search " + Text(text));
}

// Handles one event; those of other windows are ignored. For menu events `gadget` is a shortcut
// number, and for the strip x and y are positions within its image.
void HandleMainWindowEvent(int window, int event, int type, int gadget, int x, int y) {
  Program& p = P();
  MainWindow& m = Main();
  if (window != m.window) return;
  if (event == gui::kEventClose) QuitProgram(0);
  if (event == gui::kEventMenu) {
    if (gadget == 0) {
      // With the cursor in a portal's own field, the shortcut searches that portal alone; anywhere
      // else it searches them all with the main field's text.
      const int active = gui::GetActiveGadget();
      if (Portal* portal = PortalOfGadget(active); portal && active == portal->searchField)
        StartSearch(*portal, gui::GetGadgetText(portal->searchField));
      else
        SearchAllPortals(gui::GetGadgetText(m.searchField));
    } else if (gadget == 1001) {
      StorePortalStatesInTab();
      OpenSearchTab(T("VDL_Unnamed"), 0, 0);
      ShowSearchTab(p.currentTab.load());
    }
    return;
  }
  if (event != gui::kEventGadget) return;
  if (gadget == m.closeButton && type == gui::kTypeLeftClick) QuitProgram(0);
  if (gadget == m.searchButton && type == gui::kTypeLeftClick) SearchAllPortals(gui::GetGadgetText(m.searchField));
  if (gadget == m.newTabButton && type == gui::kTypeLeftClick) {
    StorePortalStatesInTab();
    OpenSearchTab(T("VDL_Unnamed"), 0, 0);
    ShowSearchTab(p.currentTab.load());
  }
  for (auto& [g, tab] : m.tabGadgets)
    if (g == gadget && type == gui::kTypeLeftClick && tab != p.currentTab.load()) {
      // ShowSearchTab rebuilds tabGadgets, the very list this loop walks, so the handler has to
      // return without touching the loop again.
      ShowSearchTab(tab);
      return;
    }
  Portal* portal = PortalOfGadget(gadget);
  if (!portal) return;
  p.currentPortal = portal;
  if (gadget == portal->searchButton && type == gui::kTypeLeftClick)
    StartSearch(*portal, gui::GetGadgetText(portal->searchField));
  // Paging starts from the first item shown, so an empty strip ignores both buttons; -1 goes back
  // and 1 goes on.
  if (gadget == portal->backButton && type == gui::kTypeLeftClick && portal->firstShown) {
    MergeSearchResults(*portal, portal->firstShown, -1, 0);
    portal->redraw = 1;
  }
  if (gadget == portal->moreButton && type == gui::kTypeLeftClick && portal->firstShown) {
    MergeSearchResults(*portal, portal->firstShown, 1, 0);
    portal->redraw = 1;
  }
  if (gadget == portal->stripGadget) {
    ResultItem* item = TileAt(*portal, x, y);
    if (type == gui::kTypeLeftClick) {
      // A click on a gap or margin gives null, which clears the highlight.
      portal->hoverItem = item;
      portal->redraw = 1;
    } else if (type == gui::kTypeLeftDoubleClick && item) {
      RequestPlayback(item, 1, 1, 1, -1);
    }
  }
}

void RedrawChangedStrips() {
  Program& p = P();
  const bool all = p.gridRedraw.exchange(0) != 0;
  // The flag is exchanged before `all` is tested, so a full redraw also clears each portal's own
  // request and the strip is not painted twice. Exchanging before drawing keeps a request raised
  // meanwhile for the next pass.
  for (auto& portal : p.portals)
    if ((portal->redraw.exchange(0) || all) && portal->stripImage) DrawStrip(*portal);
}

// Asks for the previews of the tiles on show, portal by portal, skipping disabled ones.
void StartVisiblePreviewLoads() {
  Program& p = P();
  for (auto& portal : p.portals) {
    if (!portal->host.enabled) continue;
    bool leftOver = false;
    // The |= evaluates its right side even once leftOver is true, so every visible item gets its
    // try. A single refusal is enough to request another redraw of the strip.
    for (int i = 0; i < StripTiles() && i <= portal->lastIndex; ++i)
      if (ResultItem* item = portal->shown[i]) leftOver |= !StartItemLoader(*item, true);
    if (leftOver) portal->redraw = 1;
  }
}

}  // namespace v1
