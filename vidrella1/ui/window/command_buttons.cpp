#include "vidrella1/ui/window/command_buttons.h"

#include <algorithm>
#include <map>

#include "platform/gfx/fonts.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_change.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/skin/skin_tabs.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

struct PictureButton {
  PictureControl control;
  PictureSet pictures;
  std::function<PictureSet()> source;  // makes the pictures again from the current skin
  std::function<void()> command;
};

std::map<int, ControlPlace> g_places;
std::map<int, PictureButton> g_pictureButtons;
HoverInput g_hover;
int g_lastX = -1000000, g_lastY = -1000000;

struct AccountEdit {
  int gadget = 0, row = -1, column = 0;
};
AccountEdit g_edit;

// The settings page's own gadgets and where its scroll area lies.
struct SettingsGadgets {
  int portalUp = 0, portalDown = 0, changePositionLabel = 0;
  ControlPlace area;
};
SettingsGadgets g_settings;

// The portal-order buttons are 90 x 55 and the settings buttons stand on the page's colour.
constexpr int kPortalButtonWidth = 90, kPortalButtonHeight = 55;

void ShowPictureFor(PictureButton& b, int state) {
  const PictureSet& s = b.pictures;
  int image = s.normal;
  if (state == kHover && s.hover) image = s.hover;
  if (state == kPressed && s.pressed) image = s.pressed;
  if (state == kDisabled && s.disabled) image = s.disabled;
  ShowPicture(b.control, image);
}

void FollowPictureButtons(int under, int captured) {
  for (auto& [gadget, b] : g_pictureButtons) {
    if (!gui::IsGadget(gadget)) continue;
    if (captured == gadget) ShowPictureFor(b, under == gadget ? kPressed : kHover);
    else if (under == gadget && !captured) ShowPictureFor(b, kHover);
    else ShowPictureFor(b, kNormal);
  }
}

// The skin's four pictures (active, inactive, over, disabled) as a picture set; a flat
// stand-in with `caption` when the skin has none.
PictureSet SkinPictures(const std::array<int, 4>& skin, View caption) {
  if (skin[1]) return PictureSet{skin[1], skin[2] ? skin[2] : skin[1], skin[0] ? skin[0] : skin[1], skin[3] ? skin[3] : skin[1]};
  const int plain = ButtonImage(caption, kPortalButtonWidth, kPortalButtonHeight);
  return PictureSet{plain, plain, plain, plain};
}

void MoveSelectedPortal(int direction) {
  const int list = Main().portalList;
  if (!list || !gui::IsGadget(list)) return;
  CommitOpenAccountEdit();
  const int row = gui::GetGadgetState(list);
  if (row >= 0) MovePortalRow(list, row, direction);
  gui::SetActiveGadget(list);
}

// The editor follows its cell while the list scrolls and hides while the row is out of view.
void FollowAccountCell() {
  if (!g_edit.gadget || !gui::IsGadget(g_edit.gadget)) return;
  const int list = Main().portalList;
  const gui::Rect cell = gui::GadgetItemRect(list, g_edit.row, g_edit.column);
  const bool inView = cell.width > 0 && cell.y > 0 && cell.y + cell.height <= gui::GadgetHeight(list);
  if (inView)
    gui::ResizeGadget(g_edit.gadget, gui::GadgetX(list) + cell.x + 6, gui::GadgetY(list) + cell.y + 2, cell.width - 6,
                      cell.height - 3);
  if (gui::GadgetHidden(g_edit.gadget) == inView) gui::HideGadget(g_edit.gadget, !inView);
}

}  // namespace

void TrackControlPlace(int gadget, ControlPlace place) {
  if (gadget) g_places[gadget] = std::move(place);
}

bool PlaceDesktopOrigin(const ControlPlace& place, int& x, int& y) {
  if (!gui::IsWindow(place.window) || gui::WindowMinimized(place.window) || !gui::WindowVisible(place.window))
    return false;
  x = gui::WindowX(place.window);
  y = gui::WindowY(place.window);
  for (int c : place.containers) {
    if (!gui::IsGadget(c) || gui::GadgetHidden(c)) return false;
    x += gui::GadgetX(c);
    y += gui::GadgetY(c);
    if (gui::GadgetKindOf(c) == gui::kGadgetScrollArea) {
      x -= gui::ScrollAreaX(c);
      y -= gui::ScrollAreaY(c);
    }
  }
  return true;
}

bool ControlDesktopOrigin(int gadget, int& x, int& y) {
  auto it = g_places.find(gadget);
  if (it == g_places.end() || !gui::IsGadget(gadget) || gui::GadgetHidden(gadget)) return false;
  if (!PlaceDesktopOrigin(it->second, x, y)) return false;
  x += gui::GadgetX(gadget);
  y += gui::GadgetY(gadget);
  return true;
}

