// Image registry, 2D drawing primitives with clipping, blending, patterns, text and fonts.
#include "platform/gfx/decode.h"
#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "tests/gfx/encoders.h"

#include <gtest/gtest.h>

#include <thread>

using gfx::Rgb;
using gfx::Rgba;

namespace {

constexpr gfx::Colour kWhite = Rgba(255, 255, 255, 255);
constexpr gfx::Colour kRed = Rgba(255, 0, 0, 255);

gfx::Colour Px(int image, int x, int y) {
  cairo_surface_t* s = gfx::ImageSurface(image);
  cairo_surface_flush(s);
  return gfx::UnpremultiplyPixel(gfx::BitmapPixels(s)[std::size_t(y) * (gfx::BitmapPitch(s) / 4) + x]);
}

// Which pixels of the image differ from `background`, as a string of rows ('#' = changed).
std::string Mask(int image, gfx::Colour background) {
  std::string out;
  for (int y = 0; y < gfx::ImageHeight(image); ++y) {
    for (int x = 0; x < gfx::ImageWidth(image); ++x) out += Px(image, x, y) == background ? '.' : '#';
    out += '\n';
  }
  return out;
}

void ExpectNear(gfx::Colour got, gfx::Colour want, int tol = 1) {
  EXPECT_NEAR(gfx::Red(got), gfx::Red(want), tol) << std::hex << got << " vs " << want;
  EXPECT_NEAR(gfx::Green(got), gfx::Green(want), tol) << std::hex << got << " vs " << want;
  EXPECT_NEAR(gfx::Blue(got), gfx::Blue(want), tol) << std::hex << got << " vs " << want;
  EXPECT_NEAR(gfx::AlphaOf(got), gfx::AlphaOf(want), tol) << std::hex << got << " vs " << want;
}

struct Drawing {
  explicit Drawing(int image) { ok = gfx::StartDrawing(gfx::ImageOutput(image)); }
  ~Drawing() { gfx::StopDrawing(); }
  bool ok;
};

}  // namespace

TEST(Images, RegistryNumbersCopiesPartsAndResizing) {
  EXPECT_EQ(gfx::CreateImage(5, 4, 3, kRed), 5);
  EXPECT_EQ(Px(5, 3, 2), kRed);
  int any = gfx::CreateImage(gfx::kAny, 2, 2);
  EXPECT_GE(any, 1'000'000);
  EXPECT_EQ(Px(any, 0, 0), Rgba(0, 0, 0, 255));  // opaque black by default
  // Fills: an Rgb colour is opaque, 0 is transparent, other alphas count.
  struct Fill {
    gfx::Colour fill, want;
  } fills[] = {{Rgb(24, 24, 28), Rgba(24, 24, 28, 255)}, {Rgba(0, 0, 0, 0), 0}, {Rgba(255, 0, 0, 255), kRed},
               {Rgba(0, 0, 255, 128), Rgba(0, 0, 255, 128)}};
  for (auto f : fills) {
    ASSERT_EQ(gfx::CreateImage(9, 1, 1, f.fill), 9);
    EXPECT_EQ(Px(9, 0, 0), f.want) << std::hex << f.fill;
  }
  gfx::FreeImage(9);

  // Bad numbers and sizes are refused without touching anything.
  for (auto [id, w, h] : {std::tuple{0, 4, 4}, {-7, 4, 4}, {9, 0, 4}, {9, 4, -1}, {9, 20000, 2}, {9, 16000, 16000}})
    EXPECT_EQ(gfx::CreateImage(id, w, h), 0) << id << " " << w << "x" << h;
  EXPECT_FALSE(gfx::IsImage(9));

  // Reusing a number replaces the image.
  EXPECT_EQ(gfx::CreateImage(5, 6, 6, kWhite), 5);
  EXPECT_EQ(gfx::ImageWidth(5), 6);
  {
    Drawing d(5);
    gfx::Box(2, 1, 2, 3, kRed);
  }
  EXPECT_EQ(gfx::CopyImage(5, 6), 6);
  {
    Drawing d(5);
    gfx::Box(0, 0, 6, 6, Rgba(0, 0, 255, 255));
  }
  EXPECT_EQ(Px(6, 2, 1), kRed);  // the copy is independent
  EXPECT_EQ(gfx::GrabImage(6, 7, 2, 1, 3, 3), 7);
  EXPECT_EQ(gfx::ImageWidth(7), 3);
  EXPECT_EQ(Px(7, 0, 0), kRed);
  EXPECT_EQ(Px(7, 2, 0), kWhite);
  EXPECT_EQ(gfx::GrabImage(6, 8, 4, 4, 3, 3), 0);  // reaches outside
  EXPECT_TRUE(gfx::ResizeImage(7, 30, 9));
  EXPECT_EQ(gfx::ImageWidth(7), 30);
  EXPECT_EQ(gfx::ImageHeight(7), 9);
  EXPECT_FALSE(gfx::ResizeImage(4242, 3, 3));
  // Screen-sized pictures live in memory of their own (huge pages where offered): filled, drawn
  // on to the last pixel, copied and resized like any other.
  ASSERT_EQ(gfx::CreateImage(10, 1920, 1080, kWhite), 10);
  EXPECT_EQ(Px(10, 1919, 1079), kWhite);
  {
    Drawing d(10);
    gfx::Box(1900, 1070, 20, 10, kRed);
  }
  EXPECT_EQ(Px(10, 1919, 1079), kRed);
  EXPECT_EQ(Px(10, 1899, 1079), kWhite);
  EXPECT_EQ(gfx::CopyImage(10, 11), 11);
  EXPECT_EQ(Px(11, 1919, 1079), kRed);
  EXPECT_TRUE(gfx::ResizeImage(10, 2000, 1200));
  EXPECT_EQ(Px(10, 1999, 1199), kRed);
  for (int id : {5, 6, 7, 10, 11, any}) gfx::FreeImage(id);
  EXPECT_FALSE(gfx::IsImage(5));
  EXPECT_EQ(gfx::ImageWidth(5), 0);
  EXPECT_FALSE(gfx::StartDrawing(gfx::ImageOutput(5)));
}

