// Offscreen screen, 2D sprites and 3D sprites, checked pixel by pixel without a display.
#include "platform/gfx/decode.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "platform/screen/raster_wide.h"
#include "platform/screen/sprite_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

using gfx::Rgb;
using gfx::Rgba;

namespace {

constexpr gfx::Colour kBlack = Rgba(0, 0, 0, 255);
constexpr gfx::Colour kWhite = Rgba(255, 255, 255, 255);
constexpr gfx::Colour kRed = Rgba(255, 0, 0, 255);
constexpr gfx::Colour kBlue = Rgba(0, 0, 255, 255);
constexpr gfx::Colour kKey = Rgb(232, 42, 140);

struct ScreenFixture : ::testing::Test {
  void SetUp() override {
    screen::SetScreenSizeLimit(0, 0);
    screen::SetDeviceLost(false);
    ASSERT_TRUE(screen::OpenOffscreen(64, 48));
  }
  void TearDown() override {
    if (screen::In3D()) screen::Stop3D();
    screen::FreeAllSprite3D();
    screen::FreeAllSprites();
    screen::CloseScreen();
  }
};

gfx::Colour P(int x, int y) { return screen::ScreenPixel(x, y); }

void ExpectNear(gfx::Colour got, gfx::Colour want, int tol = 2) {
  EXPECT_NEAR(gfx::Red(got), gfx::Red(want), tol) << std::hex << got << " vs " << want;
  EXPECT_NEAR(gfx::Green(got), gfx::Green(want), tol) << std::hex << got << " vs " << want;
  EXPECT_NEAR(gfx::Blue(got), gfx::Blue(want), tol) << std::hex << got << " vs " << want;
}

// A sprite drawn with a callback.
template <class F>
int MakeSprite(int id, int w, int h, F paint) {
  int s = screen::CreateSprite(id, w, h);
  if (s && gfx::StartDrawing(screen::SpriteOutput(s))) {
    paint();
    gfx::StopDrawing();
  }
  return s;
}

gfx::Colour Distinct(int x, int y) { return Rgba(x * 17 % 256, y * 29 % 256, (x * y * 7 + 3) % 256, 255); }

int DistinctSprite(int id, int w, int h) {
  return MakeSprite(id, w, h, [&] {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) gfx::Plot(x, y, Distinct(x, y));
  });
}

bool Paint(gfx::Colour c) {
  if (!gfx::StartDrawing(screen::ScreenOutput())) return false;
  gfx::Box(0, 0, screen::ScreenWidth(), screen::ScreenHeight(), c);
  gfx::StopDrawing();
  return true;
}

}  // namespace

TEST(Screen, OpeningSizesAndFallbacks) {
  screen::SetScreenSizeLimit(0, 0);
  EXPECT_FALSE(screen::OpenOffscreen(0, 10));
  EXPECT_FALSE(screen::OpenOffscreen(10, -1));
  ASSERT_TRUE(screen::OpenOffscreen(32, 16));
  EXPECT_FALSE(screen::OpenOffscreen(32, 16));  // one screen at a time
  EXPECT_EQ(screen::ScreenWidth(), 32);
  EXPECT_EQ(P(31, 15), kBlack);
  screen::CloseScreen();
  EXPECT_FALSE(screen::IsScreenOpen());

  // The main window's fallback: both sides down by 100 until it opens.
  screen::SetScreenSizeLimit(1700, 1000);
  EXPECT_FALSE(screen::OpenOffscreen(1940, 1100));
  ASSERT_TRUE(screen::OpenScreenStepping(0, 1940, 1100, 100, 100, 601, 400));
  EXPECT_EQ(screen::ScreenWidth(), 1640);
  EXPECT_EQ(screen::ScreenHeight(), 800);
  screen::CloseScreen();
  // Gives up below the minimum.
  screen::SetScreenSizeLimit(500, 500);
  EXPECT_FALSE(screen::OpenScreenStepping(0, 2000, 2000, 100, 100, 601, 601));
  EXPECT_FALSE(screen::IsScreenOpen());
  screen::SetScreenSizeLimit(0, 0);
  // Without a display, a host window cannot be used.
  EXPECT_FALSE(screen::OpenScreen(12345, 100, 100));
  EXPECT_FALSE(screen::DisplayAvailable());
}

// The video manager's screen: 2,020 square, used at once. Whatever is drawn right after the
// opening stays, and every pixel not drawn is opaque black, through each way of reaching the
// buffer.
TEST(Screen, LargeScreenIsBlackAndKeepsWhatIsDrawnAtOnce) {
  screen::SetScreenSizeLimit(0, 0);
  const int side = 2020, far = side - 1;
  struct Case {
    const char* firstUse;
    void (*use)();
  };
  const Case cases[] = {
      {"drawing", [] {
         ASSERT_TRUE(gfx::StartDrawing(screen::ScreenOutput()));
         gfx::Box(0, 0, 4, 4, kRed);
         gfx::Box(2015, 2015, 5, 5, kRed);
         gfx::StopDrawing();
       }},
      {"sprite", [] {
         int s = screen::CreateSprite(gfx::kAny, 4, 4);
         ASSERT_TRUE(s);
         ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(s)));
         gfx::Box(0, 0, 4, 4, kRed);
         gfx::StopDrawing();
         screen::DisplaySprite(s, 0, 0);
         screen::DisplaySprite(s, 2016, 2016);
         screen::FreeSprite(s);
       }},
      {"flip", [] { screen::FlipBuffers(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstUse);
    ASSERT_TRUE(screen::OpenOffscreen(side, side));
    c.use();
    const bool drawn = std::string(c.firstUse) != "flip";
    EXPECT_EQ(P(1, 1), drawn ? kRed : kBlack);
    EXPECT_EQ(P(far, far), drawn ? kRed : kBlack);
    for (auto [x, y] : {std::pair{far, 0}, {0, far}, {1000, 1000}, {far, 2000}}) EXPECT_EQ(P(x, y), kBlack) << x << "," << y;
    screen::CloseScreen();
  }
}

