// Skins of the second generation: the main window's half of skin.ini (MainSkin) and the video
// manager's half (DialogSkin), read from "skins/v2/<skin>/skin.ini" under the program folder.
//
// These two records are the one place every painter takes its skin values from: the frame and
// its buttons (main process), the wall, the player bar and the manager's pages (video
// manager). Handles are numbers of platform/gfx images, platform/screen sprites and 3D sprites
// and gfx fonts; 0 always means "the skin gave nothing here" and painters skip it. Colours are
// gfx::Colour values (red in the low byte). Everything runs on the user-interface thread.
#pragma once

#include <array>
#include <string>

#include "platform/gfx/images.h"
#include "platform/gfx/loaders.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"

namespace v2::skin {

using txt::Text;
using txt::View;

inline constexpr char16_t kDefaultSkin[] = u"red";
// Colour of text and caption sprites that must not show.
inline constexpr gfx::Colour kTransparentKey = gfx::Rgb(232, 42, 140);

// The folder that holds "skins/" (the program folder: "" = current directory; tests point it
// elsewhere). Ends with "/" unless empty.
void SetSkinBaseFolder(View folder);
Text SkinBaseFolder();
// "skins/v2/<skin>/" under the base folder.
Text SkinFolder(View generation, View skin);
// True when the folder holds a skin.ini larger than 0 bytes.
bool SkinFileUsable(View generation, View skin);

// A skin.ini opened for reading: one group selected at a time, values as text with a literal
// default. Opening is retried for a bounded time, because another program may be writing it.
struct SkinFile {
  sys::Preferences prefs;
  Text folder;  // ends with "/"
  Text group;
  bool open = false;
  // The folder read once for all the pictures the file names (see sys::FolderNames).
  mutable sys::FolderNames names;

  bool Open(View path, int retryMs = 250);
  void Select(View g) { group = Text(g); }
  Text Value(View key, View def) const { return prefs.ReadString(group, key, def); }
  // A file value: the resolved path of folder + value (trailing blanks dropped).
  std::string Path(View key, View def) const;
  // The resolved path of folder + name (trailing blanks dropped); "" for a blank name.
  std::string Resolve(View name) const;
};

// Lenient value readers as the skin files use them.
struct Pair {
  int a = 0, b = 0;
};
Pair ParsePair(View text);
gfx::Colour ParseColour(View text);

// Three states of a skin button, as the button records take them.
struct ButtonPictures {
  int normal = 0, hover = 0, down = 0, disabled = 0;
};

// The player bar's seven icons in this order.
enum PlayerIcon { kIconOverview = 0, kIconFullscreen, kIconFavourite, kIconDownloadManager, kIconCopyUrl,
                  kIconOpenWebsite, kIconInfo, kPlayerIconCount };
inline constexpr std::array<int, kPlayerIconCount> kPlayerIconStripX{0, 28, 58, 89, 116, 143, 171};
inline constexpr std::array<int, kPlayerIconCount> kPlayerIconStripW{28, 28, 31, 27, 27, 28, 33};
inline constexpr std::array<int, kPlayerIconCount> kPlayerIconOffset{-290, 200, -245, -200, 245, 290, 335};

// The six section tabs of the header, in tab order.
enum SectionTab { kTabOnlineVideos = 0, kTabMyVideos, kTabSettings, kTabInternet, kTabHelp, kTabAbout, kTabCount };

// The main window's skin. Sprite fields are screen sprites; image fields gfx images;
// SkinImage fields images with the has-alpha flag.
struct MainSkin {
  Text name;  // the skin whose file filled the record

  // [Player]
  gfx::SkinImage blop;           // seek knob
  int previewField = 0;          // image
  bool oneByOne = false;         // player icons came from the 28 single keys
  std::array<ButtonPictures, kPlayerIconCount> playerIcons{};  // sprites
  std::array<int, kPlayerIconCount> playerIconWidth{};
  std::array<int, kPlayerIconCount> playerIconOffset{};
  int infoField = 0, statusField = 0, volumeField = 0, volume = 0, time = 0, loaded = 0;  // images
  ButtonPictures play, pause;    // sprites: normal = inactive, hover = over, down = active

  // [Buttons]: the category and text buttons
  gfx::SkinImage catButtonActive, catButtonInactive, catButtonOver, catButtonDisabled;
  gfx::Colour textActive = 0, textInactive = 0, textOver = 0, textDisabled = 0;

