// The first-generation skin: "skins/v1/<name>/skin.ini" and the pictures it names, read into
// one record that every window of the program draws with. Pictures that stand on a known
// background (tabs, title-bar buttons, scroll buttons) are flattened onto it here, once, so
// drawing them later is a plain copy. All numbers are gfx images or fonts; 0 means "the skin
// gave nothing" and drawing it draws nothing.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/images.h"
#include "platform/gfx/loaders.h"
#include "platform/text/text.h"

namespace v1 {

struct SkinPoint {
  int32_t x = 0, y = 0;
};
struct SkinRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};
using SkinSlot = gfx::SkinImage;  // image number and has-alpha flag

// Button pictures in the order the image buttons use them.
struct FourStates {
  SkinSlot active, inactive, over, disabled;
};

struct SkinRecord {
  txt::Text folder;  // the skin's folder name

  // [Windows]
  int windowImage = 0;
  // [Buttons]
  FourStates button;
  gfx::Colour textActive = 0, textInactive = 0, textOver = 0, textDisabled = 0;

  // [MainWindow Background]
  int backgroundTop = 0, backgroundBottom = 0, backgroundLeft = 0, backgroundRight = 0;
  SkinPoint topResizeArea, bottomResizeArea;
  int32_t ellipseWidth = 6, ellipseHeight = 6;
  gfx::Colour backgroundColour = 0;
  int32_t borderWidth = 0, headHeight = 0, bottomHeight = 0;  // derived

  // [MainWindow Buttons]
  int32_t searchTextMaxWidth = 78;
  SkinPoint searchTextPos;
  gfx::Colour searchTextColour = 0;
  SkinRect searchFieldPos, searchButtonPos, downloadsButtonPos, urlAddressPos;
  SkinPoint bannerPos;  // "Banner_pos", anchored to the right edge

  // [MainWindow Tabs]
  int tabActive = 0, tabInactive = 0, tabOver = 0;  // composed on the colour and the head
  int32_t tabButtonWidth = 0, tabButtonHeight = 0;
  int tabTextFont = 0;
  gfx::Colour tabTextNormal = 0, tabTextOver = 0, tabTextActive = 0;
  // online videos, my videos, settings, internet, help, about
  std::array<SkinSlot, 6> tabIcons{};
  SkinSlot tabShadow;
  int32_t panelItemX = 11, panelItemY = 105, panelItemRightOffset = 6, panelItemBottomOffset = 46;
  gfx::Colour searchTabTextNormal = 0, searchTabTextActive = 0;
  std::array<SkinSlot, 3> searchTabInactive{}, searchTabActive{};  // left cap, middle column, right cap
  int categoryTabActive = 0, categoryTabInactive = 0;
  SkinSlot searchTabBackground;
  // One tile of the search-tab strip's background over the skin's colour, strip high (0 when
  // the skin has no tile); DrawSearchStripBackground repeats it.
  int stripCell = 0;
  // left active, left inactive, left disabled, right active, right inactive, right disabled
  std::array<int, 6> tabScroll{};
  SkinSlot addTabActive, addTabInactive;
  SkinSlot closeTabActive1, closeTabActive2, closeTabInactive;

  // [TitleBar Buttons]: composed on the head. [0] active, [1] inactive, [2] over.
  std::array<int, 3> closeButton{}, minimizeButton{}, maximizeButton{}, restoreButton{};

  // [Internet Tab]
  int internetButtonActive = 0, internetButtonInactive = 0, internetButtonOver = 0;
  gfx::Colour internetButtonText = 0;
  // recommend, homepage, products, support, offers, update, translate, newsletter, my page
  std::array<SkinSlot, 9> internetIcons{};
  std::array<int, 16> internetItemInactive{}, internetItemActive{}, internetItemOver{};  // blank

  // [Settings Tab]
  int settingsBackground = 0;
  gfx::Colour settingsText = 0;
  std::array<int, 4> portalUp{}, portalDown{};  // active, inactive, over, disabled

