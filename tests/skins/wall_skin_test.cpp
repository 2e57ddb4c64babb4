// The wall draws the pictures and colours of the video manager's skin: a probe skin whose
// pictures are plain colours shows each of them where the wall puts that piece, and a skin that
// lacks them, or is let go, leaves the wall with its built-in pieces.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/skins/skin_test_support.h"
#include "tests/wall/wall_support.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/ui/wall/manager_sprites.h"
#include "vidrella2/ui/pages/skin_language_page.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_scroll_column.h"

namespace {

using namespace skintest;
using wall::Wall;

constexpr gfx::Colour kLabelGreen = gfx::Rgb(0, 200, 0);
constexpr gfx::Colour kLineBlue = gfx::Rgb(0, 0, 255);
constexpr gfx::Colour kFrameMagenta = gfx::Rgb(255, 0, 255);
constexpr gfx::Colour kLoadingYellow = gfx::Rgb(255, 255, 0);
constexpr gfx::Colour kRunnerCyan = gfx::Rgb(0, 255, 255);

bool Near(gfx::Colour a, gfx::Colour b, int tolerance = 12) {
  return std::abs(gfx::Red(a) - gfx::Red(b)) <= tolerance && std::abs(gfx::Green(a) - gfx::Green(b)) <= tolerance &&
         std::abs(gfx::Blue(a) - gfx::Blue(b)) <= tolerance;
}

bool SpriteHasColour(int sprite, gfx::Colour c) {
  gfx::StartDrawing(screen::SpriteOutput(sprite));
  bool found = false;
  for (int y = 0; y < screen::SpriteHeight(sprite) && !found; ++y)
    for (int x = 0; x < screen::SpriteWidth(sprite) && !found; ++x) found = Near(gfx::Point(x, y), c, 2);
  gfx::StopDrawing();
  return found;
}

class WallSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    probe = tree.CopySkin(RedSkin(), "probe");
    WritePng(probe / "Portal_bg.png", 200, 30, kLabelGreen);
    WritePng(probe / "hline.png", 600, 2, kLineBlue);
    WritePng(probe / "selectedpreview.png", 110, 85, kFrameMagenta);
    for (int i = 0; i < 9; ++i) WritePng(probe / ("load" + std::to_string(i) + ".png"), 60, 60, kLoadingYellow);
    WritePng(probe / "scrollbar_runner.png", 8, 40, kRunnerCyan);
    std::string ini = proctestRead(probe / "skin.ini");
    Replace(ini, "Clipnumbers_color = 255,200,100", "Clipnumbers_color = 250,120,0");
    Replace(ini, "Categoryname_color = 255,255,255", "Categoryname_color = 0,250,120");
    SkinTree::Write(probe / "skin.ini", ini);
    ASSERT_TRUE(screen::OpenOffscreen(1920, 1080));
    wallt::FreshWall();
    Wall().skin.background = gfx::Rgb(0, 0, 0);
  }
  void TearDown() override {
    tabs::ResetCategories();
    wall::ReleaseWallSkinPictures();
    wall::ResetWall();
    v2::skin::FreeDialogSkin();
    screen::FreeAllSprite3D();
    screen::FreeAllSprites();
    screen::CloseScreen();
  }
  static std::string proctestRead(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Replace(std::string& s, const std::string& what, const std::string& with) {
    size_t at = s.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    s.replace(at, what.size(), with);
  }
  // A hovered portal label at y 700, below the tiles, and a focused tile still loading, drawn once.
  wall::WallItem* DrawScene() {
    wall::WallState& w = Wall();
    wall::RowLabel label;
    label.labelY = 700;
    label.height = 25;
    label.hoverAlpha = 255;
    w.portalLabels.assign(1, label);
    wall::WallItem* focused = wallt::AddResult(1, 0, gfx::Rgb(40, 40, 40));
    wall::RebuildWallList();
    wall::UpdateVideoWall(wallt::NoMouse());
    wall::FocusTile(focused, true);
    for (int i = 0; i < 3; ++i) wall::UpdateVideoWall(wallt::NoMouse());
    w.redraw = 1;
    wall::DrawWallFrame();
    return focused;
  }
  SkinTree tree;
  fs::path probe;
};