TEST_F(ScreenFixture, BackBufferSurvivesFlipsAndWritesPng) {
  ASSERT_TRUE(gfx::StartDrawing(screen::ScreenOutput()));
  gfx::Box(10, 10, 5, 5, kRed);
  gfx::StopDrawing();
  screen::FlipBuffers();
  screen::FlipBuffers();
  EXPECT_EQ(screen::FlipCount(), 2);
  EXPECT_EQ(P(12, 12), kRed);  // nothing cleared by the flips
  // Repainting only a part keeps the rest.
  ASSERT_TRUE(gfx::StartDrawing(screen::ScreenOutput()));
  gfx::Box(0, 0, 5, 5, kBlue);
  gfx::StopDrawing();
  screen::FlipBuffers();
  EXPECT_EQ(P(12, 12), kRed);
  EXPECT_EQ(P(0, 0), kBlue);

  auto dir = std::filesystem::temp_directory_path() / ("screen_png_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string shot = (dir / "shot.png").string();
  ASSERT_TRUE(screen::SaveScreenPng(shot));
  gfx::Bitmap b = gfx::DecodePictureFile(shot);
  ASSERT_TRUE(b);
  EXPECT_EQ(gfx::BitmapWidth(b.surface), 64);
  EXPECT_EQ(gfx::UnpremultiplyPixel(gfx::BitmapPixels(b.surface)[12 * gfx::BitmapPitch(b.surface) / 4 + 12]), kRed);

  std::string cap = (dir / "frame.png").string();
  screen::SetFlipCapture(cap);
  screen::ClearScreen(Rgb(0, 255, 0));
  screen::FlipBuffers();
  screen::SetFlipCapture("");
  gfx::Bitmap f = gfx::DecodePictureFile(cap);
  ASSERT_TRUE(f);
  EXPECT_EQ(gfx::UnpremultiplyPixel(gfx::BitmapPixels(f.surface)[0]), Rgba(0, 255, 0, 255));
  std::filesystem::remove_all(dir);
}

TEST_F(ScreenFixture, LostDeviceRefusesDrawing) {
  screen::SetDeviceLost(true);
  EXPECT_FALSE(gfx::StartDrawing(screen::ScreenOutput()));
  EXPECT_FALSE(screen::Start3D());
  screen::SetDeviceLost(false);
  EXPECT_TRUE(Paint(kWhite));
  EXPECT_TRUE(screen::Start3D());
  screen::Stop3D();
}

TEST_F(ScreenFixture, SpritesPlainKeyedAndTranslucent) {
  // 4 x 2: left half red, right half the key colour.
  int s = MakeSprite(1, 4, 2, [] {
    gfx::Box(0, 0, 2, 2, kRed);
    gfx::Box(2, 0, 2, 2, kKey);
  });
  ASSERT_EQ(s, 1);
  EXPECT_EQ(screen::SpriteWidth(1), 4);
  screen::TransparentSpriteColour(1, kKey);
  Paint(kWhite);
  screen::DisplaySprite(1, -1, 0);                    // clipped at the left edge, copied as is
  screen::DisplayTransparentSprite(1, 10, 0);         // key pixels left out
  screen::DisplayTransparentSprite(1, 20, 0, 128);    // half strength
  screen::DisplayTransparentSprite(1, 30, 0, 0);      // nothing
  screen::DisplaySprite(1, 62, 46);                   // clipped at the bottom right
  screen::DisplaySprite(1, 1000, 1000);               // wholly outside
  EXPECT_EQ(P(0, 0), kRed);
  EXPECT_EQ(P(1, 0), Rgba(232, 42, 140, 255));
  EXPECT_EQ(P(10, 1), kRed);
  EXPECT_EQ(P(12, 1), kWhite);
  ExpectNear(P(20, 0), Rgb(255, 127, 127));
  EXPECT_EQ(P(22, 0), kWhite);
  EXPECT_EQ(P(30, 0), kWhite);
  EXPECT_EQ(P(63, 47), kRed);

  // A copy keeps pixels and key; a loaded PNG keeps its alpha.
  ASSERT_EQ(screen::CopySprite(1, 2), 2);
  EXPECT_EQ(screen::SpriteKey(2), kKey);
  screen::FreeSprite(1);
  EXPECT_FALSE(screen::IsSprite(1));
  screen::DisplayTransparentSprite(1, 40, 0);  // freed: nothing, no crash
  Paint(kWhite);
  screen::DisplayTransparentSprite(2, 0, 0);
  EXPECT_EQ(P(0, 0), kRed);
  EXPECT_EQ(P(3, 0), kWhite);

  ASSERT_TRUE(gfx::CreateImage(900, 2, 1, Rgba(0, 0, 255, 128)));
  ASSERT_EQ(screen::SpriteFromImage(3, 900), 3);
  gfx::FreeImage(900);
  screen::DisplayTransparentSprite(3, 5, 5);
  ExpectNear(P(5, 5), Rgb(127, 127, 255));

  // Loaded from a file: size and translucency as written; a missing or broken file gives none.
  auto dir = std::filesystem::temp_directory_path() / ("sprite-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  gfx::Bitmap pic = gfx::NewBitmap(3, 2, Rgba(0, 255, 0, 128));
  ASSERT_TRUE(pic);
  std::string png = (dir / "half green.png").string();
  ASSERT_EQ(cairo_surface_write_to_png(pic.surface, png.c_str()), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(screen::LoadSprite(4, png), 4);
  EXPECT_EQ(screen::SpriteWidth(4), 3);
  EXPECT_EQ(screen::SpriteHeight(4), 2);
  Paint(kWhite);
  screen::DisplaySprite(4, 8, 8);  // a plain copy: the alpha comes along
  EXPECT_EQ(P(10, 9), Rgba(0, 255, 0, 128));
  EXPECT_EQ(P(11, 9), kWhite);
  EXPECT_EQ(screen::LoadSprite(5, (dir / "missing.png").string()), 0);
  std::string broken = (dir / "broken.png").string();
  std::filesystem::copy_file(png, broken);
  std::filesystem::resize_file(broken, 40);
  EXPECT_EQ(screen::LoadSprite(5, broken), 0);
  EXPECT_FALSE(screen::IsSprite(5));
  std::filesystem::remove_all(dir);
}

TEST_F(ScreenFixture, GrabSpriteTakesASnapshotOfTheScreen) {
  Paint(kWhite);
  ASSERT_TRUE(gfx::StartDrawing(screen::ScreenOutput()));
  gfx::Box(60, 40, 4, 8, kRed);
  gfx::StopDrawing();
  int s = screen::GrabSprite(4, 60, 40, 8, 8);
  ASSERT_EQ(s, 4);
  Paint(kBlue);  // later drawing does not change the snapshot
  screen::DisplaySprite(s, 0, 0);
  EXPECT_EQ(P(0, 0), kRed);
  EXPECT_EQ(P(3, 7), kRed);
  EXPECT_EQ(P(4, 0), kBlack);  // beyond the screen's right edge
  EXPECT_EQ(P(8, 0), kBlue);
  EXPECT_EQ(screen::GrabSprite(5, 0, 0, 0, 8), 0);
}

TEST_F(ScreenFixture, SpritePixelBufferAndVersion) {
  int s = screen::CreateSprite(1, 3, 2);
  std::uint64_t v0 = screen::SpriteVersion(s);
  ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(s)));
  EXPECT_EQ(gfx::DrawingBufferPixelFormat(), gfx::kPixelFormat32Bits);
  std::uint8_t* buf = gfx::DrawingBuffer();
  int pitch = gfx::DrawingBufferPitch();
  // Flip the picture upside down through the buffer, as the mirror images are made.
  gfx::Box(0, 0, 3, 1, kRed);
  buf = gfx::DrawingBuffer();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(pitch));
  std::memcpy(row.data(), buf, std::size_t(pitch));
  std::memcpy(buf, buf + pitch, std::size_t(pitch));
  std::memcpy(buf + pitch, row.data(), std::size_t(pitch));
  gfx::StopDrawing();
  EXPECT_GT(screen::SpriteVersion(s), v0);
  screen::DisplaySprite(s, 0, 0);
  EXPECT_EQ(P(0, 0), kBlack);
  EXPECT_EQ(P(2, 1), kRed);
}