int TrackedControlAt(int desktopX, int desktopY) {
  for (const auto& [gadget, place] : g_places) {
    int x = 0, y = 0;
    if (!ControlDesktopOrigin(gadget, x, y) || gui::WindowDisabled(place.window)) continue;
    // A point in a scroll area's hidden part does not reach the control.
    bool clipped = false;
    int cx = gui::WindowX(place.window), cy = gui::WindowY(place.window);
    for (int c : place.containers) {
      cx += gui::GadgetX(c);
      cy += gui::GadgetY(c);
      if (desktopX < cx || desktopY < cy || desktopX >= cx + gui::GadgetWidth(c) || desktopY >= cy + gui::GadgetHeight(c))
        clipped = true;
      if (gui::GadgetKindOf(c) == gui::kGadgetScrollArea) {
        cx -= gui::ScrollAreaX(c);
        cy -= gui::ScrollAreaY(c);
      }
    }
    if (clipped) continue;
    if (desktopX >= x && desktopY >= y && desktopX < x + gui::GadgetWidth(gadget) && desktopY < y + gui::GadgetHeight(gadget))
      return gadget;
  }
  return 0;
}

void ForgetControl(int gadget) {
  g_places.erase(gadget);
  g_pictureButtons.erase(gadget);
  if (g_hover.captured == gadget) g_hover.captured = 0;
}

void TrackPictureButton(int gadget, std::function<PictureSet()> pictures, std::function<void()> command) {
  if (!gadget) return;
  static bool reskinned = false;
  if (!reskinned) {
    // The old skin's pictures are gone after a skin change: each button takes the new ones.
    reskinned = true;
    AddReskinStep([] {
      for (auto& [g, b] : g_pictureButtons) {
        b.pictures = b.source();
        b.control.shown = 0;
        ShowPictureFor(b, kNormal);
      }
    });
  }
  PictureButton& b = g_pictureButtons[gadget];
  b.control.gadget = gadget;
  b.control.shown = 0;
  b.source = std::move(pictures);
  b.pictures = b.source();
  b.command = std::move(command);
  ShowPictureFor(b, kNormal);
}

namespace {

void ButtonStep(int down) {
  const int mx = gui::DesktopMouseX(), my = gui::DesktopMouseY();
  const int under = TrackedControlAt(mx, my);
  // While the button is up the control under the mouse is the one a press would start on; a
  // held button keeps the one it went down on.
  if (!down || !g_hover.mouseDown) g_hover.underMouseAtPress = under;
  g_hover.mouseMoved = mx != g_lastX || my != g_lastY;
  g_lastX = mx;
  g_lastY = my;
  // A picture button takes the mouse on the press as the image buttons do.
  const bool pressedNow = down && !g_hover.mouseDown;
  g_hover.mouseDown = down;
  g_hover.underMouse = under;
  if (pressedNow && !g_hover.captured && under && g_pictureButtons.count(under)) {
    g_hover.captured = under;
    if (gui::IsWindow(P().mainWindow)) gui::CaptureMouse(P().mainWindow);
  }
  UpdateButtonHover(g_hover);
  FollowPictureButtons(under, g_hover.captured);
  FollowAccountCell();
  if (down || !g_hover.captured) return;
  // Let go: the pressed control's command runs when the mouse is still over it.
  const int captured = g_hover.captured;
  v2::TestDumpLine("v1-events.txt", u"let go " + txt::Str(int64_t(captured)) + u" over " + txt::Str(int64_t(under)));
  g_hover.captured = 0;
  g_hover.underMouseAtPress = 0;
  RequestButtonRedraw();
  auto picture = g_pictureButtons.find(captured);
  if (picture != g_pictureButtons.end()) {
    gui::ReleaseMouse();
    ShowPictureFor(picture->second, under == captured ? kHover : kNormal);
    if (under == captured && picture->second.command) picture->second.command();
    return;
  }
  HandleMainGadgetEvent(captured, under);
}

}  // namespace

