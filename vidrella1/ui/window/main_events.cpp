// What the main window does with each queued event: picture controls that follow the mouse
// and take it when pressed, main tabs that switch on the press, search tabs, the result
// strips, and the window surface that moves, resizes, maximises and restores the window.
#include <algorithm>

#include "platform/gui/gui.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/ui/myvideos/entry_drag.h"
#include "vidrella1/ui/myvideos/my_videos_view.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/window/internet_items.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/window/window_chrome.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

// The main window's own picture controls lie directly on it, so the pointer's place in the
// window tells which one it is over.
bool MouseOver(const MainWindow& m, int gadget) {
  if (!gui::IsGadget(gadget) || gui::GadgetHidden(gadget)) return false;
  const int mx = gui::DesktopMouseX() - gui::WindowX(m.window), my = gui::DesktopMouseY() - gui::WindowY(m.window);
  const int gx = gui::GadgetX(gadget), gy = gui::GadgetY(gadget);
  return mx >= gx && my >= gy && mx < gx + gui::GadgetWidth(gadget) && my < gy + gui::GadgetHeight(gadget);
}

// The search tabs lie in the strip: their place is the strip's plus their own.
bool MouseOverTab(const MainWindow& m, size_t slot) {
  if (slot >= m.tabPlaces.size() || !gui::IsGadget(m.tabStrip)) return false;
  const int mx = gui::DesktopMouseX() - gui::WindowX(m.window) - gui::GadgetX(m.tabStrip);
  const int my = gui::DesktopMouseY() - gui::WindowY(m.window) - gui::GadgetY(m.tabStrip);
  return mx >= m.tabPlaces[slot].first && mx < m.tabPlaces[slot].first + m.tabPlaces[slot].second && my >= 0 &&
         my < gui::GadgetHeight(m.tabStrip);
}

// The press protocol of a picture control: pressed while it holds the mouse, hover while the
// mouse is over it and nothing is held, normal otherwise; a press on it takes the mouse.
void FollowMouse(MainWindow& m, PictureControl& c, const PictureSet& pics, int event, int gadget) {
  if (MouseOver(m, c.gadget)) {
    if (m.captured == c.gadget) {
      ShowPicture(c, pics.pressed);
    } else if (!m.captured) {
      ShowPicture(c, pics.hover);
      if (m.mouseDown && gadget == c.gadget && IsPress(event)) {
        m.captured = c.gadget;
        ShowPicture(c, pics.pressed);
        gui::CaptureMouse(m.window);
      }
    }
  } else {
    ShowPicture(c, pics.normal);
  }
}

// The internet page's cells follow the press protocol with the skin's three pictures; they lie
// in the grid on the page, so the mouse is placed by the grid's and the page's offsets.
void InternetCells(MainWindow& m, int event, int gadget) {
  const SkinRecord& k = Skin();
  const int page = m.pages[kTabInternet];
  const int mx = gui::DesktopMouseX() - gui::WindowX(m.window) - gui::GadgetX(page) - gui::GadgetX(m.internetGrid);
  const int my = gui::DesktopMouseY() - gui::WindowY(m.window) - gui::GadgetY(page) - gui::GadgetY(m.internetGrid);
  for (int n = 0; n < 14; ++n) {
    PictureControl& c = m.internetCells[n];
    if (!c.gadget) continue;
    const size_t i = static_cast<size_t>(n);
    const int gx = gui::GadgetX(c.gadget), gy = gui::GadgetY(c.gadget);
    const bool over = mx >= gx && my >= gy && mx < gx + 150 && my < gy + 40;
    if (!over) {
      ShowPicture(c, k.internetItemInactive[i]);
    } else if (m.captured == c.gadget) {
      ShowPicture(c, k.internetItemActive[i]);
    } else if (!m.captured) {
      ShowPicture(c, k.internetItemOver[i]);
      if (gadget == c.gadget && IsPress(event)) {
        m.captured = c.gadget;
        ShowPicture(c, k.internetItemActive[i]);
        gui::CaptureMouse(m.window);
      }
    }
  }
}

// The command of a pressed title-bar button runs when the button is let go over it.
void TitleButtonReleased(MainWindow& m, int gadget) {
  if (gadget == m.closeButton.gadget) {
    TakeSettingsBeforeQuit();
    RequestQuit(0);
  } else if (gadget == m.minimizeButton.gadget) {
    gui::MinimizeWindow(m.window);
  } else if (gadget == m.maximizeButton.gadget) {
    if (m.maximized) RelayoutMainWindow();
    else ToggleMainWindowMaximized();
  }
}

