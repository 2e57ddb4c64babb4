/*
 * Turns a skin folder's "skin.ini" into image, sprite and font handles, colours and sizes, held in
 * two records: one for the main window, one for the dialogs. A load picks the folder, opens the
 * file, then selects one section after another and reads its keys, each with a default, through
 * small loaders that leave 0 where a picture is missing. The base folder has to be set before a
 * load. Loading writes over the handles without freeing them, so a record that is already filled
 * has to go through its free function first.
 */
#include "vidrella2/ui/skin/skin_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/settings_files.h"

namespace v2::skin {

namespace {

// Either empty or ending in '/', so folder names can be appended directly; SetSkinBaseFolder keeps
// this rule.
Text g_base;
// Filled and reset in place, so a reference from Main() stays valid across loads, while the
// handles read through it do not.
MainSkin g_main;
DialogSkin g_dialog;

// Derives default file names from key parts: "Close" gives "close_active.png".
Text Lower(View s) { return txt::LCase(s); }


// Loads the picture a key names and returns its handle, owned by the caller, or 0. The alpha flag
// is dropped here; a picture whose drawing depends on it goes through LoadAlpha instead.
int LoadImage(const SkinFile& f, View key, View def) {
  gfx::SkinImage si;
  std::string path = f.Path(key, def);
  if (path.empty() || !gfx::LoadImageFile(path, si)) return 0;
  return si.image;
}

// Keeps the alpha flag beside the handle, so that the composers can choose between the alpha draw
// and the plain one. Callers test `image` to see whether there is a picture.
gfx::SkinImage LoadAlpha(const SkinFile& f, View key, View def) {
  gfx::SkinImage si;
  std::string path = f.Path(key, def);
  if (!path.empty()) gfx::LoadImageFile(path, si);
  return si;
}

// Returns 0 for a blank name or a file size below 1, before any attempt to load a sprite.
int LoadSpriteKey(const SkinFile& f, View key, View def) {
  std::string path = f.Path(key, def);
  if (path.empty() || sys::NativeFileSize(path) < 1) return 0;
  return screen::LoadSprite(gfx::kAny, path);
}

// The default passes through the same parser as the skin's own text, so defaults are written in
// ini form, such as "155,155,155".
gfx::Colour ColourKey(const SkinFile& f, View key, View def) { return ParseColour(f.Value(key, def)); }

// Zeroes the field after freeing, so a second call on it does nothing.
void FreeImageField(int& image) {
  if (image) gfx::FreeImage(image);
  image = 0;
}
// The flag goes with the picture, so that it cannot be applied to a later one.
void FreeSkinImageField(gfx::SkinImage& si) {
  FreeImageField(si.image);
  si.has_alpha = 0;
}
void FreeSpriteField(int& sprite) {
  if (sprite) screen::FreeSprite(sprite);
  sprite = 0;
}
// Frees just the 3D object; the sprite it was created from is a field of its own and needs its own
// free.
void FreeSprite3DField(int& s3d) {
  if (s3d) screen::FreeSprite3D(s3d);
  s3d = 0;
}
// Covers all four states. Buttons for which no disabled picture is read, such as play and pause,
// keep 0 there and that state is skipped.
void FreeButton(ButtonPictures& b) {
  FreeSpriteField(b.normal);
  FreeSpriteField(b.hover);
  FreeSpriteField(b.down);
  FreeSpriteField(b.disabled);
}

// The player icon composer: cuts the seven icons out of each of the four strips.
void CutPlayerIcons(MainSkin& m, const std::array<int, 4>& strips) {
  // The outer loop runs over the icons, the inner one over the strips, so each icon's four states
  // are filled together.
  for (int i = 0; i < kPlayerIconCount; ++i) {
    // The slot order has to match the order in which ReadPlayer lists the strips: inactive, over,
    // active, disabled.
    int* slots[4] = {&m.playerIcons[i].normal, &m.playerIcons[i].hover, &m.playerIcons[i].down,
                     &m.playerIcons[i].disabled};
    for (int s = 0; s < 4; ++s) {
      *slots[s] = 0;
      int src = strips[s];
      // A strip that failed to load leaves this state at 0 for all icons; the other strips are
      // still cut.
      if (!src) continue;
      int w = kPlayerIconStripW[i], x = kPlayerIconStripX[i];
      // Icons are at most 24 pixels high; a lower strip gives lower icons.
      int h = std::min(24, gfx::ImageHeight(src));
      // An icon that would reach past the strip's right edge is left out, not cut short: at x =
      // 100 with w = 30, a strip 120 wide gives no icon, since 130 > 120.
      if (x + w > gfx::ImageWidth(src) || h < 1) continue;
      int part = gfx::GrabImage(src, gfx::kAny, x, 0, w, h);
      if (!part) continue;
      *slots[s] = screen::SpriteFromImage(gfx::kAny, part);
      // The cut-out image is just a step on the way to the sprite and is freed even if no sprite
      // came of it.
      gfx::FreeImage(part);
    }
    // Width and offset come from the tables even when a picture is missing, so the layout does not
    // depend on which strips loaded.
    m.playerIconWidth[i] = kPlayerIconStripW[i];
    m.playerIconOffset[i] = kPlayerIconOffset[i];
  }
}

// A 45 x 24 sprite carrying the header and search field that lie under the button.
int ComposeSearchButton(const MainSkin& m, const gfx::SkinImage& face) {
  int sprite = screen::CreateSprite(gfx::kAny, 45, 24);
  // If drawing cannot start, the sprite is returned without its picture; the caller owns it all
  // the same.
  if (!sprite || !gfx::StartDrawing(screen::SpriteOutput(sprite))) return sprite;
  // The negative offsets put header pixel (480, 22) at the sprite's top left corner. The search
  // field's pixel (284, 0) lands on the same spot, which places the field at (196, 22) of the
  // header. Moving the button or the field means changing both pairs together.
  if (m.backgroundTop) gfx::DrawImage(m.backgroundTop, -480, -22);
  if (m.searchField) gfx::DrawAlphaImage(m.searchField, -284, 0);
  // Without a face the button still gets its background, so the result is a sprite and not 0.
  if (face.image) {
    if (face.has_alpha) gfx::DrawAlphaImage(face.image, 0, 0);
    else gfx::DrawImage(face.image, 0, 0);
  }
  gfx::StopDrawing();
  return sprite;
}

// Flattens a tab picture onto the header, giving an image that can be drawn without alpha. The
// source stays the caller's to free. Needs `background` and `backgroundTop` to be read already.
int ComposeTab(const MainSkin& m, const gfx::SkinImage& src) {
  if (!src.image) return 0;
  int w = gfx::ImageWidth(src.image), h = gfx::ImageHeight(src.image);
  // The or sets the colour's top byte to 255, whatever the parsed colour holds there.
  int img = gfx::CreateImage(gfx::kAny, w, h, m.background | 0xFF000000u);
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  // Shifted up by 60, so the tab shows the header from row 60 on, beginning at its left edge.
  if (m.backgroundTop) gfx::DrawImage(m.backgroundTop, 0, -60);
  if (src.has_alpha) gfx::DrawAlphaImage(src.image, 0, 0);
  else gfx::DrawImage(src.image, 0, 0);
  gfx::StopDrawing();
  return img;
}

// Builds a sprite of the picture's own size from two draws of the same picture; the source stays
// with the caller.
int ComposeTitleButton(const gfx::SkinImage& src) {
  if (!src.image) return 0;
  int w = gfx::ImageWidth(src.image), h = gfx::ImageHeight(src.image);
  int sprite = screen::CreateSprite(gfx::kAny, w, h);
  if (!sprite || !gfx::StartDrawing(screen::SpriteOutput(sprite))) return sprite;
  // Aligned so that the picture's right edge falls on column 25, five rows down: one 45 wide goes
  // to x = -20 and shows its last 25 columns. The alpha draw comes second because it has to lie on
  // top.
  gfx::DrawImage(src.image, 25 - w, 5);
  gfx::DrawAlphaImage(src.image, 0, 0);
  gfx::StopDrawing();
  return sprite;
}

// Fills the player's pictures and decides between two kinds of skin: four strips holding all
// icons, or a file for each icon and state. The choice is left in `oneByOne`, which this function
// sets but does not clear, so it must be false on entry.
void ReadPlayer(SkinFile& f, MainSkin& m) {
  f.Select(u"Player");
  m.blop = LoadAlpha(f, u"Blop_img", u"playerstatus_blop.png");
  // Resolve strips the blank at the end of the default name.
  m.previewField = LoadImage(f, u"previewfield_img", u"previewfield.png ");
  // Listed in the slot order of CutPlayerIcons.
  Text strips[4] = {f.Value(u"Buttonsinactive_img", u""), f.Value(u"Buttonsover_img", u""),
                    f.Value(u"Buttonsactive_img", u""), f.Value(u"Buttonsdisabled_img", u"")};
  // All four strips must be named; with three of them the icons are read one by one. Just the
  // names count: a named strip whose file does not load still keeps the skin on the strip path,
  // with that state empty.
  bool allStrips = true;
  for (const Text& s : strips) allStrips = allStrips && !s.empty();
  if (allStrips) {
    std::array<int, 4> images{};
    for (int i = 0; i < 4; ++i) {
      gfx::SkinImage si;
      std::string path = f.Resolve(strips[i]);
      if (!path.empty() && gfx::LoadImageFile(path, si)) images[i] = si.image;
    }
    CutPlayerIcons(m, images);
    // The icons are sprites of their own by now, so the strips can go.
    for (int img : images)
      if (img) gfx::FreeImage(img);
  } else {
    // These words are parts of ini keys and, in lower case, of file names, so their spelling
    // decides what is found. The first pass looks for "PlayerOverwiew_active_img", by default
    // "playericons_overwiew_active.png".
    static const char16_t* kIcons[kPlayerIconCount] = {u"Overwiew", u"Fullscreen", u"Favourite", u"DownloadManager",
                                                       u"CopyURL", u"OpenWebsite", u"Info"};
    static const char16_t* kStates[4] = {u"active", u"normal", u"hover", u"disabled"};
    for (int s = 0; s < 4; ++s) {
      for (int i = 0; i < kPlayerIconCount; ++i) {
        Text icon = kIcons[i];
        Text key = u"Player" + icon + u"_" + kStates[s] + u"_img";
        Text def = u"playericons_" + Lower(icon) + u"_" + kStates[s] + u".png";
        int sprite = LoadSpriteKey(f, key, def);
        // "active" is the pressed state and goes to `down`; the order of kStates is not that of
        // the strips.
        ButtonPictures& b = m.playerIcons[i];
        (s == 0 ? b.down : s == 1 ? b.normal : s == 2 ? b.hover : b.disabled) = sprite;
      }
    }
    for (int i = 0; i < kPlayerIconCount; ++i) {
      // Here the width comes from the normal picture, and an icon without one gets width 0, while
      // the offset still comes from the table.
      m.playerIconWidth[i] = m.playerIcons[i].normal ? screen::SpriteWidth(m.playerIcons[i].normal) : 0;
      m.playerIconOffset[i] = kPlayerIconOffset[i];
    }
    // Makes ReadMainWindow look for the manager and URL buttons under the player icons' names.
    m.oneByOne = true;
  }
  m.infoField = LoadImage(f, u"InfoField_img", u"playerinfo.png");
  m.statusField = LoadImage(f, u"StatusField_img", u"playerstatusfield.png");
  m.volumeField = LoadImage(f, u"VolumeField_img", u"playervolumefield.png");
  m.volume = LoadImage(f, u"Volume_img", u"Volume.png");
  m.time = LoadImage(f, u"Time_img", u"playertime.png");
  m.loaded = LoadImage(f, u"Loaded_img", u"playerloaded.png");
  m.play.normal = LoadSpriteKey(f, u"Playinactive_img", u"play_inactive.png");
  m.play.hover = LoadSpriteKey(f, u"Playover_img", u"play_hover.png");
  m.play.down = LoadSpriteKey(f, u"Playactive_img", u"play_active.png");
  m.pause.normal = LoadSpriteKey(f, u"Pauseinactive_img", u"pause_inactive.png");
  m.pause.hover = LoadSpriteKey(f, u"Pauseover_img", u"pause_hover.png");
  m.pause.down = LoadSpriteKey(f, u"Pauseactive_img", u"pause_active.png");
}

// The text colours use the same keys that LoadDialogSkin reads; the pictures have keys of their
// own, beginning with "Cat".
void ReadButtons(SkinFile& f, MainSkin& m) {
  f.Select(u"Buttons");
  m.catButtonActive = LoadAlpha(f, u"CatButtonactive_img", u"b_down.png");
  m.catButtonInactive = LoadAlpha(f, u"CatButtoninactive_img", u"b_normal.png");
  m.catButtonOver = LoadAlpha(f, u"CatButtonover_img", u"b_hover.png");
  m.catButtonDisabled = LoadAlpha(f, u"CatButtondisabled_img", u"b_disabled.png");
  m.textActive = ColourKey(f, u"Textactive_color", u"255,255,255");
  m.textInactive = ColourKey(f, u"Textinactive_color", u"255,255,255");
  m.textOver = ColourKey(f, u"Textover_color", u"255,255,255");
  m.textDisabled = ColourKey(f, u"Textdisabled_color", u"255,255,255");
}

// Runs after ReadPlayer, whose `oneByOne` picks the button names. Within it the header, the
// background colour and the search field must be read before the search buttons and tabs, which
// are painted over them.
void ReadMainWindow(SkinFile& f, MainSkin& m) {
  f.Select(u"MainWindow");
  // Skins with single icon files name these two buttons like player icons; strip skins have
  // separate keys for them.
  if (m.oneByOne) {
    m.managerButton.normal = LoadSpriteKey(f, u"PlayerDownloadManager_normal_img", u"playericons_downloadmanager_normal.png");
    m.managerButton.hover = LoadSpriteKey(f, u"PlayerDownloadManager_hover_img", u"playericons_downloadmanager_hover.png");
    m.managerButton.down = LoadSpriteKey(f, u"PlayerDownloadManager_active_img", u"playericons_downloadmanager_active.png");
    m.enterUrlButton.normal = LoadSpriteKey(f, u"PlayerURL_normal_img", u"playericons_url_normal.png");
    m.enterUrlButton.hover = LoadSpriteKey(f, u"PlayerURL_hover_img", u"playericons_url_hover.png");
    m.enterUrlButton.down = LoadSpriteKey(f, u"PlayerURL_active_img", u"playericons_url_active.png");
  } else {
    m.managerButton.normal = LoadSpriteKey(f, u"ManagerButtonnormal_img", u"videomanager_normal.png");
    m.managerButton.hover = LoadSpriteKey(f, u"ManagerButtonhover_img", u"videomanager_hover.png");
    m.managerButton.down = LoadSpriteKey(f, u"ManagerButtondown_img", u"videomanager_down.png");
    m.enterUrlButton.normal = LoadSpriteKey(f, u"EnterURLButtonnormal_img", u"enterurl_normal.png");
    m.enterUrlButton.hover = LoadSpriteKey(f, u"EnterURLButtonhover_img", u"enterurl_hover.png");
    m.enterUrlButton.down = LoadSpriteKey(f, u"EnterURLButtondown_img", u"enterurl_down.png");
  }
  m.playlistButton.normal = LoadSpriteKey(f, u"PlaylistButtonnormal_img", u"playlist_normal.png");
  m.playlistButton.hover = LoadSpriteKey(f, u"PlaylistButtonhover_img", u"playlist_hover.png");
  m.playlistButton.down = LoadSpriteKey(f, u"PlaylistButtondown_img", u"playlist_down.png");
  // Must stay ahead of the search buttons and tabs: with 0 here they would be composed without the
  // header beneath them.
  m.backgroundTop = LoadImage(f, u"Background_top", u"head.png");
  m.searchActiveColour = ColourKey(f, u"VideosSuchenActive_color", u"255,255,255");
  m.searchDefaultColour = ColourKey(f, u"VideosSuchenDefault_color", u"155,155,155");
  m.backgroundBottom = LoadImage(f, u"Background_bottom", u"bottom.png");
  m.backgroundLeft = LoadImage(f, u"Background_left", u"left.png");
  m.backgroundRight = LoadImage(f, u"Background_right", u"right.png");
  m.topResize = ParsePair(f.Value(u"Top_resize_area", u"280,300"));
  m.topTransition = int(txt::Val(f.Value(u"Top_color_transition", u"0")));
  m.bottomResize = ParsePair(f.Value(u"Bottom_resize_area", u"355,5"));
  m.bottomTransition = int(txt::Val(f.Value(u"Bottom_color_transition", u"0")));
  // ComposeTab fills its image with this colour first, so it shows wherever the header does not
  // reach.
  m.background = ColourKey(f, u"Background_color", u"255,255,255");
  m.searchField = LoadImage(f, u"Searchfield", u"search.png");
  m.searchResize = ParsePair(f.Value(u"Search_resize_area", u"65,2"));
  m.searchTransition = int(txt::Val(f.Value(u"Search_color_transition", u"0")));
  m.menuPoint = LoadImage(f, u"Menupoint_img", u"menu_point.png");
  m.menuLine = LoadImage(f, u"Menuline_img", u"menu_separator.png");
  m.internetMenu = LoadImage(f, u"Internetmenu_img", u"internet_menu.png");
  m.internetActive = ColourKey(f, u"Internetactive_color", u"204,0,0");
  m.internetNormal = ColourKey(f, u"Internetnormal_color", u"250,250,250");
  m.textMenu = LoadImage(f, u"Textmenu_img", u"text_menu.png");

  // Indexed by button (search, then clear), by state (normal, hover, down) and by key or default
  // file name.
  const char16_t* searchKeys[2][3][2] = {
      {{u"SearchButtonN_img", u"submit_normal.png"}, {u"SearchButtonO_img", u"submit_hover.png"},
       {u"SearchButtonA_img", u"submit_press.png"}},
      {{u"StopButtonN_img", u"clear_normal.png"}, {u"StopButtonO_img", u"clear_hover.png"},
       {u"StopButtonA_img", u"clear_press.png"}}};
  for (int b = 0; b < 2; ++b) {
    ButtonPictures& target = b == 0 ? m.searchButton : m.clearButton;
    // Same state order as in searchKeys.
    int* slots[3] = {&target.normal, &target.hover, &target.down};
    for (int s = 0; s < 3; ++s) {
      // The face is needed just for composing and is freed below; the button keeps the composed
      // sprite.
      gfx::SkinImage face = LoadAlpha(f, searchKeys[b][s][0], searchKeys[b][s][1]);
      *slots[s] = ComposeSearchButton(m, face);
      if (face.image) gfx::FreeImage(face.image);
    }
  }
  m.scrollBackground = LoadImage(f, u"ScrollBackGround_img", u"scroll_background.png");
  m.scrollVideoVisible = LoadAlpha(f, u"ScrollVideoVisible_img", u"scroll_videovisible.png");
  m.scrollAreaVisible = LoadAlpha(f, u"ScrollAreaVisible_img", u"scroll_areavisible.png");
  {
    // These three are raw material for the flattened tabs and are freed at the end of the block.
    gfx::SkinImage active = LoadAlpha(f, u"Tabsactive_img", u"menu_button_active.png");
    gfx::SkinImage inactive = LoadAlpha(f, u"Tabsinactive_img", u"menu_button_inactive.png");
    gfx::SkinImage over = LoadAlpha(f, u"Tabsover_img", u"menu_button_hover.png");
    m.tabActive = ComposeTab(m, active);
    m.tabInactive = ComposeTab(m, inactive);
    m.tabOver = ComposeTab(m, over);
    for (gfx::SkinImage* si : {&active, &inactive, &over})
      if (si->image) gfx::FreeImage(si->image);
    // The inactive tab gives the size used for layout, so active and hover pictures of another
    // size do not change it. Without it both are 0.
    m.tabWidth = m.tabInactive ? gfx::ImageWidth(m.tabInactive) : 0;
    m.tabHeight = m.tabInactive ? gfx::ImageHeight(m.tabInactive) : 0;
  }
  FontSpec font = FontFromSpec(f.Value(u"TabText_font", u"Arial,8,Bold"));
  unsigned style = (font.bold ? gfx::kFontBold : 0u) | (font.italic ? gfx::kFontItalic : 0u);
  // An empty face or a size of 0 or less falls back to Arial and 8 one by one, so a font text that
  // is partly usable keeps its good parts and its style.
  m.tabFont = gfx::LoadFont(gfx::kAny, font.face.empty() ? Text(u"Arial") : font.face,
                            font.pointSize > 0 ? font.pointSize : 8, style);
  m.tabTextNormal = ColourKey(f, u"Tabtextnormal_color", u"255,255,255");
  m.tabTextOver = ColourKey(f, u"Tabtextmouseover_color", u"255,255,255");
  m.tabTextActive = ColourKey(f, u"Tabtextactive_color", u"255,255,255");
  // The row order has to follow the tab numbers, since one index picks both the row and the field;
  // kIcon2 follows the same order.
  static const char16_t* kIcon1[kTabCount][2] = {{u"OnlineVideos1_img", u"videos1.png"}, {u"MyVideos1_img", u"favourites1.png"},
                                                 {u"Settings1_img", u"Settings1.png"}, {u"Internet1_img", u"Internet1.png"},
                                                 {u"Help1_img", u"help1png"}, {u"About1_img", u"info1.png"}};
  static const char16_t* kIcon2[kTabCount][2] = {{u"OnlineVideos2_img", u"videos2.png"}, {u"MyVideos2_img", u"favourites2.png"},
                                                 {u"Settings2_img", u"Settings2.png"}, {u"Internet2_img", u"Internet2.png"},
                                                 {u"Help2_img", u"help2.png"}, {u"About2_img", u"info2.png"}};
  for (int t = 0; t < kTabCount; ++t) m.tabIcon1[t] = LoadAlpha(f, kIcon1[t][0], kIcon1[t][1]);
  // The help icon's default lacks its dot; a skin that ships "help1.png" still gets its icon.
  if (!m.tabIcon1[kTabHelp].image && f.Value(u"Help1_img", u"").empty()) {
    // Reached when the skin does not name the key at all; a named picture that fails to load is
    // not replaced.
    std::string path = f.Resolve(u"help1.png");
    gfx::LoadImageFile(path, m.tabIcon1[kTabHelp]);
  }
  for (int t = 0; t < kTabCount; ++t) m.tabIcon2[t] = LoadAlpha(f, kIcon2[t][0], kIcon2[t][1]);
  m.addTabActive = LoadAlpha(f, u"AddTabactive_img", u"add_tab_active.png");
  m.addTabInactive = LoadAlpha(f, u"AddTabinactive_img", u"add_tab_inactive.png");
  m.addTabOver = LoadAlpha(f, u"AddTabover_img", u"add_tab_hover.png");
  m.searchTabInactive = LoadAlpha(f, u"SearchTabsinactive_img", u"search_button_inactive.png");
  m.searchTabActive = LoadAlpha(f, u"SearchTabsactive_img", u"search_button_active.png");
  m.searchTabBackground = LoadImage(f, u"SearchTabBackground_img", u"search_button_back.png");
  m.closeTabActive = LoadAlpha(f, u"CloseTabactive_img", u"close_tab_active.png");
  m.closeTabOver = LoadAlpha(f, u"CloseTabover_img", u"close_tab_hover.png");
  m.closeTabInactive = LoadAlpha(f, u"CloseTabinactive_img", u"close_tab_inactive.png");
}

// Derives the keys and default names from the button's name: "Close" gives "Closeactive_img" and
// "close_active.png".
void ReadTitleBar(SkinFile& f, MainSkin& m) {
  f.Select(u"TitleBar Buttons");
  struct Key {
    ButtonPictures* target;
    const char16_t* name;
  };
  // The pointers lead into the record, so the loop below writes straight to the buttons.
  const Key keys[4] = {{&m.close, u"Close"}, {&m.minimize, u"Minimize"}, {&m.maximize, u"Maximize"},
                       {&m.restore, u"Restore"}};
  for (const Key& k : keys) {
    Text n = k.name, low = Lower(n);
    gfx::SkinImage active = LoadAlpha(f, n + u"active_img", low + u"_active.png");
    gfx::SkinImage inactive = LoadAlpha(f, n + u"inactive_img", low + u"_inactive.png");
    gfx::SkinImage over = LoadAlpha(f, n + u"over_img", low + u"_inactive.png");
    k.target->down = ComposeTitleButton(active);
    k.target->normal = ComposeTitleButton(inactive);
    k.target->hover = ComposeTitleButton(over);
    // The composed sprites stand alone, so the source pictures are freed for each button before
    // the next one is read.
    for (gfx::SkinImage* si : {&active, &inactive, &over})
      if (si->image) gfx::FreeImage(si->image);
  }
}

}  // namespace

// "data" becomes "data/". An empty folder stays empty, which makes the skin paths relative to the
// working folder instead of the root.
void SetSkinBaseFolder(View folder) {
  g_base = Text(folder);
  if (!g_base.empty() && g_base.back() != u'/') g_base += u'/';
}
Text SkinBaseFolder() { return g_base; }

// With base "data/", generation "v2" and skin "red" this gives "data/skins/v2/red/"; the last
// slash lets callers append file names.
Text SkinFolder(View generation, View skin) {
  return g_base + u"skins/" + Text(generation) + u"/" + Text(skin) + u"/";
}

// Tests just that "skin.ini" has content; the file is neither opened nor parsed.
bool SkinFileUsable(View generation, View skin) {
  if (txt::Trim(skin).empty()) return false;
  return sys::FileSize(SkinFolder(generation, skin) + u"skin.ini") > 0;
}

// Blocks the calling thread between tries until the file opens or `retryMs` has passed. The steady
// clock keeps the limit right when the system time is changed.
bool SkinFile::Open(View path, int retryMs) {
  // Bounded: a file that exists but stays unreadable must not stop the program.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
  for (;;) {
    if (prefs.Open(path)) {
      open = true;
      return true;
    }
    // Checked after the try, so a limit of 0 still gives one attempt.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string SkinFile::Path(View key, View def) const { return Resolve(Value(key, def)); }

// Strips blanks before the name and blanks or tabs after it, then looks it up in the skin's
// folder. A name with nothing left gives an empty path, which the loaders take as "no picture".
std::string SkinFile::Resolve(View name) const {
  View n = name;
  while (!n.empty() && n.front() == u' ') n.remove_prefix(1);
  while (!n.empty() && (n.back() == u' ' || n.back() == u'\t')) n.remove_suffix(1);
  if (n.empty()) return {};
  return names.Resolve(folder, n);
}

// Splits at the comma: "355,5" gives 355 and 5. The numbers are not checked against any picture's
// size here.
Pair ParsePair(View text) {
  return Pair{int(txt::Val(txt::StringField(text, 1, u","))), int(txt::Val(txt::StringField(text, 2, u",")))};
}

gfx::Colour ParseColour(View text) { return settings::ParseColourText(text); }

MainSkin& Main() { return g_main; }
DialogSkin& Dialog() { return g_dialog; }

// A skin name is one folder name: nothing empty and nothing that leads out of "skins/v2/".
static bool PlainFolderName(View name) {
  // The comparison with the untrimmed name refuses outer blanks: "red" passes, " red" does not.
  Text t = txt::Trim(name);
  return !t.empty() && t == Text(name) && t != u"." && t != u".." && t.find(u'/') == Text::npos &&
         t.find(u'\\') == Text::npos;
}

// Returns the name of the skin in use after the call, which is the default one if the wanted skin
// could not be used, or "" if that failed as well. In that last case the record has not been
// touched.
Text LoadMainSkin(View skinName) {
  Text skin(skinName);
  // The name is checked first, so one with path parts is not joined to a folder for the existence
  // test.
  if (!PlainFolderName(skin) || !sys::FolderExists(SkinFolder(u"v2", skin))) {
    std::fprintf(stderr, "vidrella: skin \"%s\" not found in %s; using the skin \"red\"\n",
                 txt::ToUtf8(skin).c_str(), txt::ToUtf8(SkinFolder(u"v2", u"")).c_str());
    skin = kDefaultSkin;
  }
  SkinFile f;
  f.folder = SkinFolder(u"v2", skin);
  Text file = f.folder + u"skin.ini";
  // The size test comes first so that a missing or empty file fails at once, without waiting
  // through Open's retries.
  bool usable = sys::FileSize(file) > 0 && f.Open(file);
  // If the default skin itself failed, trying again would just read the same file.
  if (!usable && skin != kDefaultSkin) {
    std::fprintf(stderr, "vidrella: skin file %s is missing, empty or unreadable; using the skin \"red\"\n",
                 txt::ToUtf8(file).c_str());
    skin = kDefaultSkin;
    // A fresh object, so nothing of the failed file carries over into the second try.
    f = SkinFile{};
    f.folder = SkinFolder(u"v2", skin);
    file = f.folder + u"skin.ini";
    usable = sys::FileSize(file) > 0 && f.Open(file);
  }
  if (!usable) {
    std::fprintf(stderr, "vidrella: skin file %s is missing, empty or unreadable; the window keeps its skin\n",
                 txt::ToUtf8(file).c_str());
    return u"";
  }
  // From here on the record is overwritten; each way to fail lies above this line.
  MainSkin& m = g_main;
  m.name = skin;
  // ReadPlayer can just set this flag, so without the reset a strip skin loaded after a one-by-one
  // skin would look for the wrong button names.
  m.oneByOne = false;
  ReadPlayer(f, m);
  ReadButtons(f, m);
  ReadMainWindow(f, m);
  ReadTitleBar(f, m);
  // These sizes need the tab height and bottom picture from ReadMainWindow. With tabs 30 high the
  // section buttons begin at 98 and the title bar is 71 high; without a tab picture the values are
  // 68 and 41.
  m.sectionButtonsY = m.tabHeight + 68;
  m.bottomBarHeight = m.backgroundBottom ? gfx::ImageHeight(m.backgroundBottom) : 75;
  m.titleBarHeight = m.sectionButtonsY - 27;
  return skin;
}

// Works from written-out lists, so a new handle in MainSkin has to be added here as well;
// otherwise the reset at the end drops it unfreed.
void FreeMainSkin() {
  MainSkin& m = g_main;
  FreeSkinImageField(m.blop);
  FreeImageField(m.previewField);
  for (auto& b : m.playerIcons) FreeButton(b);
  for (int* i : {&m.infoField, &m.statusField, &m.volumeField, &m.volume, &m.time, &m.loaded}) FreeImageField(*i);
  FreeButton(m.play);
  FreeButton(m.pause);
  for (auto* si : {&m.catButtonActive, &m.catButtonInactive, &m.catButtonOver, &m.catButtonDisabled})
    FreeSkinImageField(*si);
  for (auto* b : {&m.managerButton, &m.enterUrlButton, &m.playlistButton, &m.searchButton, &m.clearButton, &m.close,
                  &m.minimize, &m.maximize, &m.restore})
    FreeButton(*b);
  for (int* i : {&m.backgroundTop, &m.backgroundBottom, &m.backgroundLeft, &m.backgroundRight, &m.searchField,
                 &m.menuPoint, &m.menuLine, &m.internetMenu, &m.textMenu, &m.scrollBackground, &m.tabActive,
                 &m.tabInactive, &m.tabOver, &m.searchTabBackground})
    FreeImageField(*i);
  for (auto* si : {&m.scrollVideoVisible, &m.scrollAreaVisible, &m.addTabActive, &m.addTabInactive, &m.addTabOver,
                   &m.searchTabInactive, &m.searchTabActive, &m.closeTabActive, &m.closeTabOver, &m.closeTabInactive})
    FreeSkinImageField(*si);
  for (auto& si : m.tabIcon1) FreeSkinImageField(si);
  for (auto& si : m.tabIcon2) FreeSkinImageField(si);
  if (m.tabFont) gfx::FreeFont(m.tabFont);
  // Also clears the name, colours, sizes and font handle, which the field helpers above do not
  // touch.
  m = MainSkin{};
}

// A bad name or folder falls back to the default skin without a message. Unlike LoadMainSkin it
// makes no second try when the chosen skin's file cannot be read: it returns false and leaves the
// record as it was.
bool LoadDialogSkin(View skinName) {
  Text skin(skinName);
  if (!PlainFolderName(skin) || !sys::FolderExists(SkinFolder(u"v2", skin))) skin = kDefaultSkin;
  SkinFile f;
  f.folder = SkinFolder(u"v2", skin);
  Text file = f.folder + u"skin.ini";
  if (sys::FileSize(file) < 1 || !f.Open(file)) {
    std::fprintf(stderr, "vidrella: skin file %s is missing, empty or unreadable\n", txt::ToUtf8(file).c_str());
    return false;
  }
  DialogSkin& d = g_dialog;
  d.name = skin;
  // Passes 0 through, so a missing sprite gives no 3D object and needs no test at the calls.
  auto sprite3d = [](int sprite) { return sprite ? screen::CreateSprite3D(gfx::kAny, sprite) : 0; };

  f.Select(u"MainWindow");
  d.aboutBackground = LoadSpriteKey(f, u"AboutBackground_img", u"about.png");
  d.aboutSprite3D = sprite3d(d.aboutBackground);
  // The quad takes the sprite's own size, or 0 by 0 without a picture.
  d.aboutQuadW = d.aboutBackground ? screen::SpriteWidth(d.aboutBackground) : 0;
  d.aboutQuadH = d.aboutBackground ? screen::SpriteHeight(d.aboutBackground) : 0;
  f.Select(u"Scrollbar");
  d.scrollDown.down = LoadSpriteKey(f, u"DownA_img", u"scrollbar_down_press.png");
  d.scrollDown.normal = LoadSpriteKey(f, u"DownN_img", u"scrollbar_down_inactive.png");
  d.scrollDown.hover = LoadSpriteKey(f, u"DownO_img", u"scrollbar_down_active.png");
  d.scrollUp.down = LoadSpriteKey(f, u"UpA_img", u"scrollbar_up_press.png");
  d.scrollUp.normal = LoadSpriteKey(f, u"UpN_img", u"scrollbar_up_inactive.png");
  d.scrollUp.hover = LoadSpriteKey(f, u"UpO_img", u"scrollbar_up_active.png");
  d.runner = LoadSpriteKey(f, u"Runner_img", u"scrollbar_runner.png");
  f.Select(u"Info");
  d.info = LoadImage(f, u"Info_img", u"Info.png");
  // The same section as in ReadButtons, read again so that the dialog record can be loaded and
  // freed without the main one.
  f.Select(u"Buttons");
  d.buttonActive = LoadAlpha(f, u"Buttonactive_img", u"button_down.png");
  d.buttonInactive = LoadAlpha(f, u"Buttoninactive_img", u"button_normal.png");
  d.buttonOver = LoadAlpha(f, u"Buttonover_img", u"button_hover.png");
  d.buttonDisabled = LoadAlpha(f, u"Buttondisabled_img", u"button_disabled.png");
  d.textActive = ColourKey(f, u"Textactive_color", u"255,255,255");
  d.textInactive = ColourKey(f, u"Textinactive_color", u"255,255,255");
  d.textOver = ColourKey(f, u"Textover_color", u"255,255,255");
  d.textDisabled = ColourKey(f, u"Textdisabled_color", u"255,255,255");
  f.Select(u"SearchArea");
  d.horizontalLine = LoadSpriteKey(f, u"HorizontalLine_img", u"hline.png");
  d.horizontalLine3D = sprite3d(d.horizontalLine);
  d.horizontalLineWidth = d.horizontalLine ? screen::SpriteWidth(d.horizontalLine) : 0;
  d.dot = LoadImage(f, u"Dot_img", u"dot.png");
  d.selected = LoadSpriteKey(f, u"Selected_img", u"selectedpreview.png");
  d.selected3D = sprite3d(d.selected);
  // Brought to a fixed 110 x 85 whatever the picture's size; the ad variant below gets the same
  // size, so the two can stand in for each other.
  if (d.selected3D) screen::ZoomSprite3D(d.selected3D, 110, 85);
  {
    // A fixed file name without an ini key. A skin that lacks the file gets 0 for both handles.
    std::string ad = f.Resolve(u"selectedad.png");
    d.selectedAd = sys::NativeFileSize(ad) > 0 ? screen::LoadSprite(gfx::kAny, ad) : 0;
    d.selectedAd3D = sprite3d(d.selectedAd);
    if (d.selectedAd3D) screen::ZoomSprite3D(d.selectedAd3D, 110, 85);
  }
  d.loadPattern = f.Value(u"Loadpreviews_img", u"load*.png");
  int64_t count = txt::Val(f.Value(u"Loadpreviews_anz", u"9"));
  // Clamped while still 64 bits wide, so a huge number cannot wrap when narrowed to int. The range
  // keeps the loop inside the frame arrays; a negative count becomes 0.
  d.loadCount = int(std::clamp<int64_t>(count, 0, kMaxLoadFrames));
  for (int i = 0; i < d.loadCount; ++i) {
    // The star becomes the frame number: "load*.png" with 9 frames gives "load0.png" to
    // "load8.png".
    Text name = txt::ReplaceString(d.loadPattern, u"*", txt::Str(i));
    std::string path = f.Resolve(name);
    // A missing frame leaves a gap of 0 and does not lower `loadCount`, so whoever steps through
    // the frames has to test each handle.
    d.loadFrames[i] = sys::NativeFileSize(path) > 0 ? screen::LoadSprite(gfx::kAny, path) : 0;
    d.loadFrames3D[i] = sprite3d(d.loadFrames[i]);
  }
  if (d.loadCount > 0 && d.loadFrames[0]) {
    // The first frame gives the size, at a fifth of its own: 200 x 100 becomes 40 x 20. Of the 3D
    // sprites, this block zooms just the first.
    d.loadQuadW = int(std::lround(screen::SpriteWidth(d.loadFrames[0]) * 0.2));
    d.loadQuadH = int(std::lround(screen::SpriteHeight(d.loadFrames[0]) * 0.2));
    if (d.loadFrames3D[0]) screen::ZoomSprite3D(d.loadFrames3D[0], d.loadQuadW, d.loadQuadH);
  }
  d.videoName = ColourKey(f, u"Videoname_color", u"255,255,255");
  d.clipNumbers = ColourKey(f, u"Clipnumbers_color", u"255,200,100");
  d.categoryName = ColourKey(f, u"Categoryname_color", u"255,255,255");
  d.preview = LoadImage(f, u"Preview_img", u"preview.png");
  // This copy is shrunk to 100 x 75 for 2D drawing; the same file is loaded again below as a
  // sprite with its own handle and size.
  if (d.preview) gfx::ResizeImage(d.preview, 100, 75);
  d.previewSprite = LoadSpriteKey(f, u"Preview_img", u"preview.png");
  d.previewSprite3D = sprite3d(d.previewSprite);
  f.Select(u"Settings");
  d.skinActive = ColourKey(f, u"Skinactive_color", u"255,255,255");
  d.skinInactive = ColourKey(f, u"Skininactive_color", u"200,200,200");
  if (d.previewSprite) screen::TransparentSpriteColour(d.previewSprite, kTransparentKey);
  f.Select(u"Playlist");
  d.playlistBackground = LoadImage(f, u"Background_img", u"playlist.png");
  d.playlistTop = LoadImage(f, u"Top_img", u"top.png");
  d.portalBackground = LoadSpriteKey(f, u"Portal_bg_img", u"Portal_bg.png");
  d.portalBackground3D = sprite3d(d.portalBackground);
  // Stored so that layout code need not ask the image; 0 without a picture.
  d.playlistBackgroundHeight = d.playlistBackground ? gfx::ImageHeight(d.playlistBackground) : 0;
  return true;
}

// Lets the 3D sprites go before the sprites they were created from. As in FreeMainSkin, a new
// handle field has to be added to one of the lists.
void FreeDialogSkin() {
  DialogSkin& d = g_dialog;
  for (int* s3 : {&d.aboutSprite3D, &d.horizontalLine3D, &d.selected3D, &d.selectedAd3D, &d.previewSprite3D,
                  &d.portalBackground3D})
    FreeSprite3DField(*s3);
  // Runs over the whole array and not just `loadCount`; unused places hold 0 and are skipped.
  for (int i = 0; i < kMaxLoadFrames; ++i) {
    FreeSprite3DField(d.loadFrames3D[i]);
    FreeSpriteField(d.loadFrames[i]);
  }
  for (int* s : {&d.aboutBackground, &d.runner, &d.horizontalLine, &d.selected, &d.selectedAd, &d.previewSprite,
                 &d.portalBackground})
    FreeSpriteField(*s);
  FreeButton(d.scrollDown);
  FreeButton(d.scrollUp);
  for (int* i : {&d.info, &d.dot, &d.preview, &d.playlistBackground, &d.playlistTop}) FreeImageField(*i);
  for (auto* si : {&d.buttonActive, &d.buttonInactive, &d.buttonOver, &d.buttonDisabled}) FreeSkinImageField(*si);
  d = DialogSkin{};
}

}  // namespace v2::skin
