/*
 * Keeps pictures under integer numbers, copies or blends them into the back buffer, and prepares
 * them as textures for 3D quads. Pictures enter through Adopt, which gives them a fresh version;
 * when drawing into one ends, Finished gives it another. Two caches per sprite depend on that
 * version and on the colour key: a copy with the key colour made transparent, and a table of texel
 * pairs. The tables share one byte budget, and StartTexelPairsScene has to run before a scene's
 * draws so that eviction can tell its tables from older ones.
 */
#include "platform/screen/sprite.h"

#include "platform/gfx/decode.h"
#include "platform/screen/screen_internal.h"
#include "platform/screen/sprite_internal.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace screen {

namespace {

// Both caches are checked when used, not when the sprite changes: each fits while its stored
// version and key equal `version` and `key`. Whoever changes the pixels has to raise `version`, or
// stale copies are drawn.
struct Sprite {
  gfx::Bitmap pixels;
  gfx::Colour key = kNoKey;
  std::uint64_t version = 0;
  gfx::Bitmap keyed;
  std::uint64_t keyed_version = 0;
  gfx::Colour keyed_key = kNoKey;
  // Texel pairs for bilinear sampling (see SpriteTexelPairs), of the texture at pairs_version
  // and pairs_key; asked_version is the version last asked for without them, pairs_used when
  // they were last asked for.
  std::vector<std::uint64_t> pairs;
  std::uint64_t pairs_version = 0, asked_version = 0, pairs_used = 0;
  gfx::Colour pairs_key = kNoKey;
  // Handed out for drawing and not finished yet: its pixels may change at any moment.
  bool open = false;
};

// One version counter starting at 1 serves all sprites, so 0 in a cache means not made, and a
// sprite under a reused number cannot match a version seen before.
struct Sprites {
  std::unordered_map<int, Sprite> map;
  int next_any = 1'000'000;
  std::uint64_t next_version = 1;
  // Sprites that hold texel pairs, the bytes these take together, and the draw count behind
  // pairs_used; scene_start is that count when the current 3D scene began.
  std::vector<int> pair_holders;
  std::size_t pair_bytes = 0, pair_budget = detail::kTexelPairsBudget;
  std::uint64_t pair_draws = 0, scene_start = 0;
};

Sprites& R() {
  static Sprites* s = new Sprites;  // lives until exit
  return *s;
}

Sprite* Find(int id) {
  auto it = R().map.find(id);
  return it == R().map.end() ? nullptr : &it->second;
}

// Swapping with an empty vector gives the memory back, which clear() would keep. The bytes are
// counted by capacity, as in SpriteTexelPairs, so that pair_bytes stays balanced.
void DropPairs(int id, Sprite& s) {
  if (s.pairs.capacity() == 0) return;
  Sprites& r = R();
  r.pair_bytes -= s.pairs.capacity() * sizeof(std::uint64_t);
  std::vector<std::uint64_t>().swap(s.pairs);
  auto it = std::find(r.pair_holders.begin(), r.pair_holders.end(), id);
  if (it != r.pair_holders.end()) {
    *it = r.pair_holders.back();
    r.pair_holders.pop_back();
  }
}

// Frees the tables of the least recently drawn sprites until `bytes` more fit the budget. Tables
// drawn in the current scene stay: when the scene needs more than the budget holds, taking them
// would make every frame rebuild tables for nothing, so the newcomer goes without instead.
bool MakeRoomForPairs(std::size_t bytes) {
  Sprites& r = R();
  if (bytes > r.pair_budget) return false;
  while (r.pair_bytes + bytes > r.pair_budget) {
    Sprite* oldest = nullptr;
    int oldest_id = 0;
    for (int id : r.pair_holders) {
      Sprite* s = Find(id);
      if (s && (!oldest || s->pairs_used < oldest->pairs_used)) {
        oldest = s;
        oldest_id = id;
      }
    }
    // If even the least recently used table belongs to this scene, they all do. Tables freed in
    // earlier rounds stay freed although the answer is false.
    if (!oldest || oldest->pairs_used >= r.scene_start) return false;
    DropPairs(oldest_id, *oldest);
    // Made again only once it is drawn twice more, like a sprite never drawn.
    oldest->asked_version = 0;
  }
  return true;
}

// An empty bitmap or a bad number gives 0 before anything changes, so a failed load leaves the
// sprite already under that number as it was.
int Adopt(int id, gfx::Bitmap&& bmp) {
  if (!bmp || (id != gfx::kAny && id < 1)) return 0;
  Sprites& r = R();
  if (id == gfx::kAny) {
    while (r.map.count(r.next_any)) ++r.next_any;
    id = r.next_any++;
  }
  Sprite& s = r.map[id];
  // Has to come before the reset, which would discard the table while pair_bytes and pair_holders
  // still count it.
  DropPairs(id, s);
  s = Sprite{};
  s.pixels = std::move(bmp);
  s.version = r.next_version++;
  return id;
}

// The context carries the number rather than a pointer, so a sprite freed in the meantime is
// simply not found. The new version makes both caches stale.
void Finished(void* ctx) {
  int id = int(reinterpret_cast<std::intptr_t>(ctx));
  if (Sprite* s = Find(id)) {
    s->version = R().next_version++;
    s->open = false;
  }
}

// The key as an opaque pixel: Rgb(232, 42, 140) gives 0xFFE82A8C. Alpha takes part in the
// comparison, so a half-transparent pixel of that colour is not keyed out.
std::uint32_t KeyWord(gfx::Colour key) {
  return 0xFF000000u | std::uint32_t(gfx::Red(key)) << 16 | std::uint32_t(gfx::Green(key)) << 8 |
         std::uint32_t(gfx::Blue(key));
}

struct Blit {
  int sx, sy, dx, dy, w, h;
};

// The part of a w x h sprite at (x, y) that lies on the screen.
bool ClipToScreen(int sw, int sh, int x, int y, Blit& b) {
  cairo_surface_t* back = detail::BackBuffer();
  if (!back) return false;
  int W = gfx::BitmapWidth(back), H = gfx::BitmapHeight(back);
  // A 100 x 50 sprite at (-30, 10) on a 640 x 480 screen covers x 0..70 and y 10..60: source (30,
  // 0), target (0, 10), size 70 x 50. The sums are 64-bit because x + sw can exceed an int.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min<long long>((long long)x + sw, W), y1 = std::min<long long>((long long)y + sh, H);
  if (x0 >= x1 || y0 >= y1) return false;
  b = {x0 - x, y0 - y, x0, y0, x1 - x0, y1 - y0};
  return true;
}

// Records the unclipped rectangle, corners clockwise from the top left, also for calls that drew
// nothing.
void Record2D(DrawKind kind, int id, int x, int y, int w, int h, int alpha, bool drawn) {
  if (!IsRecording()) return;
  DrawRecord r;
  r.kind = kind;
  r.sprite = id;
  float xs[4] = {float(x), float(x + w), float(x + w), float(x)};
  float ys[4] = {float(y), float(y), float(y + h), float(y + h)};
  for (int k = 0; k < 4; ++k) { r.x[k] = xs[k]; r.y[k] = ys[k]; r.z[k] = 1; r.colours[k] = 0xFFFFFFFFu; }
  r.alpha = alpha;
  r.drawn = drawn;
  detail::Record(r);
}

}  // namespace