TEST_F(ScreenFixture, Sprite3DAtItsOwnSizeReproducesTheSprite) {
  int s = DistinctSprite(1, 20, 15);
  int q = screen::CreateSprite3D(1, s);
  ASSERT_EQ(q, 1);
  for (int filter : {screen::kFilterPoint, screen::kFilterBilinear}) {
    Paint(kBlack);
    ASSERT_TRUE(screen::Start3D());
    screen::Sprite3DQuality(filter);
    screen::DisplaySprite3D(q, 7, 9, 255);
    screen::Stop3D();
    int bad = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        bool in = x >= 7 && x < 27 && y >= 9 && y < 24;
        gfx::Colour want = in ? Distinct(x - 7, y - 9) : kBlack;
        if (P(x, y) != want) ++bad;
      }
    EXPECT_EQ(bad, 0) << "filter " << filter;
  }
  // A draw outside the 3D pass is ignored.
  Paint(kBlack);
  screen::DisplaySprite3D(q, 0, 0, 255);
  EXPECT_EQ(P(0, 0), kBlack);
}

TEST_F(ScreenFixture, DrawAlphaIsOredIntoVertexAlphaAndModulates) {
  int s = MakeSprite(1, 8, 8, [] { gfx::Box(0, 0, 8, 8, kWhite); });
  int q = screen::CreateSprite3D(1, s);
  EXPECT_EQ(screen::Sprite3DVertexColour(q, screen::kTopLeft), Rgba(255, 255, 255, 0));
  struct Case {
    gfx::Colour vertex;
    int alpha;
    gfx::Colour want;  // on black
  } cases[] = {
      {Rgba(255, 255, 255, 0), 0, kBlack},                 // invisible at alpha 0
      {Rgba(255, 255, 255, 0), 255, kWhite},               // opaque at 255
      {Rgba(255, 255, 255, 0), 128, Rgb(128, 128, 128)},
      {Rgba(255, 255, 255, 200), 0, Rgb(200, 200, 200)},   // the vertex's own alpha at 0
      {Rgba(255, 255, 255, 200), 55, kWhite},              // 200 | 55 = 255: a bitwise or
      {Rgba(255, 255, 255, 0x40), 0x81, Rgb(0xC1, 0xC1, 0xC1)},
      {Rgba(255, 128, 0, 255), 0, Rgb(255, 128, 0)},       // texel x colour
      {Rgba(255, 255, 255, 0), 300, kWhite},               // limited, not wrapped to 44
      {Rgba(255, 255, 255, 0), -5, kBlack},
  };
  screen::Sprite3DQuality(screen::kFilterPoint);
  for (const Case& c : cases) {
    for (int v = 0; v < 4; ++v) screen::SetSprite3DVertexColour(q, v, c.vertex);
    Paint(kBlack);
    ASSERT_TRUE(screen::Start3D());
    screen::ZoomSprite3D(q, 8, 8);
    screen::DisplaySprite3D(q, 0, 0, c.alpha);
    // Stretched far beyond its texels, a one-colour sprite is drawn as a fill: same pixels.
    screen::ZoomSprite3D(q, 40, 40);
    screen::DisplaySprite3D(q, 10, 0, c.alpha);
    screen::Stop3D();
    ExpectNear(P(3, 3), c.want);
    EXPECT_EQ(P(30, 30), P(3, 3));
  }
}

