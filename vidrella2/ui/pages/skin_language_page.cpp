/*
 * Runs the scrolling, fading settings page drawn over the video manager's wall. SettingsPagePass
 * is the entry point: it gathers window presses, brings the pictures up to date, lets
 * SettingsPageLayout move, fade and hit-test the page, then asks the wall to redraw. Drawing goes
 * through a callback that the pass leaves in the wall state and that reads the same SettingsPage.
 * Layout and drawing each work out places from origin, pageX and position, so an offset changed in
 * one has to change in the other. The wheel and the scroll column move target, and position
 * follows it pass by pass.
 */
#include "vidrella2/ui/pages/skin_language_page.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/ui/dialogs/about_box.h"
#include "vidrella2/ui/wall/manager_sprites.h"
#include "vidrella2/ui/pages/option_buttons.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/skin/skin_list.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace v2::ui {

using txt::Text;
using txt::View;

namespace {

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; a page scrolled down has a
// negative position.
int Nearest(double v) { return int(std::lround(v)); }

// The left and top edges belong to the box, the right and bottom ones do not, so boxes that touch
// never both match. x and y are doubles because the page's position is fractional.
bool Inside(int px, int py, double x, double y, int w, int h) {
  return px >= x && px < x + w && py >= y && py < y + h;
}

}  // namespace

SettingsPage& Page() {
  static SettingsPage p;
  return p;
}

// Origins build on one another, so a taller option section pushes down those below it. With 7
// buttons, (7 - 1) / 3 gives 2 further rows, and the origins become 60, 245, 695 and 865.
void ComputePageOrigins(SettingsPage& p, int optionButtons) {
  p.origin[0] = 60;
  p.origin[1] = p.origin[0] + 40 * ((optionButtons - 1) / 3) + 105;
  p.origin[2] = p.origin[1] + 450;
  p.origin[3] = p.origin[2] + 170;
}

bool SettingsPageLayout(SettingsPage& p, const PageInput& in, const PageChoices& c, const PageHooks& hooks) {
  const bool leftPressed = in.leftPresses > 0, rightPressed = in.rightPresses > 0;
  // A first origin of 0 marks a page not laid out yet, since a computed one is 60.
  if (!p.origin[0]) ComputePageOrigins(p);
  p.pageX = int((in.wallWidth - 687) * 0.5);
  // Each pass closes a fifth of the gap: with a target of -72, position goes from 0 to -14.4 and
  // then to -25.92.
  p.position = (p.target + p.position * 4) / 5;

  // The drag sets target from where it began instead of adding up steps, so a late pass loses no
  // movement. No limit is applied here, and leaving the wall does not end the drag. If the button
  // is already up again, the drag ends in this same pass.
  if (p.shown && in.overWall && rightPressed && !in.leftDown) {
    p.dragging = true;
    p.grabY = in.mouseY;
    p.startTarget = p.target;
  }
  if (p.dragging) {
    if (in.rightDown) p.target = p.startTarget + float(in.mouseY - p.grabY);
    else p.dragging = false;
  }

  if (p.shown) {
    // The + 1 gets past integer division: from 250, (1250 + 255) / 6 is 250 again and the fade
    // would stall there. From 0 the steps are 43, 79 and so on, capped at 255.
    p.alpha = std::min(255, (p.alpha * 5 + 255) / 6 + 1);
  } else if (p.alpha > 0) {
    p.alpha = p.alpha * 5 / 6 - 1;
    // Once alpha is 0 the enclosing branch is no longer entered, so the hook runs once per
    // fade-out.
    if (p.alpha < 1) {
      p.alpha = 0;
      if (hooks.hideGadgets) hooks.hideGadgets();
    }
  }

  // While the page is dragged, or the pointer is off the wall, neither branch runs and the hover
  // values stay as they were; hiding the page clears them.
  if (p.shown && !p.dragging && in.overWall) {
    int skin = -1;
    for (int e = 0; e < c.skinCount; ++e) {
      // Previews stand three to a row, 200 pixels apart across and 130 down. Skin 4 is in column 1
      // of row 1, so with an origin of 245 it starts at pageX + 265 and position + 425.
      if (Inside(in.mouseX, in.mouseY, p.pageX + (e % 3) * 200 + 65, p.position + p.origin[1] + (e / 3) * 130 + 50,
                 150, 100)) {
        skin = e;
        break;
      }
    }
    // The comparison needs the previous hoverSkin, so the hook comes before the assignment and
    // runs on entering a preview, not on every pass over it.
    if (skin >= 0 && skin != p.hoverSkin && hooks.handCursor) hooks.handCursor();
    p.hoverSkin = skin;
    if (skin >= 0 && leftPressed && skin != c.currentSkin && hooks.selectSkin) hooks.selectSkin(skin);
    int language = -1;
    // A preview under the pointer rules out the language rows, so one press cannot choose both.
    if (skin < 0) {
      for (int i = 0; i < int(c.languageCodes.size()); ++i) {
        // Rows are 24 pixels apart but answer over 22, which leaves a strip of 2 pixels between
        // them that matches no row.
        if (Inside(in.mouseX, in.mouseY, p.pageX + 65, p.position + p.origin[3] + i * 24 + 50, 580, 22)) {
          language = i;
          break;
        }
      }
    }
    if (language >= 0) {
      if (language != p.hoverLanguage && hooks.handCursor) hooks.handCursor();
      // hoverCode is not cleared when the pointer leaves the rows; hoverLanguage tells whether one
      // is hovered now.
      p.hoverCode = c.languageCodes[size_t(language)];
      if (leftPressed && p.hoverCode != c.currentLanguage && hooks.selectLanguage) hooks.selectLanguage(language);
    }
    p.hoverLanguage = language;
  } else if (!p.shown) {
    p.hoverSkin = p.hoverLanguage = -1;
  }
  return p.alpha >= 1;
}