void CommandButtonPass(bool pressSeen, int pressedControl) {
  // The display's count of presses tells what a pass that samples the button cannot see: that
  // the button went up and down again in between. It says nothing of where a press was, and a
  // press into a field may be counted only after the pointer has moved on to a button: a press
  // is taken only where the button is held or the window's own press event came, and the counts
  // are matched against the presses taken.
  static unsigned long long counted = xwin::ButtonPresses(1);
  static unsigned long long unmatched = 0;        // counted, not matched to a press taken
  static unsigned long long droppedLastPass = 0;  // counted, matched to no press in the last pass
  static bool owed = false;                       // a press was taken before its count came
  // A press taken from the held button before its event came: the event follows within a pass
  // or two and is the same press, unless it is on another control.
  static int awaitedControl = 0, awaitPasses = 0;
  const unsigned long long presses = xwin::ButtonPresses(1);
  unsigned long long fresh = presses - counted;
  counted = presses;
  if (owed && fresh > 0) {
    owed = false;
    --fresh;
  }
  unmatched += fresh;
  const bool tracked = pressedControl > 0 && g_places.count(pressedControl);
  bool seen = pressSeen;
  if (seen && awaitPasses > 0 && (pressedControl == awaitedControl || !tracked)) {
    seen = false;
    awaitPasses = 0;
  } else if (awaitPasses > 0) {
    --awaitPasses;
  }
  const bool held = gui::MouseButtonDown(1);
  // More presses than the one holding the button (a click into a field and then one on a button
  // between two passes on a busy machine): the earlier press is let go before the later is
  // taken, or the later would be lost. The display does not count presses made while one of
  // our windows holds the pointer, so a press event on another control than the one the held
  // press began on tells the same.
  if (g_hover.mouseDown && (unmatched > 0 || (seen && tracked && pressedControl != g_hover.underMouseAtPress)))
    ButtonStep(0);
  if (g_hover.mouseDown) {
    droppedLastPass = 0;
    ButtonStep(held ? 1 : 0);
    return;
  }
  // A click shorter than the time between two passes (a busy machine, a loop at rest) has
  // ended before the button is looked at: its press event still makes it a press now, and the
  // next pass sees the button let go.
  const bool take = held || seen;
  if (take) {
    if (unmatched > 0) unmatched = 0;
    else if (droppedLastPass > 0) droppedLastPass = 0;
    else owed = true;
    const int under = TrackedControlAt(gui::DesktopMouseX(), gui::DesktopMouseY());
    if (!seen) {
      awaitedControl = under;
      awaitPasses = 2;
    }
    v2::TestDumpLine("v1-events.txt", u"press " + txt::Str(int64_t(under)) + u" held " + txt::Str(int64_t(held)) +
                                          u" seen " + txt::Str(int64_t(seen)));
  } else {
    droppedLastPass = unmatched;
    unmatched = 0;
  }
  ButtonStep(take ? 1 : 0);
}

void CreateMainCommandButtons(MainWindow& m) {
  const int background = MainBackground().image;
  MainGadgets& b = MainButtons();
  m.searchButton = CreateImageButton(gui::kAny, 0, 0, 80, 20, T("VDL_Search"), 0, background, false);
  m.downloadsButton = CreateImageButton(gui::kAny, 0, 0, 80, 20, T("VDL_Downloads"), 1, background, false);
  b.addAddress = CreateImageButton(gui::kAny, 0, 0, 80, 20, T("VDL_URL_Adress"), 0, background, false);
  b.search = m.searchButton;
  b.downloadManager = m.downloadsButton;
  for (int g : {b.search, b.downloadManager, b.addAddress}) TrackControlPlace(g, ControlPlace{m.window, {}});
}

void PlaceMainCommandButtons(MainWindow& m) {
  const MainGadgets& b = MainButtons();
  const int design = m.layout.designWidth;
  SkinRect places[3] = {{575, 31, 80, 20}, {660, 31, 80, 20}, {745, 31, 80, 20}};
  if (SkinLoaded()) {
    const SkinRecord& s = Skin();
    for (int i = 0; i < 3; ++i) {
      const SkinRect& r = i == 0 ? s.searchButtonPos : i == 1 ? s.downloadsButtonPos : s.urlAddressPos;
      if (r.w > 0) places[i] = r;
    }
  }
  const int gadgets[3] = {b.search, b.downloadManager, b.addAddress};
  const int background = MainBackground().image;
  for (int i = 0; i < 3; ++i) {
    const int g = gadgets[i];
    if (!g || !gui::IsGadget(g)) continue;
    const int x = RightAnchored(places[i].x, m.width, design);
    if (gui::GadgetX(g) == x && gui::GadgetY(g) == places[i].y && gui::GadgetWidth(g) == places[i].w) continue;
    gui::ResizeGadget(g, x, places[i].y, places[i].w, places[i].h);
    if (g == b.addAddress)
      v2::TestDumpLine("v1-events.txt", u"addressbutton " + txt::Str(int64_t(x)) + u" " + txt::Str(int64_t(places[i].y)) +
                                            u" " + txt::Str(int64_t(places[i].w)) + u" " + txt::Str(int64_t(places[i].h)));
    // The face shows the part of the background behind its new place.
    if (ImageButton* button = FindImageButton(g)) {
      button->width = places[i].w;
      button->height = places[i].h;
      RebuildImageButton(g, button->caption, background);
    }
  }
}