// Where the pointer lies on a control of the main window, in the control's own coordinates:
// the controls lie on the window, in the tab strip, in the internet page's grid, in the
// result area or on the "My Videos" page.
bool PointerOnControl(const MainWindow& m, int gadget, int& x, int& y) {
  if (!gadget || !gui::IsGadget(gadget) || gui::GadgetHidden(gadget) || !gui::IsWindow(m.window)) return false;
  int gx = gui::GadgetX(gadget), gy = gui::GadgetY(gadget);
  bool placed = false;
  for (const auto& [tab, record] : m.tabGadgets) placed |= tab == gadget;
  placed |= gadget == m.addTab.gadget || gadget == m.tabScrollLeft.gadget || gadget == m.tabScrollRight.gadget;
  if (placed) {
    gx += gui::GadgetX(m.tabStrip);
    gy += gui::GadgetY(m.tabStrip);
  }
  for (const PictureControl& c : m.internetCells)
    if (!placed && c.gadget && c.gadget == gadget) {
      gx += gui::GadgetX(m.pages[kTabInternet]) + gui::GadgetX(m.internetGrid);
      gy += gui::GadgetY(m.pages[kTabInternet]) + gui::GadgetY(m.internetGrid);
      placed = true;
    }
  if (!placed) placed = GadgetOrigin(gadget, gx, gy) || MyVideosOrigin(gadget, gx, gy);
  x = gui::DesktopMouseX() - gui::WindowX(m.window) - gx;
  y = gui::DesktopMouseY() - gui::WindowY(m.window) - gy;
  return x >= 0 && y >= 0 && x < gui::GadgetWidth(gadget) && y < gui::GadgetHeight(gadget);
}

bool PagingReleased(MainWindow& m, int pressed, int gadget);

// The left button was let go while a picture control held the mouse: the capture ends, and
// the control's command runs when the button was let go over it (`over` is that control, 0
// when elsewhere; x, y the place on it).
void ReleaseCaptured(MainWindow& m, int over, int x, int y) {
  const int pressed = m.captured;
  const int gadget = over;
  m.captured = 0;
  gui::ReleaseMouse();
  m.mouseDown = 0;
  int cell = -1;
  for (int n = 0; n < 14; ++n)
    if (m.internetCells[n].gadget && m.internetCells[n].gadget == pressed) cell = n;
  if (cell >= 0) {
    ShowPicture(m.internetCells[cell], Skin().internetItemInactive[static_cast<size_t>(cell)]);
    if (pressed == gadget) ProcessInternetCell(cell);
  } else if (m.closePressed) {
    m.closePressed = 0;
    SearchTab* closing = nullptr;
    for (size_t slot = 0; slot < m.tabGadgets.size(); ++slot)
      if (m.tabGadgets[slot].first == pressed && slot < m.tabPlaces.size() && InCloseMark(m.tabPlaces[slot].second, x, y))
        closing = m.tabGadgets[slot].second;
    if (closing && pressed == gadget && P().tabs.size() > 1) CloseSearchTab(closing);
    LayoutSearchTabs();
  } else if (StripControlReleased(pressed, gadget)) {
  } else if (PagingReleased(m, pressed, gadget)) {
    UpdatePagingPictures();
  } else if (MyVideosReleased(pressed, gadget)) {
  } else if (pressed == gadget && gadget) {
    TitleButtonReleased(m, gadget);
  }
}

void MiddleButton(MainWindow& m, int gadget) {
  const int down = gui::MouseButtonDown(3) ? 1 : 0;
  m.middleEdge = 0;
  if (down && !m.middleState) {
    m.middleEdge = 1;
    m.middleTarget = gadget;
  } else if (!down && m.middleState) {
    m.middleEdge = -1;
  } else if (!down) {
    m.middleTarget = 0;
  }
  m.middleState = down;
}

void SearchTabs(MainWindow& m, int event, int gadget, int x, int y) {
  Program& p = P();
  for (size_t slot = 0; slot < m.tabGadgets.size(); ++slot) {
    const int tabGadget = m.tabGadgets[slot].first;
    SearchTab* tab = m.tabGadgets[slot].second;
    // The current tab's close mark takes the mouse; the tab closes when it is let go there.
    if (tab == p.currentTab.load() && m.closeMarks && p.tabs.size() > 1 && gadget == tabGadget &&
        event == gui::kEventLeftDown && !m.captured && slot < m.tabPlaces.size() &&
        InCloseMark(m.tabPlaces[slot].second, x, y)) {
      m.captured = tabGadget;
      PressCloseMark(slot);
      gui::CaptureMouse(m.window);
      return;
    }
    if (m.middleEdge == -1 && m.middleTarget == tabGadget && MouseOverTab(m, slot) && p.tabs.size() > 1) {
      m.middleTarget = 0;
      CloseSearchTab(tab);
      LayoutSearchTabs();
      return;
    }
    if (tab != p.currentTab.load() && m.mouseDown && !m.captured && gadget == tabGadget &&
        event == gui::kEventLeftDown) {
      StorePortalStatesInTab();
      ShowSearchTab(tab);
      gui::SetActiveWindow(m.window);
      return;
    }
  }
}

