/*
 * Creates, fills, copies and scales ARGB32 pixel surfaces and keeps finished ones in a numbered
 * registry. The bitmap functions at the top know nothing of the registry; the image calls at the
 * bottom find a surface under the registry mutex, use those functions on it and store or swap in
 * the result. Bitmap owns its surface and is moved along the way, so an early return frees
 * whatever was not stored. The mutex is not recursive, so a call must not reach another locking
 * one while it holds it.
 */
#include "platform/gfx/images.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace gfx {

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
  if (this != &o) {
    if (surface) cairo_surface_destroy(surface);
    surface = o.surface;
    o.surface = nullptr;
  }
  return *this;
}

Bitmap::~Bitmap() {
  if (surface) cairo_surface_destroy(surface);
}

// Both limits apply: 16384 x 4096 is exactly kMaxArea and passes, while 16384 x 4097 keeps within
// kMaxSide but is refused for its area.
static bool SizeOk(int w, int h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && std::int64_t(w) * h <= kMaxArea;
}

std::uint32_t PremultiplyColour(Colour c) {
  unsigned a = AlphaOf(c);
  // Rounded division by 255 without dividing: 200 at alpha 128 gives t = 25728, then (25728 + 100)
  // >> 8 = 100, the nearest to 100.39.
  auto mul = [a](unsigned v) { unsigned t = v * a + 128; return (t + (t >> 8)) >> 8; };
  return a << 24 | mul(Red(c)) << 16 | mul(Green(c)) << 8 | mul(Blue(c));
}

Colour UnpremultiplyPixel(std::uint32_t p) {
  unsigned a = p >> 24;
  if (a == 0) return 0;
  // Premultiplying lost precision, so the way back is only close: 100 at alpha 128 gives (25500 +
  // 64) / 128 = 199, where 200 went in. The cap covers words whose channel is larger than their
  // alpha.
  auto un = [a](unsigned v) { unsigned r = (v * 255 + a / 2) / a; return r > 255 ? 255u : r; };
  return Rgba(un(p >> 16 & 255), un(p >> 8 & 255), un(p & 255), a);
}

namespace {

// Pictures of 2 MB and more (a screen's back buffer) go on huge pages where the system offers
// them: drawing into them jumps a row's pitch at every row, and with 4 KB pages nearly every
// row of a quad costs an address-translation miss. Null when the memory cannot be had.
cairo_surface_t* NewLargeSurface(int w, int h) {
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  const std::size_t bytes = std::size_t(stride) * std::size_t(h);
  if (stride <= 0 || bytes < kHuge) return nullptr;
  const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
  void* mem = nullptr;
  if (posix_memalign(&mem, kHuge, rounded) != 0) return nullptr;
  madvise(mem, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are just small
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(mem), CAIRO_FORMAT_ARGB32, w, h, stride);
  static cairo_user_data_key_t owned;
  // cairo only borrows the memory, so std::free is attached to the surface and runs when its last
  // reference goes. If attaching fails, destroying the surface does not free the block, hence the
  // separate free below.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &owned, mem, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(mem);
    return nullptr;
  }
  return s;
}

}  // namespace

Bitmap NewBlankBitmap(int w, int h) {
  if (!SizeOk(w, h)) return {};
  // Straight from the system: the allocator may hand out memory that was used before, already
  // resident and not zero. Aligned to huge pages, as NewLargeSurface's are.
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (stride <= 0) return {};
  const std::size_t bytes = (std::size_t(stride) * std::size_t(h) + kHuge - 1) / kHuge * kHuge;
  // One extra block is reserved so that an aligned start must lie inside, then both ends are given
  // back. With 4 MB wanted and a mapping at 3 MB, mem is at 4 MB, and 3..4 MB and 8..9 MB are
  // unmapped. Fresh anonymous pages read as zero, which is the transparent pixel, so nothing needs
  // filling.
  void* reserved = mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) return {};
  auto* begin = static_cast<unsigned char*>(reserved);
  auto* mem = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(begin) + kHuge - 1) / kHuge * kHuge);
  if (mem > begin) munmap(begin, std::size_t(mem - begin));
  if (const std::size_t tail = std::size_t(begin + bytes + kHuge - (mem + bytes))) munmap(mem + bytes, tail);
  madvise(mem, bytes, MADV_HUGEPAGE);  // advice only: without it the pages are just small
  struct Mapping {
    void* at;
    std::size_t bytes;
  };
  auto* owned = new Mapping{mem, bytes};
  static cairo_user_data_key_t key;
  cairo_surface_t* s = cairo_image_surface_create_for_data(mem, CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &key, owned, [](void* m) {
        auto* map = static_cast<Mapping*>(m);
        munmap(map->at, map->bytes);
        delete map;
      }) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    munmap(mem, bytes);
    delete owned;
    return {};
  }
  return Bitmap(s);
}

