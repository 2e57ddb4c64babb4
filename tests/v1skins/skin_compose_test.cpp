// The main background for a window of any width: which columns of the head and bottom are
// stretched, where the sides and the banner box go, and when nothing is recomposed.
#include <gtest/gtest.h>

#include "tests/v1skins/v1skin_support.h"
#include "vidrella1/ui/skin/skin_compose.h"

using namespace v1skins;

namespace {

// A picture whose column x carries x in its red and green channels.
void ColumnPng(const fs::path& file, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  const int pitch = cairo_image_surface_get_stride(s) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * pitch + x] = 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(x >> 8) << 8;
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, file.string().c_str());
  cairo_surface_destroy(s);
}

int ColumnAt(int image, int x, int y) {
  const gfx::Colour c = Pixel(image, x, y);
  return gfx::Red(c) | gfx::Green(c) << 8;
}

struct Background : ::testing::Test {
  SkinFolder f;
  static constexpr int W0 = 715;  // 703 + 2 x 6
  void SetUp() override {
    fs::path d = f.Skin("v1", "cols",
                        "[MainWindow Background]\nBackground_color=0,0,77\n"
                        "[MainWindow Buttons]\nSearchtext_color=255,255,0\nSearchtext_pos=300,20\nBanner_pos=310,70\n");
    ColumnPng(d / "head.png", W0, 60);
    ColumnPng(d / "bottom.png", W0, 46);
    Png(d / "left.png", 6, 4, gfx::Rgb(255, 0, 255));
    Png(d / "right.png", 6, 4, gfx::Rgb(255, 0, 255));
    ASSERT_EQ(v1::LoadSkin(u"cols"), 1);
    v1::SetDesignWidth(703 + 2 * v1::Skin().borderWidth);
    v1::MainBackground().searchLabel = u"Search:";
  }
  void TearDown() override {
    v1::SetDesignWidth(200);
    auto& m = v1::MainBackground();
    if (m.image) gfx::FreeImage(m.image);
    m = v1::MainBackgroundState();
  }
};

TEST_F(Background, DesignWidthDrawsHeadAndBottomUnscaled) {
  ASSERT_EQ(v1::DesignWidth(), W0);
  v1::ComposeMainBackground(W0, 400, 0);
  const int image = v1::MainBackground().image;
  for (int x : {0, 279, 280, 450, 579, 580, W0 - 1}) {
    EXPECT_EQ(ColumnAt(image, x, 10), x) << x;
    EXPECT_EQ(ColumnAt(image, x, 400 - 20), x) << x;
  }
}

TEST_F(Background, WiderWindowStretchesOnlyTheResizeAreas) {
  v1::ComposeMainBackground(W0 + 100, 400, 0);
  const int image = v1::MainBackground().image;
  // Head: 280..579 fill 280..679; what follows is shifted right by 100.
  EXPECT_EQ(ColumnAt(image, 279, 5), 279);
  EXPECT_EQ(ColumnAt(image, 280, 5), 280);
  EXPECT_EQ(ColumnAt(image, 679, 5), 579);
  EXPECT_EQ(ColumnAt(image, 680, 5), 580);
  EXPECT_EQ(ColumnAt(image, W0 + 99, 5), W0 - 1);
  // Bottom: 355..359 are stretched to 355..459.
  EXPECT_EQ(ColumnAt(image, 354, 390), 354);
  EXPECT_EQ(ColumnAt(image, 355, 390), 355);
  EXPECT_EQ(ColumnAt(image, 459, 390), 359);
  EXPECT_EQ(ColumnAt(image, 460, 390), 360);
  // Sides between head and bottom, at the border width.
  EXPECT_EQ(Opaque(Pixel(image, 0, 200)), gfx::Rgb(255, 0, 255));
  EXPECT_EQ(Opaque(Pixel(image, W0 + 99, 200)), gfx::Rgb(255, 0, 255));
  EXPECT_EQ(Opaque(Pixel(image, 6, 200)), gfx::Rgb(0, 0, 77));
  // The six main tabs share the width.
  EXPECT_EQ(v1::Skin().tabButtonWidth, (W0 + 100) / 6);
  EXPECT_EQ(v1::MainBackground().tabWidth, (W0 + 100) / 6);
  // The banner box follows the right edge.
  EXPECT_EQ(Opaque(Pixel(image, 310 + 100, 70)), gfx::Rgb(209, 209, 209));
  EXPECT_EQ(Opaque(Pixel(image, 310 + 100 + 349, 71 + 25)), gfx::Rgb(255, 255, 255));
  EXPECT_EQ(Opaque(Pixel(image, 310 + 100 + 350, 71 + 25)), gfx::Rgb(0, 0, 77));
}