TEST(Draw, PrimitivesClipAtTheEdgesAndToTheClipRectangle) {
  ASSERT_TRUE(gfx::CreateImage(1, 8, 6, kWhite));
  {
    Drawing d(1);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(gfx::OutputWidth(), 8);
    gfx::Box(-3, -2, 5, 4, kRed);            // top left corner, partly outside
    gfx::Box(6, 4, 100, 100, kRed);          // bottom right, mostly outside
    gfx::Box(3, 3, 0, 5, kRed);              // empty
    gfx::Plot(-1, 0, kRed);                  // outside: ignored
    gfx::Plot(5, 0, kRed);
    gfx::LineXY(-1000000, 5, 1000000, 5, Rgba(0, 0, 255, 255));  // long line, clipped
  }
  EXPECT_EQ(Mask(1, kWhite),
            "##...#..\n"
            "##......\n"
            "........\n"
            "........\n"
            "......##\n"
            "########\n");
  EXPECT_EQ(Px(1, 0, 5), Rgba(0, 0, 255, 255));

  ASSERT_TRUE(gfx::CreateImage(1, 8, 6, kWhite));
  {
    Drawing d(1);
    gfx::ClipOutput(2, 1, 4, 3);
    gfx::Box(0, 0, 8, 6, kRed);
    gfx::UnclipOutput();
    gfx::OutlineBox(0, 4, 8, 2, Rgba(0, 255, 0, 255));
    gfx::LineXY(7, 0, 6, 3, Rgba(0, 0, 255, 255));  // both ends included
  }
  EXPECT_EQ(Mask(1, kWhite),
            ".......#\n"
            "..####.#\n"
            "..#####.\n"
            "..#####.\n"
            "########\n"
            "########\n");
  {
    Drawing d(1);
    EXPECT_EQ(gfx::Point(2, 1), kRed);
    EXPECT_EQ(gfx::Point(100, 1), 0u);
    EXPECT_EQ(gfx::Point(7, 0), Rgba(0, 0, 255, 255));
  }
  gfx::FreeImage(1);
}

TEST(Draw, AlphaBlendingOfStraightAndPremultipliedSources) {
  // A PNG stores straight alpha; the decoder premultiplies it.
  auto png = testpic::Png(2, 1, 6, [](int x, int) {
    return x == 0 ? testpic::Rgba{255, 0, 0, 128} : testpic::Rgba{0, 0, 255, 0};
  });
  ASSERT_EQ(gfx::CatchImage(10, png.data(), png.size()), 10);
  // The same half-transparent red, made by blending into a transparent image.
  ASSERT_TRUE(gfx::CreateImage(11, 2, 1, 0));
  {
    Drawing d(11);
    gfx::DrawingMode(gfx::kModeAlphaBlend);
    gfx::Box(0, 0, 1, 1, Rgba(255, 0, 0, 128));
  }
  ExpectNear(Px(11, 0, 0), Rgba(255, 0, 0, 128));
  ASSERT_TRUE(gfx::CreateImage(12, 4, 2, kWhite));
  {
    Drawing d(12);
    gfx::DrawAlphaImage(10, 0, 0);
    gfx::DrawAlphaImage(11, 2, 0);
    gfx::DrawAlphaImage(11, 0, 1, 0);  // alpha 0: nothing
    gfx::DrawAlphaImage(10, 2, 1, 128);
  }
  ExpectNear(Px(12, 0, 0), Rgba(255, 127, 127, 255));
  EXPECT_EQ(Px(12, 1, 0), kWhite);  // a fully transparent pixel leaves the target as it was
  ExpectNear(Px(12, 2, 0), Rgba(255, 127, 127, 255));
  EXPECT_EQ(Px(12, 0, 1), kWhite);
  ExpectNear(Px(12, 2, 1), Rgba(255, 191, 191, 255));

  // A plain draw copies the pixels, alpha included.
  {
    Drawing d(12);
    gfx::DrawImage(10, 0, 0);
  }
  ExpectNear(Px(12, 0, 0), Rgba(255, 0, 0, 128));
  EXPECT_EQ(Px(12, 1, 0), 0u);
  for (int id : {10, 11, 12}) gfx::FreeImage(id);
}

