/*
 * Turns 3D sprites, each a reference to a 2D sprite plus a shape and four corner colours, into
 * quads that RenderQuad draws straight into the back buffer. Drawing takes effect between Start3D,
 * which opens a texel pair scene and flushes the back buffer, and Stop3D, which tells cairo that
 * its pixels changed. DisplaySprite3D fetches the texture anew on each call, so it follows changes
 * to the 2D sprite.
 */
#include "platform/screen/sprite3d.h"

#include "platform/screen/raster_wide.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_internal.h"
#include "platform/screen/sprite_internal.h"

#include <unordered_map>

namespace screen {

namespace {

// Holds the 2D sprite by number, so once that is freed the texture lookup fails and nothing is
// drawn. `zoomed` chooses between a zw x zh rectangle and the free corners. The colours start with
// alpha 0 because the display call supplies it.
struct Sprite3D {
  int sprite = 0;
  bool zoomed = true;
  int zw = 0, zh = 0;
  QuadVertex corners[4]{};
  gfx::Colour colours[4] = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
};

struct State3D {
  std::unordered_map<int, Sprite3D> map;
  int next_any = 1'000'000;
  int filter = kFilterPoint;
  bool in3d = false;
};

State3D& R() {
  static State3D* s = new State3D;  // lives until exit
  return *s;
}

Sprite3D* Find(int id) {
  auto it = R().map.find(id);
  return it == R().map.end() ? nullptr : &it->second;
}

}  // namespace

int CreateSprite3D(int id, int sprite) {
  if (!IsSprite(sprite) || (id != gfx::kAny && id < 1)) return 0;
  State3D& r = R();
  if (id == gfx::kAny) {
    while (r.map.count(r.next_any)) ++r.next_any;
    id = r.next_any++;
  }
  Sprite3D s;
  s.sprite = sprite;
  s.zw = SpriteWidth(sprite);
  s.zh = SpriteHeight(sprite);
  // Replaces the whole entry, so a reused number loses its earlier shape and colours. The size was
  // read once above and does not follow a later change of the 2D sprite.
  r.map[id] = s;
  return id;
}

void FreeSprite3D(int id) { R().map.erase(id); }
void FreeAllSprite3D() { R().map.clear(); }
bool IsSprite3D(int id) { return Find(id) != nullptr; }

void ZoomSprite3D(int id, int w, int h) {
  if (Sprite3D* s = Find(id)) {
    s->zoomed = true;
    s->zw = w;
    s->zh = h;
  }
}

// Corners are offsets from the position given to DisplaySprite3D, in the order its zoomed
// rectangle uses: top left, top right, bottom right, bottom left.
void TransformSprite3D(int id, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                       float y3, float z3, float x4, float y4, float z4) {
  if (Sprite3D* s = Find(id)) {
    s->zoomed = false;
    s->corners[0] = {x1, y1, z1};
    s->corners[1] = {x2, y2, z2};
    s->corners[2] = {x3, y3, z3};
    s->corners[3] = {x4, y4, z4};
  }
}

void SetSprite3DVertexColour(int id, int vertex, gfx::Colour rgba) {
  Sprite3D* s = Find(id);
  if (s && vertex >= 0 && vertex < 4) s->colours[vertex] = rgba;
}

gfx::Colour Sprite3DVertexColour(int id, int vertex) {
  Sprite3D* s = Find(id);
  return s && vertex >= 0 && vertex < 4 ? s->colours[vertex] : 0;
}

void Sprite3DQuality(int filter) { R().filter = filter == kFilterBilinear ? kFilterBilinear : kFilterPoint; }
int CurrentSprite3DQuality() { return R().filter; }

bool Start3D() {
  if (!IsScreenOpen() || IsDeviceLost()) return false;
  R().in3d = true;
  detail::StartTexelPairsScene();
  cairo_surface_flush(detail::BackBuffer());
  return true;
}

void Stop3D() {
  if (!R().in3d) return;
  R().in3d = false;
  // The screen may have been closed during the pass; then there is no surface left to mark.
  if (cairo_surface_t* back = detail::BackBuffer()) cairo_surface_mark_dirty(back);
}

bool In3D() { return R().in3d; }

void DisplaySprite3D(int id, int x, int y, int alpha) {
  State3D& r = R();
  Sprite3D* s = Find(id);
  DrawRecord rec;
  rec.sprite3d = id;
  rec.alpha = alpha;
  rec.filter = r.filter;
  if (!s) {
    if (IsRecording()) detail::Record(rec);
    return;
  }
  rec.sprite = s->sprite;
  QuadVertex c[4];
  if (s->zoomed) {
    float x0 = float(x), y0 = float(y), x1 = float(x + s->zw), y1 = float(y + s->zh);
    c[0] = {x0, y0, 1};
    c[1] = {x1, y0, 1};
    c[2] = {x1, y1, 1};
    c[3] = {x0, y1, 1};
  } else {
    for (int k = 0; k < 4; ++k) c[k] = {s->corners[k].x + float(x), s->corners[k].y + float(y), s->corners[k].z};
  }
  gfx::Colour cols[4];
  // Out-of-range alphas mean "nothing of its own" and "fully": never a wrapped byte.
  int a = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
  // The alphas are combined by OR, not multiplied: 0x00FFFFFF with alpha 128 gives 0x80FFFFFF,
  // while a corner colour that already has alpha 255 stays opaque whatever the call asks for.
  for (int k = 0; k < 4; ++k) cols[k] = s->colours[k] | gfx::Colour(a) << 24;
  for (int k = 0; k < 4; ++k) {
    rec.x[k] = c[k].x;
    rec.y[k] = c[k].y;
    rec.z[k] = c[k].z;
    rec.colours[k] = cols[k];
  }
  // A quad with any corner at z <= 0 is dropped whole, not clipped.
  bool in_front = c[0].z > 0 && c[1].z > 0 && c[2].z > 0 && c[3].z > 0;
  cairo_surface_t* tex = detail::SpriteTexture(s->sprite);
  cairo_surface_t* back = detail::BackBuffer();
  rec.drawn = r.in3d && in_front && tex && back && (!s->zoomed || (s->zw > 0 && s->zh > 0));
  // Recorded before the early return, so refused draws show up too, with `drawn` false.
  if (IsRecording()) detail::Record(rec);
  if (!rec.drawn) return;
  cairo_surface_flush(tex);
  // Only the AVX-512 path reads the table; on the others it would be memory and time for nothing.
  const std::uint64_t* pairs = r.filter == kFilterBilinear && detail::Vectors() == detail::kAvx512
                                   ? detail::SpriteTexelPairs(s->sprite)
                                   : nullptr;
  RenderQuad(gfx::BitmapPixels(back), gfx::BitmapWidth(back), gfx::BitmapHeight(back), gfx::BitmapPitch(back),
             gfx::BitmapPixels(tex), gfx::BitmapWidth(tex), gfx::BitmapHeight(tex), gfx::BitmapPitch(tex), c, cols,
             r.filter, pairs);
}

}  // namespace screen
