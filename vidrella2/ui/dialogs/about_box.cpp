/*
 * Paints the credits into a sprite and shows it as a fading page that can be scrolled. Wheel and
 * scroll column set a target, AboutPagePass eases the position towards it and makes the picture
 * when needed, and DrawAboutPage puts the result on the wall. All of them share g_about, where
 * position and target run from 0 at the top to negative values further down.
 */
#include "vidrella2/ui/dialogs/about_box.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace v2::ui {

using txt::Text;
using txt::View;

std::vector<std::pair<Text, Text>> AboutCredits() {
  return {{LocalText("VDL_Chief_Developer") + u":", u"The Vidrella developers"},
          {LocalText("VDL_Productmanagement") + u":", u"Tessaro"},
          {LocalText("VDL_Graphic_and_Design") + u":", u"The Tessaro design team"},
          {LocalText("VDL_Help_and_Documentation") + u":", u"The Tessaro support team"}};
}

Text AboutProductLine(View title, View version) {
  return Text(title) + u" (Version " + Text(version) + u")";
}

void DrawAboutBox(int sprite, View productLine) {
  static int titleFont = 0, textFont = 0;
  if (!titleFont) titleFont = gfx::LoadFont(gfx::kAny, u"Arial", 16, gfx::kFontBold);
  if (!textFont) textFont = gfx::LoadFont(gfx::kAny, u"Arial", 11);
  if (!sprite || !gfx::StartDrawing(screen::SpriteOutput(sprite))) return;
  // On the wall's colour, keyed out: the letters' edges blend into what they stand on.
  gfx::Colour back = wall::Wall().skin.background;
  gfx::Box(0, 0, 1024, 512, back);
  gfx::DrawingMode(gfx::kModeTransparent);
  // Headings stand out with a shadow above and below; the names under them, in the smaller
  // font, carry only the upper one.
  auto centred = [](View text, int y, bool bold) {
    gfx::DrawingFont(bold ? titleFont : textFont);
    const float x = float((1024 - gfx::TextWidth(text)) / 2);
    if (bold) DrawShadowedText(x, float(y), text, 255, 255, 255);
    else DrawTopShadowedText(x, float(y), text, 255, 255, 255);
  };
  centred(productLine, 40, true);
  // Four credits put headings at 110, 190, 270 and 350, the last names at 376; more entries must
  // still fit the 512 rows.
  int y = 110;
  for (const auto& [heading, names] : AboutCredits()) {
    centred(heading, y, true);
    centred(names, y + 26, false);
    y += 80;
  }
  gfx::StopDrawing();
  screen::TransparentSpriteColour(sprite, back);
}

namespace {

struct AboutPage {
  bool shown = false;
  int alpha = 0;
  int sprite = 0, sprite3d = 0;
  float position = 0, target = 0;  // moved up while the page is taller than the wall
};
AboutPage g_about;

constexpr int kAboutTop = 20, kAboutBottomMargin = 20;
constexpr float kAboutWheelStep = 72, kAboutColumnStep = 12;

// Pixels by which the page and its margins exceed the wall: a 500 high wall and a 512 page give 20
// + 512 + 20 - 500 = 52. Zero or less means that it fits.
float AboutOverflow() {
  const skin::DialogSkin& d = skin::Dialog();
  const int height = std::max(512, d.aboutSprite3D ? d.aboutQuadH : 0);
  return float(kAboutTop + height + kAboutBottomMargin - wall::Wall().wallHeight);
}

void MoveAboutTarget(float target) {
  // An overflow of 52 allows -52 to 0; a page that fits can only stay at 0.
  g_about.target = std::clamp(target, -std::max(0.0f, AboutOverflow()), 0.0f);
  wall::Wall().redraw = 1;
}

}  // namespace

void ShowAboutPage(bool show) {
  g_about.shown = show;
  // Reset on showing only, so a page being hidden fades out where it stands.
  if (show) g_about.position = g_about.target = 0;
  wall::Wall().redraw = 1;
}

bool AboutPageShown() { return g_about.shown; }

void ForgetAboutPicture() {
  AboutPage& a = g_about;
  if (a.sprite3d) screen::FreeSprite3D(a.sprite3d);
  if (a.sprite) screen::FreeSprite(a.sprite);
  // Zero makes AboutPagePass build both again; the alpha is kept, so a page on show does not
  // restart its fade.
  a.sprite3d = a.sprite = 0;
  wall::Wall().redraw = 1;
}

int AboutPagePass() {
  AboutPage& a = g_about;
  // The added 1 carries the fade to its end: at 250 the integer division gives 250 again and would
  // stall. From 0 the first step reaches 43.
  if (a.shown) a.alpha = std::min(255, (a.alpha * 5 + 255) / 6 + 1);
  else if (a.alpha > 0) a.alpha = std::max(0, a.alpha * 5 / 6 - 1);
  // A wall grown tall enough takes the page back to its top.
  if (AboutOverflow() <= 0) a.target = 0;
  // Covers a fifth of the remaining way: from 0 towards -100 it goes to -20, then -36.
  const float next = (a.target + a.position * 4) / 5;
  if (std::lround(next) != std::lround(a.position)) wall::Wall().redraw = 1;
  a.position = std::fabs(next - a.target) < 0.5f ? a.target : next;
  // Also met during the fade-out, so a dropped picture is remade then too. If the sprite cannot be
  // created it stays 0 and the next pass tries again.
  if (a.alpha > 0 && !a.sprite) {
    a.sprite = screen::CreateSprite(gfx::kAny, 1024, 512, screen::kSpriteTexture);
    const ProcessState& s = State();
    DrawAboutBox(a.sprite, AboutProductLine(s.productTitle, s.versionText));
    a.sprite3d = a.sprite ? screen::CreateSprite3D(gfx::kAny, a.sprite) : 0;
    if (a.sprite3d) screen::ZoomSprite3D(a.sprite3d, 1024, 512);
  }
  return a.alpha;
}

bool AboutColumnView(wall::ColumnView& v) {
  const float overflow = AboutOverflow();
  if (overflow <= 0) return false;
  v.kind = wall::ColumnView::kPage;
  v.overflow = overflow;
  // The column counts its offset as positive downwards, the page position as negative, hence the
  // changed signs here and in moveTo.
  v.offset = -g_about.position;
  v.moveTo = [](float offset) { MoveAboutTarget(-offset); };
  v.step = [](int direction) { MoveAboutTarget(g_about.target - float(direction) * kAboutColumnStep); };
  return true;
}

// One notch of 120 moves the target by 72 pixels, a positive delta towards the top.
void ScrollAboutPage(int wheelDelta) { MoveAboutTarget(g_about.target + float(wheelDelta) / 120.0f * kAboutWheelStep); }

void DrawAboutPage(int wallWidth) {
  const AboutPage& a = g_about;
  if (a.alpha <= 0) return;
  const skin::DialogSkin& d = skin::Dialog();
  // A wall narrower than the picture gives a negative x, cutting both sides alike: 800 wide gives
  // -112.
  const int x = (wallWidth - 1024) / 2, y = kAboutTop + int(std::lround(a.position));
  // The skin's panel goes first, so the text lies over it; sharing y and alpha keeps the two
  // together.
  if (d.aboutSprite3D) screen::DisplaySprite3D(d.aboutSprite3D, (wallWidth - d.aboutQuadW) / 2, y, a.alpha);
  if (a.sprite3d) screen::DisplaySprite3D(a.sprite3d, x, y, a.alpha);
}

}  // namespace v2::ui
