/*
 * Reads one skin folder into the single record g_skin and composes the pictures the windows draw
 * from. LoadSkin picks the folder, opens its skin.ini and runs the Read functions over it in a
 * fixed order, because later ones paint with colours and pictures that earlier ones stored. Small
 * faces are composed with the part of the background that lies behind them already in the picture.
 * The search area's head and body wait until SearchAreaHead or SearchAreaBody first asks for them.
 * FreeSkinImages gives back the pictures and the tab font and resets the record; LoadSkin itself
 * frees just those two search area pictures from an earlier load.
 */
#include "vidrella1/ui/skin/skin_loader.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/window/internet_items.h"
#include "vidrella1/ui/window/system_utils.h"
#include "vidrella2/ui/skin/skin_file.h"

namespace v1 {

namespace {

using txt::Text;
using txt::View;

// The one live record. The drawing helpers below read it directly, even while LoadSkin is still
// filling it, so a field must be set before a helper that uses it is called.
SkinRecord g_skin;
bool g_loaded = false;
// Raised at the start of each LoadSkin call, including one that then fails, and left alone by
// FreeSkinImages. A holder of derived pictures can compare it with the number it saw before.
int g_serial = 0;
// Empty or ending in "/", as SetSkinRoot leaves it, so paths are built by plain joining.
Text g_root;
int32_t g_designWidth = 200;
// Set from outside through SetProgramIconImage and not part of the record, so FreeSkinImages
// neither frees nor clears it.
int g_programIcon = 0;

// Height in pixels of the tab strip's tile, and the height DrawSearchStripBackground fills. The
// scroll buttons in ReadMainTabs are composed at the same 29.
constexpr int kStripHeight = 29;

// Typed access to skin.ini. Section chooses the group that the following reads look in, so it has
// to come before them; several keys, such as Background_img, occur in more than one group. For
// pictures the default is a file name, for the other values it is text in the same form as the
// ini's own.
struct Reader {
  v2::skin::SkinFile file;

  void Section(View s) { file.Select(s); }
  Text Str(View key, View def) const { return file.Value(key, def); }

