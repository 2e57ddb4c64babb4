// The result area of the online page besides the strips themselves: a portal's panel opening
// and closing, the paging pictures, the enlarged view that shows one portal's results on a page
// of rows and columns, and the hovered tile that follows the resting mouse.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/gfx/draw.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/core/previews.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/myvideos/my_videos_view.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/main_window.h"

namespace v1 {

namespace {

// Size of the paging controls; the plain pictures made by PagingPictures use it too, so control
// and picture match.
constexpr int kPagingWidth = 42, kPagingHeight = 131;
// Height in pixels of a closed panel; the open one below is 128 higher. TogglePortalPanel switches
// between the two, and the scroll area's inner height follows from their sum.
constexpr int kClosedPanel = 57;
constexpr float kOpenPanel = 185.0f;
// The view's own window sits 2 + 5 pixels in and 5 down inside its scroll area.
constexpr int kViewX = 7, kViewY = 5;

// The picture each control of the area shows, so that a picture is set only when it changes.
std::unordered_map<int, int>& ShownPictures() {
  // Keyed by gadget number. A picture set on a control without going through SetPicture is not
  // recorded here, so the entry has to be erased when it no longer holds.
  static std::unordered_map<int, int> shown;
  return shown;
}

// An image of 0 is ignored and the control keeps what it shows. A gadget seen for the first time
// gets a record of 0, which differs from a real image, so its first picture is set.
void SetPicture(int gadget, int image) {
  if (!image || !gui::IsGadget(gadget)) return;
  int& shown = ShownPictures()[gadget];
  if (shown == image) return;
  shown = image;
  gui::SetGadgetImage(gadget, image);
}

// Gives 0 unless a skin is loaded and the number still names an image; callers take 0 as the sign
// to use a plain picture.
int SkinPicture(int image) { return SkinLoaded() && image && gfx::IsImage(image) ? image : 0; }

// The slot owns the picture: it is made at the first call and used again while it is valid, so
// mark, size and disabled matter only then and must stay the same for one slot.
int PlainPicture(int& slot, View mark, int width, int height, bool disabled) {
  if (slot && gfx::IsImage(slot)) return slot;
  if (!disabled) {
    slot = ButtonImage(mark, width, height);
  } else {
    // ButtonImage has a single, active-looking face, so the grey one is drawn here.
    slot = gfx::CreateImage(gfx::kAny, width, height, gfx::Rgb(50, 50, 50));
    if (slot && gfx::StartDrawing(gfx::ImageOutput(slot))) {
      gfx::DrawingMode(gfx::kModeTransparent);
      gfx::DrawingFont(UiFonts().arial8Bold);
      gfx::DrawText((width - gfx::TextWidth(mark)) / 2, (height - gfx::TextHeight(mark)) / 2, mark,
                    gfx::Rgb(120, 120, 120));
      gfx::StopDrawing();
    }
  }
  return slot;
}

// Read the tab once into a local and work with that, as the callers do: a second read could give
// another tab than the one that was checked.
SearchTab* CurrentTab() { return P().currentTab.load(); }

// The width never falls below 113, the distance from one tile to the next. Building, resizing and
// the hover test use these two functions, so the picture and the area that answers the mouse stay
// equal.
int ListWidth() { return std::max(113, Main().layout.enlargedWidth - 93); }
int ListHeight() { return std::max(465, Main().layout.listHeight - 63); }

// The tile places of the enlarged page: columns x rows centred in the view.
void PageGeometry(int& columns, int& left, int& top) {
  // At least one column, since the callers divide by the number. Drawing and hit testing both take
  // the tile places from here and so agree.
  const MainLayout& l = Main().layout;
  columns = std::max(1, l.enlargedPerRow);
  GridOrigin(l.enlargedWidth, l.listHeight, columns, std::max(1, l.rows), left, top);
}

// Hides one scroll area and shows the other, so the strips and the enlarged view are not in view
// together.
void ShowEnlarged(bool open) {
  MainWindow& m = Main();
  gui::HideGadget(m.onlinePage, open);
  gui::HideGadget(m.enlargedArea, !open);
}

// Compares against the control's rectangle and does not ask whether another window covers it;
// HoverTilesStep does that for the tiles. Hidden controls and those GadgetOrigin does not know
// give false.
bool MouseOver(int gadget) {
  const MainWindow& m = Main();
  int gx = 0, gy = 0;
  if (!GadgetOrigin(gadget, gx, gy) || !gui::IsWindow(m.window) || gui::GadgetHidden(gadget)) return false;
  const int mx = gui::DesktopMouseX() - gui::WindowX(m.window) - gx;
  const int my = gui::DesktopMouseY() - gui::WindowY(m.window) - gy;
  return mx >= 0 && my >= 0 && mx < gui::GadgetWidth(gadget) && my < gui::GadgetHeight(gadget);
}

// The paging picture of one control: disabled while there is nothing to page to, else
// pressed while it holds the mouse, hover under the mouse, normal otherwise.
void FollowPaging(int gadget, const PictureSet& pics, bool enabled) {
  const MainWindow& m = Main();
  if (!enabled) {
    SetPicture(gadget, pics.disabled);
    return;
  }
  // While another control holds the mouse this one stays normal, so dragging a held press across
  // it does not light it up. The pressed picture needs the mouse to be still over the control.
  SetPicture(gadget, MouseOver(gadget) ? (m.captured == gadget ? pics.pressed : m.captured ? pics.normal : pics.hover)
                                        : pics.normal);
}

// The title-bar pictures of a panel and the enlarged view's close picture: their active
// picture under the mouse.
void FollowTitlePictures() {
  const MainWindow& m = Main();
  const SkinRecord& k = Skin();
  // Index 0 is the resting picture and 1 the active one. Without a skin picture both cases give
  // the same plain one.
  auto pick = [](const std::array<int, 2>& pics, bool over, int plain) {
    const int skin = SkinPicture(pics[over ? 1 : 0]);
    return skin ? skin : plain;
  };
  // The panels are hidden behind the enlarged view, so just its close picture is followed.
  if (EnlargedPortal()) {
    SetPicture(m.enlargedClose.gadget, pick(k.minArea, MouseOver(m.enlargedClose.gadget), EnlargePicture(true)));
    return;
  }
  for (auto& portal : P().portals) {
    const bool open = portal->panelOpen != 0;
    SetPicture(portal->toggleGadget, pick(open ? k.openArea : k.closeArea, MouseOver(portal->toggleGadget),
                                          PanelTogglePicture(open)));
    SetPicture(portal->maximizeGadget, pick(k.maxArea, MouseOver(portal->maximizeGadget), EnlargePicture(false)));
  }
}

}  // namespace

// Keeps one pair of images, for the last width and skin. A call with another width or after a skin
// change frees the pair and makes a new one, so callers should not hold the image numbers beyond
// such a call.
const PanelBackground& PanelBackgrounds(int width) {
  static PanelBackground b;
  width = std::max(1, width);
  if (b.width == width && b.skin == SkinSerial() && gfx::IsImage(b.head) && gfx::IsImage(b.body)) return b;
  gfx::FreeImage(b.head);
  gfx::FreeImage(b.body);
  b.width = width;
  b.skin = SkinSerial();
  // Both images start with a flat colour, which is what shows when no skin picture is there.
  b.head = gfx::CreateImage(gfx::kAny, width, 35, gfx::Rgb(60, 10, 10));
  b.body = gfx::CreateImage(gfx::kAny, width, 133, gfx::Rgb(20, 20, 20));
  if (SkinLoaded() && gfx::IsImage(SearchAreaHead())) DrawBorderedImage(b.head, SearchAreaHead(), width, 35, 6, 6);
  // The wide side border of 100 keeps the ends of the body unstretched; DrawBorderedImage narrows
  // it if the picture or the panel is too small.
  if (SkinLoaded() && gfx::IsImage(SearchAreaBody())) DrawBorderedImage(b.body, SearchAreaBody(), width, 133, 100, 6);
  return b;
}

// The argument is the panel's present state, not the one a click leads to: an open panel shows the
// minus sign.
int PanelTogglePicture(bool open) {
  if (const int skin = SkinPicture(open ? Skin().openArea[0] : Skin().closeArea[0])) return skin;
  static int plainOpen = 0, plainClosed = 0;
  return open ? PlainPicture(plainOpen, u"-", 18, 18, false) : PlainPicture(plainClosed, u"+", 18, 18, false);
}

// With close set it is the enlarged view's close picture, otherwise the one that enlarges a panel.
int EnlargePicture(bool close) {
  if (const int skin = SkinPicture(close ? Skin().minArea[0] : Skin().maxArea[0])) return skin;
  static int plainOpen = 0, plainClose = 0;
  return close ? PlainPicture(plainClose, u"x", 18, 18, false) : PlainPicture(plainOpen, u"\u25A1", 18, 18, false);
}

// Returns one of four static sets and refills it at each call, so a change of skin shows at the
// next call. The plain pictures are shared by both views, since they depend on the direction
// alone.
const PictureSet& PagingPictures(bool right, bool enlarged) {
  static PictureSet sets[2][2];
  static int plain[2][4];
  PictureSet& set = sets[enlarged ? 1 : 0][right ? 1 : 0];
  const auto& skin = enlarged ? Skin().previewScrollStrip : Skin().previewScrollComposed;
  // The skin's list holds four pictures for the left side and then four for the right: the right
  // hover picture is index 4 + 2 = 6.
  const size_t base = right ? 4 : 0;
  const View mark = right ? u">" : u"<";
  // The skin's order is active, inactive, over, disabled.
  int* slots[4] = {&set.pressed, &set.normal, &set.hover, &set.disabled};
  // Each state falls back by itself, so a skin lacking one picture still gives the other three.
  for (size_t i = 0; i < 4; ++i) {
    const int picture = SkinPicture(skin[base + i]);
    *slots[i] = picture ? picture : PlainPicture(plain[right ? 1 : 0][i], mark, kPagingWidth, kPagingHeight, i == 3);
  }
  return set;
}

// Finds the control's place in the main window, the same system the mouse tests use. It handles
// the controls of the enlarged view and of the panels; for others it returns false and leaves x
// and y unchanged.
bool GadgetOrigin(int gadget, int& x, int& y) {
  const MainWindow& m = Main();
  if (!gadget || !gui::IsGadget(gadget) || !gui::IsGadget(m.pages[kTabOnline])) return false;
  const int pageX = gui::GadgetX(m.pages[kTabOnline]), pageY = gui::GadgetY(m.pages[kTabOnline]);
  if (gadget == m.enlargedList || gadget == m.enlargedBack.gadget || gadget == m.enlargedMore.gadget ||
      gadget == m.enlargedClose.gadget) {
    // The scroll offset is taken off, so a control 55 down in an area scrolled by 60 lies 5 above
    // the area's top edge.
    x = pageX + gui::GadgetX(m.enlargedArea) - gui::ScrollAreaX(m.enlargedArea) + gui::GadgetX(gadget);
    y = pageY + gui::GadgetY(m.enlargedArea) - gui::ScrollAreaY(m.enlargedArea) + gui::GadgetY(gadget);
    return true;
  }
  for (auto& portal : P().portals)
    if (gadget == portal->stripGadget || gadget == portal->backButton || gadget == portal->moreButton ||
        gadget == portal->toggleGadget || gadget == portal->maximizeGadget) {
      // Panel controls sit one level deeper, inside the portal's container, so its place is added
      // too.
      x = pageX + gui::GadgetX(m.onlinePage) - gui::ScrollAreaX(m.onlinePage) + gui::GadgetX(portal->container) +
          gui::GadgetX(gadget);
      y = pageY + gui::GadgetY(m.onlinePage) - gui::ScrollAreaY(m.onlinePage) + gui::GadgetY(portal->container) +
          gui::GadgetY(gadget);
      return true;
    }
  return false;
}

// The controls made before CloseGadgetList belong to the scroll area and take their places
// relative to it. The view starts hidden, with disabled paging pictures and an empty header, until
// OpenEnlargedView fills it.
void BuildEnlargedView(MainWindow& m) {
  const MainLayout& l = m.layout;
  m.enlargedArea = gui::ScrollAreaGadget(gui::kAny, 0, 0, l.panelWidth, std::max(1, l.panelHeight - kOnlinePageOffset),
                                         l.panelWidth - 23, l.listHeight + 10, 30);
  m.enlargedHeader = gui::TextGadget(gui::kAny, kViewX + 10, kViewY + 10, std::max(40, l.panelWidth - 78), 18,
                                     ResultsHeaderText(u"", 0, 0, 0));
  gui::SetGadgetColor(m.enlargedHeader, SkinLoaded() ? Skin().onlineSearchText : gfx::Rgb(255, 255, 255));
  m.enlargedClose.gadget = gui::ImageGadget(gui::kAny, kViewX + l.panelWidth - 60, kViewY + 9, 18, 18, EnlargePicture(true));
  m.enlargedBack.gadget = gui::ImageGadget(gui::kAny, kViewX + 2, kViewY + 174, kPagingWidth, kPagingHeight,
                                           PagingPictures(false, true).disabled);
  m.enlargedMore.gadget = gui::ImageGadget(gui::kAny, kViewX + l.panelWidth - 77, kViewY + 174, kPagingWidth,
                                           kPagingHeight, PagingPictures(true, true).disabled);
  // The picture has to exist before the control that shows it is made.
  m.enlargedImage = gfx::CreateImage(gfx::kAny, ListWidth(), ListHeight(), gfx::Rgb(35, 35, 40));
  m.enlargedList = gui::ImageGadget(gui::kAny, kViewX + 45, kViewY + 50, ListWidth(), ListHeight(), m.enlargedImage);
  gui::CloseGadgetList();
  gui::HideGadget(m.enlargedArea, true);
}

// Mirrors the sizes of BuildEnlargedView for a changed layout, so a measure altered in one must be
// altered in the other. Places that do not depend on the width are passed as -1.
void PlaceEnlargedView(MainWindow& m) {
  if (!gui::IsGadget(m.enlargedArea)) return;
  const MainLayout& l = m.layout;
  gui::ResizeGadget(m.enlargedArea, 0, 0, l.panelWidth, std::max(1, l.panelHeight - kOnlinePageOffset));
  gui::SetScrollAreaInnerSize(m.enlargedArea, l.panelWidth - 23, l.listHeight + 10);
  gui::ResizeGadget(m.enlargedHeader, -1, -1, std::max(40, l.panelWidth - 78), -1);
  gui::ResizeGadget(m.enlargedClose.gadget, kViewX + l.panelWidth - 60, -1, -1, -1);
  gui::ResizeGadget(m.enlargedMore.gadget, kViewX + l.panelWidth - 77, -1, -1, -1);
  // The picture is made anew only when its size changes. The new one is empty and reaches the
  // control in DrawEnlargedPage, so a size change needs that call after it.
  if (gfx::ImageWidth(m.enlargedImage) != ListWidth() || gfx::ImageHeight(m.enlargedImage) != ListHeight()) {
    gfx::FreeImage(m.enlargedImage);
    m.enlargedImage = gfx::CreateImage(gfx::kAny, ListWidth(), ListHeight(), gfx::Rgb(35, 35, 40));
    gui::ResizeGadget(m.enlargedList, -1, -1, ListWidth(), ListHeight());
    ShownPictures().erase(m.enlargedList);
  }
}

// The test for which view is in front: null without a current tab or while that tab shows the
// strips. The choice is kept per tab.
Portal* EnlargedPortal() {
  SearchTab* tab = CurrentTab();
  return tab && tab->enlarged ? tab->enlargedPortal : nullptr;
}

// The tab's fields are set before the page is merged and drawn, because DrawEnlargedPage and
// UpdatePagingPictures ask EnlargedPortal and would otherwise find nothing.
void OpenEnlargedView(Portal& portal) {
  Program& p = P();
  MainWindow& m = Main();
  SearchTab* tab = CurrentTab();
  if (!tab || !gui::IsGadget(m.enlargedArea)) return;
  HideHoverWindow();
  InvalidateAllResultItems();
  tab->enlarged = 1;
  tab->enlargedPortal = &portal;
  p.currentPortal = &portal;
  m.enlargedHover = nullptr;
  // Fills the page from the item the strip began with; the 0 moves no tiles, and the last argument
  // is 1 for the enlarged page and 0 for the strip.
  if (portal.firstShown) MergeSearchResults(portal, portal.firstShown, 0, 1);
  ShowEnlarged(true);
  gui::SetScrollAreaPosition(m.enlargedArea, 0, 0);
  UpdateResultsHeader();
  DrawEnlargedPage(true);
  UpdatePagingPictures();
}

void CloseEnlargedView() {
  Program& p = P();
  MainWindow& m = Main();
  SearchTab* tab = CurrentTab();
  if (!tab || !tab->enlarged) return;
  // Remembered before the field is cleared, since the strip of this portal is refilled below.
  Portal* portal = tab->enlargedPortal;
  HideHoverWindow();
  tab->enlarged = 0;
  tab->enlargedPortal = nullptr;
  m.enlargedHover = nullptr;
  ShowEnlarged(false);
  if (portal) {
    p.currentPortal = portal;
    // The page's first item opens the strip, so the result the user was at stays in view.
    if (portal->firstShown) MergeSearchResults(*portal, portal->firstShown, 0, 0);
    portal->hoverItem = nullptr;
    portal->redraw = 1;
  }
  UpdateResultsHeader();
  UpdatePagingPictures();
}

// Paints the whole page anew and then asks for the missing previews. That request is made even if
// the drawing could not be opened; start is passed on to it unchanged.
void DrawEnlargedPage(bool start) {
  MainWindow& m = Main();
  Portal* portal = EnlargedPortal();
  if (!portal || !gfx::IsImage(m.enlargedImage)) return;
  if (gfx::StartDrawing(gfx::ImageOutput(m.enlargedImage))) {
    const int width = gfx::OutputWidth();
    gfx::Box(0, 0, width, gfx::OutputHeight(), SkinLoaded() ? Skin().backgroundColour : gfx::Rgb(35, 35, 40));
    // The list lies 45 right and 50 down in the view, so the background is drawn that far back and
    // lines up with the view.
    if (const int background = SkinPicture(Skin().previewArea))
      gfx::DrawImage(background, -45, -50, m.layout.enlargedWidth, m.layout.listHeight);
    int columns = 1, left = 0, top = 0;
    PageGeometry(columns, left, top);
    ResultItem* hover = nullptr;
    int hoverX = 0, hoverY = 0;
    // lastIndex is the last filled place, not a count, and the size of the list bounds it as well.
    // An empty place leaves a gap, and the tiles after it keep theirs.
    for (int i = 0; i <= portal->lastIndex && i < static_cast<int>(portal->shown.size()); ++i) {
      ResultItem* item = portal->shown[static_cast<size_t>(i)];
      if (!item) continue;
      // With three columns, index 4 falls in column 1 and row 1: 113 + 5 from the left and 115 + 5
      // from the top.
      const int x = left + (i % columns) * 113 + 5, y = top + (i / columns) * 115 + 5;
      if (item == m.enlargedHover) {
        hover = item;
        hoverX = x;
        hoverY = y;
      } else {
        DrawListLine(item, x, y, false, m.enlargedList, m.enlargedImage, width, nullptr);
      }
    }
    // The hovered tile comes last, because its wider title box would otherwise be painted over by
    // its neighbours.
    if (hover) DrawListLine(hover, hoverX, hoverY, true, m.enlargedList, m.enlargedImage, width, nullptr);
    gfx::StopDrawing();
    // Set directly and not through SetPicture, which would skip it: the image number is the same
    // as before, only its contents are new.
    gui::SetGadgetImage(m.enlargedList, m.enlargedImage);
  }
  StartPreviewLoads(*portal, start);
}

// x and y count from the list's own corner. Tiles are 108 x 103 at distances of 113 and 115, so
// the gaps between them hit nothing. tileX and tileY may be null and are written on a hit only.
ResultItem* EnlargedTileAt(int x, int y, int* tileX, int* tileY) {
  Portal* portal = EnlargedPortal();
  if (!portal) return nullptr;
  int columns = 1, left = 0, top = 0;
  PageGeometry(columns, left, top);
  for (int i = 0; i <= portal->lastIndex && i < static_cast<int>(portal->shown.size()); ++i) {
    const int tx = left + (i % columns) * 113 + 5, ty = top + (i / columns) * 115 + 5;
    if (x >= tx && y >= ty && x < tx + 108 && y < ty + 103) {
      if (tileX) *tileX = tx;
      if (tileY) *tileY = ty;
      return portal->shown[static_cast<size_t>(i)];
    }
  }
  return nullptr;
}

// Leaves the title-bar controls alone, so a closed panel can be opened again.
void ShowPanelBody(Portal& portal) {
  const bool closed = !portal.panelOpen;
  for (const int gadget : {portal.stripGadget, portal.backButton, portal.moreButton})
    if (gadget && gui::IsGadget(gadget)) gui::HideGadget(gadget, closed);
}

void TogglePortalPanel(Portal& portal) {
  MainWindow& m = Main();
  portal.panelOpen = portal.panelOpen ? 0 : 1;
  // The height must be set before RestackPanels and the sum below, which work from the panels'
  // heights.
  portal.panelHeight = portal.panelOpen ? kOpenPanel : static_cast<float>(kClosedPanel);
  SetPicture(portal.toggleGadget, PanelTogglePicture(portal.panelOpen != 0));
  ShowPanelBody(portal);
  RestackPanels();
  float stack = 5.0f;
  // One open and one closed panel give 5 + 185 + 57 = 247, so the stack is 257 and the inner
  // height 307.
  for (auto& r : P().portals) stack += r->panelHeight;
  m.stackHeight = static_cast<int>(std::lround(stack)) + 10;
  if (gui::IsGadget(m.onlinePage))
    gui::SetScrollAreaInnerSize(m.onlinePage, m.layout.panelWidth - 23, m.stackHeight + 50);
  // A closed panel is the portal switched off: no search reaches it, and it stays off in the
  // plug-in list kept at quit until it is opened again.
  portal.host.enabled = portal.panelOpen;
  // A portal that is switched off takes no input: its field and buttons are disabled together with
  // the flag above.
  gui::DisableGadget(portal.searchField, !portal.panelOpen);
  SetButtonDisabled(portal.searchButton, !portal.panelOpen);
  if (portal.advancedButton) SetButtonDisabled(portal.advancedButton, !portal.panelOpen);
  // The tab's own record is brought in line with the panel, after restacking so that it holds the
  // new top.
  if (SearchTab* tab = CurrentTab())
    if (PortalTabState* s = StateOf(tab, &portal)) {
      s->panelTop = static_cast<int32_t>(portal.panelTop);
      s->panelHeight = static_cast<int32_t>(portal.panelHeight);
      s->enabled = portal.panelOpen;
    }
}

void UpdatePagingPictures() {
  MainWindow& m = Main();
  Portal* enlarged = EnlargedPortal();
  if (enlarged) {
    // The flag is worked out again before it is read, so the arrow matches the results present
    // now.
    UpdateResultsMoreFlag(*enlarged);
    FollowPaging(m.enlargedBack.gadget, PagingPictures(false, true), enlarged->back != 0);
    FollowPaging(m.enlargedMore.gadget, PagingPictures(true, true), enlarged->more != 0);
    return;
  }
  for (auto& portal : P().portals) {
    // The arrows of a closed panel count as disabled, whatever there is to page to.
    FollowPaging(portal->backButton, PagingPictures(false, false), portal->back != 0 && portal->panelOpen);
    FollowPaging(portal->moreButton, PagingPictures(true, false), portal->more != 0 && portal->panelOpen);
  }
}

// Moves the strip by direction places from its first item. Without a first item there is nothing
// to count from, and the call does nothing.
void StepStripPage(Portal& portal, int direction) {
  if (!portal.firstShown) return;
  MergeSearchResults(portal, portal.firstShown, direction, 0);
  // Starts the waiting time that RepeatHeldPaging measures for a button that stays down.
  portal.pageClock = sys::ElapsedMilliseconds();
  // Another item may now lie under the resting mouse; HoverTilesStep finds it again.
  portal.hoverItem = nullptr;
  portal.redraw = 1;
}

void StepEnlargedPage(int direction) {
  Portal* portal = EnlargedPortal();
  if (!portal || !portal->firstShown) return;
  // A step here is a whole page: with 12 tiles to a page, direction -1 moves back by 12.
  MergeSearchResults(*portal, portal->firstShown, direction * PageTiles(), 1);
  Main().enlargedHover = nullptr;
  P().gridRedraw = 1;
  UpdateResultsHeader();
}

// Covers the strips' buttons only; a held arrow of the enlarged view matches no portal and does
// not repeat.
void RepeatHeldPaging() {
  const MainWindow& m = Main();
  if (!m.captured || !gui::MouseButtonDown(1)) return;
  const int64_t now = sys::ElapsedMilliseconds();
  for (auto& portal : P().portals) {
    const bool back = m.captured == portal->backButton, more = m.captured == portal->moreButton;
    if (!back && !more) continue;
    // The first step waits longer, so that a short press pages once.
    if (now - portal->pageClock < 400 || !(back ? portal->back : portal->more)) return;
    StepStripPage(*portal, back ? -1 : 1);
    // Set after StepStripPage, which puts the clock to now. Moving it back by 300 leaves 100 of
    // the 400 milliseconds, so steps after the first repeat about ten times a second.
    portal->pageClock = now - 300;
    return;
  }
}

// The pictures are followed last, so that they show the capture, hover and paging flags as the
// steps before them left them.
void ResultAreaStep() {
  ReleaseCapturedControlStep();
  HoverTilesStep();
  MyVideosStep();
  RepeatHeldPaging();
  RepeatHeldTabScroll();
  UpdatePagingPictures();
  FollowTitlePictures();
}

void HoverTilesStep() {
  Program& p = P();
  MainWindow& m = Main();
  if (!gui::IsWindow(m.window) || m.currentMainTab != kTabOnline) return;
  // A tile is hovered only where the user sees it: a player or another program's window over
  // it takes the pointer, and a preview started under it would play unseen. The preview window
  // stands over its own tile and keeps it hovered.
  const xwin::PointerState pointer = xwin::QueryPointer();
  // The pointer's window is compared with the outermost ancestor, because a window manager may put
  // a program's window inside a frame of its own.
  auto under = [&](int window) {
    return window && pointer.child && gui::IsWindow(window) && pointer.child == xwin::RootAncestor(gui::WindowID(window));
  };
  const bool seen = under(m.window) || under(p.previewWindow);
  const int mx = seen ? pointer.x - gui::WindowX(m.window) : -1, my = seen ? pointer.y - gui::WindowY(m.window) : -1;
  int gx = 0, gy = 0;
  // With the enlarged view open its list alone is tested, and the return below keeps the strips
  // out of it.
  if (Portal* portal = EnlargedPortal()) {
    ResultItem* item = nullptr;
    if (GadgetOrigin(m.enlargedList, gx, gy) && mx >= gx && my >= gy && mx < gx + ListWidth() && my < gy + ListHeight())
      item = EnlargedTileAt(mx - gx, my - gy);
    // A redraw is asked for only when the item under the mouse changes, so a resting mouse costs
    // no drawing.
    if (item != m.enlargedHover) {
      m.enlargedHover = item;
      portal->hoverItem = item;
      p.gridRedraw = 1;
    }
    if (Hover().item && Hover().item != item) HideHoverWindow();
    return;
  }
  for (auto& portal : p.portals) {
    // A closed panel's strip is hidden and cannot be hovered.
    if (!portal->panelOpen || !GadgetOrigin(portal->stripGadget, gx, gy)) continue;
    ResultItem* item = nullptr;
    if (mx >= gx && my >= gy && mx < gx + gui::GadgetWidth(portal->stripGadget) &&
        my < gy + gui::GadgetHeight(portal->stripGadget))
      item = TileAt(*portal, mx - gx, my - gy);
    if (item != portal->hoverItem) {
      portal->hoverItem = item;
      portal->redraw = 1;
    }
  }
  // The clip preview ends once the mouse has left its tile.
  ResultItem* previewed = Hover().item;
  if (!previewed) return;
  // The check waits until the loop above has updated the portals, since the previewed item may
  // belong to any of them.
  for (auto& portal : p.portals)
    if (portal->hoverItem == previewed) return;
  HideHoverWindow();
  p.gridRedraw = 1;
}

// Works on the current portal: its status line is set whenever it exists, the large header only
// while the enlarged view shows this same portal.
void UpdateResultsHeader() {
  Program& p = P();
  MainWindow& m = Main();
  Portal* portal = p.currentPortal;
  SearchTab* tab = CurrentTab();
  if (!portal || !tab) return;
  Text text;
  // The text last searched for comes first, then the field text kept by the tab, and last what the
  // field holds now.
  if (PortalTabState* s = StateOf(tab, portal)) text = s->searchText.empty() ? s->fieldText : s->searchText;
  if (text.empty() && gui::IsGadget(portal->searchField)) text = gui::GetGadgetText(portal->searchField);
  if (gui::IsGadget(portal->statusText)) gui::SetGadgetText(portal->statusText, ResultsStatusText(portal->resultCount));
  if (!tab->enlarged || tab->enlargedPortal != portal || !gui::IsGadget(m.enlargedHeader)) return;
  // Without results the header reads 0 - 0 of 0. With results but no first item yet, the old
  // header text stays.
  if (portal->resultCount <= 0) gui::SetGadgetText(m.enlargedHeader, ResultsHeaderText(text, 0, 0, 0));
  else if (portal->firstShown)
    gui::SetGadgetText(m.enlargedHeader,
                       ResultsHeaderText(text, portal->firstShown->ordinal, portal->lastIndex, portal->resultCount));
}

}  // namespace v1