void MainTabs(MainWindow& m, int event, int type, int gadget) {
  const WindowPictures& pics = Pictures();
  for (int i = 0; i < 6; ++i) {
    PictureControl& c = m.mainTabs[i];
    if (i == m.currentMainTab) continue;
    ShowPicture(c, MouseOver(m, c.gadget) && !m.captured ? pics.mainTabs[i].hover : pics.mainTabs[i].normal);
    if (gadget != c.gadget) continue;
    if (i <= kTabInternet && m.mouseDown && event == gui::kEventLeftDown) {
      // The pages switch on the press, without waiting for the release.
      SwitchMainTab(i);
      gui::SetActiveWindow(m.window);
    } else if (i == kTabHelp && event == gui::kEventGadget && type == gui::kTypeLeftClick) {
      OpenHelp();
    } else if (i == kTabAbout && event == gui::kEventGadget && type == gui::kTypeLeftClick) {
      OpenAboutWindow();
    }
  }
}

void PortalGadget(int gadget, int type, int x, int y) {
  Program& p = P();
  Portal* portal = PortalOfGadget(gadget);
  // The panels behind the enlarged view take nothing until it closes.
  if (!portal || (EnlargedPortal() && portal != EnlargedPortal())) return;
  p.currentPortal = portal;
  if (gadget == portal->toggleGadget && (type == gui::kTypeLeftClick || type == gui::kTypeLeftDoubleClick) &&
      !EnlargedPortal())
    TogglePortalPanel(*portal);
  if (gadget == portal->maximizeGadget && type == gui::kTypeLeftClick && !EnlargedPortal()) OpenEnlargedView(*portal);
  if (gadget == portal->stripGadget) {
    ResultItem* item = TileAt(*portal, x, y);
    if (type == gui::kTypeLeftClick) {
      portal->hoverItem = item;
      portal->redraw = 1;
    } else if (type == gui::kTypeLeftDoubleClick && item) {
      HideHoverWindow();
      PlayDoubleClicked(item, 1, 1, 1);
      portal->hoverItem = nullptr;
      portal->redraw = 1;
    } else if (type == gui::kTypeRightClick && item) {
      if (Hover().state == 2) HideHoverWindow();
      ShowItemMenu(item, -1, p.mainWindow);
    }
  }
}

// The enlarged list: a double click plays the tile under the mouse, a click marks it and a
// right click offers its menu.
void EnlargedListGadget(int type, int x, int y) {
  Program& p = P();
  MainWindow& m = Main();
  ResultItem* item = EnlargedTileAt(x, y);
  if (!item) return;
  if (type == gui::kTypeLeftDoubleClick) {
    HideHoverWindow();
    PlayDoubleClicked(item, 1, 1, 1);
    m.enlargedHover = nullptr;
    p.gridRedraw = 1;
  } else if (type == gui::kTypeLeftClick) {
    m.enlargedHover = item;
    p.gridRedraw = 1;
  } else if (type == gui::kTypeRightClick) {
    if (Hover().state == 2) HideHoverWindow();
    ShowItemMenu(item, -1, p.mainWindow);
  }
}

// A paging picture of a portal strip pages on the press (and again while it is held); the
// enlarged view's page on the release over it.
bool PagingPressed(MainWindow& m, int event, int gadget) {
  if (!IsPress(event) || m.captured || EnlargedPortal()) return false;
  for (auto& portal : P().portals) {
    const bool back = gadget == portal->backButton, more = gadget == portal->moreButton;
    if (!back && !more) continue;
    if (!portal->panelOpen || !(back ? portal->back : portal->more)) return true;
    m.captured = gadget;
    gui::CaptureMouse(m.window);
    StepStripPage(*portal, back ? -1 : 1);
    return true;
  }
  return false;
}

