#include "platform/gfx/loaders.h"

#include "platform/gfx/decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace gfx {

namespace {

// Whole file, or false when it cannot be opened, read or is above the size limit.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && std::uint64_t(st.st_size) <= kMaxEncodedBytes)
    out.reserve(std::size_t(st.st_size));
  std::uint8_t chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (out.size() + std::size_t(n) > kMaxEncodedBytes) {
      ok = false;
      break;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  return ok;
}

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
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[std::size_t(y) * pw + x] |= 0xFF000000u;  // premultiplied over black
  cairo_surface_mark_dirty(b.surface);
  return b;
}

constexpr unsigned kPictureDecoder = kJpeg | kGif | kBmp;

// Skins name the same small pictures again and again (each skin load and change, a name
// without a number ten times): their decoded pixels are kept with the bytes they came from,
// and a file that still holds those bytes is not decoded again. Time stamps could not tell a
// file written twice within one clock tick. Large pictures are decoded each time, and the
// whole stays within a few megabytes.
constexpr std::size_t kCachedPictureBytes = 256u << 10;
constexpr std::size_t kPictureCacheBytes = 8u << 20;

struct CachedPicture {
  std::vector<std::uint8_t> encoded;
  Bitmap pixels;
  int has_alpha = 0;
  std::size_t bytes = 0;
  std::uint64_t used = 0;
};

struct PictureCache {
  std::mutex lock;
  std::unordered_map<std::string, CachedPicture> pictures;
  std::size_t bytes = 0;
  std::uint64_t clock = 0;
};

PictureCache& Pictures() {
  static PictureCache cache;
  return cache;
}

Bitmap WholeCopy(cairo_surface_t* s) { return CopyBitmap(s, 0, 0, BitmapWidth(s), BitmapHeight(s)); }

bool TakeCached(const std::string& path, const std::vector<std::uint8_t>& encoded, Bitmap& out, int& has_alpha) {
  PictureCache& c = Pictures();
  std::lock_guard<std::mutex> hold(c.lock);
  auto it = c.pictures.find(path);
  if (it == c.pictures.end() || it->second.encoded != encoded) return false;
  out = WholeCopy(it->second.pixels.surface);
  has_alpha = it->second.has_alpha;
  it->second.used = ++c.clock;
  return bool(out);
}

void KeepCached(const std::string& path, const std::vector<std::uint8_t>& encoded, cairo_surface_t* decoded,
                int has_alpha) {
  const std::size_t bytes = std::size_t(BitmapPitch(decoded)) * std::size_t(BitmapHeight(decoded)) + encoded.size();
  if (bytes > kCachedPictureBytes) return;
  Bitmap copy = WholeCopy(decoded);
  if (!copy) return;
  PictureCache& c = Pictures();
  std::lock_guard<std::mutex> hold(c.lock);
  if (auto old = c.pictures.find(path); old != c.pictures.end()) {
    c.bytes -= old->second.bytes;
    c.pictures.erase(old);
  }
  while (c.bytes + bytes > kPictureCacheBytes && !c.pictures.empty()) {
    auto oldest = c.pictures.begin();
    for (auto it = c.pictures.begin(); it != c.pictures.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    c.bytes -= oldest->second.bytes;
    c.pictures.erase(oldest);
  }
  c.bytes += bytes;
  c.pictures.emplace(path, CachedPicture{encoded, std::move(copy), has_alpha, bytes, ++c.clock});
}

}  // namespace

int LoadImageFile(const std::string& path, SkinImage& target) {
  target = SkinImage{};
  long long size = FileSize(path);
  if (size < 10) return 0;
  std::vector<std::uint8_t> data;
  if (!ReadWhole(path, data) || data.size() < 10) return 0;
  Bitmap picture;
  int has_alpha = 0;
  if (!TakeCached(path, data, picture, has_alpha)) {
    DecodeOptions opt;
    opt.formats = kPng | kJpeg | kBmp;
    picture = DecodePicture(data.data(), data.size(), opt);
    if (!picture) return 0;
    has_alpha = PngAlphaFlag(data.data(), data.size());
    KeepCached(path, data, picture.surface, has_alpha);
  }
  const int id = AdoptImage(kAny, std::move(picture));
  if (!id) return 0;
  target.image = id;
  target.has_alpha = has_alpha;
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
    if (ReadWhole(path, data) && !data.empty()) {
      Bitmap b = DecodePicture(data.data(), data.size(), opt);
      if (b) return AdoptImage(id, Flatten(std::move(b)));
      // A picture that does not decode is final unless the file is still being written: watch
      // its size for a moment.
      bool changed = false;
      for (int i = 0; i < 10 && !changed && std::chrono::steady_clock::now() < deadline; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        changed = FileSize(path) != static_cast<long long>(data.size());
      }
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
  if (size > 100 && std::memcmp(memory + 1, "PNG\r\n", 5) == 0) {
    opt.formats = kPng;
    return AdoptImage(id, DecodePicture(memory, size, opt));
  }
  return 0;
}

}  // namespace gfx
