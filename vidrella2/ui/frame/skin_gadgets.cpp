/*
 * Builds the main window's skin buttons, places them by the window size and gives them their hover
 * and press looks. The records live in g_buttons; sizes, player flags, caption fonts and tab
 * sprites live in g_gadgets. PlaceMainWindowGadgets remakes the records, which drops their looks
 * and hidden marks, and then puts these back from the flags kept in g_gadgets. In the main loop
 * MainButtonsPass reads the pointer, ListHover picks the button and its state, and CrossFadeStates
 * moves the alphas. The buttons are not painted here: flags in Frame() ask for the repaint.
 */
#include "vidrella2/ui/frame/skin_gadgets.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/sprite.h"
#include "platform/gui/gui.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/nine_slice.h"
#include "vidrella2/ui/player/status_line.h"

namespace v2::ui {

namespace {

std::array<SkinButton, kButtonCount> g_buttons;
GadgetState g_gadgets;

// Frees the sprites only when the record owns them, as the section buttons do. Other records hold
// handles that belong to the skin, which the next placement uses again. The reset also clears
// made, so the slot counts as empty.
void ReleaseRecord(SkinButton& b) {
  if (b.ownsSprites) {
    for (int& s : b.sprites)
      if (s) screen::FreeSprite(s);
  }
  b = SkinButton{};
}

// A text button's state picture: the category button picture with its caption centred.
int RenderCaptionSprite(const gfx::SkinImage& face, txt::View caption, gfx::Colour colour) {
  if (!face.image) return 0;
  int w = gfx::ImageWidth(face.image), h = gfx::ImageHeight(face.image);
  int sprite = screen::CreateSprite(gfx::kAny, w, h);
  // When drawing cannot start, the blank sprite is still returned, so the caller's record gets the
  // handle and frees it later.
  if (!sprite || !gfx::StartDrawing(screen::SpriteOutput(sprite))) return sprite;
  // The key colour goes down first, so whatever the picture leaves uncovered turns transparent
  // once the sprite is given that key.
  gfx::Box(0, 0, w, h, skin::kTransparentKey);
  if (face.has_alpha) gfx::DrawAlphaImage(face.image, 0, 0);
  else gfx::DrawImage(face.image, 0, 0);
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(skin::Main().tabFont);
  int tw = gfx::TextWidth(caption), th = gfx::TextHeight(caption);
  gfx::DrawText((w - tw) / 2, (h - th) / 2, caption, colour);
  gfx::StopDrawing();
  screen::TransparentSpriteColour(sprite, skin::kTransparentKey);
  return sprite;
}

// Falling sizes, the largest being the skin's own tab font size. Made again only when that
// size changed: a resize re-renders the tabs often and the fonts stay as they are.
void MakeCaptionFonts() {
  GadgetState& g = g_gadgets;
  const skin::MainSkin& m = skin::Main();
  int points = 8;
  // Pixels become points at 96 dpi: a 16 pixel tab font gives 16 * 72 / 96 = 12 points. Without a
  // tab font the size stays 8.
  if (m.tabFont) points = std::max(5, int(std::lround(gfx::FontPixelSize(m.tabFont) * 72.0 / 96.0)));
  // A zero first handle means nothing has been loaded yet or the load failed, so the fonts are
  // then made even at an unchanged size.
  if (g.captionFonts[0] && points == g.captionPoints) return;
  for (int& f : g.captionFonts)
    if (f) gfx::FreeFont(f);
  g.captionPoints = points;
  // 12 points give the sizes 12, 11, 10, 9, 8 and 7; small skins stop at 4, so 5 points give 5, 4,
  // 4, 4, 4, 4.
  for (int i = 0; i < 6; ++i) g.captionFonts[size_t(i)] = gfx::LoadFont(gfx::kAny, u"Arial", std::max(4, points - i), gfx::kFontBold);
}

// The row is placed from the window's middle: at a width of 1000, x0 is 197 and the buttons stand
// at 199, 351, 503 and 655.
void PlaceSectionButtons(int w) {
  const skin::MainSkin& m = skin::Main();
  int x0 = int(w * 0.5 - 303);
  std::array<txt::Text, 4> captions = SectionCaptions();
  const int dx[4] = {2, 154, 306, 458};
  for (int i = 0; i < 4; ++i) {
    skin::ButtonPictures p;
    p.normal = RenderCaptionSprite(m.catButtonInactive, captions[i], m.textInactive);
    p.hover = RenderCaptionSprite(m.catButtonOver, captions[i], m.textOver);
    p.down = RenderCaptionSprite(m.catButtonActive, captions[i], m.textActive);
    p.disabled = RenderCaptionSprite(m.catButtonDisabled, captions[i], m.textDisabled);
    SkinButton& b = NewButtonRecord(kButtonSection0 + i, float(x0 + dx[i]), float(m.sectionButtonsY), p, 5);
    // Must be set after NewButtonRecord, which clears it. Without it the four rendered sprites
    // would leak at each new placement or language change.
    b.ownsSprites = true;
  }
}

// The looks of the player's buttons for the clip's state.
void ApplyPlayerButtonLooks() {
  const GadgetState& g = g_gadgets;
  // An enabled button is touched only if it was disabled, so a hover or press look in progress is
  // not cut off. Slots without a record are left alone.
  auto look = [](int slot, bool enabled) {
    SkinButton& b = g_buttons[size_t(slot)];
    if (!b.made) return;
    if (!enabled) SetButtonState(slot, 3);
    else if (b.state == 3) SetButtonState(slot, 0);
  };
  for (int i = 0; i < skin::kPlayerIconCount; ++i) {
    const bool info = i == int(skin::kIconInfo);
    look(kButtonIcon0 + i, g.playerControlsEnabled && (!info || g.infoEnabled));
  }
  look(kButtonPlay, g.playerControlsEnabled && g.playEnabled);
  look(kButtonPause, g.playerControlsEnabled && g.playEnabled);
  // Exactly one of the two gets value 0 and is shown; while the clip plays, play has value 1 and
  // pause 0.
  StoreValueAndFlag(kButtonPlay, g.playing ? 1 : 0, 0);
  StoreValueAndFlag(kButtonPause, g.playing ? 0 : 1, 0);
  // The hidden button's picture stays on the screen until the bottom bar is painted again.
  Frame().flags.controlBar = Frame().flags.button = true;
}

}  // namespace

void ShowPlayState(bool playing) {
  g_gadgets.playing = playing;
  ApplyPlayerButtonLooks();
}

// Overwrites the separate play and info flags too, so a caller that wants only one of them
// different has to set that one afterwards. While the controls are off, EnablePlayButton(true) is
// remembered but the button keeps its disabled look.
void EnablePlayerButtons(bool enable) {
  g_gadgets.playerControlsEnabled = enable;
  g_gadgets.playEnabled = g_gadgets.infoEnabled = enable;
  ApplyPlayerButtonLooks();
}

void EnablePlayButton(bool enable) {
  g_gadgets.playEnabled = enable;
  ApplyPlayerButtonLooks();
}

void EnableInfoButton(bool enable) {
  g_gadgets.infoEnabled = enable;
  ApplyPlayerButtonLooks();
}

txt::Text LocalText(const char* key) { return lang::CurrentOrEnglish(key); }

std::array<SkinButton, kButtonCount>& Buttons() { return g_buttons; }
GadgetState& Gadgets() { return g_gadgets; }

// The new record starts shown, at rest and without ownership of its sprites, so hiding, disabling
// or ownsSprites must be set after this call. The reference points into g_buttons and stays valid,
// but a later call for the same slot changes what it shows.
SkinButton& NewButtonRecord(int slot, float x, float y, const skin::ButtonPictures& pictures, int kind) {
  SkinButton& b = g_buttons[size_t(slot)];
  // A new layout keeps what a toggle button stands for.
  const bool marked = b.marked;
  ReleaseRecord(b);
  b.made = true;
  b.marked = marked;
  b.x = x;
  b.y = y;
  b.kind = kind;
  b.sprites = {pictures.normal, pictures.hover, pictures.down, pictures.disabled};
  for (int s : b.sprites)
    if (s) screen::TransparentSpriteColour(s, skin::kTransparentKey);
  return b;
}

// Switches at once, without a fade: the chosen picture gets the full alpha and the others none.
// Out of range states are clamped to 0..3.
void SetButtonState(int slot, int state) {
  SkinButton& b = g_buttons[size_t(slot)];
  b.state = std::clamp(state, 0, 3);
  b.stateAlpha = {0, 0, 0, 0};
  b.stateAlpha[size_t(b.state)] = 255;
}

void SetItemState(int slot, int value, bool reset) {
  SkinButton& b = g_buttons[size_t(slot)];
  b.value = value;
  b.state = 3;
  // Without reset the old alphas stay as they are, because ListHover skips state 3 and so never
  // fades them out.
  if (reset) b.stateAlpha = {0, 0, 0, 255};
  else b.stateAlpha[3] = 255;
}

void StoreValueAndFlag(int slot, int value, int flag) {
  g_buttons[size_t(slot)].value = value;
  g_buttons[size_t(slot)].flag = flag;
}

void FreeButtonRecords() {
  for (SkinButton& b : g_buttons) ReleaseRecord(b);
}

std::array<txt::Text, skin::kTabCount> TabCaptions() {
  return {LocalText("VDL_Online_Videos"), LocalText("VDL_My_Videos"), LocalText("VDL_Settings"),
          LocalText("VDL_Internet"), LocalText("VDL_Help"), LocalText("VDL_About")};
}

std::array<txt::Text, 4> SectionCaptions() {
  // Shown only with "My Videos": its category controls.
  return {LocalText("VDL_New_Category"), LocalText("VDL_Load_Category"), LocalText("VDL_Save_Category"),
          LocalText("VDL_Delete_Category")};
}

int VisibleSizeButton(bool maximized) { return maximized ? kButtonRestore : kButtonMaximize; }

void ShowSearchOrStop() {
  // While the current tab searches, the place offers to stop that search; a press then can
  // never start the same search a second time. The one shown starts pressed and eases back
  // under the pointer's hover.
  const bool offerSearch = !TheDispatcher().searchRuns;
  // State 2 is only a starting look: the next ListHover finds no press held and lets it fade to
  // normal or hover.
  SetButtonState(kButtonSearch, 2);
  SetButtonState(kButtonClear, 2);
  StoreValueAndFlag(kButtonSearch, offerSearch ? 0 : 1, 0);
  StoreValueAndFlag(kButtonClear, offerSearch ? 1 : 0, 0);
  TestDumpLine("main.log", offerSearch ? u"searchbutton search" : u"searchbutton stop");
}

void PlaceMainWindowGadgets(int w, int h) {
  const skin::MainSkin& m = skin::Main();
  GadgetState& g = g_gadgets;
  // Stored before the tabs are made, since RenderTabButtons(true, -1) takes its width from here.
  g.width = w;
  g.height = h;
  // The download manager dresses its window in the same skin.
  if (ClipManagerChannel().commandEdit && !m.name.empty()) SendClipManagerCommand(ClipManagerSetSkinRecord(m.name));
  // Title bar and search field.
  NewButtonRecord(kButtonSearch, float(w - 147), 22, m.searchButton, 1);
  NewButtonRecord(kButtonClear, float(w - 147), 22, m.clearButton, 1);
  NewButtonRecord(kButtonClose, float(w - 25), 4, m.close, 1);
  NewButtonRecord(kButtonMaximize, float(w - 48), 4, m.maximize, 1);
  NewButtonRecord(kButtonRestore, float(w - 48), 4, m.restore, 1);
  NewButtonRecord(kButtonMinimize, float(w - 70), 4, m.minimize, 1);
  // Has to follow the two records above, which share one place and both start shown; this hides
  // one of them.
  ShowSearchOrStop();
  int size = VisibleSizeButton(g.maximized);
  StoreValueAndFlag(kButtonMaximize, size == kButtonMaximize ? 0 : 1, 0);
  StoreValueAndFlag(kButtonRestore, size == kButtonRestore ? 0 : 1, 0);
  // Section text buttons.
  PlaceSectionButtons(w);
  // Bottom bar.
  NewButtonRecord(kButtonManager, 58, float(h - 50), m.managerButton, 2);
  NewButtonRecord(kButtonEnterUrl, 15, float(h - 50), m.enterUrlButton, 2);
  NewButtonRecord(kButtonPlaylist, float(w - 45), float(h - 50), m.playlistButton, 3);
  for (int i = 0; i < skin::kPlayerIconCount; ++i) {
    // Each icon is centred by its own width and then shifted by the skin's offset: with w 1000,
    // icon width 32 and offset 40, x is 484 + 40 = 524.
    int x = int((w - m.playerIconWidth[size_t(i)]) * 0.5) + m.playerIconOffset[size_t(i)];
    NewButtonRecord(kButtonIcon0 + i, float(x), float(h - 52), m.playerIcons[size_t(i)], 4);
  }
  SetButtonState(int(kButtonIcon0) + int(skin::kIconFullscreen), 1);
  SetButtonState(int(kButtonIcon0) + int(skin::kIconInfo), 1);
  NewButtonRecord(kButtonPlay, float(int(w * 0.5 - 168)), float(h - 62), m.play, 4);
  NewButtonRecord(kButtonPause, float(int(w * 0.5 - 168)), float(h - 62), m.pause, 4);
  StoreValueAndFlag(kButtonPause, 1, 0);
  // Comes last for the player's buttons, because the fresh records have lost their disabled looks
  // and the choice between play and pause. It also overrides the value just stored for pause when
  // the clip plays.
  ApplyPlayerButtonLooks();

  RenderTabButtons(true, -1);
  if (g.bottomImage) gfx::FreeImage(g.bottomImage);
  // The lower bound of 1 keeps the image size valid in a very small window or with a low bottom
  // bar.
  g.bottomImage = gfx::CreateImage(gfx::kAny, std::max(1, w - 200), std::max(1, m.bottomBarHeight - 10));
  if (g.previewFieldImage) gfx::FreeImage(g.previewFieldImage);
  g.previewFieldImage = m.previewField ? gfx::CreateImage(gfx::kAny, gfx::ImageWidth(m.previewField),
                                                          gfx::ImageHeight(m.previewField))
                                       : 0;
}

bool RenderTabButtons(bool force, int width) {
  GadgetState& g = g_gadgets;
  const skin::MainSkin& m = skin::Main();
  int want = width == -1 ? g.width : width;
  if (want == g.tabStripWidth && !force) return false;
  g.tabStripWidth = want;
  // Whole pixels only: a width of 1000 gives tabs of 166, which leaves 4 pixels uncovered.
  g.tabWidth = std::max(0, int(want / 6));
  for (auto& tab : g.tabSprites)
    for (int& s : tab) {
      // The handles are zeroed as well, since a failed creation or the early return below leaves
      // them unset, and a stale handle would be freed twice next time.
      if (s) screen::FreeSprite(s);
      s = 0;
    }
  MakeCaptionFonts();
  int tw = g.tabWidth, th = m.tabHeight;
  if (tw < 1 || th < 1) return true;
  struct StateLook {
    int background;
    const std::array<gfx::SkinImage, skin::kTabCount>* icons;
    gfx::Colour colour;
  };
  // The order is the state index of tabSprites: normal, active, over. Active and over share one
  // icon set.
  const StateLook looks[3] = {{m.tabInactive, &m.tabIcon2, m.tabTextNormal},
                              {m.tabActive, &m.tabIcon1, m.tabTextActive},
                              {m.tabOver, &m.tabIcon1, m.tabTextOver}};
  std::array<txt::Text, skin::kTabCount> captions = TabCaptions();
  for (int s = 0; s < 3; ++s) {
    int first = screen::CreateSprite(gfx::kAny, tw, th);
    if (!first) continue;
    if (looks[s].background) DrawNineSliceBox(first, looks[s].background, tw, th, 5, 2);
    g.tabSprites[0][size_t(s)] = first;
    // The copies are taken while the first sprite holds only the background; once its icon and
    // caption are drawn, they would show on all the tabs.
    for (int t = 1; t < skin::kTabCount; ++t) g.tabSprites[size_t(t)][size_t(s)] = screen::CopySprite(first, gfx::kAny);
    for (int t = 0; t < skin::kTabCount; ++t) {
      int sprite = g.tabSprites[size_t(t)][size_t(s)];
      if (!sprite || !gfx::StartDrawing(screen::SpriteOutput(sprite))) continue;
      const gfx::SkinImage& icon = (*looks[s].icons)[size_t(t)];
      int iconW = icon.image ? gfx::ImageWidth(icon.image) : 0;
      int textW = 0;
      // The largest caption font that fits; the smallest when none does.
      for (int f = 0; f < 6; ++f) {
        gfx::DrawingFont(g.captionFonts[size_t(f)]);
        textW = gfx::TextWidth(captions[size_t(t)]);
        // Leaving the loop keeps both the selected font and textW, which the centring and the
        // drawing below rely on. With a tab of 166 and an icon of 40, the text may be at most 125
        // wide.
        if (iconW + textW < tw) break;
      }
      // Icon and text are centred as one block: 166 - (40 + 100) leaves 26, so the icon starts at
      // 13 and the text at 13 + 40 + 1 = 54.
      int x = int(std::lround((tw - (iconW + textW)) * 0.5));
      if (icon.image) {
        if (icon.has_alpha) gfx::DrawAlphaImage(icon.image, x, -4);
        else gfx::DrawImage(icon.image, x, -4);
      }
      gfx::DrawingMode(gfx::kModeTransparent);
      gfx::DrawText(x + iconW + 1, 7, captions[size_t(t)], looks[s].colour);
      gfx::StopDrawing();
    }
  }
  for (auto& tab : g.tabSprites)
    for (int s : tab)
      if (s) screen::TransparentSpriteColour(s, skin::kTransparentKey);
  g.tabStripRedraw = true;
  return true;
}

void RenderLanguageCaptions() {
  // Forced, because the width has not changed and the tabs would otherwise keep the old captions.
  RenderTabButtons(true, -1);
  PlaceSectionButtons(g_gadgets.width);
}

// `current` must be 0..2 and `alpha` must hold at least three values; a fourth, for the disabled
// picture, is not touched. Going from normal to hover with a step of 25, normal falls from 255 to
// 230 and hover rises to 255 * (1 - 230 / 255) = 25.
bool CrossFadeStates(float* alpha, int current, const std::function<float(int state)>& stepOf) {
  bool changed = false;
  float rest = 1;
  for (int s = 0; s < 3; ++s) {
    if (s == current) continue;
    float& a = alpha[s];
    if (a > 0) {
      a = std::max(0.0f, a - stepOf(s));
      changed = true;
    }
    rest *= 1 - a / 255;
  }
  float next = std::clamp(255 * rest, 0.0f, 255.0f);
  // Also catches a current picture whose alpha did not match the others, even when none of them
  // had anything left to fade.
  if (next != alpha[current]) changed = true;
  alpha[current] = next;
  return changed;
}

bool ListHover(std::array<SkinButton, kButtonCount>& buttons, ButtonHover& st, int x, int y, bool pressed,
               bool leftDown, double step) {
  st.hovered = -1;
  // Runs backwards because later slots are drawn over earlier ones, so the topmost button wins
  // where two overlap.
  for (int i = kButtonCount - 1; i >= 0 && st.hovered < 0; --i) {
    const SkinButton& b = buttons[size_t(i)];
    if (!b.made || b.value != 0 || b.state == 3 || !b.sprites[0]) continue;
    int bx = int(std::lround(b.x)), by = int(std::lround(b.y));
    if (x >= bx && y >= by && x < bx + screen::SpriteWidth(b.sprites[0]) && y < by + screen::SpriteHeight(b.sprites[0]))
      st.hovered = i;
  }
  // A press beside the buttons sets held to -1, which also ends an earlier hold.
  if (pressed) st.held = st.hovered;
  if (!leftDown) st.held = -1;
  bool changed = false;
  for (int i = 0; i < kButtonCount; ++i) {
    SkinButton& b = buttons[size_t(i)];
    if (!b.made || b.state == 3) continue;
    int state = b.marked ? 2 : 0;
    // While one button is held, another under the pointer keeps its resting look. The held one
    // looks pressed only while the pointer is on it.
    if (i == st.hovered) state = st.held == i ? 2 : (st.held < 0 ? (b.marked ? 2 : 1) : state);
    if (state != b.state) {
      b.state = state;
      changed = true;
    }
    // Here `pressed` is a fade amount and hides the parameter of that name. A step of 2 takes 10
    // per call from the normal and hover pictures, 26 calls from full, and 20 from the pressed
    // one, 13 calls.
    const float normal = float(step * 5), pressed = float(step * 10);
    if (CrossFadeStates(b.stateAlpha.data(), b.state, [&](int s) { return s == 2 ? pressed : normal; })) changed = true;
  }
  return changed;
}

void MainButtonsPass(double speed) {
  MainFrameState& f = MainFrame();
  if (!f.window || !gui::IsWindow(f.window)) return;
  // Static, so that a held button is remembered from one pass to the next.
  static ButtonHover st;
  bool active = gui::GetActiveWindow() == f.window && !gui::WindowMinimized(f.window);
  // For an inactive or minimised window, -1 puts the pointer outside the client area, so resting
  // over a button gives no hover.
  int x = active ? gui::DesktopMouseX() - gui::WindowX(f.window) : -1;
  int y = active ? gui::DesktopMouseY() - gui::WindowY(f.window) : -1;
  // A press holds the button where it was made, however short it was.
  static gui::PressReader reader;
  bool pressed = false;
  // Takes all waiting presses; with several left presses on this window, the place of the last one
  // counts. It replaces the pointer position even when the window is not active.
  for (gui::Press press; gui::NextPress(reader, press);) {
    if (!press.down || press.button != 1 || press.window != f.window) continue;
    pressed = true;
    x = press.x - gui::WindowX(f.window);
    y = press.y - gui::WindowY(f.window);
  }
  // The translucent pictures of a cross-fade go over the strips again, not over the last frame.
  if (ListHover(Buttons(), st, x, y, pressed, pressed || gui::MouseButtonDown(1), speed))
    Frame().flags.button = Frame().flags.header = Frame().flags.sectionButton = true;
  // Runs after ListHover, so it gets this pass's button, or -1 when the pointer is on none.
  MainStatusPass(st.hovered);
}

}  // namespace v2::ui