TEST(Draw, StretchedImagesAndPatternBrush) {
  ASSERT_TRUE(gfx::CreateImage(20, 2, 1, kRed));
  {
    Drawing d(20);
    gfx::Plot(1, 0, Rgba(0, 0, 255, 255));
  }
  ASSERT_TRUE(gfx::CreateImage(21, 8, 2, kWhite));
  {
    Drawing d(21);
    gfx::DrawImage(20, 0, 0, 8, 2);
  }
  // Each source pixel covers 4 target pixels; the ends keep their colours, the middle blends.
  EXPECT_EQ(Px(21, 0, 0), kRed);
  EXPECT_EQ(Px(21, 7, 1), Rgba(0, 0, 255, 255));
  for (int x = 1; x < 8; ++x) EXPECT_LE(gfx::Red(Px(21, x, 0)), gfx::Red(Px(21, x - 1, 0)));
  EXPECT_GT(gfx::Red(Px(21, 3, 0)), gfx::Blue(Px(21, 3, 0)));
  EXPECT_LT(gfx::Red(Px(21, 4, 0)), gfx::Blue(Px(21, 4, 0)));

  // A 2 x 1 part (red, blue) repeated from origin (1, 0) over a 6 x 2 area at (1, 0).
  ASSERT_TRUE(gfx::CreateImage(22, 7, 2, kWhite));
  {
    Drawing d(22);
    gfx::FillPattern(20, 0, 0, 2, 1, 1, 0, 6, 2, 1, 0);
  }
  std::string row;
  for (int x = 0; x < 7; ++x) row += Px(22, x, 1) == kRed ? 'r' : Px(22, x, 1) == kWhite ? 'w' : 'b';
  EXPECT_EQ(row, "wrbrbrb");
  for (int id : {20, 21, 22}) gfx::FreeImage(id);
}

TEST(Fonts, ArialResolvesToItsMetricTwinWithKnownWidths) {
  int f = gfx::LoadFont(1, u"Arial", 8);
  int b = gfx::LoadFont(2, u"Arial", 8, gfx::kFontBold);
  ASSERT_EQ(f, 1);
  EXPECT_EQ(gfx::FontResolvedFamily(f), "Liberation Sans");
  EXPECT_EQ(gfx::FontPixelSize(f), 11);
  // Advance widths of Arial at an 11-pixel em, rounded per glyph.
  struct Case {
    const char16_t* text;
    int width;
  } cases[] = {{u"Hello World", 55}, {u"0123456789", 60}, {u"W", 10}, {u"il", 4}, {u"", 0}};
  for (auto c : cases) EXPECT_EQ(gfx::MeasureTextWidth(f, c.text), c.width) << txt::ToUtf8(c.text);
  EXPECT_EQ(gfx::MeasureTextHeight(f, u"Hello"), 13);
  EXPECT_GT(gfx::MeasureTextWidth(b, u"Hello World"), 55);
  EXPECT_EQ(gfx::MeasureTextWidth(gfx::LoadFont(3, u"Arial", 16), u"0123456789"), 120);  // 21 px em: 12 each
  EXPECT_EQ(gfx::LoadFontPixels(5, u"Arial", 11), 5);
  EXPECT_EQ(gfx::MeasureTextWidth(5, u"Hello World"), 55);
  gfx::FreeFont(5);
  EXPECT_EQ(gfx::LoadFont(4, u"", 8), 0);
  EXPECT_EQ(gfx::LoadFont(4, u"Arial", 0), 0);
  EXPECT_EQ(gfx::MeasureTextWidth(99, u"x"), 0);
  // The default drawing font is Arial 8.
  ASSERT_TRUE(gfx::CreateImage(30, 4, 4));
  {
    Drawing d(30);
    EXPECT_EQ(gfx::TextWidth(u"Hello World"), 55);
    gfx::DrawingFont(b);
    EXPECT_EQ(gfx::TextWidth(u"Hello World"), gfx::MeasureTextWidth(b, u"Hello World"));
  }
  gfx::FreeImage(30);
  for (int id : {1, 2, 3}) gfx::FreeFont(id);
  EXPECT_FALSE(gfx::IsFont(1));
}