  // [OnlineVideos Tab]
  SkinSlot searchArea;
  int searchAreaHead = 0, searchAreaBody = 0;  // made by SearchAreaHead and SearchAreaBody
  std::array<int, 2> openArea{}, closeArea{}, maxArea{}, minArea{};  // inactive, active
  int eyeImage = 0;
  gfx::Colour onlineSearchText = 0, linkActive = 0, clipNumbers = 0, videoBorder = 0, videoBorderSel = 0,
              videoBackground = 0, videoLength = 0, videoLengthBack = 0, videoViewers = 0,
              videoViewersBack = 0, videoPosition = 0, videoPositionBack = 0, videoName = 0,
              videoNameSel = 0, videoNameSelBack = 0, videoInfoText = 0, videoRating = 0,
              videoRatingBack = 0;
  std::array<SkinSlot, 10> loadPreviews{}, previewLocked{};

  // [About]
  int aboutBackground = 0;
  gfx::Colour aboutText = 0;

  // [Player]
  gfx::Colour playerTitle = 0, playerBackground = 0, playerButtonText = 0, playerInfoText = 0;
  int playerHeadLeft = 0, playerHeadMiddle = 0, playerHeadRight = 0;
  int playerBottomLeft = 0, playerBottomMiddle = 0, playerBottomRight = 0;
  int playerLeft = 0, playerRight = 0;
  std::array<SkinSlot, 3> playerIcons{};      // favourite, download, copy address
  std::array<SkinSlot, 3> playerFaces{};      // active, inactive, hover
  std::array<std::array<int, 3>, 3> playerButtons{};  // [face][button], captions drawn
  SkinSlot plBorderNormal, plBorderHover;
  int plMenu = 0;
  SkinSlot plNextInactive, plNextActive, plBackInactive, plBackActive, plStopInactive, plStopActive;
  SkinSlot plArea, plItemLine, plItemActive, plItemHover;
  gfx::Colour plTextInactive = 0, plTextOver = 0, plTextActive = 0, plInfoText = 0;
  int playerTitleIcon = 0;  // 22 x 22

  // [PreviewArea]
  int previewArea = 0, previewAreaTab = 0;  // composed on the colour
  SkinSlot optionsNormal, optionsActive, optionsOver, playlistNormal, playlistActive, playlistOver;
  // [0..3] left active, inactive, over, disabled; [4..7] the same on the right
  std::array<SkinSlot, 8> previewScroll{};
  std::array<int, 8> previewScrollComposed{}, previewScrollStrip{};
};
SkinRecord& Skin();
bool SkinLoaded();

// The folder that holds "skins/" ("" = the current directory, the program folder).
void SetSkinRoot(txt::View folder);
txt::Text SkinRoot();

// Reads "skins/v1/<name>/" (the skin "black" when that folder is missing) into Skin(). 1 when
// the description was read; 0 when skin.ini is missing, empty or unreadable (the record then
// keeps no images). Frees nothing: FreeSkinImages first when a skin was loaded before.
int LoadSkin(txt::View name);
// Counts the loads: pictures composed from one skin are made again once this changes.
int SkinSerial();
// The program icon that the player title icon carries (set before LoadSkin).
void SetProgramIconImage(int image);
// Frees every image and font of the record and empties it.
void FreeSkinImages();

// Draws a slot into the current output: blended when its picture has alpha, else copied.
void DrawSkinSlot(const SkinSlot& slot, int x, int y);

// Draws the search-tab strip's background as it lies from the strip's x `left` on into the
// current output's (0, 0, w, strip height): the skin's colour under its tile repeated from the
// strip's x 0, however wide the window.
void DrawSearchStripBackground(int left, int w);

// The search area's head (665 x 35) and body (665 x 133) over the skin's colour, composed at
// the first call after a load and kept with the skin; 0 when the skin has no search area.
int SearchAreaHead();
int SearchAreaBody();

// Rounds halves to the even neighbour (the rounding of the skin's measures).
int RoundEven(double v);

// The design width: 703 + 2 x the skin's border width once the main window is built, 200
// before. x positions of the skin are given for a window this wide.
int32_t DesignWidth();
void SetDesignWidth(int32_t width);

}  // namespace v1