TEST_F(ScreenFixture, LongOneColourFillsCoverExactlyTheirPixels) {
  // Rows long enough for the renderer's long-fill path, at odd positions and widths.
  screen::CloseScreen();
  ASSERT_TRUE(screen::OpenOffscreen(640, 24));
  int s = MakeSprite(1, 4, 4, [] { gfx::Box(0, 0, 4, 4, kRed); });
  int q = screen::CreateSprite3D(1, s);
  for (int w : {257, 333, 601}) {
    Paint(kBlack);
    ASSERT_TRUE(screen::Start3D());
    screen::ZoomSprite3D(q, w, 10);
    screen::DisplaySprite3D(q, 37, 5, 255);
    screen::Stop3D();
    int bad = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 640; ++x) {
        bool in = x >= 37 && x < 37 + w && y >= 5 && y < 15;
        bad += P(x, y) != (in ? kRed : kBlack);
      }
    EXPECT_EQ(bad, 0) << "width " << w;
  }
}

TEST_F(ScreenFixture, PerVertexColoursFadeLikeAMirror) {
  int s = MakeSprite(1, 10, 10, [] { gfx::Box(0, 0, 10, 10, kWhite); });
  int q = screen::CreateSprite3D(1, s);
  screen::ZoomSprite3D(q, 10, 40);
  screen::SetSprite3DVertexColour(q, screen::kTopLeft, Rgba(255, 255, 255, 255));
  screen::SetSprite3DVertexColour(q, screen::kTopRight, Rgba(255, 255, 255, 255));
  screen::SetSprite3DVertexColour(q, screen::kBottomLeft, Rgba(0, 0, 255, 0));
  screen::SetSprite3DVertexColour(q, screen::kBottomRight, Rgba(0, 0, 255, 0));
  Paint(kBlack);
  ASSERT_TRUE(screen::Start3D());
  screen::DisplaySprite3D(q, 0, 0, 0);
  screen::Stop3D();
  EXPECT_GE(gfx::Red(P(5, 0)), 245);
  EXPECT_LE(gfx::Blue(P(5, 39)), 10);
  ExpectNear(P(5, 20), Rgb(62, 62, 126), 4);  // half way: half of (128, 128, 255)
  for (int y = 1; y < 40; ++y) EXPECT_LE(gfx::Red(P(5, y)), gfx::Red(P(5, y - 1)));
}

TEST_F(ScreenFixture, ColourKeyAndCurrentPixels) {
  int s = MakeSprite(1, 4, 4, [] {
    gfx::Box(0, 0, 4, 4, kRed);
    gfx::Box(0, 0, 2, 4, kKey);
  });
  screen::TransparentSpriteColour(s, kKey);
  int q = screen::CreateSprite3D(1, s);
  auto draw = [&] {
    Paint(kWhite);
    ASSERT_TRUE(screen::Start3D());
    screen::DisplaySprite3D(q, 0, 0, 255);
    screen::Stop3D();
  };
  draw();
  EXPECT_EQ(P(0, 0), kWhite);  // keyed texels are transparent
  EXPECT_EQ(P(3, 3), kRed);
  // Drawing into the sprite later shows in its 3D sprite.
  ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(s)));
  gfx::Box(2, 0, 2, 4, kBlue);
  gfx::Box(0, 0, 1, 1, kRed);
  gfx::StopDrawing();
  draw();
  EXPECT_EQ(P(3, 3), kBlue);
  EXPECT_EQ(P(0, 0), kRed);
  EXPECT_EQ(P(1, 1), kWhite);
  screen::TransparentSpriteColour(s, screen::kNoKey);
  draw();
  EXPECT_EQ(P(1, 1), Rgba(232, 42, 140, 255));
}

