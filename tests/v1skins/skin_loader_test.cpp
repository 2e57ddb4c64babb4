// The skin loader: value kinds and defaults, the pictures it flattens and cuts, its failure
// rules, and the skin the program ships.
#include <gtest/gtest.h>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "tests/v1skins/v1skin_support.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/window/system_utils.h"

using namespace v1skins;

namespace {

TEST(SkinValues, ColourTextFieldsReadAsZeroWhenMissingOrNotNumbers) {
  struct Case {
    const char16_t* text;
    gfx::Colour colour;
  } cases[] = {{u"255,0", gfx::Rgb(255, 0, 0)}, {u"1,2,3", gfx::Rgb(1, 2, 3)}, {u"x,5,7", gfx::Rgb(0, 5, 7)},
               {u"", 0},                        {u"0,0,255", gfx::Rgb(0, 0, 255)}};
  for (const Case& c : cases) EXPECT_EQ(v1::ParseColourText(c.text), c.colour) << txt::ToUtf8(c.text);
}

// Style words are read by the shared font parser (tested with it); the skin font is made at 96 DPI.
TEST(SkinValues, SkinFontIsMadeAtItsPointSize) {
  const int f = v1::LoadSkinFont(u"Arial,8");
  ASSERT_NE(f, 0);
  EXPECT_EQ(gfx::FontPixelSize(f), 11);
  gfx::FreeFont(f);
}

TEST(SkinValues, RoundingHalvesToEven) {
  EXPECT_EQ(v1::RoundEven(7.5), 8);
  EXPECT_EQ(v1::RoundEven(6.5), 6);
  EXPECT_EQ(v1::RoundEven(2.5), 2);
  EXPECT_EQ(v1::RoundEven(2.6), 3);
}

struct Loader : ::testing::Test {
  SkinFolder f;
};

TEST_F(Loader, SectionlessFileTakesEveryDefaultWithDefaultPictures) {
  fs::path d = f.Skin("v1", "plain", "; only a comment\n");
  Png(d / "head.png", 400, 60, gfx::Rgb(10, 20, 30));
  Png(d / "left.png", 6, 5, gfx::Rgb(0, 0, 0));
  Png(d / "right.png", 9, 5, gfx::Rgb(0, 0, 0));
  Png(d / "close_inactive.png", 20, 18, gfx::Rgb(0, 200, 0));
  Png(d / "close_active.png", 20, 18, gfx::Rgb(200, 0, 0));
  Png(d / "button_normal.png", 40, 20, gfx::Rgb(1, 1, 1), true);
  Png(d / "button_down.png", 40, 20, gfx::Rgb(1, 1, 1));

  ASSERT_EQ(v1::LoadSkin(u"plain"), 1);
  const v1::SkinRecord& s = v1::Skin();
  EXPECT_TRUE(v1::SkinLoaded());
  EXPECT_EQ(s.folder, u"plain");
  EXPECT_EQ(s.ellipseWidth, 6);
  EXPECT_EQ(s.topResizeArea.x, 280);
  EXPECT_EQ(s.topResizeArea.y, 300);
  EXPECT_EQ(s.searchFieldPos.x, 357);
  EXPECT_EQ(s.searchFieldPos.h, 19);
  EXPECT_EQ(s.searchTextMaxWidth, 78);
  EXPECT_EQ(s.panelItemY, 105);
  EXPECT_EQ(s.panelItemBottomOffset, 46);
  EXPECT_EQ(s.backgroundColour, gfx::Rgb(255, 255, 255));
  EXPECT_EQ(s.searchTabTextActive, gfx::Rgb(204, 0, 0));
  EXPECT_EQ(s.bannerPos.x, 310);
  EXPECT_EQ(s.headHeight, 60);
  EXPECT_EQ(s.borderWidth, 8);  // (6 + 9) / 2 = 7.5, to the even 8
  // The has-alpha flag follows the file's colour type.
  EXPECT_EQ(s.button.inactive.has_alpha, 1);
  EXPECT_EQ(s.button.active.has_alpha, 0);
  EXPECT_EQ(s.button.over.image, 0);  // no file: an empty slot
  // No hover file named: the hover close button is made from the inactive picture.
  ASSERT_NE(s.closeButton[2], 0);
  EXPECT_EQ(Opaque(Pixel(s.closeButton[2], 10, 9)), gfx::Rgb(0, 200, 0));
  EXPECT_EQ(Opaque(Pixel(s.closeButton[0], 10, 9)), gfx::Rgb(200, 0, 0));
  EXPECT_EQ(s.minimizeButton[1], 0);  // composed from nothing: nothing
}

TEST_F(Loader, BorderWidthOfSixAndSevenIsSix) {
  fs::path d = f.Skin("v1", "narrow", "[Skin]\n");
  Png(d / "left.png", 6, 2, 0);
  Png(d / "right.png", 7, 2, 0);
  ASSERT_EQ(v1::LoadSkin(u"narrow"), 1);
  EXPECT_EQ(v1::Skin().borderWidth, 6);
}

TEST_F(Loader, MissingFolderLoadsBlackAndUnreadableFileFails) {
  fs::path d = f.Skin("v1", "black", "[MainWindow Background]\nBackground_color=1,2,3\n");
  f.Skin("v2", "red", "[MainWindow Background]\nBackground_color=9,9,9\n");
  for (const char16_t* name : {u"nowhere", u"", u"..", u"../v2/red", u"..\\v2\\red"}) {
    ASSERT_EQ(v1::LoadSkin(name), 1) << txt::ToUtf8(name);
    EXPECT_EQ(v1::Skin().folder, u"black");
    EXPECT_EQ(v1::Skin().backgroundColour, gfx::Rgb(1, 2, 3));
    v1::FreeSkinImages();
  }

  f.Skin("v1", "noini");
  EXPECT_EQ(v1::LoadSkin(u"noini"), 0);
  EXPECT_FALSE(v1::SkinLoaded());
  f.Skin("v1", "emptyini");
  SkinFolder::Write(f.root / "skins/v1/emptyini/skin.ini", "");
  EXPECT_EQ(v1::LoadSkin(u"emptyini"), 0);
  EXPECT_EQ(v1::Skin().backgroundTop, 0);
}

TEST_F(Loader, PatternLoadsTenFramesWithOrWithoutStar) {
  fs::path d = f.Skin("v1", "frames", "[OnlineVideos Tab]\nLoadpreviews_img=anim*.png\nPreviewLocked_img=one.png\n");
  for (int i = 0; i < 10; ++i) Png(d / ("anim" + std::to_string(i) + ".png"), 10 + i, 4, 0, true);
  Png(d / "one.png", 7, 7, 0);
  ASSERT_EQ(v1::LoadSkin(u"frames"), 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(gfx::ImageWidth(v1::Skin().loadPreviews[i].image), 10 + i);
    EXPECT_EQ(v1::Skin().loadPreviews[i].has_alpha, 1);
    EXPECT_EQ(gfx::ImageWidth(v1::Skin().previewLocked[i].image), 7);
  }
}

TEST_F(Loader, PicturesFlattenedOntoTheirBackgroundsAndCut) {
  fs::path d = f.Skin("v1", "composed",
                      "[MainWindow Background]\nBackground_color=0,0,255\n"
                      "[OnlineVideos Tab]\nOpenAreainactive_img=open.png\n"
                      "[PreviewArea]\nRScrollinactive_img=rs.png\n");
  // A head whose row 60 is green under a half-transparent white tab.
  {
    cairo_surface_t* head = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 90);
    cairo_t* cr = cairo_create(head);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 0, 60, 120, 30);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(head, (d / "head.png").string().c_str());
    cairo_surface_destroy(head);
  }
  Png(d / "menu_button_inactive.png", 100, 24, gfx::Rgb(255, 255, 255), true, 0);  // fully transparent
  Png(d / "search_button_active.png", 100, 29, gfx::Rgb(9, 9, 9), true);
  Png(d / "searcharea.png", 665, 168, gfx::Rgb(200, 100, 0));
  Png(d / "open.png", 20, 20, 0, true, 0);
  Png(d / "rs.png", 12, 30, 0, true, 0);
  Png(d / "player_head.png", 50, 34, gfx::Rgb(3, 3, 3));
  Png(d / "player_bottom.png", 50, 60, gfx::Rgb(4, 4, 4));
  Png(d / "search_button_back.png", 10, 29, gfx::Rgb(0, 128, 0));
  Png(d / "scr_l_tabs_active.png", 29, 29, 0, true, 0);
  ASSERT_EQ(v1::LoadSkin(u"composed"), 1);
  const v1::SkinRecord& s = v1::Skin();
  // The main tab shows the head's row 60 through its transparent pixels.
  ASSERT_NE(s.tabInactive, 0);
  EXPECT_EQ(s.tabButtonWidth, 100);
  EXPECT_EQ(s.tabButtonHeight, 24);
  EXPECT_EQ(Opaque(Pixel(s.tabInactive, 5, 0)), gfx::Rgb(0, 255, 0));
  EXPECT_EQ(s.tabActive, 0);
  // Search tabs in three slices, each keeping the file's alpha flag.
  EXPECT_EQ(gfx::ImageWidth(s.searchTabActive[0].image), 30);
  EXPECT_EQ(gfx::ImageWidth(s.searchTabActive[1].image), 1);
  EXPECT_EQ(gfx::ImageWidth(s.searchTabActive[2].image), 30);
  EXPECT_EQ(s.searchTabActive[2].has_alpha, 1);
  // The search area's head and body, and an area button cut from the head at x 615.
  EXPECT_EQ(gfx::ImageWidth(v1::SearchAreaHead()), 665);
  EXPECT_EQ(gfx::ImageHeight(v1::SearchAreaBody()), 133);
  EXPECT_EQ(Opaque(Pixel(v1::SearchAreaBody(), 3, 3)), gfx::Rgb(200, 100, 0));
  EXPECT_EQ(Opaque(Pixel(s.openArea[0], 3, 3)), gfx::Rgb(200, 100, 0));
  EXPECT_EQ(s.openArea[1], 0);
  EXPECT_EQ(Opaque(Pixel(s.previewScrollComposed[5], 3, 3)), gfx::Rgb(200, 100, 0));
  EXPECT_EQ(gfx::ImageWidth(s.previewScrollStrip[5]), 12);
  // The tab-scroll buttons stand on the strip background, and a picture drawn at any tab
  // position, however far right, gets the strip's pixels.
  EXPECT_EQ(Opaque(Pixel(s.tabScroll[0], 14, 14)), gfx::Rgb(0, 128, 0));
  const int far = gfx::CreateImage(gfx::kAny, 40, 29, gfx::Rgb(255, 255, 255));
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(far)));
  v1::DrawSearchStripBackground(5003, 40);
  gfx::StopDrawing();
  EXPECT_EQ(Opaque(Pixel(far, 0, 5)), gfx::Rgb(0, 128, 0));
  EXPECT_EQ(Opaque(Pixel(far, 39, 28)), gfx::Rgb(0, 128, 0));
  gfx::FreeImage(far);
  // Player slices: the head's middle is the width less 14; the bottom's rows are its last 42.
  EXPECT_EQ(gfx::ImageWidth(s.playerHeadMiddle), 36);
  EXPECT_EQ(gfx::ImageHeight(s.playerBottomMiddle), 42);
  EXPECT_EQ(gfx::ImageWidth(s.playerTitleIcon), 22);
}

