// Decoders: valid pictures of every kind decode to the right pixels; truncated, corrupt,
// oversized and empty inputs are refused cleanly.
#include "platform/gfx/decode.h"
#include "tests/gfx/encoders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

using testpic::Bytes;
using testpic::Rgba;

namespace {

// Each channel varies at its own rate, so a swapped channel, row or column shows up as a wrong
// pixel. Alpha varies too: (0,0) has alpha 0 and (1,0) gives 37, 0, 11 with alpha 7.
Rgba Pattern(int x, int y) {
  return {std::uint8_t(x * 37 % 256), std::uint8_t(y * 53 % 256), std::uint8_t((x + y) * 11 % 256),
          std::uint8_t((x * 7 + y * 13) % 256)};
}
// Opaque and the grey variants below narrow Pattern to what a format can store. An expected
// pattern that kept alpha or colour the format drops would fail against a correct decode.
Rgba Opaque(int x, int y) { Rgba c = Pattern(x, y); c.a = 255; return c; }
Rgba Grey(int x, int y) { Rgba c = Pattern(x, y); c.g = c.b = c.r; return c; }
Rgba GreyAlpha(int x, int y) { Rgba c = Grey(x, y); c.a = Pattern(x, y).a; return c; }
Rgba GreyOpaque(int x, int y) { Rgba c = Grey(x, y); c.a = 255; return c; }
// Few colours, so that it fits a palette.
Rgba Few(int x, int y) { int k = (x / 3 + y / 2) % 5; return {std::uint8_t(k * 50), std::uint8_t(255 - k * 40), 7, 255}; }
// Flat 16 x 16 blocks survive JPEG almost exactly.
Rgba Blocks(int x, int y) {
  // k selects the one bright channel and changes at each block edge: k = 0 gives 220, 30, 40, k =
  // 1 gives 20, 200, 40 and k = 2 gives 20, 30, 180.
  int k = (x / 16 + y / 16) % 3;
  return {std::uint8_t(k == 0 ? 220 : 20), std::uint8_t(k == 1 ? 200 : 30), std::uint8_t(k == 2 ? 180 : 40), 255};
}

gfx::Colour At(const gfx::Bitmap& b, int x, int y) {
  // The pitch counts bytes and may include padding, so the row step is pitch / 4 pixels, not the
  // width. The surface holds premultiplied pixels, hence the conversion back before comparing.
  return gfx::UnpremultiplyPixel(gfx::BitmapPixels(b.surface)[std::size_t(y) * (gfx::BitmapPitch(b.surface) / 4) + x]);
}

// Exact comparison of every pixel against a straight-alpha pattern (alpha 0 compares as 0).
// With a tolerance (JPEG), only pixels away from the 16 x 16 block edges count: colour bleeds there.
void ExpectPixels(const gfx::Bitmap& b, int w, int h, const testpic::PixelFn& want, int tolerance = 0) {
  // A failed ASSERT leaves this helper but not the calling test, so a loop over several pictures
  // goes on to the next one. The size checks must come before the pixel loop, which indexes by w
  // and h.
  ASSERT_TRUE(b);
  ASSERT_EQ(gfx::BitmapWidth(b.surface), w);
  ASSERT_EQ(gfx::BitmapHeight(b.surface), h);
  int bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Keeps offsets 3 to 12 in both directions, the middle 10 x 10 pixels of each block.
      if (tolerance && (x % 16 < 3 || x % 16 > 12 || y % 16 < 3 || y % 16 > 12)) continue;
      Rgba c = want(x, y);
      gfx::Colour got = At(b, x, y);
      // Premultiplying loses precision at low alpha: allow what that costs.
      int tol = tolerance + (c.a == 255 ? 0 : 255 / std::max<int>(c.a, 1) + 1);
      // Alpha must match exactly even with a tolerance. Colour is compared only where alpha is not
      // 0, because premultiplying by 0 wipes it out. At alpha 7 the colour tolerance is 255 / 7 +
      // 1 = 37.
      bool ok = gfx::AlphaOf(got) == c.a;
      if (c.a != 0)
        ok = ok && std::abs(gfx::Red(got) - c.r) <= tol && std::abs(gfx::Green(got) - c.g) <= tol &&
             std::abs(gfx::Blue(got) - c.b) <= tol;
      // Only the first three bad pixels are described, to keep the log short; the count checked
      // after the loop still reports the total.
      if (!ok && ++bad < 4)
        ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << got << " want " << int(c.r) << ","
                      << int(c.g) << "," << int(c.b) << "," << int(c.a);
    }
  EXPECT_EQ(bad, 0);
}