void ChannelsButtonPlace(const SettingsPage& p, int& x, int& y) {
  x = p.pageX + 270;
  // Rounding here gives the drawing and the mouse test the same whole pixel.
  y = Nearest(p.position + p.origin[2] + 105);
}

bool ChannelsButtonMouse(SettingsPage& p, int mouseX, int mouseY, bool leftPressed) {
  OptionButtonRecord& b = p.channelsButton;
  // The button takes its size from this sprite, so without it there is nothing to test against.
  if (!b.sprites[0]) return false;
  int x, y;
  ChannelsButtonPlace(p, x, y);
  const bool under = mouseX >= x && mouseY >= y && mouseX < x + screen::SpriteWidth(b.sprites[0]) &&
                     mouseY < y + screen::SpriteHeight(b.sprites[0]);
  // The state picks the picture: 0 idle, 1 under the pointer, 2 pressed. The pass hands in fresh
  // presses rather than the held button, so holding it down does not keep state 2.
  b.state = under ? (leftPressed ? 2 : 1) : 0;
  return under && leftPressed;
}

void DrawSettingsPage(SettingsPage& p, const std::vector<int>& skinPreview3d, int line3d) {
  if (p.alpha <= 0) return;
  const int P = p.pageX, a = p.alpha;
  const float Y = p.position;
  // A picture that could not be made has the number 0 and is skipped, leaving a gap while the rest
  // of the page still draws.
  auto at = [&](int sprite, int x, double y, int alpha) {
    if (sprite) screen::DisplaySprite3D(sprite, x, Nearest(y), alpha);
  };
  // The quality setting outlasts this call, so the previous one is kept and put back at the end.
  int filter = screen::CurrentSprite3DQuality();
  screen::Sprite3DQuality(screen::kFilterPoint);
  const auto& O = p.origin;
  at(p.heading3d[0], P + 40, Y + O[0] - 50, a);
  at(line3d, P + 40, Y + O[0] - 28, a);
  at(p.heading3d[1], P + 40, Y + O[0] + 2, a);
  at(line3d, P + 40, Y + O[1] - 28, a);
  at(p.heading3d[2], P + 40, Y + O[1] + 2, a);
  for (int e = 0; e < int(skinPreview3d.size()); ++e) {
    const skin::SkinListState& list = skin::SkinList();
    // The factors scale with the page's own fade: at a page alpha of 200 the current skin gets
    // 200, a hovered one 180 and the others 140.
    int alpha = e == list.currentIndex ? a : e == p.hoverSkin ? Nearest(a * 0.9) : Nearest(a * 0.7);
    at(skinPreview3d[size_t(e)], P + (e % 3) * 200 + 65, Y + O[1] + (e / 3) * 130 + 50, alpha);
  }
  at(line3d, P + 40, Y + O[2] - 28, a);
  at(p.heading3d[3], P + 40, Y + O[2] + 2, a);
  at(line3d, P + 40, Y + O[3] - 28, a);
  at(p.heading3d[4], P + 40, Y + O[3] + 2, a);
  for (int i = 0; i < int(p.language3d.size()); ++i)
    at(p.language3d[size_t(i)], P + 65, Y + O[3] + i * 24 + 50, i == p.hoverLanguage ? a : Nearest(a * 0.6));
  const OptionButtonRecord& b = p.channelsButton;
  // A state without a picture of its own falls back to the idle one.
  if (int sprite = b.sprites3d[size_t(b.state)] ? b.sprites3d[size_t(b.state)] : b.sprites3d[0]) {
    int x, y;
    ChannelsButtonPlace(p, x, y);
    screen::DisplaySprite3D(sprite, x, y, a);
  }
  screen::Sprite3DQuality(filter);
}