bool PagingReleased(MainWindow& m, int pressed, int gadget) {
  Portal* enlarged = EnlargedPortal();
  if (!enlarged || (pressed != m.enlargedBack.gadget && pressed != m.enlargedMore.gadget)) return false;
  if (pressed == gadget) StepEnlargedPage(pressed == m.enlargedMore.gadget ? 1 : -1);
  return true;
}

bool EnlargedPressed(MainWindow& m, int event, int gadget) {
  Portal* enlarged = EnlargedPortal();
  if (!IsPress(event) || m.captured || !enlarged) return false;
  const bool back = gadget == m.enlargedBack.gadget, more = gadget == m.enlargedMore.gadget;
  if (!back && !more) return false;
  UpdateResultsMoreFlag(*enlarged);
  if (back ? enlarged->back : enlarged->more) {
    m.captured = gadget;
    gui::CaptureMouse(m.window);
  }
  return true;
}

// A press on the window's own surface: a border resizes, the rest moves the window; a double
// click maximises or restores. While maximised there are no borders and nothing moves.
void Surface(MainWindow& m, int event, int gadget, int x, int y) {
  if (gadget >= 0) return;
  if (SkinLoaded() && OverAdvertisement(x, y, m.width, m.layout.designWidth, Skin().bannerPos.x, Skin().bannerPos.y)) {
    if (event == gui::kEventLeftDown && !m.captured) {
      gui::SetWindowCursor(m.window, gui::kCursorAppStarting);
      BannerClick();
    } else {
      gui::SetWindowCursor(m.window, gui::kCursorHand);
    }
    return;
  }
  if (m.maximized) {
    gui::SetWindowCursor(m.window, gui::kCursorDefault);
    if (event == gui::kEventLeftDouble) RelayoutMainWindow();
    return;
  }
  const int zone = BorderZone(x, y, m.width, m.height);
  // The arrow is set outright: the hand over the advertisement must not stay behind.
  if (zone >= 0) SetBusyCursor(m.window, zone);
  else gui::SetWindowCursor(m.window, gui::kCursorDefault);
  if (event == gui::kEventLeftDown && !m.captured) {
    const int pressX = gui::WindowX(m.window) + x, pressY = gui::WindowY(m.window) + y;
    if (zone >= 0) ResizeWindowByBorder(m.window, zone, pressX, pressY);
    else DragWindowLoop(m.window, 0, pressX, pressY);
  } else if (event == gui::kEventLeftDouble && zone < 0) {
    ToggleMainWindowMaximized();
  }
}

// While the about window shows, the main window and the players take no input; closing it
// gives it back to them and the focus to the main window.
void SetAboutModal(MainWindow& m, bool modal) {
  Program& p = P();
  m.aboutModal = modal ? 1 : 0;
  if (gui::IsWindow(m.window)) gui::DisableWindow(m.window, modal);
  for (const auto& player : p.players)
    if (player && gui::IsWindow(player->window)) gui::DisableWindow(player->window, modal);
  if (modal || !gui::IsWindow(m.window)) return;
  gui::SetActiveWindow(m.window);
  if (gui::IsGadget(m.searchField)) gui::SetActiveGadget(m.searchField);
}

// The about window's own events: once it has been closed the modal state ends; a press on its
// body moves it.
void AboutWindowEvent(MainWindow& m, int event, int gadget, int x, int y) {
  const int about = AboutWindow();
  if (!m.aboutModal || !gui::IsWindow(about)) return;
  if (!gui::WindowVisible(about)) {
    SetAboutModal(m, false);
  } else if (event == gui::kEventLeftDown && gadget < 0) {
    DragWindowLoop(about, 0, gui::WindowX(about) + x, gui::WindowY(about) + y);
  }
}

void Menu(MainWindow& m, int item) {
  if (item == 0) {
    const int active = gui::GetActiveGadget();
    if (Portal* portal = PortalOfGadget(active); portal && active == portal->searchField)
      StartUserSearch(*portal);
    else
      SearchAllPortals(gui::GetGadgetText(m.searchField));
  } else if (item == 1000) {
    OpenHelp();
  } else if (item == 1001) {
    if (m.aboutModal) return;
    StorePortalStatesInTab();
    ShowNewSearchTab(Text());
  } else if (item > 0) {
    HandleMenuCommand(item);
  }
}

}  // namespace

void OpenAboutWindow() {
  MainWindow& m = Main();
  if (!gui::IsWindow(AboutWindow())) ShowAboutBox();
  const int about = AboutWindow();
  if (!gui::IsWindow(about)) return;
  SetAboutModal(m, true);
  gui::StickyWindow(about, P().settings.playersOnTop != 0);
  gui::HideWindow(about, false);
  gui::SetActiveWindow(about);
}

