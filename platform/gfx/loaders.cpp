/*
 * Reads picture files or memory blocks, has them decoded and hands the bitmap to the image
 * registry, returning an image number or, for skins, 1. Skin pictures and the PNG fallback keep
 * their alpha, while pictures decoded with kPictureDecoder are flattened to opaque.
 * LoadPictureFile alone waits and retries, for a file another process may still be writing.
 */
#include "platform/gfx/loaders.h"

#include "platform/gfx/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace gfx {

namespace {

long long FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// A rendered picture has no transparency: what is transparent comes out black.
Bitmap Flatten(Bitmap b) {
  if (!b) return b;
  cairo_surface_flush(b.surface);
  int w = BitmapWidth(b.surface), h = BitmapHeight(b.surface), pw = BitmapPitch(b.surface) / 4;
  std::uint32_t* px = BitmapPixels(b.surface);
  // Half-transparent red, stored as 0x80800000, becomes 0xFF800000, the dark red seen over black.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[std::size_t(y) * pw + x] |= 0xFF000000u;  // premultiplied over black
  cairo_surface_mark_dirty(b.surface);
  return b;
}

constexpr unsigned kPictureDecoder = kJpeg | kGif | kBmp;

}  // namespace

int LoadImageFile(const std::string& path, SkinImage& target) {
  // Cleared first so that a failure below leaves both fields 0. An image number it held before is
  // dropped, not freed.
  target = SkinImage{};
  long long size = FileSize(path);
  if (size < 10) return 0;
  std::vector<std::uint8_t> data;
  if (!ReadEncodedFile(path, data) || data.size() < 10) return 0;
  DecodeOptions opt;
  opt.formats = kPng | kJpeg | kBmp;
  const int id = AdoptImage(kAny, DecodeFileBytes(path, data, opt));
  if (!id) return 0;
  target.image = id;
  target.has_alpha = PngAlphaFlag(data.data(), data.size());
  return 1;
}

int LoadPictureFile(int id, const std::string& path, int max_wait_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_wait_ms < 0 ? 0 : max_wait_ms);
  DecodeOptions opt;
  opt.formats = kPictureDecoder;
  std::vector<std::uint8_t> data;
  for (;;) {
    long long size = FileSize(path);
    if (size <= 0) return 0;  // missing or empty
    if (ReadEncodedFile(path, data) && !data.empty()) {
      Bitmap b = DecodePicture(data.data(), data.size(), opt);
      if (b) return AdoptImage(id, Flatten(std::move(b)));
      // A picture that does not decode is final unless the file is still being written: watch
      // its size for a moment.
      bool changed = false;
      for (int i = 0; i < 10 && !changed && std::chrono::steady_clock::now() < deadline; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        changed = FileSize(path) != static_cast<long long>(data.size());
      }
      // The size still equals what was read after up to 10 x 10 ms, or the deadline has passed, so
      // the failure is final. Otherwise the file is read again at once; past the deadline the
      // watch loop no longer runs, so a further failed decode ends here.
      if (!changed) return 0;
      continue;
    } else if (size > static_cast<long long>(kMaxEncodedBytes)) {
      return 0;
    }
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int CatchImageFromMemory(int id, const std::uint8_t* memory, std::size_t size) {
  if (!memory || size == 0) return 0;
  DecodeOptions opt;
  opt.formats = kPictureDecoder;
  Bitmap b = DecodePicture(memory, size, opt);
  if (b) return AdoptImage(id, Flatten(std::move(b)));
  // The letters PNG start at the second byte. The size test runs first and keeps the comparison
  // inside the block.
  if (size > 100 && std::memcmp(memory + 1, "PNG\r\n", 5) == 0) {
    opt.formats = kPng;
    return AdoptImage(id, DecodePicture(memory, size, opt));
  }
  return 0;
}

}  // namespace gfx