TEST_F(Background, NarrowerWindowAndLowWindowStayWhole) {
  // Narrower than the design width by more than the head's area: the area is left out, not
  // drawn with a negative scale.
  v1::ComposeMainBackground(W0 - 350, 100, 0);
  const int image = v1::MainBackground().image;
  EXPECT_EQ(ColumnAt(image, 100, 5), 100);
  EXPECT_EQ(ColumnAt(image, W0 - 351, 5), W0 - 1);
  // Too low for the sides: none drawn.
  for (int y = 0; y < 100; ++y) EXPECT_NE(Opaque(Pixel(image, 0, y)), gfx::Rgb(255, 0, 255)) << y;
}

TEST_F(Background, LabelRightAlignedInAFallbackFontWhenTooWide) {
  auto rightmostLabelPixel = [](int image) {
    for (int x = 300 + 76 + 10; x >= 250; --x)
      for (int y = 15; y < 45; ++y)
        if (gfx::Red(Pixel(image, x, y)) > 100 && gfx::Green(Pixel(image, x, y)) > 100) return x;  // yellow
    return -1;
  };
  v1::ComposeMainBackground(W0, 400, 0);
  const int wide = rightmostLabelPixel(v1::MainBackground().image);
  EXPECT_LE(wide, 300 + 76);
  EXPECT_GE(wide, 300 + 76 - 8);
  v1::Skin().searchTextMaxWidth = 1;  // fits nowhere: the last fallback font
  v1::ComposeMainBackground(W0, 400, 1);
  const int narrow = rightmostLabelPixel(v1::MainBackground().image);
  EXPECT_LE(narrow, 300 + 76);
  EXPECT_GE(narrow, 300 + 76 - 8);
  EXPECT_EQ(v1::FirstFittingFont(v1::LabelFallbackFonts(), u"Search:", 1), v1::LabelFallbackFonts()[5]);
}

TEST_F(Background, SameSizeWithoutForceComposesNothing) {
  v1::ComposeMainBackground(W0, 400, 0);
  const int image = v1::MainBackground().image;
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(image)));
  gfx::Box(100, 200, 1, 1, gfx::Rgb(1, 2, 3));
  gfx::StopDrawing();
  v1::ComposeMainBackground(W0, 400, 0);
  EXPECT_EQ(Opaque(Pixel(image, 100, 200)), gfx::Rgb(1, 2, 3));
  v1::ComposeMainBackground(W0, 400, 1);
  EXPECT_EQ(Opaque(Pixel(image, 100, 200)), gfx::Rgb(0, 0, 77));
}

TEST(BorderedScaling, CornersKeepTheirSize) {
  const int image = gfx::CreateImage(gfx::kAny, 20, 20, gfx::Rgb(0, 0, 255));
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(image)));
  for (int cx : {0, 14})
    for (int cy : {0, 14}) gfx::Box(cx, cy, 6, 6, gfx::Rgb(255, 0, 0));
  gfx::StopDrawing();
  EXPECT_EQ(v1::ScaleBorderedImage(image, 50, 40), image);
  EXPECT_EQ(gfx::ImageWidth(image), 50);
  for (auto [x, y] : {std::pair{0, 0}, {5, 5}, {44, 0}, {49, 39}, {0, 34}})
    EXPECT_EQ(Opaque(Pixel(image, x, y)), gfx::Rgb(255, 0, 0)) << x << "," << y;
  for (auto [x, y] : {std::pair{6, 6}, {25, 2}, {43, 20}, {25, 20}})
    EXPECT_EQ(Opaque(Pixel(image, x, y)), gfx::Rgb(0, 0, 255)) << x << "," << y;
  gfx::FreeImage(image);
}

}  // namespace