// Bilinear draws repeated at the sprite's own size (so exactly its pixels) while the sprite
// changes: every draw shows the pixels as they are at that moment, on every vector path.
TEST_F(ScreenFixture, BilinearDrawsFollowTheSpritesPixels) {
  constexpr int kW = 16, kH = 12, kX = 5, kY = 7;
  const int widest = screen::detail::Vectors();
  for (int level = screen::detail::kNarrow; level <= widest; ++level) {
    ASSERT_EQ(screen::detail::LimitVectors(level), level);
    int s = DistinctSprite(1, kW, kH);
    int q = screen::CreateSprite3D(1, s);
    // What the sprite holds, as the screen shows it over white (keyed texels let white through).
    std::vector<gfx::Colour> want(std::size_t(kW) * kH);
    auto set_want = [&](int x, int y, int w, int h, gfx::Colour c) {
      for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) want[std::size_t(j) * kW + i] = c;
    };
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) want[std::size_t(y) * kW + x] = Distinct(x, y);
    auto check = [&](const char* step) {
      for (int round = 0; round < 3; ++round) {
        screen::ClearScreen(kWhite);  // not by drawing, which would end a drawing into the sprite
        ASSERT_TRUE(screen::Start3D());
        screen::Sprite3DQuality(screen::kFilterBilinear);
        screen::DisplaySprite3D(q, kX, kY, 255);
        screen::Stop3D();
        int bad = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) bad += P(kX + x, kY + y) != want[std::size_t(y) * kW + x];
        EXPECT_EQ(bad, 0) << step << ", draw " << round << ", vector level " << level;
      }
    };
    check("as made");
    ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(s)));
    gfx::Box(2, 3, 5, 4, kBlue);
    gfx::StopDrawing();
    set_want(2, 3, 5, 4, kBlue);
    check("drawn into");
    ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(s)));
    gfx::Box(9, 1, 6, 9, kKey);
    gfx::StopDrawing();
    screen::TransparentSpriteColour(s, kKey);
    set_want(9, 1, 6, 9, kWhite);
    check("keyed");
    screen::TransparentSpriteColour(s, screen::kNoKey);
    set_want(9, 1, 6, 9, Rgba(232, 42, 140, 255));
    check("key cleared");
    // Drawn on while the sprite is still open for drawing.
    ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(s)));
    gfx::Box(0, 0, 4, 2, kRed);
    set_want(0, 0, 4, 2, kRed);
    check("open for drawing");
    gfx::Box(12, 10, 4, 2, kBlack);
    set_want(12, 10, 4, 2, kBlack);
    check("still open");
    gfx::StopDrawing();
    check("closed");
    screen::FreeAllSprite3D();
    screen::FreeAllSprites();
  }
  screen::detail::LimitVectors(widest);
}

// More sprites drawn twice than the texel pair budget holds: the tables never take more than it,
// the least recently drawn give way, a table the current scene draws is not taken for another
// (which would rebuild tables every frame), freed sprites free theirs, and every draw still shows
// exactly the sprite's pixels. Only the AVX-512 path reads the tables, so only it makes them.
TEST_F(ScreenFixture, TexelPairTablesStayWithinTheirBudget) {
  constexpr int kW = 16, kH = 12, kSprites = 5;
  constexpr std::size_t kTable = std::size_t(kW + 1) * kH * sizeof(std::uint64_t);
  const std::size_t old_budget = screen::detail::LimitTexelPairs(3 * kTable);
  const int widest = screen::detail::Vectors();
  for (int level = screen::detail::kNarrow; level <= widest; ++level) {
    ASSERT_EQ(screen::detail::LimitVectors(level), level);
    const bool tables = level == screen::detail::kAvx512;
    int sprite[kSprites], quad[kSprites];
    std::vector<gfx::Colour> want[kSprites];
    for (int k = 0; k < kSprites; ++k) {
      sprite[k] = DistinctSprite(k + 1, kW, kH);
      quad[k] = screen::CreateSprite3D(k + 1, sprite[k]);
      const gfx::Colour mark = Rgba(k * 60, 255 - k * 50, 90, 255);
      ASSERT_TRUE(gfx::StartDrawing(screen::SpriteOutput(sprite[k])));
      gfx::Box(k * 2, k, 5, 4, mark);
      gfx::StopDrawing();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          want[k].push_back(x >= k * 2 && x < k * 2 + 5 && y >= k && y < k + 4 ? mark : Distinct(x, y));
    }
    // One scene drawing the given sprites side by side, each checked pixel for pixel.
    auto scene = [&](std::initializer_list<int> which, const char* step) {
      screen::ClearScreen(kWhite);
      ASSERT_TRUE(screen::Start3D());
      screen::Sprite3DQuality(screen::kFilterBilinear);
      int slot = 0;
      for (int k : which) screen::DisplaySprite3D(quad[k], slot++ * kW, 5, 255);
      screen::Stop3D();
      slot = 0;
      for (int k : which) {
        int bad = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) bad += P(slot * kW + x, 5 + y) != want[k][std::size_t(y) * kW + x];
        EXPECT_EQ(bad, 0) << step << ", sprite " << k << ", vector level " << level;
        ++slot;
      }
      EXPECT_LE(screen::detail::TexelPairsBytes(), 3 * kTable) << step << ", vector level " << level;
    };
    auto holding = [&] {
      std::string held;
      for (int k = 0; k < kSprites; ++k)
        if (screen::detail::HasTexelPairs(sprite[k])) held += char('A' + k);
      return held;
    };
    for (int k = 0; k < kSprites; ++k) {
      scene({k}, "first draw");
      scene({k}, "second draw");
    }
    EXPECT_EQ(holding(), tables ? "CDE" : "") << "vector level " << level;
    scene({2}, "C again");
    scene({0}, "A drawn once more");
    scene({0}, "A drawn twice more");
    EXPECT_EQ(holding(), tables ? "ACE" : "") << "vector level " << level;
    screen::FreeSprite(sprite[2]);
    EXPECT_EQ(screen::detail::TexelPairsBytes(), tables ? 2 * kTable : 0) << "vector level " << level;
    // B and D are made on the second scene, D taking the room of E, which that scene had not
    // drawn yet; from then on the same three keep their tables, scene after scene.
    for (int round = 0; round < 2; ++round) scene({0, 1, 3, 4}, "four in a scene");
    EXPECT_EQ(holding(), tables ? "ABD" : "") << "vector level " << level;
    for (int round = 0; round < 3; ++round) scene({0, 1, 3, 4}, "four in a scene again");
    EXPECT_EQ(holding(), tables ? "ABD" : "") << "vector level " << level;
    EXPECT_EQ(screen::detail::TexelPairsBytes(), tables ? 3 * kTable : 0) << "vector level " << level;
    screen::FreeAllSprite3D();
    screen::FreeAllSprites();
    EXPECT_EQ(screen::detail::TexelPairsBytes(), 0u) << "vector level " << level;
  }
  screen::detail::LimitVectors(widest);
  screen::detail::LimitTexelPairs(old_budget);
}

