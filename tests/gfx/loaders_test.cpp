// The programs' picture loaders: skin pictures with the alpha flag, picture files that may still
// be written, and memory blocks with the PNG fallback.
#include "platform/gfx/loaders.h"

#include "platform/gfx/decode.h"
#include "tests/gfx/encoders.h"
#include "tests/support/test_time.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using testpic::Bytes;
using testpic::Rgba;

namespace {

Rgba Half(int x, int) { return {200, 100, 50, std::uint8_t(x == 0 ? 128 : 255)}; }
Rgba Few(int x, int) { return {std::uint8_t(x * 60), 0, 0, 255}; }

struct TempDir {
  std::filesystem::path dir;
  TempDir() {
    dir = std::filesystem::temp_directory_path() / ("gfx_loaders_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~TempDir() { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const Bytes& b) {
    std::string path = (dir / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
  }
};

gfx::Colour Px(int image, int x, int y) {
  cairo_surface_t* s = gfx::ImageSurface(image);
  return gfx::UnpremultiplyPixel(gfx::BitmapPixels(s)[std::size_t(y) * (gfx::BitmapPitch(s) / 4) + x]);
}

}  // namespace

TEST(Loaders, SkinPicturesCarryTheAlphaFlag) {
  TempDir t;
  struct Case {
    const char* name;
    Bytes data;
    int result, has_alpha;
  } cases[] = {
      {"grey.png", testpic::Png(3, 2, 0, Few), 1, 0},
      {"rgb.png", testpic::Png(3, 2, 2, Few), 1, 0},
      {"palette.png", testpic::Png(3, 2, 3, Few), 1, 0},
      {"grey-alpha.png", testpic::Png(3, 2, 4, Half), 1, 1},
      {"rgba.png", testpic::Png(3, 2, 6, Half), 1, 1},
      {"photo.jpg", testpic::Jpeg(8, 8, Few), 1, 0},
      {"flag.bmp", testpic::Bmp(3, 2, 24, Few), 1, 0},
      {"nine.png", [] { Bytes b = testpic::Png(3, 2, 6, Half); b.resize(9); return b; }(), 0, 0},
      {"anim.gif", testpic::Gif(3, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}}, [](int x, int) { return x % 2; }), 0, 0},
      {"broken.png", [] { Bytes b = testpic::Png(3, 2, 6, Half); b.resize(b.size() / 2); return b; }(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfx::SkinImage img{77, 1};  // stale values are overwritten either way
    EXPECT_EQ(gfx::LoadImageFile(t.Write(c.name, c.data), img), c.result);
    EXPECT_EQ(img.has_alpha, c.has_alpha);
    EXPECT_EQ(img.image != 0, c.result == 1);
    if (img.image) gfx::FreeImage(img.image);
  }
  gfx::SkinImage img{77, 1};
  EXPECT_EQ(gfx::LoadImageFile((t.dir / "missing.png").string(), img), 0);
  EXPECT_EQ(img.image, 0);
  EXPECT_EQ(img.has_alpha, 0);
  // A straight-alpha pixel keeps its colour and alpha.
  ASSERT_EQ(gfx::LoadImageFile(t.Write("a.png", testpic::Png(2, 1, 6, Half)), img), 1);
  gfx::Colour c = Px(img.image, 0, 0);
  EXPECT_EQ(gfx::AlphaOf(c), 128);
  EXPECT_NEAR(gfx::Red(c), 200, 1);
  gfx::FreeImage(img.image);
}

// A picture loaded again comes as it was, each time an image of its own; a file written anew in
// place at once, or replaced by another, comes with its new pixels and flag.
TEST(Loaders, ASkinPictureLoadedAgainFollowsItsFile) {
  TempDir t;
  auto red = [](int, int) { return Rgba{255, 0, 0, 255}; };
  auto blue = [](int, int) { return Rgba{0, 0, 255, 255}; };
  auto load = [](const std::string& path, int* alpha = nullptr) {
    gfx::SkinImage img;
    EXPECT_EQ(gfx::LoadImageFile(path, img), 1) << path;
    const gfx::Colour c = img.image ? Px(img.image, 1, 1) : 0;
    if (alpha) *alpha = img.has_alpha;
    return std::make_pair(img.image, c);
  };
  const std::string path = t.Write("tile.png", testpic::Png(4, 4, 2, red));
  const auto first = load(path), second = load(path);
  EXPECT_NE(first.first, second.first);
  EXPECT_EQ(gfx::Red(first.second), 255);
  EXPECT_EQ(gfx::Red(second.second), 255);
  gfx::FreeImage(first.first);
  EXPECT_TRUE(gfx::IsImage(second.first));  // each caller owns its own image
  gfx::FreeImage(second.first);
  t.Write("tile.png", testpic::Png(4, 4, 2, blue));
  const auto rewritten = load(path);
  EXPECT_EQ(gfx::Blue(rewritten.second), 255);
  EXPECT_EQ(gfx::Red(rewritten.second), 0);
  gfx::FreeImage(rewritten.first);
  // Renamed over it: another file with alpha.
  const std::string other = t.Write("other.png", testpic::Png(4, 4, 6, Half));
  std::filesystem::rename(other, path);
  int alpha = 0;
  const auto replaced = load(path, &alpha);
  EXPECT_EQ(alpha, 1);
  EXPECT_NEAR(gfx::Red(replaced.second), 200, 1);
  gfx::FreeImage(replaced.first);
}

TEST(Loaders, PictureFilesThroughThePictureDecoder) {
  TempDir t;
  int bmp = gfx::LoadPictureFile(gfx::kAny, t.Write("a.bmp", testpic::Bmp(5, 4, 24, Few)));
  EXPECT_NE(bmp, 0);
  EXPECT_EQ(gfx::ImageWidth(bmp), 5);
  // Transparent GIF pixels come out black, as a rendered picture.
  int gif = gfx::LoadPictureFile(12, t.Write("t.gif", testpic::Gif(2, 1, {{9, 9, 9, 255}, {200, 0, 0, 255}},
                                                                  [](int x, int) { return x; }, 0)));
  ASSERT_EQ(gif, 12);
  EXPECT_EQ(Px(12, 0, 0), gfx::Rgba(0, 0, 0, 255));
  EXPECT_EQ(Px(12, 1, 0), gfx::Rgba(200, 0, 0, 255));
  // PNG is not a format of the picture decoder; missing and empty files fail at once.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(gfx::LoadPictureFile(13, t.Write("p.png", testpic::Png(2, 2, 2, Few))), 0);
  EXPECT_EQ(gfx::LoadPictureFile(13, t.Write("empty.jpg", {})), 0);
  EXPECT_EQ(gfx::LoadPictureFile(13, (t.dir / "none.jpg").string()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(testtime::Ms(5000)));
  gfx::FreeImage(bmp);
  gfx::FreeImage(12);
}

TEST(Loaders, PictureStillBeingWrittenIsReadWhenComplete) {
  TempDir t;
  Bytes jpeg = testpic::Jpeg(32, 24, Few);
  std::string path = t.Write("growing.jpg", Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)));
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::FILE* f = std::fopen(path.c_str(), "ab");
    std::fwrite(jpeg.data() + jpeg.size() / 2, 1, jpeg.size() - jpeg.size() / 2, f);
    std::fclose(f);
  });
  // The first read sees half a picture; the file then grows and is read again.
  int id = gfx::LoadPictureFile(gfx::kAny, path, 5000);
  writer.join();
  ASSERT_NE(id, 0);
  EXPECT_EQ(gfx::ImageWidth(id), 32);
  gfx::FreeImage(id);
  // A broken picture that no longer changes gives up without waiting out the bound.
  std::string broken = t.Write("broken.jpg", Bytes(jpeg.begin(), jpeg.begin() + 200));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(gfx::LoadPictureFile(gfx::kAny, broken, 60000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(testtime::Ms(5000)));
}