int CaptionButtonWidth(txt::View caption, int least, int most) {
  return std::clamp(gfx::MeasureTextWidth(CaptionFallbackFonts()[0], caption) + 10, least, most);
}

void CreateSettingsButtons(MainWindow& m, int page, int area) {
  MainGadgets& b = MainButtons();
  const ControlPlace place{m.window, {page, area}};
  b.downloadManagerSettings = CreateImageButton(gui::kAny, 540, 43, 90, 19, u"Downloadmanager", 0, 0, false);
  // A caption longer than the button (German's) takes the room up to the page's edge before its
  // letters shrink to the smallest size.
  const Text reset = T("VDL_Reset_Vidrella_Settings");
  const int resetWidth = std::clamp(gfx::MeasureTextWidth(CaptionFallbackFonts()[0], reset) + 10, 110, 133);
  b.resetSettings = CreateImageButton(gui::kAny, 540, 123, resetWidth, 19, reset, 0, 0, false);
  b.settings = CreateImageButton(gui::kAny, 466, 865, 125, 19, T("VDL_Settings"), 0, 0, false);
  for (int g : {b.downloadManagerSettings, b.resetSettings, b.settings}) TrackControlPlace(g, place);
  SettingsGadgets& g = g_settings;
  g.area = place;
  g.portalUp = gui::ImageGadget(gui::kAny, 557, 383, kPortalButtonWidth, kPortalButtonHeight, 0);
  g.portalDown = gui::ImageGadget(gui::kAny, 557, 475, kPortalButtonWidth, kPortalButtonHeight, 0);
  TrackPictureButton(
      g.portalUp, [] { return SkinPictures(SkinLoaded() ? Skin().portalUp : std::array<int, 4>{}, u"\u25B2"); },
      [] { MoveSelectedPortal(-1); });
  TrackPictureButton(
      g.portalDown, [] { return SkinPictures(SkinLoaded() ? Skin().portalDown : std::array<int, 4>{}, u"\u25BC"); },
      [] { MoveSelectedPortal(+1); });
  TrackControlPlace(g.portalUp, place);
  TrackControlPlace(g.portalDown, place);
  g.changePositionLabel = gui::TextGadget(gui::kAny, 548, 440, 108, 35, T("VDL_Change_Position"), gui::kTextCenter);
  gui::SetGadgetFont(g.changePositionLabel, u"Arial", 7);
  gui::SetGadgetColor(g.changePositionLabel, gfx::Rgb(255, 255, 255));
}

int AccountColumnAt(int x) {
  // The portal list's columns: name 200, user 150, password 150.
  if (x < 0) return -1;
  if (x < 200) return 0;
  if (x < 350) return 1;
  if (x < 500) return 2;
  return -1;
}

void OpenAccountEditor(int row, int column) {
  MainWindow& m = Main();
  CommitOpenAccountEdit();
  if (column != 1 && column != 2) return;
  const int list = m.portalList;
  Portal* record = list && gui::IsGadget(list)
                       ? reinterpret_cast<Portal*>(static_cast<intptr_t>(gui::GetGadgetItemData(list, row)))
                       : nullptr;
  if (PortalIndex(record) < 0) return;
  const gui::Rect cell = gui::GadgetItemRect(list, row, column);
  if (cell.width <= 6) return;
  if (g_settings.area.containers.empty()) return;
  gui::OpenGadgetList(g_settings.area.containers.back());
  g_edit.gadget = gui::StringGadget(gui::kAny, gui::GadgetX(list) + cell.x + 6, gui::GadgetY(list) + cell.y + 2,
                                    cell.width - 6, cell.height - 3,
                                    column == 1 ? record->host.userName : record->host.password,
                                    column == 2 ? gui::kStringPassword : 0u);
  gui::CloseGadgetList();
  g_edit.row = row;
  g_edit.column = column;
  if (!g_edit.gadget) return;
  gui::SetActiveGadget(g_edit.gadget);
  gui::SelectGadgetText(g_edit.gadget);
}

void CommitOpenAccountEdit() {
  if (!g_edit.gadget) return;
  const AccountEdit edit = g_edit;
  g_edit = AccountEdit{};
  if (gui::IsGadget(edit.gadget)) {
    CommitAccountEdit(Main().portalList, edit.row, edit.column, gui::GetGadgetText(edit.gadget));
    gui::FreeGadget(edit.gadget);
  }
}