// A PNG chunk is length, type, data, checksum, and the checksum covers type and data but not the
// length. For the header chunk at 8 with length 13 it is taken over bytes 12 to 28 and stored at
// 29 to 32.
void FixCrc(Bytes& png, std::size_t chunk_at) {  // chunk_at = offset of the length field
  std::uint32_t len = std::uint32_t(png[chunk_at]) << 24 | png[chunk_at + 1] << 16 | png[chunk_at + 2] << 8 | png[chunk_at + 3];
  uLong crc = crc32(0, png.data() + chunk_at + 4, uInt(len + 4));
  std::size_t at = chunk_at + 8 + len;
  for (int k = 0; k < 4; ++k) png[at + k] = std::uint8_t(crc >> (24 - 8 * k));
}

// Big-endian, as PNG stores its numbers: 100000 becomes 00 01 86 A0. After a change inside a
// chunk, FixCrc has to run, or the picture is refused for its checksum instead of its value.
void SetBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = std::uint8_t(v >> (24 - 8 * k));
}

// Returns the offset of the 0xFF byte of the first match. The search starts after the two-byte
// start marker, so 0 cannot be a hit and stands for "not found".
std::size_t FindMarker(const Bytes& b, std::uint8_t m) {
  for (std::size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == m) return i;
  return 0;
}

// One encoded picture with the pixels it must decode to. A tolerance other than 0 also makes
// ExpectPixels skip the block edges, so it suits only patterns made of 16 x 16 blocks.
struct Valid {
  const char* name;
  Bytes data;
  int w, h;
  testpic::PixelFn want;
  int tolerance;
};

// Three tests run over this table, so a new row must decode correctly, be refused at each cut of
// the truncation test, and stand up to random damage.
std::vector<Valid> ValidPictures() {
  return {
      {"png grey", testpic::Png(13, 7, 0, GreyOpaque), 13, 7, GreyOpaque, 0},
      {"png rgb", testpic::Png(13, 7, 2, Opaque), 13, 7, Opaque, 0},
      {"png palette", testpic::Png(13, 7, 3, Few), 13, 7, Few, 0},
      {"png grey alpha", testpic::Png(13, 7, 4, GreyAlpha), 13, 7, GreyAlpha, 0},
      {"png rgba", testpic::Png(13, 7, 6, Pattern), 13, 7, Pattern, 0},
      {"png rgba 16-bit", testpic::Png(13, 7, 6, Pattern, 16), 13, 7, Pattern, 0},
      {"png interlaced", testpic::Png(21, 19, 2, Opaque, 8, true), 21, 19, Opaque, 0},
      {"jpeg colour", testpic::Jpeg(64, 48, Blocks), 64, 48, Blocks, 12},
      {"jpeg grey", testpic::Jpeg(64, 48, [](int x, int y) { Rgba c = Blocks(x, y); c.g = c.b = c.r; return c; }, true),
       64, 48, [](int x, int y) { Rgba c = Blocks(x, y); c.g = c.b = c.r; return c; }, 12},
      {"gif", testpic::Gif(13, 7, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
                           [](int x, int y) { return (x + y) % 3; }),
       13, 7,
       [](int x, int y) {
         int k = (x + y) % 3;
         return Rgba{std::uint8_t(k == 0 ? 255 : 0), std::uint8_t(k == 1 ? 255 : 0), std::uint8_t(k == 2 ? 255 : 0), 255};
       },
       0},
      {"gif interlaced with transparency",
       testpic::Gif(9, 11, {{10, 20, 30, 255}, {200, 100, 50, 255}}, [](int x, int y) { return (x * y) % 2; }, 0, true),
       9, 11,
       [](int x, int y) { return (x * y) % 2 ? Rgba{200, 100, 50, 255} : Rgba{0, 0, 0, 0}; }, 0},
      {"bmp 24", testpic::Bmp(13, 7, 24, Opaque), 13, 7, Opaque, 0},
      {"bmp 24 top-down", testpic::Bmp(13, 7, 24, Opaque, true), 13, 7, Opaque, 0},
      {"bmp 32", testpic::Bmp(13, 7, 32, Opaque), 13, 7, Opaque, 0},
      {"bmp 8 palette", testpic::Bmp(13, 7, 8, GreyOpaque), 13, 7, GreyOpaque, 0},
      {"bmp 16 bit fields", testpic::Bmp(13, 7, 16, Opaque), 13, 7,
       [](int x, int y) {
         Rgba c = Opaque(x, y);
         // Keeps the top bits of a channel and scales them back to 0..255 with rounding. With 5
         // bits, 200 becomes q = 25 and then (25 * 255 + 15) / 31 = 206.
         auto ex = [](int v, int bits) { int m = (1 << bits) - 1; int q = v >> (8 - bits); return std::uint8_t((q * 255 + m / 2) / m); };
         return Rgba{ex(c.r, 5), ex(c.g, 6), ex(c.b, 5), 255};
       },
       0},
  };
}

}  // namespace