TEST_F(WallSkin, EveryPieceComesFromTheSkinsPictures) {
  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"probe"));
  wall::TakeDialogSkin();
  wall::EnsureWallSkin();
  const wall::WallItem* f = DrawScene();
  // Label background at (40, y - 25), the row line at (40, y - 28).
  EXPECT_TRUE(Near(screen::ScreenPixel(140, 690), kLabelGreen)) << std::hex << screen::ScreenPixel(140, 690);
  EXPECT_TRUE(Near(screen::ScreenPixel(300, 672), kLineBlue)) << std::hex << screen::ScreenPixel(300, 672);
  // The selection frame shows around the tile at the brightness ramp (200 of 255 at rest).
  const auto& s = Wall().skin.selectedQuad->screen;
  const int fx = int(std::lround(s[0][0])) + 1, fy = int(std::lround((s[0][1] + s[3][1]) / 2));
  EXPECT_TRUE(Near(screen::ScreenPixel(fx, fy), gfx::Rgb(200, 0, 200), 48)) << std::hex << screen::ScreenPixel(fx, fy);
  // The loading animation lies over the tile that has not begun to play.
  ASSERT_NE(Wall().loadingQuad, nullptr);
  const auto& lq = Wall().loadingQuad->screen;
  const int cx = int(std::lround((lq[0][0] + lq[2][0]) / 2)), cy = int(std::lround((lq[0][1] + lq[2][1]) / 2));
  EXPECT_GE(cx, f->screenX - 60);
  EXPECT_LE(cx, f->screenX + 60);
  EXPECT_TRUE(Near(screen::ScreenPixel(cx, cy), kLoadingYellow)) << std::hex << screen::ScreenPixel(cx, cy);
  // The runner of the scroll column, 15 pixels below its place, 11 from the wall's right edge.
  wall::WallScrollColumn().needed = true;
  wall::WallScrollColumn().thumbY = 100;
  wall::DrawWallScrollColumn();
  EXPECT_TRUE(Near(screen::ScreenPixel(1920 - 11 + 4, 115 + 20), kRunnerCyan));
  EXPECT_EQ(screen::ScreenPixel(1920 - 11 + 4, 100) & 0xFFFFFF, 0u) << "the column stands in the background colour";
  // Category captions: the name and the clip count in the skin's colours.
  const int c = tabs::NewCategory(u"Harbours", 1, 0);
  tabs::Categories()[size_t(c)].record.clipCount = 3;
  tabs::DrawCategoryCaption(c);
  EXPECT_TRUE(SpriteHasColour(tabs::Categories()[size_t(c)].captionSprite, gfx::Rgb(0, 250, 120)));
  EXPECT_TRUE(SpriteHasColour(tabs::Categories()[size_t(c)].captionSprite, gfx::Rgb(250, 120, 0)));

  // The skin let go (as before another skin is read): the wall draws its own pieces again.
  wall::ReleaseWallSkinPictures();
  v2::skin::FreeDialogSkin();
  wall::EnsureWallSkin();
  Wall().redraw = 1;
  wall::DrawWallFrame();
  EXPECT_FALSE(Near(screen::ScreenPixel(140, 690), kLabelGreen));
  EXPECT_FALSE(Near(screen::ScreenPixel(cx, cy), kLoadingYellow));
}

TEST_F(WallSkin, PiecesTheSkinLacksAreDrawnBuiltIn) {
  fs::remove(probe / "selectedpreview.png");
  fs::remove(probe / "Portal_bg.png");
  for (int i = 0; i < 9; ++i) fs::remove(probe / ("load" + std::to_string(i) + ".png"));
  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"probe"));
  wall::TakeDialogSkin();
  wall::EnsureWallSkin();
  ASSERT_NE(Wall().skin.selectedQuad, nullptr);
  ASSERT_NE(Wall().skin.labelBackground3d, 0);
  ASSERT_FALSE(Wall().skin.loadingSprites3d.empty());
  DrawScene();
  // The line still comes from the skin; the background is the built-in grey.
  EXPECT_TRUE(Near(screen::ScreenPixel(300, 672), kLineBlue));
  EXPECT_TRUE(Near(screen::ScreenPixel(140, 690), gfx::Rgb(60, 60, 70)));
}