TEST_F(ScreenFixture, BilinearAgainstPointFiltering) {
  int s = MakeSprite(1, 2, 1, [] {
    gfx::Plot(0, 0, kRed);
    gfx::Plot(1, 0, kBlue);
  });
  int q = screen::CreateSprite3D(1, s);
  screen::ZoomSprite3D(q, 20, 2);
  auto row = [&](int filter) {
    Paint(kBlack);
    screen::Start3D();
    screen::Sprite3DQuality(filter);
    screen::DisplaySprite3D(q, 0, 0, 255);
    screen::Stop3D();
    std::vector<gfx::Colour> out;
    for (int x = 0; x < 20; ++x) out.push_back(P(x, 0));
    return out;
  };
  auto point = row(screen::kFilterPoint);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(point[x], x < 10 ? kRed : kBlue) << x;
  auto smooth = row(screen::kFilterBilinear);
  EXPECT_EQ(smooth[0], kRed);  // edges clamp, not wrap
  EXPECT_EQ(smooth[19], kBlue);
  // Texel centres at 5 and 15: a ramp between them.
  ExpectNear(smooth[9], Rgb(140, 0, 115), 4);  // centre 9.5 -> 0.45 of the way
  for (int x = 6; x < 15; ++x) EXPECT_LT(gfx::Red(smooth[x]), gfx::Red(smooth[x - 1])) << x;
}

TEST_F(ScreenFixture, QuadRotatedAboutYIsMappedInPerspective) {
  constexpr int kTex = 64, kCell = 8;
  int s = MakeSprite(1, kTex, kTex, [] {
    for (int y = 0; y < kTex; y += kCell)
      for (int x = 0; x < kTex; x += kCell) gfx::Box(x, y, kCell, kCell, ((x + y) / kCell) % 2 ? kWhite : kRed);
  });
  screen::CloseScreen();
  ASSERT_TRUE(screen::OpenOffscreen(400, 300));
  int q = screen::CreateSprite3D(1, s);
  // A 200 x 150 rectangle at depth 400, turned by 50 degrees about y, projected with focal 577.
  const double W = 200, H = 150, Z = 400, f = 577, cx = 200, cy = 150, th = 50 * M_PI / 180;
  auto project = [&](double sx_, double sy_, float& X, float& Y, float& z) {
    double x = sx_ * std::cos(th), zz = Z - sx_ * std::sin(th);
    X = float(x * f / zz + cx);
    Y = float(sy_ * f / zz + cy);
    z = float(zz);
  };
  float c[4][3];
  double corners[4][2] = {{-W / 2, -H / 2}, {W / 2, -H / 2}, {W / 2, H / 2}, {-W / 2, H / 2}};
  for (int k = 0; k < 4; ++k) project(corners[k][0], corners[k][1], c[k][0], c[k][1], c[k][2]);
  screen::TransformSprite3D(q, c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2], c[2][0], c[2][1], c[2][2],
                            c[3][0], c[3][1], c[3][2]);
  Paint(kBlack);
  ASSERT_TRUE(screen::Start3D());
  screen::Sprite3DQuality(screen::kFilterPoint);
  screen::DisplaySprite3D(q, 0, 0, 255);
  screen::Stop3D();

  // Cast the ray of every pixel centre onto the plane and look the texel up.
  int compared = 0, wrong = 0, affine_wrong = 0;
  for (int py = 0; py < 300; ++py)
    for (int px = 0; px < 400; ++px) {
      double dx = (px + 0.5 - cx) / f, dy = (py + 0.5 - cy) / f;
      double t = Z / (1 + dx * std::tan(th));
      double sx_ = t * dx / std::cos(th), sy_ = t * dy;
      double u = (sx_ + W / 2) / W * kTex, v = (sy_ + H / 2) / H * kTex;
      auto near_edge = [](double a) { double m = std::fmod(a, kCell); return m < 0.15 || m > kCell - 0.15; };
      if (u < 0.2 || v < 0.2 || u > kTex - 0.2 || v > kTex - 0.2 || near_edge(u) || near_edge(v)) continue;
      gfx::Colour want = ((int(u) / kCell + int(v) / kCell) % 2) ? kWhite : kRed;
      ++compared;
      if (P(px, py) != want) ++wrong;
      // The same pixel under a mapping that is affine across the screen, for contrast.
      double au = (px + 0.5 - c[0][0]) / (c[1][0] - c[0][0]) * kTex;
      gfx::Colour affine = ((int(au) / kCell + int(v) / kCell) % 2) ? kWhite : kRed;
      if (affine != want) ++affine_wrong;
    }
  EXPECT_GT(compared, 15000);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(affine_wrong, 1000);  // the test would notice an affine renderer
}