Bitmap NewUnfilledBitmap(int w, int h) {
  if (!SizeOk(w, h)) return {};
  cairo_surface_t* s = NewLargeSurface(w, h);
  if (!s) s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return {};
  }
  return Bitmap(s);
}

// Rgb(255, 0, 0) is 0x000000FF, becomes 0xFF0000FF here and is stored as the pixel 0xFFFF0000.
// Rgb(0, 0, 0) is plain 0 and so fills with transparent; opaque black needs Rgba(0, 0, 0, 255).
void FillPixels(std::uint32_t* pixels, int pitch, int w, int h, Colour fill) {
  // Colours from Rgb carry no alpha and mean an opaque fill.
  if (AlphaOf(fill) == 0 && fill != 0) fill |= 0xFF000000u;
  const std::uint32_t px = PremultiplyColour(fill);
  if (w <= 0 || h <= 0) return;
  auto* base = reinterpret_cast<std::uint8_t*>(pixels);
  for (int x = 0; x < w; ++x) pixels[x] = px;
  // The other rows are copies of the first: one block copy per row instead of a store per
  // pixel, which counts for the wide strips a skin composes.
  for (int y = 1; y < h; ++y)
    std::memcpy(base + std::size_t(y) * std::size_t(pitch), pixels, std::size_t(w) * sizeof(std::uint32_t));
}

Bitmap NewBitmap(int w, int h, Colour fill) {
  Bitmap b = NewUnfilledBitmap(w, h);
  if (!b) return b;
  FillPixels(BitmapPixels(b.surface), BitmapPitch(b.surface), w, h, fill);
  cairo_surface_mark_dirty(b.surface);
  return b;
}

int BitmapWidth(cairo_surface_t* s) { return s ? cairo_image_surface_get_width(s) : 0; }
int BitmapHeight(cairo_surface_t* s) { return s ? cairo_image_surface_get_height(s) : 0; }
std::uint32_t* BitmapPixels(cairo_surface_t* s) {
  return s ? reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s)) : nullptr;
}
int BitmapPitch(cairo_surface_t* s) { return s ? cairo_image_surface_get_stride(s) : 0; }

Bitmap CopyBitmap(cairo_surface_t* s, int x, int y, int w, int h) {
  if (!s) return {};
  Bitmap out = NewBitmap(w, h, 0);
  if (!out) return {};
  cairo_surface_flush(s);
  int sw = BitmapWidth(s), sh = BitmapHeight(s);
  auto* src = reinterpret_cast<const std::uint8_t*>(BitmapPixels(s));
  auto* dst = reinterpret_cast<std::uint8_t*>(BitmapPixels(out.surface));
  int sp = BitmapPitch(s), dp = BitmapPitch(out.surface);
  for (int row = 0; row < h; ++row) {
    int syy = y + row;
    if (syy < 0 || syy >= sh) continue;
    // x0 and x1 bound the columns that exist in the source. With x = -2, w = 5 and a source 10
    // wide, columns 2..4 receive source pixels 0..2; with x = 8, columns 0..1 receive 8..9. The
    // rest stays transparent from NewBitmap.
    int x0 = x < 0 ? -x : 0;
    int x1 = x + w > sw ? sw - x : w;
    if (x1 <= x0) continue;
    std::memcpy(dst + std::size_t(row) * dp + std::size_t(x0) * 4,
                src + std::size_t(syy) * sp + std::size_t(x + x0) * 4, std::size_t(x1 - x0) * 4);
  }
  cairo_surface_mark_dirty(out.surface);
  return out;
}