TEST_F(Loader, FreeingEmptiesTheRecord) {
  fs::path d = f.Skin("v1", "x", "[Skin]\n");
  Png(d / "head.png", 10, 10, 0);
  const int before = gfx::ImageCount();
  ASSERT_EQ(v1::LoadSkin(u"x"), 1);
  EXPECT_GT(gfx::ImageCount(), before);
  v1::FreeSkinImages();
  EXPECT_EQ(gfx::ImageCount(), before);
  EXPECT_EQ(v1::Skin().backgroundTop, 0);
  EXPECT_FALSE(v1::SkinLoaded());
}

// Every picture the shipped skin's file names, or whose default name it relies on, is there.
TEST(ShippedSkin, BlackIsCompleteAndListed) {
  v1::SetSkinRoot(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR)));
  ASSERT_EQ(v1::LoadSkin(u"black"), 1);
  const v1::SkinRecord& s = v1::Skin();
  for (int image : {s.windowImage, s.backgroundTop, s.backgroundBottom, s.backgroundLeft, s.backgroundRight, s.tabActive,
                    s.tabInactive, s.tabOver, s.categoryTabActive, s.categoryTabInactive, s.stripCell,
                    s.internetButtonActive, s.settingsBackground, v1::SearchAreaHead(), v1::SearchAreaBody(), s.eyeImage,
                    s.aboutBackground, s.playerHeadMiddle, s.playerBottomMiddle, s.playerLeft, s.plMenu, s.previewArea,
                    s.previewAreaTab})
    EXPECT_NE(image, 0);
  for (const auto& slot : s.tabIcons) EXPECT_NE(slot.image, 0);
  for (const auto& a : {s.closeButton, s.minimizeButton, s.maximizeButton, s.restoreButton})
    for (int image : a) EXPECT_NE(image, 0);
  for (int image : s.tabScroll) EXPECT_NE(image, 0);
  for (const auto& slot : s.internetIcons) EXPECT_NE(slot.image, 0);
  for (const auto& slot : s.loadPreviews) EXPECT_NE(slot.image, 0);
  for (const auto& slot : s.previewLocked) EXPECT_NE(slot.image, 0);
  for (const auto& face : s.playerButtons)
    for (int image : face) EXPECT_NE(image, 0);
  for (const v1::SkinSlot* slot : {&s.button.active, &s.button.inactive, &s.button.over, &s.button.disabled,
                                   &s.tabShadow, &s.addTabActive, &s.addTabInactive, &s.closeTabActive1,
                                   &s.closeTabActive2, &s.closeTabInactive, &s.searchTabActive[0],
                                   &s.searchTabInactive[2], &s.plArea, &s.plNextActive, &s.optionsOver, &s.playlistOver})
    EXPECT_NE(slot->image, 0);
  EXPECT_EQ(s.borderWidth, 6);
  v1::FreeSkinImages();
  v1::SetSkinRoot(u"");
}