TEST_F(ScreenFixture, SharedEdgesAreDrawnOnceAndLaterDrawsLieOnTop) {
  int s = MakeSprite(1, 16, 16, [] { gfx::Box(0, 0, 16, 16, kWhite); });
  int q = screen::CreateSprite3D(1, s);
  // Pixels the half-alpha white quad left on black; each must have been blended exactly once.
  auto coveredPixels = [&] {
    int covered = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        gfx::Colour c = P(x, y);
        if (c == kBlack) continue;
        ++covered;
        EXPECT_EQ(c, Rgba(128, 128, 128, 255)) << x << "," << y;
      }
    return covered;
  };
  // A tilted, perspective quad at half alpha: every covered pixel is blended exactly once.
  screen::TransformSprite3D(q, 10.3f, 5.7f, 1.0f, 50.1f, 9.2f, 1.4f, 47.8f, 40.6f, 1.3f, 6.6f, 37.1f, 0.9f);
  Paint(kBlack);
  ASSERT_TRUE(screen::Start3D());
  screen::DisplaySprite3D(q, 0, 0, 128);
  screen::Stop3D();
  EXPECT_GT(coveredPixels(), 1200);

  // The same for a flat rectangle seen in perspective (drawn in one piece): no gaps, no seams,
  // and about its area covered.
  const float z0 = 1.0f, z1 = 1.5f;
  screen::TransformSprite3D(q, 20 / z0 + 8, 10 / z0, z0, 50 / z1 + 8, 10 / z1, z1, 50 / z1 + 8, 40 / z1, z1,
                            20 / z0 + 8, 40 / z0, z0);
  Paint(kBlack);
  ASSERT_TRUE(screen::Start3D());
  screen::DisplaySprite3D(q, 0, 0, 128);
  screen::Stop3D();
  int covered = coveredPixels();
  // Trapezoid: x from 28 to 41.3, heights 30 and 20.
  double area = (41.333 - 28) * (30 + 20) / 2;
  EXPECT_NEAR(covered, area, 20);

  // Painter's order: no depth buffer, the later quad wins even when farther away.
  int r = MakeSprite(2, 4, 4, [] { gfx::Box(0, 0, 4, 4, kRed); });
  int q2 = screen::CreateSprite3D(2, r);
  screen::TransformSprite3D(q2, 0, 0, 50, 20, 0, 50, 20, 20, 50, 0, 20, 50);
  screen::TransformSprite3D(q, 0, 0, 1, 20, 0, 1, 20, 20, 1, 0, 20, 1);
  Paint(kBlack);
  screen::Start3D();
  screen::DisplaySprite3D(q, 0, 0, 255);
  screen::DisplaySprite3D(q2, 0, 0, 255);
  screen::Stop3D();
  EXPECT_EQ(P(10, 10), kRed);
}

TEST_F(ScreenFixture, NothingIsDrawnWithACornerBehindTheCamera) {
  int s = MakeSprite(1, 4, 4, [] { gfx::Box(0, 0, 4, 4, kWhite); });
  int q = screen::CreateSprite3D(1, s);
  for (float z : {0.0f, -1.0f}) {
    screen::TransformSprite3D(q, 0, 0, 1, 30, 0, 1, 30, 30, z, 0, 30, 1);
    Paint(kBlack);
    screen::StartRecording();
    screen::Start3D();
    screen::DisplaySprite3D(q, 0, 0, 255);
    screen::Stop3D();
    auto rec = screen::StopRecording();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_FALSE(rec[0].drawn);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(P(x, y), kBlack) << "z " << z << " at " << x << "," << y;
  }
}

TEST_F(ScreenFixture, AbsurdCornersAreSafe) {
  int s = MakeSprite(1, 4, 4, [] { gfx::Box(0, 0, 4, 4, kWhite); });
  int q = screen::CreateSprite3D(1, s);
  const float nan = std::nanf(""), inf = INFINITY;
  Paint(kBlack);
  ASSERT_TRUE(screen::Start3D());
  screen::TransformSprite3D(q, nan, 0, 1, 30, 0, 1, 30, 30, 1, 0, 30, 1);
  screen::DisplaySprite3D(q, 0, 0, 255);
  screen::TransformSprite3D(q, 0, 0, 1, inf, 0, 1, 30, 30, 1, 0, 30, 1);
  screen::DisplaySprite3D(q, 0, 0, 255);
  screen::TransformSprite3D(q, 0, 0, inf, 30, 0, 1, 30, 30, 1, 0, 30, 1);
  screen::DisplaySprite3D(q, 0, 0, 255);
  EXPECT_EQ(P(10, 10), kBlack);
  // Far beyond the screen on every side: clipped, the screen is covered.
  screen::TransformSprite3D(q, -1e9f, -1e9f, 1, 1e9f, -1e9f, 1, 1e9f, 1e9f, 1, -1e9f, 1e9f, 1);
  screen::DisplaySprite3D(q, 0, 0, 255);
  screen::Sprite3DQuality(screen::kFilterBilinear);
  screen::TransformSprite3D(q, -1e20f, -3e19f, 0.001f, 1e20f, -1e9f, 1e6f, 3e9f, 1e20f, 2, -1e9f, 1e9f, 1);
  screen::DisplaySprite3D(q, 0, 0, 255);
  screen::Stop3D();
  EXPECT_EQ(P(0, 0), kWhite);
  EXPECT_EQ(P(63, 47), kWhite);
}