Bitmap ScaleBitmap(cairo_surface_t* s, int w, int h, bool smooth) {
  if (!s) return {};
  Bitmap out = NewBitmap(w, h, 0);
  if (!out) return {};
  int sw = BitmapWidth(s), sh = BitmapHeight(s);
  cairo_t* cr = cairo_create(out.surface);
  cairo_scale(cr, double(w) / sw, double(h) / sh);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_t* pat = cairo_get_source(cr);
  // PAD keeps the edge pixels from fading towards transparent when smoothing.
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pat, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // The rectangle is in source units: the scale set above turns sw x sh into exactly w x h.
  cairo_rectangle(cr, 0, 0, sw, sh);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.surface);
  return out;
}

// ---- registry ---------------------------------------------------------------------------

namespace {
struct Registry {
  std::mutex mu;
  std::map<int, Bitmap> images;
  int next_any = 1'000'000;
};
Registry& Reg() {
  static Registry* r = new Registry;  // lives until exit: images may be freed during shutdown
  return *r;
}
// Call with r.mu held. The surface stays owned by the registry, so the pointer is good only until
// the entry is freed, replaced or resized.
cairo_surface_t* Find(Registry& r, int id) {
  auto it = r.images.find(id);
  return it == r.images.end() ? nullptr : it->second.surface;
}
}  // namespace

int AdoptImage(int id, Bitmap&& bitmap) {
  Bitmap b = std::move(bitmap);
  if (!b || (id != kAny && id < 1)) return 0;
  Registry& r = Reg();
  // Declared before the lock so that it is destroyed after it: the replaced surface is freed once
  // the mutex is released, and other threads do not wait for that. FreeImage, ResizeImage and
  // FreeAllImages rely on the same order.
  Bitmap old;
  std::lock_guard lock(r.mu);
  if (id == kAny) {
    while (r.images.count(r.next_any)) ++r.next_any;
    id = r.next_any++;
  } else {
    auto it = r.images.find(id);
    if (it != r.images.end()) old = std::move(it->second);
  }
  r.images[id] = std::move(b);
  return id;
}

int CreateImage(int id, int w, int h, Colour fill) { return AdoptImage(id, NewBitmap(w, h, fill)); }

void FreeImage(int id) {
  Registry& r = Reg();
  Bitmap old;
  std::lock_guard lock(r.mu);
  auto it = r.images.find(id);
  if (it == r.images.end()) return;
  old = std::move(it->second);
  r.images.erase(it);
}

bool IsImage(int id) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  return Find(r, id) != nullptr;
}

int ImageWidth(int id) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  return BitmapWidth(Find(r, id));
}

int ImageHeight(int id) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  return BitmapHeight(Find(r, id));
}

cairo_surface_t* ImageSurface(int id) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  return Find(r, id);
}

int CopyImage(int src, int id) {
  Bitmap copy;
  {
    // The lock ends with this block because AdoptImage takes it again. The copy is complete by
    // then, so src and id may be the same number.
    Registry& r = Reg();
    std::lock_guard lock(r.mu);
    cairo_surface_t* s = Find(r, src);
    if (!s) return 0;
    copy = CopyBitmap(s, 0, 0, BitmapWidth(s), BitmapHeight(s));
  }
  return AdoptImage(id, std::move(copy));
}

// Unlike in CopyBitmap, a part that reaches outside the image is refused, not padded. Giving src
// as id crops the image in place.
int GrabImage(int src, int id, int x, int y, int w, int h) {
  Bitmap part;
  {
    Registry& r = Reg();
    std::lock_guard lock(r.mu);
    cairo_surface_t* s = Find(r, src);
    if (!s || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > BitmapWidth(s) || y + h > BitmapHeight(s))
      return 0;
    part = CopyBitmap(s, x, y, w, h);
  }
  return AdoptImage(id, std::move(part));
}

bool ResizeImage(int id, int w, int h, bool smooth) {
  Registry& r = Reg();
  Bitmap old;
  std::lock_guard lock(r.mu);
  auto it = r.images.find(id);
  if (it == r.images.end()) return false;
  // Scaling runs under the lock, so other registry calls wait for it. If it fails, the image keeps
  // its old pixels.
  Bitmap scaled = ScaleBitmap(it->second.surface, w, h, smooth);
  if (!scaled) return false;
  old = std::move(it->second);
  it->second = std::move(scaled);
  return true;
}

void FreeAllImages() {
  Registry& r = Reg();
  std::map<int, Bitmap> old;
  std::lock_guard lock(r.mu);
  old.swap(r.images);
}

int ImageCount() {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  return int(r.images.size());
}

}  // namespace gfx
