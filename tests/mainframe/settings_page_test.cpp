// The video manager's skin and language page: where its pictures go and how translucent they
// are, what a click on a skin or a language sends, and the fade in and out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/ui/pages/skin_language_page.h"
#include "vidrella2/ui/skin/skin_list.h"

using namespace v2::ui;

namespace {

// Zooms the 3D sprite to the very w and h of the sprite it is made from, so that a preview or a
// language row is drawn at its own size.
int Sprite3DFor(int w, int h) {
  int s = screen::CreateSprite(gfx::kAny, w, h);
  int s3d = screen::CreateSprite3D(gfx::kAny, s);
  screen::ZoomSprite3D(s3d, w, h);
  return s3d;
}

struct Sends {
  std::vector<int> skins, languages;
  int hidden = 0;
  // The hooks capture this object's address, so the Sends must stay in place for as long as a test
  // passes them to the layout.
  PageHooks Hooks() {
    PageHooks h;
    h.selectSkin = [this](int i) { skins.push_back(i); };
    h.selectLanguage = [this](int i) { languages.push_back(i); };
    h.hideGadgets = [this] { ++hidden; };
    return h;
  }
};

PageChoices Choices() {
  PageChoices c;
  c.skinCount = 4;
  c.currentSkin = 0;
  c.languageCodes = {u"de-de", u"en-us", u"fr-fr"};
  // The current language is given as a code and not as a row: en-us is row 1 of the three.
  c.currentLanguage = u"en-us";
  return c;
}

PageInput At(int x, int y, bool left = false) {
  PageInput in;
  in.mouseX = x;
  in.mouseY = y;
  in.leftDown = left;
  // Every call with left set counts as a fresh press, so a full click takes two layout calls: one
  // with left set, then one without.
  in.leftPresses = left ? 1 : 0;
  in.overWall = true;
  in.wallWidth = 1287;  // page x = 300
  return in;
}

TEST(SettingsPage, OriginsFollowTheOptionButtons) {
  SettingsPage p;
  ComputePageOrigins(p, 7);
  EXPECT_EQ(p.origin, (std::array<int, 4>{60, 245, 695, 865}));
  // Four buttons fewer bring the second origin from 245 down to 165, 20 for each button.
  ComputePageOrigins(p, 3);
  EXPECT_EQ(p.origin[1], 165);
}

TEST(SettingsPage, DrawsPreviewsAndRowsWithTheirAlphas) {
  ASSERT_TRUE(screen::OpenOffscreen(1400, 1400));
  SettingsPage p;
  ComputePageOrigins(p);
  p.pageX = 300;
  p.position = 10;
  p.alpha = 200;
  p.hoverSkin = 1;
  p.hoverLanguage = 1;
  v2::skin::SkinList().currentIndex = 0;
  std::vector<int> previews = {Sprite3DFor(150, 100), Sprite3DFor(150, 100), Sprite3DFor(150, 100),
                               Sprite3DFor(150, 100)};
  p.language3d = {Sprite3DFor(800, 24), Sprite3DFor(800, 24)};
  ASSERT_TRUE(screen::Start3D());
  screen::StartRecording();
  DrawSettingsPage(p, previews, 0);
  std::vector<screen::DrawRecord> r = screen::StopRecording();
  screen::Stop3D();
  // The loop below reads six records by index, so a wrong count has to end the test here: four
  // previews, then two languages.
  ASSERT_EQ(r.size(), 6u);
  struct Want {
    int x, y, alpha;
  };
  // Skins three to a row, 200 x 130 apart, from Y + 295; languages from Y + 915, 24 apart.
  const Want want[] = {{365, 305, 200}, {565, 305, 180}, {765, 305, 140}, {365, 435, 140},
                       {365, 925, 120}, {365, 949, 200}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(int(std::lround(r[i].x[0] + 0)), want[i].x) << i;
    EXPECT_EQ(int(std::lround(r[i].y[0])), want[i].y) << i;
    EXPECT_EQ(r[i].alpha, want[i].alpha) << i;
    EXPECT_EQ(r[i].filter, screen::kFilterPoint) << i;
  }
  screen::CloseScreen();
}

TEST(SettingsPage, ClickOnAnotherSkinOrLanguageSends) {
  SettingsPage p;
  p.shown = true;
  Sends s;
  PageChoices c = Choices();
  // Skin 0 is the current one; 1 is beside it; language 1 is the current one.
  SettingsPageLayout(p, At(300 + 65 + 10, 295 + 10, true), c, s.Hooks());
  // The release between two presses makes the next one a new click.
  SettingsPageLayout(p, At(300 + 65 + 10, 295 + 10), c, s.Hooks());
  SettingsPageLayout(p, At(300 + 265 + 10, 295 + 10, true), c, s.Hooks());
  SettingsPageLayout(p, At(300 + 265 + 10, 295 + 10), c, s.Hooks());
  // Only the second click was sent: choosing the skin already in use does nothing.
  EXPECT_EQ(s.skins, std::vector<int>({1}));
  SettingsPageLayout(p, At(300 + 70, 915 + 24 + 5, true), c, s.Hooks());
  SettingsPageLayout(p, At(300 + 70, 915 + 24 + 5), c, s.Hooks());
  SettingsPageLayout(p, At(300 + 70, 915 + 48 + 5, true), c, s.Hooks());
  // Row 1 is the current language and sends nothing. The click on row 2 (y 968, 53 below the first
  // row's top) has had no release yet, so a language is sent on the press.
  EXPECT_EQ(s.languages, std::vector<int>({2}));
  EXPECT_EQ(p.hoverLanguage, 2);
  EXPECT_EQ(p.hoverCode, u"fr-fr");
}

TEST(SettingsPage, FadesInAndHidesItsGadgetsOnlyBelowOne) {
  SettingsPage p;
  p.shown = true;
  Sends s;
  // The cap of 100 frames lets a fade that gets stuck fail the test instead of hanging it.
  int frames = 0;
  while (p.alpha < 255 && frames < 100) SettingsPageLayout(p, At(0, 0), Choices(), s.Hooks()), ++frames;
  EXPECT_EQ(p.alpha, 255);
  EXPECT_LT(frames, 40);
  p.shown = false;
  int hiddenAt = -1;
  for (int i = 0; i < 100 && hiddenAt < 0; ++i) {
    int before = p.alpha;
    SettingsPageLayout(p, At(0, 0), Choices(), s.Hooks());
    if (s.hidden) {
      hiddenAt = i;
      // In whole numbers, an alpha of 3 gives 2 - 1 = 1 and the gadgets must stay; 2 gives 1 - 1 =
      // 0, and only then may they be hidden.
      EXPECT_LT(before * 5 / 6 - 1, 1);
    } else {
      EXPECT_GE(p.alpha, 1);
    }
  }
  EXPECT_EQ(s.hidden, 1);
  EXPECT_EQ(p.alpha, 0);
  // Hidden, a click on a skin sends nothing.
  SettingsPageLayout(p, At(300 + 265 + 10, 295 + 10, true), Choices(), s.Hooks());
  // The same spot does send skin 1 while the page is shown.
  EXPECT_TRUE(s.skins.empty());
}

TEST(SettingsPage, RightButtonDragsThePage) {
  SettingsPage p;
  p.shown = true;
  Sends s;
  PageInput in = At(500, 400);
  in.rightDown = true;
  in.rightPresses = 1;
  SettingsPageLayout(p, in, Choices(), s.Hooks());
  // The button is still held but not pressed anew, so this frame continues the drag begun at y
  // 400; moving to 300 takes the target to -100, pixel for pixel.
  in.rightPresses = 0;
  in.mouseY = 300;
  SettingsPageLayout(p, in, Choices(), s.Hooks());
  EXPECT_FLOAT_EQ(p.target, -100);
  in.rightDown = false;
  SettingsPageLayout(p, in, Choices(), s.Hooks());
  EXPECT_FALSE(p.dragging);
  // The position eases towards the target by a fifth.
  float before = p.position;
  SettingsPageLayout(p, in, Choices(), s.Hooks());
  // With the target at -100, for example, a position of -50 moves to (-100 - 200) / 5 = -60.
  EXPECT_FLOAT_EQ(p.position, (p.target + before * 4) / 5);
}

}  // namespace
