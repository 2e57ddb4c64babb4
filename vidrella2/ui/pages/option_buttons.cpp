/*
 * Keeps, draws and runs the grid of option buttons. OpenDownloadManagerWindow sets captions and
 * states and has the pictures rendered, and has to run before the others can hit or draw anything.
 * OptionButtonsMouse then flips a pressed button, sends the matching setting and picks the picture
 * that DrawOptionButtons shows. Placement comes from OptionButtonPlace in drawing and hit tests
 * alike, so the two can't drift apart.
 */
#include "vidrella2/ui/pages/option_buttons.h"

#include <cmath>
#include <iterator>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/ui/menus/popup_menus.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace v2::ui {

using txt::Text;
using txt::View;

std::array<OptionButtonRecord, kOptionButtons>& OptionButtons() {
  static std::array<OptionButtonRecord, kOptionButtons> b;
  return b;
}

std::array<bool, 5> OptionsFromSettingsText(View text) {
  // Fields count from 1, and their order isn't that of the setting numbers in OptionSetting: the
  // maximal-100 option is field 1 here but setting 2 there.
  auto field = [&](long i) { return txt::StringField(text, i, u"|"); };
  std::array<bool, 5> on{};
  on[kOptionMaximal100] = txt::Val(field(1)) != 0;
  on[kOptionHighestQuality] = txt::Val(field(2)) != 0;
  // Just the value 1 switches this on; the others accept any number but zero, so HD filter modes 1
  // and 2 both show as on.
  on[kOptionZoomNative] = txt::ValF(field(3)) == 1.0;
  on[kOptionHdFilter] = txt::Val(field(4)) != 0;
  on[kOptionAlwaysNewTab] = txt::Val(field(5)) != 0;
  return on;
}

SettingChange OptionSetting(int option, bool on) {
  switch (option) {
    case kOptionHighestQuality: return {0, on ? 1.0 : 0.0};
    case kOptionZoomNative: return {1, on ? 1.0 : 0.0};
    case kOptionMaximal100: return {2, on ? 1.0 : 0.0};
    case kOptionHdFilter: return {3, on ? 2.0 : 0.0};  // on: high definition first, then all
    case kOptionAlwaysNewTab: return {4, on ? 1.0 : 0.0};
    // Buttons that have no numbered setting end here; the caller sends nothing when the index is
    // below zero.
    default: return {};
  }
}

namespace {

// The caption's font, and smaller ones for captions that a language makes too long for the
// skin's button.
constexpr int kCaptionSizes[] = {8, 7, 6};
int g_captionFonts[std::size(kCaptionSizes)] = {};
// Room kept free at each end of the button picture.
constexpr int kCaptionInset = 4;

// Inside a drawing: the largest caption font with which the caption fits `room`, set as the
// drawing font; the caption itself, cut with an ellipsis when even the smallest is too large.
Text FitCaption(View caption, int room) {
  // Goes from large to small and stops at the first size that fits, skipping fonts that failed to
  // load. When none fits, the last font set, the smallest loaded one, stays in force for the
  // measuring and cutting below.
  for (size_t i = 0; i < std::size(kCaptionSizes); ++i) {
    if (!g_captionFonts[i]) continue;
    gfx::DrawingFont(g_captionFonts[i]);
    if (gfx::TextWidth(caption) <= room) return Text(caption);
  }
  return txt::FitWithEllipsis(caption, room, [](View t) { return gfx::TextWidth(t); }, txt::ReadsRightToLeft(caption));
}

// One state picture: the skin's button picture with the caption centred on it.
void RenderState(OptionButtonRecord& b, int state, const gfx::SkinImage& picture, gfx::Colour colour) {
  // Without a skin picture the button is a plain 150 by 30 area, which leaves 150 - 2 * 4 = 142
  // pixels for the caption.
  int w = picture.image ? gfx::ImageWidth(picture.image) : 150;
  int h = picture.image ? gfx::ImageHeight(picture.image) : 30;
  int sprite = screen::CreateSprite(gfx::kAny, w, h, screen::kSpriteTexture);
  if (!sprite) return;
  // On the wall's background colour, keyed out, so the caption's edges blend into the page.
  gfx::Colour back = wall::Wall().skin.background;
  if (gfx::StartDrawing(screen::SpriteOutput(sprite))) {
    gfx::Box(0, 0, w, h, back);
    if (picture.image) gfx::DrawAlphaImage(picture.image, 0, 0);
    gfx::DrawingMode(gfx::kModeTransparent);
    const Text caption = FitCaption(b.caption, w - 2 * kCaptionInset);
    int tw = gfx::TextWidth(caption), th = gfx::TextHeight(caption);
    gfx::DrawText((w - tw) / 2, (h - th) / 2, caption, colour);
    gfx::StopDrawing();
  }
  // Has to be the very colour the box was filled with, or the area around the button would show.
  screen::TransparentSpriteColour(sprite, back);
  b.sprites[size_t(state)] = sprite;
  b.sprites3d[size_t(state)] = screen::CreateSprite3D(gfx::kAny, sprite);
  if (b.sprites3d[size_t(state)]) screen::ZoomSprite3D(b.sprites3d[size_t(state)], w, h);
}

}  // namespace

void FreeOptionButton(OptionButtonRecord& b) {
  // The 3D sprites go first, as they were made from the 2D ones. Zeroing the numbers makes a
  // second call harmless and marks the button as not rendered for the hit tests.
  for (int& s : b.sprites3d)
    if (s) screen::FreeSprite3D(s), s = 0;
  for (int& s : b.sprites)
    if (s) screen::FreeSprite(s), s = 0;
}