// The settings page's language rows: the language's flag from the program folder (or the
// unknown flag), then "English (native)" and the comment, in the skin's category name colour.
TEST_F(WallSkin, LanguageRowsShowFlagNamesAndCommentInTheSkinsColour) {
  fs::create_directories(tree.root / "flags");
  for (const char* f : {"de-de.bmp", "unknown.bmp"})
    fs::copy_file(fs::path(VIDRELLA_SOURCE_DIR) / "data/flags" / f, tree.root / "flags" / f);
  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"probe"));
  auto& languages = v2::lang::State().languages;
  const auto saved = languages;
  languages.clear();
  languages.push_back({u"German", u"Deutsch", u"Deutsche Übersetzung", u"de-de"});
  languages.push_back({u"Klingon", u"tlhIngan", u"", u"tlh-qo"});
  v2::ui::RenderPageTexts();
  const v2::ui::SettingsPage& p = v2::ui::Page();
  ASSERT_EQ(p.languageSprite.size(), 2u);
  struct Case {
    int row;
    int x, y;
    gfx::Colour flag;
  } cases[] = {{0, 5, 16, gfx::Rgb(255, 206, 0)}, {1, 2, 2, gfx::Rgb(120, 120, 126)}};
  for (const Case& c : cases) {
    const int sprite = p.languageSprite[size_t(c.row)];
    EXPECT_TRUE(Near(SpritePixel(sprite, c.x, c.y), c.flag, 4)) << c.row << " " << std::hex << SpritePixel(sprite, c.x, c.y);
    EXPECT_TRUE(SpriteHasColour(sprite, gfx::Rgb(0, 250, 120))) << c.row;
    EXPECT_EQ(p.language3d[size_t(c.row)] != 0, true);
  }
  // Nothing of the text stands left of x 35, where the flag ends and the names begin.
  gfx::StartDrawing(screen::SpriteOutput(p.languageSprite[0]));
  for (int y = 0; y < 24; ++y)
    for (int x = 31; x < 35; ++x) EXPECT_FALSE(Near(gfx::Point(x, y), gfx::Rgb(0, 250, 120), 2)) << x << "," << y;
  gfx::StopDrawing();
  languages = saved;
}

// A new language reaches the wall's row captions at once: the download category takes its
// name in that language and every category's clip count its words.
TEST_F(WallSkin, NewLanguageRenamesTheDownloadCategoryAndRecountsInItsWords) {
  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"probe"));
  wall::TakeDialogSkin();
  wall::EnsureWallSkin();
  const txt::Text savedDownloads = v2::lang::Get("VDL_Downloads"), savedClips = v2::lang::Get("VDL_Clips");
  v2::lang::Set("VDL_Downloads", u"Downloads");
  v2::lang::Set("VDL_Clips", u"Clips");
  const int d = tabs::NewCategory(u"Downloads", 1, 1);
  const int h = tabs::NewCategory(u"Harbours", 1, 0);
  tabs::DownloadCategory() = d;
  for (int c : {d, h}) tabs::Categories()[size_t(c)].record.clipCount = 3;
  v2::ui::RenderManagerTexts();
  const gfx::Colour kCount = gfx::Rgb(250, 120, 0);  // the probe skin's clip number colour
  auto countReach = [&](int c) {
    const int sprite = tabs::Categories()[size_t(c)].captionSprite;
    int right = 0;
    gfx::StartDrawing(screen::SpriteOutput(sprite));
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 500; ++x)
        if (Near(gfx::Point(x, y), kCount, 40)) right = std::max(right, x);
    gfx::StopDrawing();
    return right;
  };
  const int before = countReach(h);
  EXPECT_GT(before, 0);
  v2::lang::Set("VDL_Downloads", u"Heruntergeladen");
  v2::lang::Set("VDL_Clips", u"Videoclips insgesamt");
  v2::ui::RenderManagerTexts();
  EXPECT_EQ(tabs::Categories()[size_t(d)].record.name, u"Heruntergeladen");
  EXPECT_EQ(tabs::Categories()[size_t(h)].record.name, u"Harbours");
  EXPECT_GT(countReach(h), before + 40);
  v2::lang::Set("VDL_Downloads", savedDownloads);
  v2::lang::Set("VDL_Clips", savedClips);
  tabs::DownloadCategory() = -1;
}

}  // namespace