TEST(Draw, TextTransparentOpaqueAndRotated) {
  int f = gfx::LoadFont(1, u"Arial", 8);
  int w = gfx::MeasureTextWidth(f, u"Hello"), h = gfx::MeasureTextHeight(f, u"Hello");
  ASSERT_TRUE(gfx::CreateImage(40, 60, 40, kWhite));
  {
    Drawing d(40);
    gfx::DrawingFont(f);
    gfx::DrawingMode(gfx::kModeTransparent);
    gfx::DrawText(10, 5, u"Hello", Rgba(0, 0, 0, 255));
  }
  // Ink only inside the line box, and some of it at full strength.
  int darkest = 255;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      gfx::Colour c = Px(40, x, y);
      bool inside = x >= 10 && x < 10 + w && y >= 5 && y < 5 + h;
      if (!inside) EXPECT_EQ(c, kWhite) << x << "," << y;
      else darkest = std::min(darkest, gfx::Red(c));
    }
  EXPECT_LT(darkest, 40);

  // Opaque mode fills the whole line box with the background colour first.
  ASSERT_TRUE(gfx::CreateImage(41, 60, 40, kWhite));
  {
    Drawing d(41);
    gfx::DrawingFont(f);
    gfx::BackColour(Rgb(0, 255, 0));
    gfx::DrawText(10, 5, u"Hello", Rgba(0, 0, 0, 255));
  }
  EXPECT_EQ(Px(41, 10, 5), Rgba(0, 255, 0, 255));
  EXPECT_EQ(Px(41, 10 + w - 1, 5 + h - 1), Rgba(0, 255, 0, 255));
  EXPECT_EQ(Px(41, 10 + w, 5), kWhite);

  // Turned 90 degrees: it runs upwards from (x, y) and lies in x .. x + h, y - w .. y.
  ASSERT_TRUE(gfx::CreateImage(42, 60, 60, kWhite));
  {
    Drawing d(42);
    gfx::DrawingFont(f);
    gfx::DrawingMode(gfx::kModeTransparent);
    gfx::DrawRotatedText(20, 50, u"Hello", 90, Rgba(0, 0, 0, 255));
  }
  int inked = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      bool inside = x >= 20 && x < 20 + h && y >= 50 - w && y < 50;
      if (Px(42, x, y) != kWhite) {
        ++inked;
        EXPECT_TRUE(inside) << x << "," << y;
      }
    }
  EXPECT_GT(inked, 20);
  for (int id : {40, 41, 42}) gfx::FreeImage(id);
  gfx::FreeFont(1);
}

TEST(Draw, PixelBufferAccessAndPerThreadOutputs) {
  ASSERT_TRUE(gfx::CreateImage(50, 5, 3, kWhite));
  {
    Drawing d(50);
    EXPECT_EQ(gfx::DrawingBufferPixelFormat(), gfx::kPixelFormat32Bits);
    int pitch = gfx::DrawingBufferPitch();
    EXPECT_GE(pitch, 5 * 4);
    std::uint8_t* buf = gfx::DrawingBuffer();
    ASSERT_NE(buf, nullptr);
    // Bytes B, G, R, A: write an opaque green pixel at (4, 2).
    std::uint8_t* p = buf + 2 * pitch + 4 * 4;
    p[0] = 0; p[1] = 255; p[2] = 0; p[3] = 255;
    EXPECT_EQ(gfx::Point(4, 2), Rgba(0, 255, 0, 255));
    gfx::Box(0, 0, 1, 1, kRed);  // cairo sees the direct write and keeps it
  }
  EXPECT_EQ(Px(50, 4, 2), Rgba(0, 255, 0, 255));
  EXPECT_EQ(Px(50, 0, 0), kRed);
  EXPECT_FALSE(gfx::IsDrawing());
  EXPECT_EQ(gfx::DrawingBuffer(), nullptr);

  // Each thread has its own current output.
  ASSERT_TRUE(gfx::CreateImage(51, 16, 16, kWhite));
  ASSERT_TRUE(gfx::CreateImage(52, 16, 16, kWhite));
  auto paint = [](int image, gfx::Colour c) {
    for (int i = 0; i < 50; ++i) {
      Drawing d(image);
      gfx::Box(0, 0, 16, 16, c);
      gfx::DrawText(0, 0, u"x", c);
    }
  };
  std::thread t1(paint, 51, kRed), t2(paint, 52, Rgba(0, 0, 255, 255));
  t1.join();
  t2.join();
  EXPECT_EQ(Px(51, 15, 15), kRed);
  EXPECT_EQ(Px(52, 15, 15), Rgba(0, 0, 255, 255));
  for (int id : {50, 51, 52}) gfx::FreeImage(id);
}