void RenderOptionButton(OptionButtonRecord& b) {
  // Loaded once and kept for all buttons; a size that failed is tried again at the next rendering.
  for (size_t i = 0; i < std::size(kCaptionSizes); ++i)
    if (!g_captionFonts[i]) g_captionFonts[i] = gfx::LoadFont(gfx::kAny, u"Arial", kCaptionSizes[i], gfx::kFontBold);
  const skin::DialogSkin& d = skin::Dialog();
  FreeOptionButton(b);
  // The index is the button's state: 0 idle, 1 under the pointer, 2 on, 3 disabled.
  RenderState(b, 0, d.buttonInactive, d.textInactive);
  RenderState(b, 1, d.buttonOver, d.textOver);
  RenderState(b, 2, d.buttonActive, d.textActive);
  RenderState(b, 3, d.buttonDisabled, d.textDisabled);
}

void OpenDownloadManagerWindow(View settingsText, bool takeStates) {
  static const char* const kKeys[kOptionButtons] = {"VDL_Highest_Video_Quality", "VDL_Zoom_Native_Aspect",
                                                    "VDL_Maximal_100", "VDL_HD_Filter", "VDL_Always_Open_New_Tab",
                                                    nullptr, "VDL_Reset_Vidrella_Settings"};
  std::array<bool, 5> on = OptionsFromSettingsText(settingsText);
  for (int i = 0; i < kOptionButtons; ++i) {
    OptionButtonRecord& b = OptionButtons()[size_t(i)];
    // The entry without a key has a fixed caption that isn't translated.
    b.caption = kKeys[i] ? LocalText(kKeys[i]) : Text(u"Downloadmanager");
    b.toggle = i != kOptionReset;
    // With takeStates false the buttons keep what the user has set, and just captions and pictures
    // are renewed. The settings text covers the first five buttons.
    if (i < 5 && takeStates) b.on = on[size_t(i)];
    b.state = b.on ? 2 : 0;
    RenderOptionButton(b);
  }
}

void OptionButtonPlace(int i, int pageX, float position, int origin, int& x, int& y) {
  // Three columns 170 apart, rows 40 apart: button 4 is in column 1, row 1, so x is pageX + 265
  // and y is position + origin + 92, rounded.
  x = pageX + (i % 3) * 170 + 95;
  y = int(std::lround(position + origin + (i / 3) * 40 + 52));
}

namespace {

bool Under(int i, int mouseX, int mouseY, int pageX, float position, int origin) {
  const OptionButtonRecord& b = OptionButtons()[size_t(i)];
  // A button that isn't rendered has no size and can't be hit.
  if (!b.sprites[0]) return false;
  int x, y;
  OptionButtonPlace(i, pageX, position, origin, x, y);
  return mouseX >= x && mouseY >= y && mouseX < x + screen::SpriteWidth(b.sprites[0]) &&
         mouseY < y + screen::SpriteHeight(b.sprites[0]);
}

}  // namespace

bool RunFilterMenuItem(int id) {
  if (id < 101 || id > 103) return false;
  // All videos, high definition only, high definition first.
  const int mode = id == 101 ? 0 : id == 102 ? 1 : 2;
  SendSetting(3, mode);
  // Only the flag is set; the picture follows when OptionButtonsMouse next works out the state.
  OptionButtons()[kOptionHdFilter].on = mode != 0;
  return true;
}

bool OptionButtonsRightPress(int mouseX, int mouseY, int pageX, float position, int origin) {
  // False tells the caller that the press wasn't on the filter button and is still free for
  // others.
  if (!Under(kOptionHdFilter, mouseX, mouseY, pageX, position, origin)) return false;
  const int menu = BuildPopupMenu(400 + kMenuFilter, kMenuFilter, false, {});
  v2::ShowVideoManagerMenu(menu, [](int id) { RunFilterMenuItem(id); });
  return true;
}

// leftPressed should be true for a single call per press: a toggle flips on each call that has it
// set.
void OptionButtonsMouse(int mouseX, int mouseY, bool leftPressed, int pageX, float position, int origin) {
  for (int i = 0; i < kOptionButtons; ++i) {
    OptionButtonRecord& b = OptionButtons()[size_t(i)];
    if (!b.sprites[0]) continue;
    int x, y;
    OptionButtonPlace(i, pageX, position, origin, x, y);
    bool under = mouseX >= x && mouseY >= y && mouseX < x + screen::SpriteWidth(b.sprites[0]) &&
                 mouseY < y + screen::SpriteHeight(b.sprites[0]);
    if (under && leftPressed) {
      if (b.toggle) {
        // Flipped before sending, so the value sent is the new one.
        b.on = !b.on;
        SettingChange c = OptionSetting(i, b.on);
        if (c.index >= 0) SendSetting(c.index, c.value);
        // The download manager keeps its settings itself: the main process passes the wish on.
        if (i == kOptionDownloadManager) SendClipManagerSettings();
      } else {
        SendCommand(CommandRecordText(u"reset"), 1);
      }
    }
    // On wins over hover, so a switched-on button looks the same under the pointer. Right after a
    // press the new state already shows.
    b.state = b.on ? 2 : under ? 1 : 0;
  }
}

void DrawOptionButtons(int pageX, float position, int origin, int alpha) {
  if (alpha <= 0) return;
  for (int i = 0; i < kOptionButtons; ++i) {
    const OptionButtonRecord& b = OptionButtons()[size_t(i)];
    // When the picture for the state couldn't be made, the idle one stands in; with neither, the
    // button is left out.
    int sprite = b.sprites3d[size_t(b.state)] ? b.sprites3d[size_t(b.state)] : b.sprites3d[0];
    if (!sprite) continue;
    int x, y;
    OptionButtonPlace(i, pageX, position, origin, x, y);
    screen::DisplaySprite3D(sprite, x, y, alpha);
  }
}

}  // namespace v2::ui