TEST_F(ScreenFixture, RecordingLogsSpritesCornersAlphaAndFilter) {
  int s = MakeSprite(5, 4, 4, [] { gfx::Box(0, 0, 4, 4, kWhite); });
  int q = screen::CreateSprite3D(7, s);
  screen::ZoomSprite3D(q, 10, 20);
  screen::SetSprite3DVertexColour(q, screen::kBottomLeft, Rgba(1, 2, 3, 4));
  Paint(kBlack);
  screen::StartRecording();
  ASSERT_TRUE(screen::Start3D());
  screen::Sprite3DQuality(screen::kFilterBilinear);
  screen::DisplaySprite3D(q, 3, 4, 100);
  screen::DisplaySprite3D(999, 0, 0, 255);  // no such 3D sprite
  screen::Stop3D();
  screen::DisplayTransparentSprite(s, 1, 2, 77);
  auto rec = screen::StopRecording();
  EXPECT_FALSE(screen::IsRecording());
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].kind, screen::DrawKind::Sprite3D);
  EXPECT_EQ(rec[0].sprite3d, 7);
  EXPECT_EQ(rec[0].sprite, 5);
  EXPECT_EQ(rec[0].alpha, 100);
  EXPECT_EQ(rec[0].filter, screen::kFilterBilinear);
  EXPECT_TRUE(rec[0].drawn);
  EXPECT_FLOAT_EQ(rec[0].x[2], 13);
  EXPECT_FLOAT_EQ(rec[0].y[2], 24);
  EXPECT_EQ(rec[0].colours[screen::kBottomLeft], Rgba(1, 2, 3, 4 | 100));
  EXPECT_EQ(rec[0].colours[screen::kTopLeft], Rgba(255, 255, 255, 100));
  EXPECT_FALSE(rec[1].drawn);
  EXPECT_EQ(rec[2].kind, screen::DrawKind::TransparentSprite);
  EXPECT_EQ(rec[2].sprite, 5);
  EXPECT_EQ(rec[2].alpha, 77);
  EXPECT_FLOAT_EQ(rec[2].x[1], 5);
}

TEST_F(ScreenFixture, WideAndNarrowPathsDrawTheSamePixels) {
  const int widest = screen::detail::Vectors();
  if (widest == screen::detail::kNarrow) GTEST_SKIP() << "no AVX2 here";
  screen::CloseScreen();
  ASSERT_TRUE(screen::OpenOffscreen(320, 240));
  int s = MakeSprite(1, 37, 23, [] {
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) gfx::Plot(x, y, Rgba(x * 7, y * 11, (x ^ y) * 5, 255));
    gfx::DrawingMode(gfx::kModeAlphaBlend);
    gfx::Box(5, 5, 20, 10, Rgba(0, 255, 0, 90));  // some translucent texels
  });
  int q = screen::CreateSprite3D(1, s);
  auto frame = [&](int level, int filter) {
    EXPECT_EQ(screen::detail::LimitVectors(level), level);
    Paint(Rgb(20, 40, 60));
    screen::Start3D();
    screen::Sprite3DQuality(filter);
    struct Look {
      gfx::Colour top, bottom;
      int alpha;
    } looks[] = {{Rgba(255, 255, 255, 0), Rgba(255, 255, 255, 0), 255},
                 {Rgba(255, 255, 255, 0), Rgba(255, 255, 255, 0), 140},
                 {Rgba(200, 100, 255, 255), Rgba(200, 100, 255, 255), 0},
                 {Rgba(255, 255, 255, 150), Rgba(30, 30, 40, 0), 0}};
    int i = 0;
    for (const Look& l : looks) {
      screen::SetSprite3DVertexColour(q, screen::kTopLeft, l.top);
      screen::SetSprite3DVertexColour(q, screen::kTopRight, l.top);
      screen::SetSprite3DVertexColour(q, screen::kBottomLeft, l.bottom);
      screen::SetSprite3DVertexColour(q, screen::kBottomRight, l.bottom);
      float x = 10.0f + 75.0f * float(i), y = 20.0f + 13.0f * float(i);
      screen::TransformSprite3D(q, x, y, 1.0f, x + 90, y + 12, 1.6f, x + 84, y + 150, 1.5f, x - 6, y + 120, 1.1f);
      screen::DisplaySprite3D(q, 0, 0, l.alpha);
      ++i;
    }
    // Rows cut by the left and top edges, a sliver running off the right, and corners far off
    // to both sides.
    screen::TransformSprite3D(q, -40.0f, -30.0f, 1.0f, 60, -20, 1.2f, 70, 90, 1.3f, -50, 80, 1.0f);
    screen::DisplaySprite3D(q, 0, 0, 200);
    screen::TransformSprite3D(q, 150.0f, 200.0f, 1.0f, 400, 201, 3.0f, 400, 203.5f, 3.0f, 150, 202, 1.0f);
    screen::DisplaySprite3D(q, 0, 0, 255);
    screen::TransformSprite3D(q, -5000.0f, 100.0f, 1.0f, 5000, 110, 1.0f, 5000, 130, 1.0f, -5000, 125, 1.0f);
    screen::DisplaySprite3D(q, 0, 0, 255);
    screen::Stop3D();
    std::vector<gfx::Colour> px;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) px.push_back(P(x, y));
    return px;
  };
  for (int filter : {screen::kFilterBilinear, screen::kFilterPoint}) {
    auto narrow = frame(screen::detail::kNarrow, filter);
    for (int level = screen::detail::kAvx2; level <= widest; ++level) {
      auto wide = frame(level, filter);
      int differ = 0;
      for (std::size_t i = 0; i < wide.size(); ++i) differ += wide[i] != narrow[i];
      EXPECT_EQ(differ, 0) << "filter " << filter << ", vector level " << level;
    }
    screen::detail::LimitVectors(widest);
  }
}