void CloseAboutWindow() {
  const int about = AboutWindow();
  if (gui::IsWindow(about)) gui::HideWindow(about, true);
  MainWindow& m = Main();
  if (m.aboutModal) SetAboutModal(m, false);
}

void ReleaseCapturedControlStep() {
  MainWindow& m = Main();
  if (!m.captured || gui::MouseButtonDown(1)) return;
  int x = 0, y = 0;
  const bool over = PointerOnControl(m, m.captured, x, y);
  ReleaseCaptured(m, over ? m.captured : 0, x, y);
}

void HandleMainWindowEvent(int window, int event, int type, int gadget, int x, int y) {
  MainWindow& m = Main();
  if (!gui::IsWindow(window)) return;
  HandleAboutEvent(window, event, gadget);
  if (window == AboutWindow()) AboutWindowEvent(m, event, gadget, x, y);
  MiddleButton(m, gadget);
  if (window != m.window) return;
  if (event == gui::kEventLeftDown || (event == gui::kEventGadget && (type == gui::kTypeLeftClick ||
                                                                      type == gui::kTypeLeftDoubleClick)))
    m.mouseDown = 1;
  if (event == gui::kEventLeftDown && gadget < 0) gui::SetActiveWindow(m.window);
  // A press on a result tile may become a drag of it; the click still marks the tile.
  if (event == gui::kEventLeftDown && gadget >= 0 && m.currentMainTab == kTabOnline) PressOnResultTile(gadget, x, y);
  if (event == gui::kEventLeftDown && gadget >= 0 && gadget == MyVideos().list && m.currentMainTab == kTabMyVideos)
    MyVideosListEvent(gui::kTypeLeftClick, x, y);
  if (event == 0) return;

  SearchTabs(m, event, gadget, x, y);
  MainTabs(m, event, type, gadget);
  const WindowPictures& pics = Pictures();
  FollowMouse(m, m.closeButton, pics.close, event, gadget);
  FollowMouse(m, m.minimizeButton, pics.minimize, event, gadget);
  FollowMouse(m, m.maximizeButton, m.maximized ? pics.restore : pics.maximize, event, gadget);
  if (m.currentMainTab == kTabInternet) InternetCells(m, event, gadget);
  if (PagingPressed(m, event, gadget) || EnlargedPressed(m, event, gadget)) UpdatePagingPictures();
  MyVideosPressed(m, event, gadget);
  if (m.currentMainTab == kTabOnline) StripControlsEvent(event, gadget);

  // The widget layer reports the release over the pressed control as its click while the
  // mouse is not held by the window; otherwise the pass after the release finds it.
  if (m.captured && event == gui::kEventGadget && type == gui::kTypeLeftClick) ReleaseCaptured(m, gadget, x, y);

  if (event == gui::kEventSizeOrActivate && !gui::WindowMinimized(m.window) && gui::GetActiveWindow() == m.window &&
      gui::IsGadget(m.searchField))
    gui::SetActiveGadget(m.searchField);
  // The account editor takes its Return itself; its press on the portal list opens it.
  if (!HandleAccountEditorEvent(event, type, gadget) && event == gui::kEventMenu) Menu(m, gadget);
  if (event == gui::kEventGadget) {
    PortalGadget(gadget, type, x, y);
    if (gadget == m.enlargedList && EnlargedPortal()) EnlargedListGadget(type, x, y);
    // The press already marked the entry and recorded its drag; the widget layer's click
    // comes with the release.
    if (gadget == MyVideos().list && m.currentMainTab == kTabMyVideos && type != gui::kTypeLeftClick)
      MyVideosListEvent(type, x, y);
    if (gadget == m.enlargedClose.gadget && type == gui::kTypeLeftClick && EnlargedPortal()) CloseEnlargedView();
    if (gadget == m.skinList) {
      const int row = gui::GetGadgetState(m.skinList);
      if (row >= 0) {
        if (type == gui::kTypeLeftDoubleClick) ChooseSkinFromList(row);
        ShowSkinPreview(row);
      }
      gui::SetActiveGadget(m.skinList);
    }
  }
  if (event == gui::kEventLeftDown || event == gui::kEventLeftDouble) Surface(m, event, gadget, x, y);

  if (!gui::MouseButtonDown(1)) m.mouseDown = 0;
  if (event == gui::kEventClose) {
    TakeSettingsBeforeQuit();
    RequestQuit(0);
  }
}

}  // namespace v1