TEST(Loaders, MemoryBlocksFallBackToPng) {
  Bytes jpeg = testpic::Jpeg(16, 8, Few);
  int j = gfx::CatchImageFromMemory(gfx::kAny, jpeg.data(), jpeg.size());
  ASSERT_NE(j, 0);
  EXPECT_EQ(gfx::ImageWidth(j), 16);
  gfx::FreeImage(j);

  // A PNG goes through the PNG path and keeps its alpha, but only above 100 bytes.
  Bytes big = testpic::Png(40, 30, 6, Half);
  ASSERT_GT(big.size(), 100u);
  int p = gfx::CatchImageFromMemory(5, big.data(), big.size());
  ASSERT_EQ(p, 5);
  EXPECT_EQ(gfx::AlphaOf(Px(5, 0, 0)), 128);
  gfx::FreeImage(5);
  Bytes tiny = testpic::Png(1, 1, 2, Few);
  ASSERT_LE(tiny.size(), 100u);
  ASSERT_TRUE(gfx::DecodePicture(tiny.data(), tiny.size()));
  EXPECT_EQ(gfx::CatchImageFromMemory(5, tiny.data(), tiny.size()), 0);
  Bytes junk(500, 0x42);
  EXPECT_EQ(gfx::CatchImageFromMemory(5, junk.data(), junk.size()), 0);
  EXPECT_EQ(gfx::CatchImageFromMemory(5, nullptr, 10), 0);
  EXPECT_FALSE(gfx::IsImage(5));
}