int CreateSprite(int id, int w, int h, unsigned) { return Adopt(id, gfx::NewBitmap(w, h)); }

int LoadSprite(int id, const std::string& path, unsigned) { return Adopt(id, gfx::DecodePictureFile(path)); }

int SpriteFromImage(int id, int image) {
  cairo_surface_t* s = gfx::ImageSurface(image);
  if (!s) return 0;
  return Adopt(id, gfx::CopyBitmap(s, 0, 0, gfx::BitmapWidth(s), gfx::BitmapHeight(s)));
}

int CopySprite(int src, int id, unsigned) {
  Sprite* s = Find(src);
  if (!s) return 0;
  // Key and pixels are read before Adopt, which resets the key and, when id equals src, replaces
  // the very sprite being copied.
  gfx::Colour key = s->key;
  cairo_surface_t* px = s->pixels.surface;
  int got = Adopt(id, gfx::CopyBitmap(px, 0, 0, gfx::BitmapWidth(px), gfx::BitmapHeight(px)));
  if (got) Find(got)->key = key;
  return got;
}

int GrabSprite(int id, int x, int y, int w, int h, unsigned) {
  cairo_surface_t* back = detail::BackBuffer();
  if (!back) return 0;
  cairo_surface_flush(back);
  gfx::Bitmap part = gfx::CopyBitmap(back, x, y, w, h);
  if (!part) return 0;
  // Outside the screen: opaque black, like a fresh sprite.
  std::uint32_t* px = gfx::BitmapPixels(part.surface);
  int pw = gfx::BitmapPitch(part.surface) / 4;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) px[std::size_t(r) * pw + c] |= 0xFF000000u;
  cairo_surface_mark_dirty(part.surface);
  return Adopt(id, std::move(part));
}