TEST(Decode, ValidPicturesOfEveryKind) {
  for (const Valid& v : ValidPictures()) {
    SCOPED_TRACE(v.name);
    gfx::Bitmap b = gfx::DecodePicture(v.data.data(), v.data.size());
    ExpectPixels(b, v.w, v.h, v.want, v.tolerance);
  }
}

TEST(Decode, TruncatedPicturesAreRefused) {
  for (const Valid& v : ValidPictures()) {
    SCOPED_TRACE(v.name);
    // (A PNG cut exactly before its end chunk still holds the whole picture: not cut there.)
    for (std::size_t cut : {v.data.size() / 2, v.data.size() - 16, std::size_t(30), std::size_t(8)}) {
      // A cut at or past the end would leave the picture whole. The cut 16 bytes before the end
      // removes a PNG's 12-byte end chunk and the 4 checksum bytes before it.
      if (cut >= v.data.size()) continue;
      Bytes part(v.data.begin(), v.data.begin() + std::ptrdiff_t(cut));
      EXPECT_FALSE(gfx::DecodePicture(part.data(), part.size())) << "cut at " << cut;
    }
  }
}

// Each case spoils one part of an otherwise valid picture, so that the refusal can be put down to
// that part.
TEST(Decode, CorruptPicturesAreRefused) {
  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> cases;
  {
    Bytes p = testpic::Png(13, 7, 2, Opaque);
    p[29] ^= 0xFF;  // IHDR checksum
    cases.push_back({"png bad header checksum", p});
    Bytes q = testpic::Png(13, 7, 2, Opaque);
    q[25] = 5;  // no such colour type
    // The checksum is made right again, so that the colour type is what gets the picture refused.
    FixCrc(q, 8);
    cases.push_back({"png bad colour type", q});
    Bytes z = testpic::Png(13, 7, 2, Opaque);
    for (std::size_t i = 45; i < 60 && i < z.size(); ++i) z[i] ^= 0x5A;  // inside the compressed data
    cases.push_back({"png bad compressed data", z});
  }
  {
    Bytes j = testpic::Jpeg(32, 32, Blocks);
    std::size_t sof = FindMarker(j, 0xC0);
    ASSERT_NE(sof, 0u);
    // Counted from the marker's 0xFF: two marker bytes, two length bytes, then the precision at
    // +4, the height at +5 and the width at +7.
    j[sof + 4] = 7;  // sample precision
    cases.push_back({"jpeg bad precision", j});
    Bytes k = testpic::Jpeg(32, 32, Blocks);
    std::size_t dht = FindMarker(k, 0xC4);
    ASSERT_NE(dht, 0u);
    // The high half of this byte is the table class, 0 or 1, and the low half the table number, 0
    // to 3; 0x7F is out of range in both.
    k[dht + 4] = 0x7F;  // table class / id
    cases.push_back({"jpeg bad huffman table", k});
  }
  {
    // The palette values 1 to 6 cannot be mistaken for 0x2C, the byte that opens an image
    // descriptor. The search starts at 13, after the 6-byte header and the 7-byte screen
    // descriptor. GIF codes have at most 12 bits, so a code size of 15 is impossible.
    Bytes g = testpic::Gif(13, 7, {{1, 2, 3, 255}, {4, 5, 6, 255}}, [](int x, int) { return x % 2; });
    // The LZW minimum code size follows the 10-byte image descriptor.
    for (std::size_t i = 13; i + 10 < g.size(); ++i)
      if (g[i] == 0x2C) { g[i + 10] = 15; break; }
    cases.push_back({"gif bad code size", g});
  }
  {
    Bytes b = testpic::Bmp(13, 7, 24, Opaque);
    b[28] = 7;  // bits per pixel
    cases.push_back({"bmp bad depth", b});
    Bytes c = testpic::Bmp(13, 7, 24, Opaque);
    // The offset is little-endian, so these bytes make 0xFFF0 = 65520, while the whole file takes
    // only a few hundred bytes.
    c[10] = 0xF0; c[11] = 0xFF;  // pixel data beyond the end
    cases.push_back({"bmp bad offset", c});
    Bytes d = testpic::Bmp(13, 7, 24, Opaque);
    d[30] = 1;  // RLE8 on a 24-bit picture
    cases.push_back({"bmp bad compression", d});
  }
  cases.push_back({"unknown kind", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(gfx::DecodePicture(c.data.data(), c.data.size()));
  }
}

TEST(Decode, DamagedBytesAnywhereNeverCrash) {
  // Every picture kind with bytes flipped at many places: each result is either a whole picture
  // of sane size or a refusal (the sanitizers watch the memory).
  std::uint32_t seed = 12345;
  // A fixed seed and wrapping unsigned arithmetic give the same damage on every run, so a failure
  // can be repeated.
  auto next = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
  int decoded = 0, refused = 0;
  for (const Valid& v : ValidPictures()) {
    for (int round = 0; round < 60; ++round) {
      Bytes b = v.data;
      int flips = 1 + int(next() % 4);
      // The mask is 1 to 255 and never 0, so each step really changes its byte, though a later
      // step may hit the same byte again.
      for (int k = 0; k < flips; ++k) b[next() % b.size()] ^= std::uint8_t(1 + next() % 255);
      gfx::Bitmap out = gfx::DecodePicture(b.data(), b.size());
      if (out) {
        ++decoded;
        EXPECT_LE(gfx::BitmapWidth(out.surface), gfx::kMaxSide);
        EXPECT_LE(gfx::BitmapHeight(out.surface), gfx::kMaxSide);
      } else {
        ++refused;
      }
    }
  }
  // Both outcomes must occur at least once; otherwise a decoder that refused or accepted
  // everything would pass.
  EXPECT_GT(refused, 0);
  EXPECT_GT(decoded, 0);
}

TEST(Decode, OversizedAndEmptyInputsAreRefused) {
  // The size limit counts the input bytes: at the limit it decodes, one byte above it is refused.
  Bytes png = testpic::Png(4, 4, 2, Opaque);
  Bytes at_limit = png;
  // The padding zeros come after the PNG's end chunk, so the picture itself is unchanged and only
  // the byte count is tested.
  at_limit.resize(gfx::kMaxEncodedBytes, 0);
  EXPECT_TRUE(gfx::DecodePicture(at_limit.data(), at_limit.size()));
  Bytes over = at_limit;
  over.push_back(0);
  EXPECT_FALSE(gfx::DecodePicture(over.data(), over.size()));

  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  {
    Bytes p = testpic::Png(4, 4, 2, Opaque);
    SetBe32(p, 16, 100000);
    SetBe32(p, 20, 100000);
    FixCrc(p, 8);
    cases.push_back({"png 100000 x 100000", p});
    Bytes z = testpic::Png(4, 4, 2, Opaque);
    SetBe32(z, 16, 0);
    FixCrc(z, 8);
    cases.push_back({"png zero width", z});
  }
  {
    Bytes j = testpic::Jpeg(16, 16, Blocks);
    std::size_t sof = FindMarker(j, 0xC0);
    // JPEG segments carry no checksum, so the changed size needs no repair.
    j[sof + 5] = 0xFF; j[sof + 6] = 0xF0;  // height 65520
    j[sof + 7] = 0xFF; j[sof + 8] = 0xF0;  // width 65520
    cases.push_back({"jpeg 65520 x 65520", j});
  }
  {
    Bytes g = testpic::Gif(4, 4, {{1, 2, 3, 255}, {4, 5, 6, 255}}, [](int x, int) { return x % 2; });
    // Only the logical screen grows; the image inside is still 4 x 4, so the screen size alone has
    // to cause the refusal.
    g[6] = 0xFF; g[7] = 0xFF; g[8] = 0xFF; g[9] = 0xFF;  // logical screen 65535 x 65535
    cases.push_back({"gif 65535 x 65535 screen", g});
  }
  {
    Bytes b = testpic::Bmp(4, 4, 24, Opaque);
    b[18] = 0xA0; b[19] = 0x86; b[20] = 0x01; b[21] = 0;  // width 100000
    cases.push_back({"bmp 100000 wide", b});
    Bytes c = testpic::Bmp(4, 4, 24, Opaque);
    c[22] = c[23] = c[24] = c[25] = 0;  // height 0
    cases.push_back({"bmp zero height", c});
    Bytes d = testpic::Bmp(4, 4, 24, Opaque);
    // A negative height marks a top-down bitmap, but -2^31 has no positive counterpart in 32 bits,
    // so plain negation would overflow.
    d[22] = 0; d[23] = 0; d[24] = 0; d[25] = 0x80;  // height -2^31
    cases.push_back({"bmp most negative height", d});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(gfx::DecodePicture(c.data.data(), c.data.size()));
  }
  EXPECT_FALSE(gfx::DecodePicture(nullptr, 100));
}

TEST(Decode, AlphaFlagFollowsThePngColourType) {
  struct Case {
    int type;
    int flag;
  } cases[] = {{0, 0}, {2, 0}, {3, 0}, {4, 1}, {6, 1}};
  for (auto c : cases) {
    // Type 3 needs Few, whose five colours fit a palette.
    Bytes p = testpic::Png(3, 3, c.type, c.type == 3 ? Few : Pattern);
    EXPECT_EQ(gfx::PngAlphaFlag(p.data(), p.size()), c.flag) << "colour type " << c.type;
  }
  Bytes j = testpic::Jpeg(8, 8, Blocks);
  EXPECT_EQ(gfx::PngAlphaFlag(j.data(), j.size()), 0);
  Bytes p = testpic::Png(3, 3, 6, Pattern);
  // 25 bytes end at offset 24, and the colour type sits at offset 25.
  EXPECT_EQ(gfx::PngAlphaFlag(p.data(), 25), 0);  // too short to hold the colour type
}

TEST(Decode, JpegUsesScaledDecodingForSmallTargets) {
  Bytes j = testpic::Jpeg(480, 360, Blocks);
  gfx::DecodeOptions opt;
  // The minimum applies to both sides: 1/8 would give 60 x 45, which is too small, so 1/4 is
  // chosen.
  opt.min_width = 100;
  opt.min_height = 75;
  gfx::Bitmap b = gfx::DecodePicture(j.data(), j.size(), opt);
  ASSERT_TRUE(b);
  EXPECT_EQ(gfx::BitmapWidth(b.surface), 120);  // 1/4 is the smallest scale still >= 100 x 75
  EXPECT_EQ(gfx::BitmapHeight(b.surface), 90);
  // A block's middle keeps its colour through the scaled decoding.
  gfx::Colour c = At(b, 1, 1);
  // At 1/4 scale, pixel (1,1) covers source pixels 4 to 7 each way, well inside the first block of
  // 220, 30, 40.
  EXPECT_NEAR(gfx::Red(c), 220, 12);
  EXPECT_NEAR(gfx::Green(c), 30, 12);
}

TEST(Decode, FilesAndRegistryShortcuts) {
  // The process id in the folder name keeps test processes running at the same time out of each
  // other's files.
  auto dir = std::filesystem::temp_directory_path() / ("gfx_decode_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, const Bytes& b) {
    std::string path = (dir / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
  };
  std::string good = write("a.png", testpic::Png(5, 6, 6, Pattern));
  std::string empty = write("empty.png", {});
  Bytes big = testpic::Png(4, 4, 2, Opaque);
  big.resize(gfx::kMaxEncodedBytes + 1, 0);
  std::string over = write("big.png", big);

  int id = gfx::LoadImage(gfx::kAny, good);
  ASSERT_NE(id, 0);
  EXPECT_EQ(gfx::ImageWidth(id), 5);
  EXPECT_EQ(gfx::ImageHeight(id), 6);
  // A fixed number is asked for here, so that the IsImage check below can show that a failed load
  // leaves nothing registered under it.
  EXPECT_EQ(gfx::LoadImage(7, empty), 0);
  EXPECT_EQ(gfx::LoadImage(7, over), 0);
  EXPECT_EQ(gfx::LoadImage(7, (dir / "missing.png").string()), 0);
  EXPECT_FALSE(gfx::IsImage(7));

  Bytes gif = testpic::Gif(3, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}}, [](int x, int) { return x % 2; });
  EXPECT_EQ(gfx::CatchImage(8, gif.data(), gif.size()), 8);
  EXPECT_EQ(gfx::ImageWidth(8), 3);
  Bytes jpeg = testpic::Jpeg(8, 8, Blocks);
  gfx::DecodeOptions png_only;
  // The JPEG is valid, so its refusal shows that the format filter works.
  png_only.formats = gfx::kPng;
  EXPECT_FALSE(gfx::DecodePicture(jpeg.data(), jpeg.size(), png_only));
  gfx::FreeImage(id);
  gfx::FreeImage(8);
  std::filesystem::remove_all(dir);
}