int PortalUpButton() { return g_settings.portalUp; }
int PortalDownButton() { return g_settings.portalDown; }
int AccountEditor() { return g_edit.gadget; }
int AccountEditorRow() { return g_edit.row; }
int AccountEditorColumn() { return g_edit.column; }

bool HandleAccountEditorEvent(int event, int type, int gadget) {
  MainWindow& m = Main();
  if (event == gui::kEventGadget && gadget == m.portalList && m.portalList && type == gui::kTypeLeftClick) {
    int x = 0, y = 0;
    if (!PlaceDesktopOrigin(g_settings.area, x, y)) {
      CommitOpenAccountEdit();
      return false;
    }
    const int column = AccountColumnAt(gui::DesktopMouseX() - x - gui::GadgetX(m.portalList));
    const int row = gui::GetGadgetState(m.portalList);
    if (row >= 0 && (column == 1 || column == 2)) OpenAccountEditor(row, column);
    else CommitOpenAccountEdit();
    return false;
  }
  if (!g_edit.gadget) return false;
  if (event == gui::kEventGadget && gadget == g_edit.gadget && type == gui::kTypeLostFocus) CommitOpenAccountEdit();
  // Return on the main window arrives as its shortcut 0; it ends the edit and searches nothing.
  if (event == gui::kEventMenu && gadget == 0 && gui::GetActiveGadget() == g_edit.gadget) {
    CommitOpenAccountEdit();
    return true;
  }
  return false;
}

}  // namespace v1

namespace v1 {

void RelabelMainWindow() {
  MainWindow& m = Main();
  if (!gui::IsWindow(m.window)) return;
  // The background carries the search caption and the player buttons their captions.
  MainBackground().searchLabel = T("VDL_SearchDP");
  RenderButtonCaptions(T("VDL_Favorites"), T("VDL_Download"), T("VDL_Copy_URL"));
  if (SkinLoaded()) {
    ComposeMainBackground(m.width, m.height, 1);
    if (gfx::IsImage(MainBackground().image)) gui::SetWindowBackground(m.window, MainBackground().image, false);
  }
  const MainGadgets& b = MainButtons();
  const int background = MainBackground().image;
  RebuildImageButton(b.search, T("VDL_Search"), background);
  RebuildImageButton(b.downloadManager, T("VDL_Downloads"), background);
  RebuildImageButton(b.addAddress, T("VDL_URL_Adress"), background);
  RebuildImageButton(b.settings, T("VDL_Settings"), 0);
  RebuildImageButton(b.resetSettings, T("VDL_Reset_Vidrella_Settings"), 0);
  RebuildImageButton(b.newCategory, T("VDL_New_Category"), 0);
  RebuildImageButton(b.loadCategory, T("VDL_Load_Category"), 0);
  if (gui::IsGadget(b.addFlashVideo))
    gui::ResizeGadget(b.addFlashVideo, -1, -1, CaptionButtonWidth(T("VDL_Add_flash_video"), 130, kAddFlashVideoMostWidth), -1);
  RebuildImageButton(b.addFlashVideo, T("VDL_Add_flash_video"), 0);
  if (gui::IsGadget(g_settings.changePositionLabel)) gui::SetGadgetText(g_settings.changePositionLabel, T("VDL_Change_Position"));
  const SettingsBoxes& x = m.boxes;
  for (int gadget : {x.showPreview, x.showLength, x.showViewers, x.showPlacement, x.showClipPreview, x.showName,
                     x.showRating, x.showNumber, x.maximal100, x.alwaysOnTop})
    if (gadget && gui::IsGadget(gadget)) gui::SetGadgetText(gadget, T(SettingsBoxKey(gadget)));
  if (gui::IsGadget(m.favouritesLabel)) gui::SetGadgetText(m.favouritesLabel, T("VDL_Favorites"));
  RelabelSettingsPage();
  // The main tabs carry their titles in their pictures.
  if (RenderTabButtons(m.width, 1)) {
    for (int i = 0; i < 6; ++i) {
      const auto& t = MainTabs().pictures[size_t(i)];
      if (t[0]) Pictures().mainTabs[i] = PictureSet{t[0], t[1] ? t[1] : t[0], t[2] ? t[2] : t[0], t[0]};
      m.mainTabs[i].shown = 0;
    }
    PlaceMainTabButtons();
  }
  // The player buttons' pictures were drawn again in place: they are set anew on the next pass.
  for (auto& [gadget, b] : g_pictureButtons) b.control.shown = 0;
  gui::RedrawWindow(m.window);
}

}  // namespace v1