void FreeSprite(int id) {
  // Drawing into the sprite has to end while its surface still exists.
  if (gfx::IsDrawing() && gfx::DrawingContext()) {
    if (Sprite* s = Find(id); s && cairo_get_target(gfx::DrawingContext()) == s->pixels.surface)
      gfx::StopDrawing();
  }
  if (Sprite* s = Find(id)) DropPairs(id, *s);
  R().map.erase(id);
}

void FreeAllSprites() {
  for (auto& [id, s] : R().map)
    if (gfx::IsDrawing() && gfx::DrawingContext() && cairo_get_target(gfx::DrawingContext()) == s.pixels.surface)
      gfx::StopDrawing();
  R().map.clear();
  R().pair_holders.clear();
  R().pair_bytes = 0;
}

bool IsSprite(int id) { return Find(id) != nullptr; }
int SpriteWidth(int id) { Sprite* s = Find(id); return s ? gfx::BitmapWidth(s->pixels.surface) : 0; }
int SpriteHeight(int id) { Sprite* s = Find(id); return s ? gfx::BitmapHeight(s->pixels.surface) : 0; }
int SpriteCount() { return int(R().map.size()); }

void TransparentSpriteColour(int id, gfx::Colour rgb) {
  // kNoKey is tested before the mask, which would turn it into white. The version can stay,
  // because both caches compare the key too.
  if (Sprite* s = Find(id)) s->key = rgb == kNoKey ? kNoKey : (rgb & 0xFFFFFF);
}

gfx::Colour SpriteKey(int id) { Sprite* s = Find(id); return s ? s->key : kNoKey; }

gfx::Output SpriteOutput(int id) {
  gfx::Output o;
  if (Sprite* s = Find(id)) {
    o.surface = s->pixels.surface;
    // Set as soon as the output is handed out and cleared by Finished; in between SpriteTexelPairs
    // returns null.
    s->open = true;
    o.finished = Finished;
    o.ctx = reinterpret_cast<void*>(std::intptr_t(id));
  }
  return o;
}

cairo_surface_t* SpriteSurface(int id) { Sprite* s = Find(id); return s ? s->pixels.surface : nullptr; }
std::uint64_t SpriteVersion(int id) { Sprite* s = Find(id); return s ? s->version : 0; }

void DisplaySprite(int id, int x, int y) {
  Sprite* s = Find(id);
  cairo_surface_t* back = detail::BackBuffer();
  Blit b{};
  int sw = s ? gfx::BitmapWidth(s->pixels.surface) : 0, sh = s ? gfx::BitmapHeight(s->pixels.surface) : 0;
  bool drawn = s && ClipToScreen(sw, sh, x, y, b);
  Record2D(DrawKind::Sprite, id, x, y, sw, sh, 255, drawn);
  if (!drawn) return;
  cairo_surface_flush(back);
  cairo_surface_flush(s->pixels.surface);
  auto* dst = reinterpret_cast<std::uint8_t*>(gfx::BitmapPixels(back));
  auto* src = reinterpret_cast<const std::uint8_t*>(gfx::BitmapPixels(s->pixels.surface));
  int dp = gfx::BitmapPitch(back), sp = gfx::BitmapPitch(s->pixels.surface);
  for (int row = 0; row < b.h; ++row)
    std::memcpy(dst + std::size_t(b.dy + row) * dp + std::size_t(b.dx) * 4,
                src + std::size_t(b.sy + row) * sp + std::size_t(b.sx) * 4, std::size_t(b.w) * 4);
  cairo_surface_mark_dirty(back);
}