  SkinSlot Slot(View key, View def) const {
    SkinSlot s;
    // An empty path leaves the slot without an image, and the code that uses slots treats image 0
    // as nothing to draw.
    const std::string path = file.Path(key, def);
    if (!path.empty()) gfx::LoadImageFile(path, s);
    return s;
  }
  // Keeps the image number alone and drops the alpha flag, so use Slot where the picture is later
  // drawn through DrawSkinSlot.
  int Image(View key, View def) const { return Slot(key, def).image; }
  gfx::Colour Colour(View key, View def) const { return ParseColourText(Str(key, def)); }
  SkinPoint Point(View key, View def) const {
    const v2::skin::Pair p = v2::skin::ParsePair(Str(key, def));
    return {p.a, p.b};
  }
  SkinRect Rect(View key, View def) const {
    const Text t = Str(key, def);
    // Fields count from 1: for "357,5,240,19" f(3) gives 240, the third of x, y, width and height.
    auto f = [&](long i) { return int32_t(txt::Val(txt::StringField(t, i, u","))); };
    return {f(1), f(2), f(3), f(4)};
  }
  int32_t Number(View key, View def) const { return int32_t(txt::Val(Str(key, def))); }
  // Reads through prefs directly rather than through Str, so the group has to be passed along; it
  // is still the one chosen by Section.
  int32_t Integer(View key, int64_t def) const { return int32_t(file.prefs.ReadLong(file.group, key, def)); }
  // "*" replaced by 0..9; a name without it is loaded ten times.
  std::array<SkinSlot, 10> Pattern(View key, View def) const {
    std::array<SkinSlot, 10> out{};
    const Text pattern = Str(key, def);
    for (int i = 0; i < 10; ++i) {
      const Text name = txt::ReplaceString(pattern, u"*", txt::Str(i));
      const std::string path = file.Resolve(name);
      // Each of the ten entries is loaded as an image of its own, even when the names are equal,
      // so FreeAll can release them one by one.
      if (!path.empty()) gfx::LoadImageFile(path, out[i]);
    }
    return out;
  }
};

// A new w x h image, filled, with `draw` run on it. 0 for an empty size.
int Compose(int w, int h, gfx::Colour fill, const std::function<void()>& draw) {
  if (w <= 0 || h <= 0) return 0;
  // The mask keeps the low 24 bits, the three colour bytes, and clears whatever stands above them.
  const int img = gfx::CreateImage(gfx::kAny, w, h, fill & 0xFFFFFFu);
  // When drawing cannot start, the new image is still returned, without the draw step having run.
  // A nonzero result means the picture exists, not that it was drawn.
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  draw();
  gfx::StopDrawing();
  return img;
}

// A picture of the loaded file's size: `under` first, then the file over it; the loaded
// picture is freed. 0 when the file gave nothing.
int ComposeOver(const SkinSlot& loaded, gfx::Colour fill, const std::function<void()>& under) {
  // A missing file gives 0 and no plain coloured picture, so callers can test the number to see
  // whether the skin has this face.
  if (!loaded.image) return 0;
  const int img = Compose(gfx::ImageWidth(loaded.image), gfx::ImageHeight(loaded.image), fill, [&] {
    if (under) under();
    DrawSkinSlot(loaded, 0, 0);
  });
  // The loaded number is dead from here on. Callers pass the slot as a temporary, so nobody keeps
  // it.
  gfx::FreeImage(loaded.image);
  return img;
}

int Grab(int src, int x, int y, int w, int h) {
  // A piece that does not lie wholly inside the source gives 0 and is not cut down. With a source
  // 10 wide, a request for w - 14 columns asks for -4 and ends here.
  if (!src || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > gfx::ImageWidth(src) || y + h > gfx::ImageHeight(src))
    return 0;
  return gfx::GrabImage(src, gfx::kAny, x, y, w, h);
}

// The piece inherits the alpha flag, so DrawSkinSlot blends it as it would the whole picture.
SkinSlot GrabSlot(const SkinSlot& src, int x, int y, int w, int h) { return {Grab(src.image, x, y, w, h), src.has_alpha}; }

// Clears the number after freeing, so a second call on the same field does nothing.
void FreeImageNumber(int& i) {
  if (i) gfx::FreeImage(i);
  i = 0;
}
void FreeSlot(SkinSlot& s) {
  FreeImageNumber(s.image);
  s.has_alpha = 0;
}
template <size_t N>
void FreeAll(std::array<int, N>& a) {
  for (int& i : a) FreeImageNumber(i);
}
template <size_t N>
void FreeAll(std::array<SkinSlot, N>& a) {
  for (SkinSlot& s : a) FreeSlot(s);
}

// The search area file is read as 665 x 168: rows 0 to 34 are the head, rows 35 to 167 the body.
constexpr int kSearchAreaWidth = 665, kSearchAreaHeadHeight = 35, kSearchAreaBodyHeight = 133;

// Draws the search area's head (or body) as its composed picture would lie at (x, y): the
// skin's colour under the file's picture, cut to the head's (or body's) rectangle. The
// output is expected to be filled with the colour already, as Compose leaves it.
void DrawSearchAreaPart(const SkinRecord& s, bool body, int x, int y) {
  if (!s.searchArea.image) return;
  // The clip keeps the other part out: the whole file is drawn in both cases, and without it the
  // body would show below the head.
  gfx::ClipOutput(x, y, kSearchAreaWidth, body ? kSearchAreaBodyHeight : kSearchAreaHeadHeight);
  // For the body the file is shifted up by the head's height: with y = 0 it is drawn at -35, so
  // its row 35 lands on row 0.
  DrawSkinSlot(s.searchArea, x, body ? y - kSearchAreaHeadHeight : y);
  gfx::UnclipOutput();
}

void ReadWindowsAndButtons(Reader& r, SkinRecord& s) {
  r.Section(u"Windows");
  s.windowImage = r.Image(u"Window_img", u"window.png");
  r.Section(u"Buttons");
  s.button.active = r.Slot(u"Buttonactive_img", u"button_down.png");
  s.button.inactive = r.Slot(u"Buttoninactive_img", u"button_normal.png");
  s.button.over = r.Slot(u"Buttonover_img", u"button_hover.png");
  s.button.disabled = r.Slot(u"Buttondisabled_img", u"button_disabled.png");
  s.textActive = r.Colour(u"Textactive_color", u"255,255,255");
  s.textInactive = r.Colour(u"Textinactive_color", u"255,255,255");
  s.textOver = r.Colour(u"Textover_color", u"255,255,255");
  s.textDisabled = r.Colour(u"Textdisabled_color", u"255,255,255");
}

// Has to run before the readers that compose pictures: the head picture and the background colour
// stored here lie under the tabs, title bar buttons and scroll buttons.
void ReadMainBackground(Reader& r, SkinRecord& s) {
  r.Section(u"MainWindow Background");
  s.backgroundTop = r.Image(u"Background_top", u"head.png");
  s.headHeight = gfx::ImageHeight(s.backgroundTop);
  s.backgroundBottom = r.Image(u"Background_bottom", u"bottom.png");
  s.bottomHeight = gfx::ImageHeight(s.backgroundBottom);
  s.backgroundLeft = r.Image(u"Background_left", u"left.png");
  s.backgroundRight = r.Image(u"Background_right", u"right.png");
  // The average of the two side pictures' widths, with halves going to the even number: 5 and 8
  // give 6.5 and so 6, while 7 and 8 give 7.5 and so 8.
  s.borderWidth = RoundEven((gfx::ImageWidth(s.backgroundLeft) + gfx::ImageWidth(s.backgroundRight)) / 2.0);
  s.topResizeArea = r.Point(u"Top_resize_area", u"280,300");
  s.bottomResizeArea = r.Point(u"Bottom_resize_area", u"355,5");
  s.ellipseWidth = r.Integer(u"Ellipse_width", 6);
  s.ellipseHeight = r.Integer(u"Ellipse_height", 6);
  s.backgroundColour = r.Colour(u"Background_color", u"255,255,255");
}

void ReadMainButtons(Reader& r, SkinRecord& s) {
  r.Section(u"MainWindow Buttons");
  s.searchTextMaxWidth = r.Number(u"Searchtext_maxwidth", u"78");
  s.searchTextPos = r.Point(u"Searchtext_pos", u"306,7");
  s.searchTextColour = r.Colour(u"Searchtext_color", u"255,255,255");
  // Rectangles are x, y, width, height. With the defaults the three buttons stand in one row at y
  // = 31 with a pixel between them: 356 + 80 = 436, and the next starts at 437, then 518.
  s.searchFieldPos = r.Rect(u"Searchfield_pos", u"357,5,240,19");
  s.searchButtonPos = r.Rect(u"Searchbutton_pos", u"356,31,80,20");
  s.downloadsButtonPos = r.Rect(u"Downloadsbutton_pos", u"437,31,80,20");
  s.urlAddressPos = r.Rect(u"URLAdress_pos", u"518,31,80,20");
  s.bannerPos = r.Point(u"Banner_pos", u"310,0");
}

// The strip background's tile over the colour; the strip itself is drawn from it where a
// picture needs it, so no window-wide picture is kept.
void BuildStripCell(SkinRecord& s) {
  // Without a tile picture the cell stays 0, and DrawSearchStripBackground then fills with the
  // background colour.
  const int tile = gfx::ImageWidth(s.searchTabBackground.image);
  s.stripCell =
      tile > 0 ? Compose(tile, kStripHeight, s.backgroundColour, [&] { DrawSkinSlot(s.searchTabBackground, 0, 0); }) : 0;
}

void ReadMainTabs(Reader& r, SkinRecord& s) {
  r.Section(u"MainWindow Tabs");
  // Tabs are composed over the head picture moved up by 60, so a tab's top row shows the head's
  // row 60. Where the head ends sooner, the background colour remains.
  auto tab = [&](View key, View def) {
    return ComposeOver(r.Slot(key, def), s.backgroundColour, [&] {
      if (s.backgroundTop) gfx::DrawImage(s.backgroundTop, 0, -60);
    });
  };
  s.tabActive = tab(u"Tabsactive_img", u"menu_button_active.png");
  s.tabInactive = tab(u"Tabsinactive_img", u"menu_button_inactive.png");
  // The tab button size comes from the inactive face; the active and over pictures are not
  // measured.
  s.tabButtonWidth = gfx::ImageWidth(s.tabInactive);
  s.tabButtonHeight = gfx::ImageHeight(s.tabInactive);
  s.tabOver = tab(u"Tabsover_img", u"menu_button_hover.png");
  s.tabTextFont = LoadSkinFont(r.Str(u"TabText_font", u"Arial,8,Bold"));
  s.tabTextNormal = r.Colour(u"Tabtextnormal_color", u"255,255,255");
  s.tabTextOver = r.Colour(u"Tabtextmouseover_color", u"255,255,255");
  s.tabTextActive = r.Colour(u"Tabtextactive_color", u"255,255,255");
  static const char16_t* kIcons[6][2] = {{u"OnlineVideos_img", u"videos.png"}, {u"MyVideos_img", u"favourites.png"},
                                         {u"Settings_img", u"Settings.png"},   {u"Internet_img", u"Internet.png"},
                                         {u"Help_img", u"help.png"},           {u"About_img", u"info.png"}};
  // The row order of kIcons fixes the index of each icon, from 0 for online videos to 5 for about.
  for (int i = 0; i < 6; ++i) s.tabIcons[i] = r.Slot(kIcons[i][0], kIcons[i][1]);
  s.tabShadow = r.Slot(u"TabShadow_img", u"Tabshadow.png");
  s.panelItemX = r.Integer(u"PanelItem_x", 11);
  s.panelItemY = r.Integer(u"PanelItem_y", 105);
  s.panelItemRightOffset = r.Integer(u"PanelItem_rightoffset", 6);
  s.panelItemBottomOffset = r.Integer(u"PanelItem_bottomoffset", 46);
  s.searchTabTextNormal = r.Colour(u"SearchTabtextnormal_color", u"95,95,95");
  s.searchTabTextActive = r.Colour(u"SearchTabtextactive_color", u"204,0,0");
  // Cuts a tab picture into a left cap of 30 pixels, one middle column to be repeated, and a right
  // cap of 30. The picture must be at least 31 wide for all three: at 30 the middle at x = 30
  // falls outside and Grab returns 0.
  auto slices = [&](View key, View def, std::array<SkinSlot, 3>& out) {
    SkinSlot loaded = r.Slot(key, def);
    const int w = gfx::ImageWidth(loaded.image), h = gfx::ImageHeight(loaded.image);
    out = {GrabSlot(loaded, 0, 0, 30, h), GrabSlot(loaded, 30, 0, 1, h), GrabSlot(loaded, w - 30, 0, 30, h)};
    FreeSlot(loaded);
  };
  slices(u"SearchTabsinactive_img", u"search_button_inactive.png", s.searchTabInactive);
  slices(u"SearchTabsactive_img", u"search_button_active.png", s.searchTabActive);
  s.categoryTabActive = r.Image(u"CategoryTabsactive_img", u"category_tab_active.png");
  s.categoryTabInactive = r.Image(u"CategoryTabsinactive_img", u"category_tab_inactive.png");
  s.searchTabBackground = r.Slot(u"SearchTabBackground_img", u"search_button_back.png");
  s.addTabActive = r.Slot(u"AddTabactive_img", u"add_tab_active.png");
  s.addTabInactive = r.Slot(u"AddTabinactive_img", u"add_tab_inactive.png");
  // Must come after the tab background and before the scroll buttons, since
  // DrawSearchStripBackground paints those from stripCell.
  BuildStripCell(s);
  static const char16_t* kScroll[6][2] = {
      {u"LTabScrollactive_img", u"scr_l_tabs_active.png"},     {u"LTabScrollinactive_img", u"scr_l_tabs_inactive.png"},
      {u"LTabScrolldisabled_img", u"scr_l_tabs_disabled.png"}, {u"RTabScrollactive_img", u"scr_r_tabs_active.png"},
      {u"RTabScrollinactive_img", u"scr_r_tabs_inactive.png"}, {u"RTabScrolldisabled_img", u"scr_r_tabs_disabled.png"}};
  for (int i = 0; i < 6; ++i) {
    SkinSlot button = r.Slot(kScroll[i][0], kScroll[i][1]);
    s.tabScroll[i] = Compose(29, 29, s.backgroundColour, [&] {
      DrawSearchStripBackground(0, 29);
      DrawSkinSlot(button, 0, 0);
    });
    // The button is already painted into the composed picture, so its file picture is not kept.
    FreeSlot(button);
  }
  s.closeTabActive1 = r.Slot(u"CloseTabactive1_img", u"active_close_inactive.png");
  s.closeTabActive2 = r.Slot(u"CloseTabactive2_img", u"active_close_active.png");
  s.closeTabInactive = r.Slot(u"CloseTabinactive_img", u"inactive_close_inactive.png");
}

void ReadTitleBar(Reader& r, SkinRecord& s) {
  r.Section(u"TitleBar Buttons");
  const int headW = gfx::ImageWidth(s.backgroundTop);
  // Places the head so that a button shows its right end: with a head 640 wide it is drawn at 23 -
  // 640 = -617, and the button's left column shows column 617. The y of 5 leaves the top five rows
  // in the background colour.
  auto button = [&](View key, View def) {
    return ComposeOver(r.Slot(key, def), s.backgroundColour, [&] {
      if (s.backgroundTop) gfx::DrawImage(s.backgroundTop, 23 - headW, 5);
    });
  };
  struct Row {
    const char16_t* name;
    const char16_t* file;
    std::array<int, 3>* out;
  } rows[4] = {{u"Close", u"close", &s.closeButton},
               {u"Minimize", u"minimize", &s.minimizeButton},
               {u"Maximize", u"maximize", &s.maximizeButton},
               {u"Restore", u"restore", &s.restoreButton}};
  // Faces are stored as active, inactive, over. Key and file name are built from the row, so
  // "Close" and "close" give Closeactive_img and close_active.png.
  for (const Row& row : rows) {
    const Text n = row.name, f = row.file;
    (*row.out)[0] = button(n + u"active_img", f + u"_active.png");
    (*row.out)[1] = button(n + u"inactive_img", f + u"_inactive.png");
    (*row.out)[2] = button(n + u"over_img", f + u"_inactive.png");
  }
}

void ReadInternet(Reader& r, SkinRecord& s) {
  r.Section(u"Internet Tab");
  auto face = [&](View key, View def) { return ComposeOver(r.Slot(key, def), s.backgroundColour, nullptr); };
  s.internetButtonActive = face(u"Buttonsactive_img", u"internet_btn_active.png");
  s.internetButtonInactive = face(u"Buttonsinactive_img", u"internet_btn_inactive.png");
  s.internetButtonOver = face(u"Buttonsover_img", u"internet_btn_hover.png");
  s.internetButtonText = r.Colour(u"ButtonText_color", u"150,0,0");
  static const char16_t* kItems[9][2] = {
      {u"Recommendprogram_img", u"recommend.png"}, {u"homepage_img", u"homepage.png"},
      {u"products_img", u"products.png"},          {u"support_img", u"support.png"},
      {u"offers_img", u"offers.png"},              {u"update_img", u"update.png"},
      {u"translate_img", u"translate.png"},        {u"newsletter_img", u"news.png"},
      {u"mytessaro_img", u"mytessaro.png"}};
  for (int i = 0; i < 9; ++i) s.internetIcons[i] = r.Slot(kItems[i][0], kItems[i][1]);
  // Makes sixteen blank pictures of the face's size for each state; RenderInternetTabItems draws
  // the entries. It is called after the icons and blanks are in the record.
  auto blanks = [&](int face, std::array<int, 16>& out) {
    for (int& i : out) i = Compose(gfx::ImageWidth(face), gfx::ImageHeight(face), s.backgroundColour, [] {});
  };
  blanks(s.internetButtonInactive, s.internetItemInactive);
  blanks(s.internetButtonActive, s.internetItemActive);
  blanks(s.internetButtonOver, s.internetItemOver);
  // At start-up the tab's entries are drawn once the main window exists.
  if (P().mainWindow) RenderInternetTabItems();
}

void ReadSettings(Reader& r, SkinRecord& s) {
  r.Section(u"Settings Tab");
  s.settingsBackground = r.Image(u"Background_img", u"settings_b.png");
  s.settingsText = r.Colour(u"Settingstext_color", u"255,255,255");
  static const char16_t* kStates[4] = {u"active", u"inactive", u"over", u"disabled"};
  for (int i = 0; i < 4; ++i)
    s.portalUp[i] = ComposeOver(r.Slot(Text(u"Portalup") + kStates[i] + u"_img", u""), s.backgroundColour, [&] {
      // Shifts the settings background so that the piece from column 557, row 383 lies under the
      // button. The down button below uses the same column and row 475, 92 pixels lower.
      if (s.settingsBackground) gfx::DrawImage(s.settingsBackground, -557, -383);
    });
  for (int i = 0; i < 4; ++i)
    s.portalDown[i] = ComposeOver(r.Slot(Text(u"Portaldown") + kStates[i] + u"_img", u""), s.backgroundColour, [&] {
      if (s.settingsBackground) gfx::DrawImage(s.settingsBackground, -557, -475);
    });
}

void ReadOnlineVideos(Reader& r, SkinRecord& s) {
  r.Section(u"OnlineVideos Tab");
  // The head and body pictures are composed when a panel first needs them (SearchAreaHead);
  // the area buttons take their part of the head straight from the file's picture.
  FreeImageNumber(s.searchAreaHead);  // made from the skin read before
  FreeImageNumber(s.searchAreaBody);
  s.searchArea = r.Slot(u"Searcharea_img", u"searcharea.png");
  // dx moves the head left by the button's place in it. At -615 the head covers the first 665 -
  // 615 = 50 columns of the button, at -638 the first 27; past that the background colour shows.
  // searchArea must be loaded before this runs.
  auto area = [&](View key, int dx) {
    return ComposeOver(r.Slot(key, u""), s.backgroundColour, [&] { DrawSearchAreaPart(s, false, dx, 0); });
  };
  s.openArea = {area(u"OpenAreainactive_img", -615), area(u"OpenAreaactive_img", -615)};
  s.closeArea = {area(u"CloseAreainactive_img", -638), area(u"CloseAreaactive_img", -638)};
  s.maxArea = {area(u"MaxAreainactive_img", -638), area(u"MaxAreaactive_img", -638)};
  s.minArea = {area(u"MinAreainactive_img", -638), area(u"MinAreaactive_img", -638)};
  s.eyeImage = r.Image(u"Eye_img", u"viewers.png");
  struct C {
    const char16_t* key;
    const char16_t* def;
    gfx::Colour* out;
  } colours[] = {{u"Searchtext_color", u"255,255,255", &s.onlineSearchText},
                 {u"Linkactive_color", u"255,255,200", &s.linkActive},
                 {u"Clipnumbers_color", u"255,200,100", &s.clipNumbers},
                 {u"Videoborder_color", u"0,0,0", &s.videoBorder},
                 {u"Videobordersel_color", u"0,0,255", &s.videoBorderSel},
                 {u"Videobackground_color", u"255,255,255", &s.videoBackground},
                 {u"Videolenght_color", u"0,0,255", &s.videoLength},
                 {u"Videolenghtback_color", u"255,255,255", &s.videoLengthBack},
                 {u"Videoviewers_color", u"0,0,255", &s.videoViewers},
                 {u"Videoviewersback_color", u"255,255,255", &s.videoViewersBack},
                 {u"Videoposition_color", u"0,0,255", &s.videoPosition},
                 {u"Videopositionback_color", u"255,255,255", &s.videoPositionBack},
                 {u"Videoname_color", u"0,0,0", &s.videoName},
                 {u"Videonamesel_color", u"0,0,0", &s.videoNameSel},
                 {u"Videonameselback_color", u"255,255,255", &s.videoNameSelBack},
                 {u"VideoInfotext_color", u"0,0,255", &s.videoInfoText},
                 {u"Videorating_color", u"230,220,0", &s.videoRating},
                 {u"Videoratingback_color", u"255,255,255", &s.videoRatingBack}};
  for (const C& c : colours) *c.out = r.Colour(c.key, c.def);
  s.loadPreviews = r.Pattern(u"Loadpreviews_img", u"load*.png");
  s.previewLocked = r.Pattern(u"PreviewLocked_img", u"lock*.png");
}

void ReadAbout(Reader& r, SkinRecord& s) {
  r.Section(u"About");
  s.aboutBackground = r.Image(u"Background_img", u"About.png");
  s.aboutText = r.Colour(u"Text_color", u"0,0,0");
}

void ReadPlayer(Reader& r, SkinRecord& s) {
  r.Section(u"Player");
  s.playerTitle = r.Colour(u"Playertitle_color", u"255,255,255");
  int head = r.Image(u"Background_top", u"player_head.png");
  if (head) {
    // Two caps of 7 pixels and the middle between them: a head 100 wide gives columns 0 to 6, 7 to
    // 92 and 93 to 99. A head lower than 34 rows gives no pieces, as Grab refuses them.
    const int w = gfx::ImageWidth(head);
    s.playerHeadLeft = Grab(head, 0, 0, 7, 34);
    s.playerHeadMiddle = Grab(head, 7, 0, w - 14, 34);
    s.playerHeadRight = Grab(head, w - 7, 0, 7, 34);
    gfx::FreeImage(head);
  }
  int bottom = r.Image(u"Background_bottom", u"player_bottom.png");
  if (bottom) {
    // The pieces are taken from the lowest 42 rows, so the upper rows of a taller picture are not
    // used. In a lower one h - 42 is negative and Grab returns 0 for all three.
    const int w = gfx::ImageWidth(bottom), h = gfx::ImageHeight(bottom);
    s.playerBottomLeft = Grab(bottom, 0, h - 42, 7, 42);
    s.playerBottomMiddle = Grab(bottom, 8, h - 42, w - 14, 42);
    s.playerBottomRight = Grab(bottom, w - 7, h - 42, 7, 42);
    gfx::FreeImage(bottom);
  }
  s.playerLeft = r.Image(u"Background_left", u"player_left.png");
  s.playerRight = r.Image(u"Background_right", u"player_right.png");
  s.playerBackground = r.Colour(u"Background_color", u"0,0,0");
  s.playerButtonText = r.Colour(u"Buttontext_color", u"204,0,0");
  s.playerInfoText = r.Colour(u"Infotext_color", u"204,0,0");
  s.playerIcons = {r.Slot(u"Favorite_img", u"favorites_s.png"), r.Slot(u"Download_img", u"download.png"),
                   r.Slot(u"CopyURL_img", u"copy.png")};
  s.playerFaces = {r.Slot(u"Buttonsactive_img", u"video_active.png"), r.Slot(u"Buttonsinactive_img", u"video_inactive.png"),
                   r.Slot(u"Buttonsover_img", u"video_hover.png")};
  // The active face sets the size of all nine button pictures.
  const int fw = gfx::ImageWidth(s.playerFaces[0].image), fh = gfx::ImageHeight(s.playerFaces[0].image);
  for (auto& face : s.playerButtons)
    for (int& b : face) b = Compose(fw, fh, s.playerBackground, [] {});
  // Called after the icons, faces, text colour and blank pictures are in place, since the
  // captioned buttons are made from the record.
  RenderButtonCaptions(T("VDL_Favorites"), T("VDL_Download"), T("VDL_Copy_URL"));
  s.plBorderNormal = r.Slot(u"PLbordernormal_img", u"Playlist_bar.png");
  s.plBorderHover = r.Slot(u"PLborderhover_img", u"Playlist_bar_hover.png");
  s.plMenu = r.Image(u"PLmenu_img", u"Playlist_menu.png");
  s.plNextInactive = r.Slot(u"PLnextinactive_img", u"player_forward.png");
  s.plNextActive = r.Slot(u"PLnextactive_img", u"player_forward_hover.png");
  s.plBackInactive = r.Slot(u"PLbackinactive_img", u"player_back.png");
  s.plBackActive = r.Slot(u"PLbackactive_img", u"player_back_hover.png");
  s.plStopInactive = r.Slot(u"PLstopinactive_img", u"player_stop.png");
  s.plStopActive = r.Slot(u"PLstopactive_img", u"player_stop_hover.png");
  s.plArea = r.Slot(u"PLarea_img", u"playlist_area.png");
  s.plItemLine = r.Slot(u"PLitemline_img", u"playlist_line.png");
  s.plItemActive = r.Slot(u"PLitemactive_img", u"playlist_active.png");
  s.plItemHover = r.Slot(u"PLitemhover_img", u"playlist_hover.png");
  s.plTextInactive = r.Colour(u"PLtextinactive_color", u"0,0,0");
  s.plTextOver = r.Colour(u"PLtextover_color", u"204,0,0");
  s.plTextActive = r.Colour(u"PLtextactive_color", u"255,255,255");
  s.plInfoText = r.Colour(u"PLinfotext_color", u"95,95,95");
}

void ReadPreviewArea(Reader& r, SkinRecord& s) {
  r.Section(u"PreviewArea");
  s.previewArea = ComposeOver(r.Slot(u"PreviewArea_img", u"previewarea.png"), s.backgroundColour, nullptr);
  s.previewAreaTab = ComposeOver(r.Slot(u"PreviewAreaTab_img", u"previewareatab.png"), s.backgroundColour, nullptr);
  s.optionsNormal = r.Slot(u"Optionsnormal_img", u"taboptionsnormal.png");
  s.optionsActive = r.Slot(u"Optionsactive_img", u"taboptionsactive.png");
  s.optionsOver = r.Slot(u"Optionsover_img", u"taboptionsover.png");
  s.playlistNormal = r.Slot(u"playlistnormal_img", u"playlistnormal.png");
  s.playlistActive = r.Slot(u"playlistactive_img", u"playlistactive.png");
  s.playlistOver = r.Slot(u"playlistover_img", u"playlistover.png");
  static const char16_t* kStates[4] = {u"active", u"inactive", u"over", u"disabled"};
  for (int i = 0; i < 8; ++i) {
    // Entries 0 to 3 are the left button's states and 4 to 7 the right one's, in the order of
    // kStates: i = 5 gives RScrollinactive_img.
    const bool left = i < 4;
    SkinSlot& slot = s.previewScroll[i];
    slot = r.Slot(Text(left ? u"LScroll" : u"RScroll") + kStates[i % 4] + u"_img", u"");
    const int w = gfx::ImageWidth(slot.image), h = gfx::ImageHeight(slot.image);
    s.previewScrollComposed[i] = Compose(w, h, s.backgroundColour, [&] {
      // The left button shows the search area's body from column 2, the right one from column 621,
      // so each blends in where it stands.
      DrawSearchAreaPart(s, true, left ? -2 : -621, 0);
      DrawSkinSlot(slot, 0, 0);
    });
    // A blank of the same size, drawn on later by RebuildStripImages once there is a preview strip
    // picture.
    s.previewScrollStrip[i] = Compose(w, h, s.backgroundColour, [] {});
  }
  // The player's title icon: the head's middle under the program icon.
  s.playerTitleIcon = Compose(22, 22, s.playerBackground, [&] {
    if (s.playerHeadMiddle) gfx::DrawImage(s.playerHeadMiddle, 0, -7);
    if (g_programIcon) gfx::DrawAlphaImage(g_programIcon, 0, 0, 22, 22, 255);
  });
}

}  // namespace

// The reference stays valid across loads because the record is static, but the image numbers in it
// change, so read them afresh after LoadSkin or FreeSkinImages.
SkinRecord& Skin() { return g_skin; }
bool SkinLoaded() { return g_loaded; }

void SetSkinRoot(View folder) {
  g_root = Text(folder);
  if (!g_root.empty() && g_root.back() != u'/') g_root += u'/';
}
Text SkinRoot() { return g_root; }

void SetProgramIconImage(int image) { g_programIcon = image; }

int32_t DesignWidth() { return g_designWidth; }
void SetDesignWidth(int32_t width) { g_designWidth = width; }

int RoundEven(double v) { return int(std::nearbyint(v)); }

// Draws on the output that is open now, so the caller must have started drawing. An empty slot
// draws nothing.
void DrawSkinSlot(const SkinSlot& slot, int x, int y) {
  if (!slot.image) return;
  if (slot.has_alpha) gfx::DrawAlphaImage(slot.image, x, y);
  else gfx::DrawImage(slot.image, x, y);
}

void DrawSearchStripBackground(int left, int w) {
  const SkinRecord& s = g_skin;
  const int tile = gfx::ImageWidth(s.stripCell);
  // The offset -left keeps the tile in step with the whole strip, so a piece drawn apart joins its
  // neighbours. With a tile 40 wide and left = 100, the piece begins at the tile's column 20.
  if (tile > 0) gfx::FillPattern(s.stripCell, 0, 0, tile, kStripHeight, 0, 0, w, kStripHeight, -left, 0);
  else gfx::Box(0, 0, w, kStripHeight, s.backgroundColour);
}

namespace {
// A part of the search area, composed when a panel first needs it and kept in `kept`.
int SearchAreaPicture(int& kept, int height, bool body) {
  // `kept` is the record's own field, and 0 means not composed yet. ReadOnlineVideos sets it back
  // to 0, so a new skin is composed afresh. Without a search area picture it stays 0 and the next
  // call tries again.
  SkinRecord& s = g_skin;
  if (!kept && s.searchArea.image)
    kept = Compose(kSearchAreaWidth, height, s.backgroundColour, [&] { DrawSearchAreaPart(s, body, 0, 0); });
  return kept;
}
}  // namespace

int SearchAreaHead() { return SearchAreaPicture(g_skin.searchAreaHead, kSearchAreaHeadHeight, false); }

int SearchAreaBody() { return SearchAreaPicture(g_skin.searchAreaBody, kSearchAreaBodyHeight, true); }

int SkinSerial() { return g_serial; }

int LoadSkin(View name) {
  ++g_serial;
  Text skin(name);
  // A name is one folder of "skins/v1/"; anything that could lead elsewhere is no such folder.
  const bool plain = !skin.empty() && skin != u"." && skin != u".." && skin.find(u'/') == Text::npos &&
                     skin.find(u'\\') == Text::npos;
  // A name that is not plain, or whose folder is absent, falls back to "black". The fallback's
  // folder is not tested here; if it is absent, the skin.ini check below ends the load.
  if (!plain || !sys::FolderExists(g_root + u"skins/v1/" + skin + u"/")) skin = u"black";
  const Text folder = g_root + u"skins/v1/" + skin + u"/";
  Reader r;
  r.file.folder = folder;
  // On this path the record keeps its previous contents and only the loaded flag is cleared, so
  // callers should go by the result or SkinLoaded.
  if (sys::FileSize(folder + u"skin.ini") <= 0 || !r.file.Open(folder + u"skin.ini", 0)) {
    g_loaded = false;
    return 0;
  }
  g_loaded = true;
  SkinRecord& s = g_skin;
  // Stores the folder actually used, which is "black" after a fallback and not the name asked for.
  s.folder = skin;
  // Keep this order. The main background supplies the head and colour for the tabs and title bar,
  // online videos supplies the search area for the preview scroll buttons, and the player supplies
  // the head for its title icon.
  ReadWindowsAndButtons(r, s);
  ReadMainBackground(r, s);
  ReadMainButtons(r, s);
  ReadMainTabs(r, s);
  ReadTitleBar(r, s);
  ReadInternet(r, s);
  ReadSettings(r, s);
  ReadOnlineVideos(r, s);
  ReadAbout(r, s);
  ReadPlayer(r, s);
  ReadPreviewArea(r, s);
  return 1;
}

// Must cover every image field of SkinRecord: the reset at the end forgets the numbers, so a
// picture added to the record and not listed here could no longer be freed.
void FreeSkinImages() {
  SkinRecord& s = g_skin;
  FreeImageNumber(s.windowImage);
  for (SkinSlot* b : {&s.button.active, &s.button.inactive, &s.button.over, &s.button.disabled}) FreeSlot(*b);
  for (int* i : {&s.backgroundTop, &s.backgroundBottom, &s.backgroundLeft, &s.backgroundRight, &s.tabActive,
                 &s.tabInactive, &s.tabOver, &s.categoryTabActive, &s.categoryTabInactive, &s.stripCell,
                 &s.internetButtonActive, &s.internetButtonInactive, &s.internetButtonOver, &s.settingsBackground,
                 &s.searchAreaHead, &s.searchAreaBody, &s.eyeImage, &s.aboutBackground, &s.playerHeadLeft,
                 &s.playerHeadMiddle, &s.playerHeadRight, &s.playerBottomLeft, &s.playerBottomMiddle,
                 &s.playerBottomRight, &s.playerLeft, &s.playerRight, &s.plMenu, &s.playerTitleIcon, &s.previewArea,
                 &s.previewAreaTab})
    FreeImageNumber(*i);
  // The font number is not cleared here; the reset of the record below does that.
  if (s.tabTextFont) gfx::FreeFont(s.tabTextFont);
  FreeAll(s.tabIcons);
  FreeAll(s.searchTabInactive);
  FreeAll(s.searchTabActive);
  FreeAll(s.tabScroll);
  for (auto* a : {&s.closeButton, &s.minimizeButton, &s.maximizeButton, &s.restoreButton}) FreeAll(*a);
  FreeAll(s.internetIcons);
  FreeAll(s.internetItemInactive);
  FreeAll(s.internetItemActive);
  FreeAll(s.internetItemOver);
  FreeAll(s.portalUp);
  FreeAll(s.portalDown);
  for (auto* a : {&s.openArea, &s.closeArea, &s.maxArea, &s.minArea}) FreeAll(*a);
  FreeAll(s.loadPreviews);
  FreeAll(s.previewLocked);
  FreeAll(s.playerIcons);
  FreeAll(s.playerFaces);
  for (auto& face : s.playerButtons) FreeAll(face);
  for (SkinSlot* p : {&s.tabShadow, &s.searchTabBackground, &s.addTabActive, &s.addTabInactive, &s.closeTabActive1,
                      &s.closeTabActive2, &s.closeTabInactive, &s.searchArea, &s.plBorderNormal, &s.plBorderHover,
                      &s.plNextInactive, &s.plNextActive, &s.plBackInactive, &s.plBackActive, &s.plStopInactive,
                      &s.plStopActive, &s.plArea, &s.plItemLine, &s.plItemActive, &s.plItemHover, &s.optionsNormal,
                      &s.optionsActive, &s.optionsOver, &s.playlistNormal, &s.playlistActive, &s.playlistOver})
    FreeSlot(*p);
  FreeAll(s.previewScroll);
  FreeAll(s.previewScrollComposed);
  FreeAll(s.previewScrollStrip);
  // Puts colours, positions and sizes back to their defaults too. The skin root, design width,
  // program icon and serial live outside the record and survive.
  s = SkinRecord();
  g_loaded = false;
}

}  // namespace v1