  // [MainWindow]
  ButtonPictures managerButton, enterUrlButton, playlistButton;  // sprites (normal, hover, down)
  int backgroundTop = 0, backgroundBottom = 0, backgroundLeft = 0, backgroundRight = 0;  // images
  gfx::Colour searchActiveColour = 0, searchDefaultColour = 0;
  Pair topResize, bottomResize, searchResize;
  int topTransition = 0, bottomTransition = 0, searchTransition = 0;
  gfx::Colour background = 0;
  int searchField = 0, menuPoint = 0, menuLine = 0, internetMenu = 0, textMenu = 0;  // images
  gfx::Colour internetActive = 0, internetNormal = 0;
  ButtonPictures searchButton, clearButton;  // composed 45 x 24 sprites
  int scrollBackground = 0;                  // image
  gfx::SkinImage scrollVideoVisible, scrollAreaVisible;
  // Composed tab backgrounds (images): the skin colour, the header under it, the tab picture.
  int tabActive = 0, tabInactive = 0, tabOver = 0;
  int tabWidth = 0, tabHeight = 0;
  int tabFont = 0;  // gfx font
  gfx::Colour tabTextNormal = 0, tabTextOver = 0, tabTextActive = 0;
  std::array<gfx::SkinImage, kTabCount> tabIcon1{};  // hover and active
  std::array<gfx::SkinImage, kTabCount> tabIcon2{};  // normal
  gfx::SkinImage addTabActive, addTabInactive, addTabOver;
  gfx::SkinImage searchTabInactive, searchTabActive;
  int searchTabBackground = 0;  // image
  gfx::SkinImage closeTabActive, closeTabOver, closeTabInactive;

  // [TitleBar Buttons]: composed sprites (normal = inactive, hover = over, down = active)
  ButtonPictures close, minimize, maximize, restore;

  // Derived frame metrics.
  int sectionButtonsY = 102;   // composed inactive tab height + 68
  int bottomBarHeight = 75;    // height of the bottom slice
  int titleBarHeight = 75;     // the client area starts at titleBarHeight + 27
};
MainSkin& Main();

// Reads the skin into Main(). A skin whose folder is missing, or whose skin.ini is missing,
// empty or cannot be opened, is replaced by "red" with a message on the error output; when
// "red" cannot be read either the record keeps what it held. The name of the skin read (""
// when none). Frees nothing: the caller frees the previous skin first (FreeMainSkin).
Text LoadMainSkin(View skin);
// Frees every image, sprite and font of Main() and resets it.
void FreeMainSkin();

// The video manager's skin.
struct DialogSkin {
  Text name;
  int aboutBackground = 0, aboutSprite3D = 0, aboutQuadW = 0, aboutQuadH = 0;
  // scroll-bar buttons: down = pressed, normal, hover = over
  ButtonPictures scrollDown, scrollUp;
  int runner = 0;      // sprite
  int info = 0;        // image
  gfx::SkinImage buttonActive, buttonInactive, buttonOver, buttonDisabled;
  gfx::Colour textActive = 0, textInactive = 0, textOver = 0, textDisabled = 0;
  int horizontalLine = 0, horizontalLine3D = 0, horizontalLineWidth = 0;
  int dot = 0;  // image
  int selected = 0, selected3D = 0;          // quad 110 x 85
  int selectedAd = 0, selectedAd3D = 0;      // quad 110 x 85
  Text loadPattern;
  int loadCount = 0;                         // at most kMaxLoadFrames
  std::array<int, 201> loadFrames{}, loadFrames3D{};
  int loadQuadW = 0, loadQuadH = 0;          // 20 % of frame 0
  gfx::Colour videoName = 0, clipNumbers = 0, categoryName = 0;
  int preview = 0;                           // image, 100 x 75
  int previewSprite = 0, previewSprite3D = 0;  // keyed with kTransparentKey
  gfx::Colour skinActive = 0, skinInactive = 0;
  int playlistBackground = 0, playlistTop = 0, playlistBackgroundHeight = 0;  // images
  int portalBackground = 0, portalBackground3D = 0;
  gfx::Colour transparentKey = kTransparentKey;
};
inline constexpr int kMaxLoadFrames = 201;
DialogSkin& Dialog();

// Reads the manager's keys into Dialog(); missing or empty file: nothing is read (false).
bool LoadDialogSkin(View skin);
void FreeDialogSkin();

}  // namespace v2::skin