void DisplayTransparentSprite(int id, int x, int y, int intensity) {
  Sprite* s = Find(id);
  cairo_surface_t* back = detail::BackBuffer();
  Blit b{};
  int sw = s ? gfx::BitmapWidth(s->pixels.surface) : 0, sh = s ? gfx::BitmapHeight(s->pixels.surface) : 0;
  intensity = std::clamp(intensity, 0, 255);
  bool drawn = s && intensity > 0 && ClipToScreen(sw, sh, x, y, b);
  Record2D(DrawKind::TransparentSprite, id, x, y, sw, sh, intensity, drawn);
  if (!drawn) return;
  cairo_surface_flush(back);
  cairo_surface_flush(s->pixels.surface);
  bool keyed = s->key != kNoKey;
  std::uint32_t key = KeyWord(s->key);
  // Stretching to 256 makes the division a shift and keeps full intensity exact: 255 becomes 256,
  // 128 becomes 129, 127 stays.
  unsigned f = unsigned(intensity) + (unsigned(intensity) >> 7);  // 0..256
  int dpw = gfx::BitmapPitch(back) / 4, spw = gfx::BitmapPitch(s->pixels.surface) / 4;
  std::uint32_t* dst = gfx::BitmapPixels(back);
  const std::uint32_t* src = gfx::BitmapPixels(s->pixels.surface);
  for (int row = 0; row < b.h; ++row) {
    std::uint32_t* d = dst + std::size_t(b.dy + row) * dpw + b.dx;
    const std::uint32_t* p = src + std::size_t(b.sy + row) * spw + b.sx;
    for (int i = 0; i < b.w; ++i) {
      std::uint32_t px = p[i];
      if (keyed && px == key) continue;
      if (f != 256) {
        // Two channels share each multiplication, with 8 spare bits above each. Alpha fades along
        // with the premultiplied colour: at f = 129 an opaque 255 becomes 128.
        std::uint32_t rb = ((px & 0x00FF00FFu) * f >> 8) & 0x00FF00FFu;
        std::uint32_t ag = ((px >> 8 & 0x00FF00FFu) * f) & 0xFF00FF00u;
        px = rb | ag;
      }
      unsigned a = px >> 24;
      if (a == 255) { d[i] = px; continue; }
      if (px == 0) continue;
      unsigned ia = 255 - a;
      // Computes d * ia / 255, rounded, without dividing: 200 * 127 + 128 = 25528, plus its upper
      // byte 99 is 25627, and shifted down by 8 that is 100.
      std::uint32_t rb = (d[i] & 0x00FF00FFu) * ia + 0x00800080u;
      rb = ((rb + (rb >> 8 & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
      std::uint32_t ag = (d[i] >> 8 & 0x00FF00FFu) * ia + 0x00800080u;
      ag = (ag + (ag >> 8 & 0x00FF00FFu)) & 0xFF00FF00u;
      // No carry reaches the next channel: a premultiplied channel is at most a, and the scaled
      // background at most 255 - a.
      d[i] = px + (rb | ag);
    }
  }
  cairo_surface_mark_dirty(back);
}

namespace detail {

// Without a key the sprite's own surface serves as the texture; with one, a copy whose key pixels
// are 0. If that copy cannot be allocated, the plain pixels are returned and the key colour shows.
cairo_surface_t* SpriteTexture(int id) {
  Sprite* s = Find(id);
  if (!s) return nullptr;
  if (s->key == kNoKey) return s->pixels.surface;
  if (s->keyed && s->keyed_version == s->version && s->keyed_key == s->key) return s->keyed.surface;
  cairo_surface_t* px = s->pixels.surface;
  cairo_surface_flush(px);
  int w = gfx::BitmapWidth(px), h = gfx::BitmapHeight(px);
  if (!s->keyed || gfx::BitmapWidth(s->keyed.surface) != w || gfx::BitmapHeight(s->keyed.surface) != h)
    s->keyed = gfx::NewBitmap(w, h, 0);
  if (!s->keyed) return px;
  std::uint32_t key = KeyWord(s->key);
  int spw = gfx::BitmapPitch(px) / 4, dpw = gfx::BitmapPitch(s->keyed.surface) / 4;
  const std::uint32_t* src = gfx::BitmapPixels(px);
  std::uint32_t* dst = gfx::BitmapPixels(s->keyed.surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = src[std::size_t(y) * spw + x];
      dst[std::size_t(y) * dpw + x] = p == key ? 0 : p;
    }
  cairo_surface_mark_dirty(s->keyed.surface);
  s->keyed_version = s->version;
  s->keyed_key = s->key;
  return s->keyed.surface;
}

// Null means the caller has to sample the texture itself. The pointer is good for the draw at
// hand: a change of pixels, freeing the sprite, LimitTexelPairs or eviction for another sprite can
// end it.
const std::uint64_t* SpriteTexelPairs(int id) {
  Sprite* s = Find(id);
  if (!s || s->open) return nullptr;
  Sprites& r = R();
  if (!s->pairs.empty() && s->pairs_version == s->version && s->pairs_key == s->key) {
    s->pairs_used = ++r.pair_draws;
    return s->pairs.data();
  }
  // Made the second time the same pixels are drawn: a picture that changes before every draw
  // would pay for the table each time and gain nothing.
  if (s->asked_version != s->version) {
    s->asked_version = s->version;
    DropPairs(id, *s);
    return nullptr;
  }
  cairo_surface_t* tex = SpriteTexture(id);
  const int w = gfx::BitmapWidth(tex), h = gfx::BitmapHeight(tex);
  if (w < 2 || h < 2 || std::size_t(w) * std::size_t(h) > kMaxPairTexels) return nullptr;
  // One extra entry per row: a 4 x 3 texture takes 5 * 3 = 15 entries, 120 bytes.
  const std::size_t row = std::size_t(w) + 1, entries = row * std::size_t(h);
  // The outdated table goes first, so its bytes do not count against its replacement.
  DropPairs(id, *s);
  if (!MakeRoomForPairs(entries * sizeof(std::uint64_t))) return nullptr;
  cairo_surface_flush(tex);
  const int pitch = gfx::BitmapPitch(tex) / 4;
  const std::uint32_t* px = gfx::BitmapPixels(tex);
  s->pairs.resize(entries);
  r.pair_bytes += s->pairs.capacity() * sizeof(std::uint64_t);
  r.pair_holders.push_back(id);
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* top = px + std::size_t(y) * pitch;
    // An entry holds a texel in its low half and the one below in its high half, so entries x and
    // x + 1 give all four bilinear neighbours. The last row pairs with itself, and the repeated
    // last entry lets x + 1 be read at the right edge.
    const std::uint32_t* below = y + 1 < h ? top + pitch : top;
    std::uint64_t* out = s->pairs.data() + std::size_t(y) * row;
    for (int x = 0; x < w; ++x) out[x] = top[x] | std::uint64_t(below[x]) << 32;
    out[w] = out[w - 1];
  }
  s->pairs_version = s->version;
  s->pairs_key = s->key;
  s->pairs_used = ++r.pair_draws;
  return s->pairs.data();
}

// With the count at 40 the scene starts at 41, the stamp its first draw will get; a table last
// used at 40 may be evicted.
void StartTexelPairsScene() { R().scene_start = R().pair_draws + 1; }

std::size_t TexelPairsBytes() { return R().pair_bytes; }

bool HasTexelPairs(int id) {
  Sprite* s = Find(id);
  return s && !s->pairs.empty();
}

// Drops every table, even when the budget grows, and returns the old budget so it can be put back.
// DropPairs removes the number from pair_holders, which is what ends the loop.
std::size_t LimitTexelPairs(std::size_t bytes) {
  Sprites& r = R();
  std::size_t old = r.pair_budget;
  r.pair_budget = bytes;
  while (!r.pair_holders.empty()) {
    int id = r.pair_holders.back();
    if (Sprite* s = Find(id)) {
      DropPairs(id, *s);
      s->asked_version = 0;
    } else {
      r.pair_holders.pop_back();
    }
  }
  return old;
}

}  // namespace detail

}  // namespace screen