// The shipped skin's pictures have the sizes the layout draws them at, and what it places in
// the head stays clear of the window's own title buttons (18 x 18 at 24, 47 and 70 from the
// right edge, 5 from the top) of a window of the design width.
TEST(ShippedSkin, BlackFitsTheLayoutItDrives) {
  v1::SetSkinRoot(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR)));
  ASSERT_EQ(v1::LoadSkin(u"black"), 1);
  const v1::SkinRecord& s = v1::Skin();
  const int width = 703 + 2 * s.borderWidth;
  auto size = [](int image) { return std::make_pair(gfx::ImageWidth(image), gfx::ImageHeight(image)); };
  // The about window takes its shape and face from its picture.
  EXPECT_EQ(size(s.aboutBackground), std::make_pair(420, 300));
  for (const auto& a : {s.closeButton, s.minimizeButton, s.maximizeButton, s.restoreButton})
    for (int image : a) EXPECT_EQ(size(image), std::make_pair(18, 18));
  // The playlist strip draws the area's top 215 and bottom 184 rows; the bar its 50, 110 and
  // 310 row pieces.
  EXPECT_GE(gfx::ImageHeight(s.plArea.image), 215 + 184);
  EXPECT_GE(gfx::ImageHeight(s.plBorderNormal.image), 50 + 110 + 310);
  EXPECT_GE(gfx::ImageHeight(s.plBorderHover.image), 50 + 110 + 310);
  struct Box {
    const char* name;
    int x, y, w, h;
  };
  const Box placed[] = {
      {"search field", s.searchFieldPos.x, s.searchFieldPos.y, s.searchFieldPos.w, s.searchFieldPos.h},
      {"search button", s.searchButtonPos.x, s.searchButtonPos.y, s.searchButtonPos.w, s.searchButtonPos.h},
      {"downloads button", s.downloadsButtonPos.x, s.downloadsButtonPos.y, s.downloadsButtonPos.w, s.downloadsButtonPos.h},
      {"address button", s.urlAddressPos.x, s.urlAddressPos.y, s.urlAddressPos.w, s.urlAddressPos.h},
      {"banner box", s.bannerPos.x, s.bannerPos.y, 360, 27},
  };
  for (const Box& b : placed) {
    EXPECT_LE(b.x + b.w, width) << b.name;
    for (int right : {24, 47, 70}) {
      const int tx = width - right, ty = 5;
      const bool apart = b.x + b.w <= tx || b.x >= tx + 18 || b.y + b.h <= ty || b.y >= ty + 18;
      EXPECT_TRUE(apart) << b.name << " covers the title button " << right << " from the right";
    }
  }
  v1::FreeSkinImages();
  v1::SetSkinRoot(u"");
}

}  // namespace