// ---- the video manager's page -------------------------------------------------------------

namespace {

int g_headingFont = 0, g_rowFont = 0;
Text g_headingKey;

// A text sprite on the wall's background colour, which is keyed out: the text's edges blend
// into the colour the page stands on. 0 when it cannot be made.
int TextSprite(int& sprite, int& sprite3d, int w, int h, int font, View text, gfx::Colour colour, int y) {
  if (sprite3d) screen::FreeSprite3D(sprite3d);
  if (sprite) screen::FreeSprite(sprite);
  // Cleared at once, so that a failed CreateSprite does not leave the freed number behind for the
  // drawing to use.
  sprite3d = 0;
  sprite = screen::CreateSprite(gfx::kAny, w, h, screen::kSpriteTexture);
  if (!sprite) return 0;
  gfx::Colour back = wall::Wall().skin.background;
  if (gfx::StartDrawing(screen::SpriteOutput(sprite))) {
    gfx::Box(0, 0, w, h, back);
    gfx::DrawingMode(gfx::kModeTransparent);
    if (font) gfx::DrawingFont(font);
    gfx::DrawText(0, y, text, colour);
    gfx::StopDrawing();
  }
  screen::TransparentSpriteColour(sprite, back);
  sprite3d = screen::CreateSprite3D(gfx::kAny, sprite);
  if (sprite3d) screen::ZoomSprite3D(sprite3d, w, h);
  return sprite3d;
}

// The explanation under the first heading, broken at its own line breaks and wherever a line
// would reach past the section's underline (600 pixels); at most as many lines as stand above
// the option buttons.
std::vector<Text> ExplanationLines(View text, int width, int maxLines) {
  Text t(text);
  for (const char16_t* brk : {u"<br>", u"\r\n"}) t = txt::ReplaceString(t, brk, u"\n");
  std::vector<Text> lines;
  for (const Text& paragraph : txt::Split(t, u"\n")) {
    Text line;
    // Skipping empty words shrinks runs of spaces to one, and an empty paragraph leaves no blank
    // line.
    for (const Text& word : txt::Split(paragraph, u" ")) {
      if (word.empty()) continue;
      const Text longer = line.empty() ? word : line + u" " + word;
      // A word wider than the limit still gets a line to itself, because a break needs something
      // already on the line. TextWidth is given no font, so the caller must have its drawing
      // started and its font chosen.
      if (!line.empty() && gfx::TextWidth(longer) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  // With 5 lines and a limit of 3, the fourth and fifth are appended to the third, which may then
  // be wider than the limit. maxLines has to be at least 1, as the line at maxLines - 1 is written
  // to.
  if (int(lines.size()) > maxLines) {
    // What does not fit joins the last line rather than being dropped.
    for (size_t i = size_t(maxLines); i < lines.size(); ++i) lines[size_t(maxLines) - 1] += u" " + lines[i];
    lines.resize(size_t(maxLines));
  }
  return lines;
}

void ExplanationSprite(int& sprite, int& sprite3d, View text, gfx::Colour colour) {
  constexpr int kWidth = 600, kLineHeight = 15, kLines = 3;
  if (sprite3d) screen::FreeSprite3D(sprite3d);
  if (sprite) screen::FreeSprite(sprite);
  sprite3d = 0;
  sprite = screen::CreateSprite(gfx::kAny, kWidth, kLines * kLineHeight + 4, screen::kSpriteTexture);
  if (!sprite) return;
  gfx::Colour back = wall::Wall().skin.background;
  if (gfx::StartDrawing(screen::SpriteOutput(sprite))) {
    gfx::Box(0, 0, kWidth, kLines * kLineHeight + 4, back);
    gfx::DrawingMode(gfx::kModeTransparent);
    if (g_rowFont) gfx::DrawingFont(g_rowFont);
    // The three lines start at 2, 17 and 32 in a picture 49 pixels high.
    int y = 2;
    for (const Text& line : ExplanationLines(text, kWidth, kLines)) {
      gfx::DrawText(0, y, line, colour);
      y += kLineHeight;
    }
    gfx::StopDrawing();
  }
  screen::TransparentSpriteColour(sprite, back);
  sprite3d = screen::CreateSprite3D(gfx::kAny, sprite);
  if (sprite3d) screen::ZoomSprite3D(sprite3d, kWidth, kLines * kLineHeight + 4);
}

void MakeHeadings(SettingsPage& p) {
  const lang::LanguageState& ls = lang::State();
  const Text key = ls.languageCode + u"|" + skin::Dialog().name;
  // Checking the first sprite as well as the key means that, if it could not be made, the next
  // pass tries again.
  if (p.heading3d[0] && g_headingKey == key) return;
  g_headingKey = key;
  if (!g_headingFont) g_headingFont = gfx::LoadFont(gfx::kAny, u"Arial", 14, gfx::kFontBold);
  // ExplanationSprite reads this global, so it is loaded before the loop below.
  if (!g_rowFont) g_rowFont = gfx::LoadFont(gfx::kAny, u"Arial", 11);
  // Entry 1 stays empty because the loop gives that place to the wrapped explanation, which
  // fetches its own text.
  const Text texts[5] = {LocalText("VDL_Settings"), Text(), LocalText("VDL_Skins"), LocalText("VDL_Channels"),
                         LocalText("VDL_Sprachauswahl")};
  gfx::Colour colour = skin::Dialog().skinActive;
  for (size_t i = 0; i < 5; ++i) {
    if (i == 1) ExplanationSprite(p.headingSprite[i], p.heading3d[i], LocalText("VDL_Settings_Explanation"), colour);
    else TextSprite(p.headingSprite[i], p.heading3d[i], 800, 26, g_headingFont, texts[i], colour, 2);
  }
  p.channelsButton.caption = LocalText("VDL_Settings");
  p.channelsButton.toggle = false;
  RenderOptionButton(p.channelsButton);
}

// The flag of a language: "flags/<id>.bmp", else "flags/unknown.bmp", else none.
int LoadFlag(View id) {
  // A file that is there but cannot be decoded also leads on to the next name. The caller owns the
  // returned image and has to free it.
  const Text folder = skin::SkinBaseFolder() + u"flags/";
  for (const Text& name : {folder + Text(id) + u".bmp", folder + u"unknown.bmp"}) {
    if (sys::FileSize(name) <= 0) continue;
    gfx::SkinImage si;
    if (gfx::LoadImageFile(sys::ResolvePath(name), si)) return si.image;
  }
  return 0;
}

// One row per language: its flag, then English name (native name), then the comment.
void MakeLanguageRows(SettingsPage& p) {
  const lang::LanguageState& ls = lang::State();
  Text signature = skin::Dialog().name + u"\n";
  for (const lang::LanguageEntry& e : ls.languages) signature += e.id + u"\n" + e.nativeName + u"\n";
  // The signature covers the skin's name and the id and native name of each language, in order, so
  // a reordered list is drawn again too.
  if (signature == p.languageSignature && p.language3d.size() == ls.languages.size()) return;
  p.languageSignature = signature;
  if (!g_rowFont) g_rowFont = gfx::LoadFont(gfx::kAny, u"Arial", 11);
  // The old sprites are freed before assign overwrites their numbers. Both vectors keep the same
  // length, so one index serves for both.
  for (size_t i = 0; i < p.language3d.size(); ++i) {
    if (p.language3d[i]) screen::FreeSprite3D(p.language3d[i]);
    if (p.languageSprite[i]) screen::FreeSprite(p.languageSprite[i]);
  }
  p.language3d.assign(ls.languages.size(), 0);
  p.languageSprite.assign(ls.languages.size(), 0);
  const gfx::Colour colour = skin::Dialog().categoryName;
  const gfx::Colour back = wall::Wall().skin.background;
  for (size_t i = 0; i < ls.languages.size(); ++i) {
    const lang::LanguageEntry& e = ls.languages[i];
    int& sprite = p.languageSprite[i];
    sprite = screen::CreateSprite(gfx::kAny, 800, 24, screen::kSpriteTexture);
    // A row that fails keeps 0 in language3d, so the rows after it still match their languages.
    if (!sprite) continue;
    const int flag = LoadFlag(e.id);
    if (gfx::StartDrawing(screen::SpriteOutput(sprite))) {
      gfx::Box(0, 0, 800, 24, back);
      if (flag) gfx::DrawImage(flag, 0, 0);
      gfx::DrawingMode(gfx::kModeTransparent);
      if (g_rowFont) gfx::DrawingFont(g_rowFont);
      gfx::DrawText(35, 3, e.englishName + u" (" + e.nativeName + u")", colour);
      gfx::DrawText(240, 3, e.comment, colour);
      gfx::StopDrawing();
    }
    if (flag) gfx::FreeImage(flag);
    // The text's edges blend into the colour the page stands on, which is keyed out.
    screen::TransparentSpriteColour(sprite, back);
    p.language3d[i] = screen::CreateSprite3D(gfx::kAny, sprite);
    if (p.language3d[i]) screen::ZoomSprite3D(p.language3d[i], 800, 24);
  }
}

}  // namespace

// Neither built key can be empty, as one contains a bar and the other a line break, so clearing
// both stops the two functions below from returning early.
void RenderPageTexts() {
  SettingsPage& p = Page();
  p.languageSignature.clear();
  g_headingKey.clear();
  MakeHeadings(p);
  MakeLanguageRows(p);
  wall::Wall().redraw = 1;
}

void ShowSettingsPage(bool show) {
  SettingsPage& p = Page();
  p.shown = show;
  // Setting both makes the page open at its top without gliding there. Hiding leaves them alone,
  // so the page fades out where it stands.
  if (show) p.target = p.position = 0;
  wall::Wall().redraw = 1;
}

bool SettingsPageShown() { return Page().shown; }

namespace {

// A wheel notch and a held column button move the page by these, in pixels.
constexpr float kPageWheelStep = 72, kPageColumnStep = 12;
// Room below the last language row.
constexpr int kPageBottomMargin = 30;

float PageOverflowNow() {
  return SettingsPageOverflow(Page(), lang::State().languages.size(), wall::Wall().wallHeight);
}

// The target kept where the page's content still fills the view: a right-drag may take it
// further, the wheel and the column bring it back.
void MovePageTarget(float target) {
  SettingsPage& p = Page();
  // The inner max keeps the lower limit from rising above 0, as std::clamp requires. An overflow
  // of 409 allows -409 to 0; a page that fits allows just 0.
  p.target = std::clamp(target, -std::max(0.0f, PageOverflowNow()), 0.0f);
  wall::Wall().redraw = 1;
}

}  // namespace

float SettingsPageOverflow(const SettingsPage& p, size_t languages, int viewHeight) {
  int languagesTop = p.origin[3];
  // p is const and may not be laid out yet, so the origins are then worked out on a temporary
  // page.
  if (!languagesTop) {
    SettingsPage fresh;
    ComputePageOrigins(fresh);
    languagesTop = fresh.origin[3];
  }
  // With 10 languages and an origin of 865 the bottom is 865 + 240 + 50 + 24 + 30 = 1209, so a
  // view 800 high overflows by 409.
  const float bottom = float(languagesTop + int(languages) * 24 + 50 + 24 + kPageBottomMargin);
  return bottom - float(viewHeight);
}

wall::ColumnView SettingsColumnView() {
  wall::ColumnView v;
  v.kind = wall::ColumnView::kPage;
  v.overflow = PageOverflowNow();
  // The column counts downwards from 0 while position goes negative, hence the changes of sign
  // here and in moveTo and step. The offset is the eased position, so the column shows where the
  // page is drawn, not where it is heading.
  v.offset = -Page().position;
  v.takesMouse = !Page().dragging;
  v.moveTo = [](float offset) { MovePageTarget(-offset); };
  v.step = [](int direction) { MovePageTarget(Page().target - float(direction) * kPageColumnStep); };
  return v;
}

// Steps add to target, not to the lagging position, so quick notches add up. A delta of -120
// lowers the target by 72, moving the content up.
void ScrollSettingsPage(int wheelDelta) { MovePageTarget(Page().target + float(wheelDelta) / 120.0f * kPageWheelStep); }

void SettingsPagePass() {
  SettingsPage& p = Page();
  wall::WallState& w = wall::Wall();
  VideoManager& vm = VM();
  // The presses since the last pass, counted while the page is away too, so that none made
  // on the wall reaches the page when it opens.
  static gui::PressReader reader;
  int leftPresses = 0, rightPresses = 0;
  std::optional<gui::Press> lastPress;
  for (gui::Press press; gui::NextPress(reader, press);) {
    if (!press.down || !vm.window || press.window != vm.window) continue;
    leftPresses += press.button == 1;
    rightPresses += press.button == 2;
    lastPress = press;
  }
  // Installed once; the lambda captures nothing and looks up the page, skins and sizes each time
  // it is drawn.
  if (!w.drawSettingsPage) {
    w.drawSettingsPage = [] {
      std::vector<int> previews;
      for (const skin::SkinEntry& e : skin::SkinList().entries) previews.push_back(e.sprite3d);
      SettingsPage& page = Page();
      DrawSettingsPage(page, previews, skin::Dialog().horizontalLine3D);
      DrawOptionButtons(page.pageX, page.position, page.origin[0], page.alpha);
      DrawAboutPage(wall::Wall().wallWidth);
    };
  }
  // The about page shares the wall's page pass with this one.
  int aboutAlpha = AboutPagePass();
  // A hidden page still goes through the full pass until its fade-out has reached 0.
  if (!p.shown && p.alpha == 0) {
    w.settingsAlpha = aboutAlpha;
    if (aboutAlpha > 0) w.redraw = 1;
    return;
  }
  skin::EnsureSkinsListed();
  MakeHeadings(p);
  MakeLanguageRows(p);
  // The option buttons follow the settings, the language and the skin they were made for.
  static Text optionsMadeFor, statesFrom = u"\x01";
  Text key = lang::State().languageCode + u"|" + skin::Dialog().name;
  // The odd starting value of statesFrom makes the first comparison differ even when settingsText
  // is empty. take has to be worked out before statesFrom is updated; it is false when just the
  // language, the skin or a lost sprite brought us here.
  if (key != optionsMadeFor || vm.settingsText != statesFrom || !OptionButtons()[0].sprites[0]) {
    optionsMadeFor = key;
    bool take = vm.settingsText != statesFrom;
    statesFrom = vm.settingsText;
    OpenDownloadManagerWindow(vm.settingsText, take);
  }
  PageInput in;
  xwin::PointerState ptr = xwin::QueryPointer();
  // A press acts where it was made, however far the pointer has gone since.
  if (lastPress) {
    ptr.x = lastPress->x;
    ptr.y = lastPress->y;
  }
  // Without a window geometry the mouse stays at -1, -1 and overWall stays false, so the page
  // takes no pointer action.
  if (std::optional<xwin::Geometry> g = vm.windowId ? xwin::GetGeometry(vm.windowId) : std::nullopt) {
    in.mouseX = ptr.x - g->rootX;
    in.mouseY = ptr.y - g->rootY;
    in.overWall = in.mouseX >= 0 && in.mouseY >= 0 && in.mouseX < w.wallWidth && in.mouseY < w.wallHeight;
  }
  in.leftDown = ptr.left;
  in.rightDown = ptr.right;
  in.leftPresses = leftPresses;
  in.rightPresses = rightPresses;
  in.wallWidth = w.wallWidth;
  PageChoices c;
  const skin::SkinListState& list = skin::SkinList();
  c.skinCount = int(list.entries.size());
  c.currentSkin = list.currentIndex;
  // The codes keep the order of the language table, so a row's index also fits language3d and
  // SendSelectLanguage.
  for (const lang::LanguageEntry& e : lang::State().languages) c.languageCodes.push_back(e.id);
  c.currentLanguage = lang::State().languageCode;
  PageHooks hooks;
  hooks.selectSkin = [](int index) {
    const skin::SkinEntry& e = skin::SkinList().entries[size_t(index)];
    SendSelectSkin(e.generation == 1, e.folder);
    ChooseManagerSkin(index);
  };
  hooks.selectLanguage = [](int index) { SendSelectLanguage(index); };
  hooks.handCursor = [&vm] {
    if (vm.window) gui::SetWindowCursor(vm.window, gui::kCursorHand);
  };
  const bool leftPress = in.leftPresses > 0, rightPress = in.rightPresses > 0;
  // Layout goes first: it sets the pageX, position and dragging that the button calls below rely
  // on.
  bool draw = SettingsPageLayout(p, in, c, hooks);
  // A right press on the HD filter button opens its menu instead of dragging the page.
  if (p.shown && in.overWall && rightPress && !in.leftDown &&
      OptionButtonsRightPress(in.mouseX, in.mouseY, p.pageX, p.position, p.origin[0]))
    p.dragging = false;
  if (p.shown && !p.dragging && in.overWall) {
    OptionButtonsMouse(in.mouseX, in.mouseY, leftPress, p.pageX, p.position, p.origin[0]);
    // The internet library keeps the channels: the main process opens its settings.
    if (ChannelsButtonMouse(p, in.mouseX, in.mouseY, leftPress))
      SendCommand(CommandRecordText(u"settingsmanager"), 1);
  } else {
    // Without this the button would keep its hover picture during a drag or after the pointer has
    // left the wall.
    p.channelsButton.state = 0;
  }
  // The hand is taken back only when it is the cursor now showing, so another cursor set elsewhere
  // is left alone.
  if (vm.window && p.hoverSkin < 0 && p.hoverLanguage < 0 && gui::GetWindowCursor(vm.window) == gui::kCursorHand)
    gui::SetWindowCursor(vm.window, gui::kCursorDefault);
  w.settingsAlpha = std::max(p.alpha, aboutAlpha);
  // Here alpha is 0 in the pass that ends a fade-out; that pass needs a redraw too, to remove the
  // last faint picture.
  if (draw || p.alpha == 0 || aboutAlpha > 0) w.redraw = 1;
  if (TestDumpEnabled()) {
    // Where the page stands, for the tests that point at its parts.
    static std::string last;
    std::string text = "x " + std::to_string(p.pageX) + "\ny " + std::to_string(std::lround(p.position)) + "\ntarget " +
                       std::to_string(std::lround(p.target)) + "\nalpha " + std::to_string(p.alpha) + "\noverflow " +
                       std::to_string(std::lround(PageOverflowNow())) + "\ndragging " +
                       std::to_string(p.dragging ? 1 : 0) + "\n";
    // Written only when a value has changed, so a resting page does not rewrite the file on each
    // pass.
    if (text != last) TestDumpFile("page.txt", last = text);
  }
}

}  // namespace v2::ui
