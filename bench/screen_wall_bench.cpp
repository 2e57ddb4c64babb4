// One frame of the video wall at 1920 x 1080 on one core: a full-screen wash, 300 textured
// tiles (100 x 75, varied depths and angles, bilinear) and 300 mirror quads with per-vertex
// alpha. The same quads drawn with pixman's transformed composite (bilinear) are the reference.
#include "platform/screen/raster_wide.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The grid is 20 columns of 96 pixels by 15 rows of 72, which is 1920 by 1080, so 300 tiles cover
// the screen exactly. Changing one of these counts means changing the column arithmetic in
// TheScene too.
constexpr int kW = 1920, kH = 1080, kTiles = 300, kTextures = 30;
// The distance at which a world unit projects to one pixel: a point at depth z is scaled by 577 /
// z, so about 0.62 at z = 927.
constexpr double kFocal = 577;

struct Quad {
  int sprite3d;
  int texture;
  // Screen corners in the order top left, top right, bottom right, bottom left, with depth in z.
  // QuadTransform relies on this order.
  screen::QuadVertex c[4];
};

struct Scene {
  int wash = 0;
  std::vector<int> textures;
  // Filled in pairs: both draw loops run over tiles.size() and use the same index for mirrors.
  std::vector<Quad> tiles, mirrors;
};

Scene& TheScene() {
  // Built once, on first use. The fixed seed gives the same textures, depths and angles in every
  // run, so timings stay comparable.
  static Scene s = [] {
    Scene sc;
    screen::OpenOffscreen(kW, kH);
    // ThePixmanScene fetches this sprite again by its literal number 1.
    int backdrop = screen::CreateSprite(1, 16, 16);
    gfx::StartDrawing(screen::SpriteOutput(backdrop));
    gfx::Box(0, 0, 16, 16, gfx::Rgb(30, 30, 40));
    gfx::StopDrawing();
    sc.wash = screen::CreateSprite3D(1, backdrop);
    screen::ZoomSprite3D(sc.wash, kW, kH);
    std::mt19937 rng(7);
    for (int t = 0; t < kTextures; ++t) {
      int s = screen::CreateSprite(100 + t, 100, 75);
      gfx::StartDrawing(screen::SpriteOutput(s));
      for (int y = 0; y < 75; y += 5)
        for (int x = 0; x < 100; x += 5)
          gfx::Box(x, y, 5, 5, gfx::Rgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
      gfx::StopDrawing();
      sc.textures.push_back(s);
    }
    std::uniform_real_distribution<double> angle(-0.6, 0.6), depth(0, 350);
    // Ids run from 1000 to 1599: tile i gets 1000 + 2i and its mirror 1001 + 2i.
    int id = 1000;
    for (int i = 0; i < kTiles; ++i) {
      int col = i % 20, row = i / 20;
      double cx = -kW / 2.0 + 48 + col * 96, cy = -kH / 2.0 + 36 + row * 72;
      // Drawn once per tile, outside the lambda, so that a mirror shares its tile's depth and
      // angle.
      double z = kFocal + depth(rng), a = angle(rng);
      auto make = [&](double yoff, bool mirror) {
        Quad q;
        q.texture = sc.textures[std::size_t(i % kTextures)];
        q.sprite3d = screen::CreateSprite3D(id++, q.texture);
        double xs[4] = {-50, 50, 50, -50}, ys[4] = {-37.5, -37.5, 37.5, 37.5};
        for (int k = 0; k < 4; ++k) {
          // Multiplying the centre by z / kFocal cancels the later perspective division, so depth
          // changes a tile's size but not its place in the grid. The angle turns it about its
          // vertical axis: with z = 577 and a = 0.6 the left edge lies at about 549 and the right
          // at 605, so they come out about 79 and 71.5 pixels high. wz stays well above zero,
          // which the divisions below need.
          double wx = cx * z / kFocal + xs[k] * std::cos(a), wz = z + xs[k] * std::sin(a);
          // The offset is in world units, before projection. With 40, a mirror's top edge starts
          // 2.5 units below its tile's centre and overlaps the lower half.
          double wy = cy * z / kFocal + ys[k] + yoff;
          q.c[k] = {float(wx * kFocal / wz + kW / 2.0), float(wy * kFocal / wz + kH / 2.0), float(wz)};
        }
        screen::TransformSprite3D(q.sprite3d, q.c[0].x, q.c[0].y, q.c[0].z, q.c[1].x, q.c[1].y, q.c[1].z,
                                  q.c[2].x, q.c[2].y, q.c[2].z, q.c[3].x, q.c[3].y, q.c[3].z);
        // The fade runs from alpha 150 along the top edge to 0 along the bottom. DrawPixmanFrame
        // imitates it with a gradient mask, so the two must change together.
        if (mirror) {
          screen::SetSprite3DVertexColour(q.sprite3d, screen::kTopLeft, gfx::Rgba(255, 255, 255, 150));
          screen::SetSprite3DVertexColour(q.sprite3d, screen::kTopRight, gfx::Rgba(255, 255, 255, 150));
          screen::SetSprite3DVertexColour(q.sprite3d, screen::kBottomLeft, gfx::Rgba(30, 30, 40, 0));
          screen::SetSprite3DVertexColour(q.sprite3d, screen::kBottomRight, gfx::Rgba(30, 30, 40, 0));
        }
        return q;
      };
      sc.tiles.push_back(make(0, false));
      sc.mirrors.push_back(make(40, true));
    }
    return sc;
  }();
  return s;
}

enum Parts { kPartWash = 1, kPartTiles = 2, kPartMirrors = 4, kPartsAll = 7 };

// Draws the chosen parts through the renderer. The wash comes first because it covers the whole
// screen, and each tile is followed by its own mirror, since overlapping quads make the order
// visible. DrawPixmanFrame keeps the same order.
void DrawFrame(const Scene& s, int parts = kPartsAll) {
  screen::Start3D();
  screen::Sprite3DQuality(screen::kFilterPoint);
  if (parts & kPartWash) screen::DisplaySprite3D(s.wash, 0, 0, 255);
  screen::Sprite3DQuality(screen::kFilterBilinear);
  for (std::size_t i = 0; i < s.tiles.size(); ++i) {
    if (parts & kPartTiles) screen::DisplaySprite3D(s.tiles[i].sprite3d, 0, 0, 255);
    if (parts & kPartMirrors) screen::DisplaySprite3D(s.mirrors[i].sprite3d, 0, 0, 0);
  }
  screen::Stop3D();
}

// ---- pixman reference ----

bool Invert(const double m[3][3], double out[3][3]) {
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::fabs(det) < 1e-12) return false;
  // The transposed cofactors divided by the determinant. The result is written while m is still
  // being read, so out must not be the same array as m.
  out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return true;
}

// The projective map from the texture rectangle onto the quad's corners, inverted (pixman maps
// destination to source).
bool QuadTransform(const screen::QuadVertex c[4], int tw, int th, pixman_transform_t* t) {
  double x0 = c[0].x, y0 = c[0].y, x1 = c[1].x, y1 = c[1].y, x2 = c[2].x, y2 = c[2].y, x3 = c[3].x, y3 = c[3].y;
  double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  // Zero when the two edges meeting at corner 2 are parallel or one has no length; no projective
  // map exists then. An upright 100 by 75 quad gives -7500.
  double den = dx1 * dy2 - dx2 * dy1;
  if (std::fabs(den) < 1e-12) return false;
  // The perspective terms. For a parallelogram sx and sy are zero, so both vanish and the map is
  // affine.
  double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
  // Unit square -> quad.
  double sq[3][3] = {{x1 - x0 + g * x1, x3 - x0 + h * x3, x0}, {y1 - y0 + g * y1, y3 - y0 + h * y3, y0}, {g, h, 1}};
  // Takes texel coordinates to the unit square first, for example column 50 of 100 to 0.5, so m
  // leads from texels to screen pixels.
  double scale[3][3] = {{1.0 / tw, 0, 0}, {0, 1.0 / th, 0}, {0, 0, 1}};
  double m[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += sq[i][k] * scale[k][j];
  double inv[3][3];
  if (!Invert(m, inv)) return false;
  // A projective matrix means the same at any scale. Dividing by the last element makes that
  // element 1, which suits pixman's 16.16 fixed-point numbers.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t->matrix[i][j] = pixman_double_to_fixed(inv[i][j] / inv[2][2]);
  return true;
}

struct PixmanScene {
  pixman_image_t* dst = nullptr;
  pixman_image_t* wash = nullptr;
  std::vector<pixman_image_t*> textures;
  // The memory behind dst, which pixman uses without copying. It must not be resized or freed
  // while dst is in use; moving the struct keeps the buffer where it is.
  std::vector<uint32_t> dst_pixels;
};

PixmanScene& ThePixmanScene() {
  static PixmanScene p = [] {
    PixmanScene ps;
    // Must come first: it creates the sprites whose pixels are wrapped below.
    Scene& s = TheScene();
    ps.dst_pixels.assign(std::size_t(kW) * kH, 0xFF000000u);
    ps.dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, ps.dst_pixels.data(), kW * 4);
    cairo_surface_t* b = screen::SpriteSurface(1);
    ps.wash = pixman_image_create_bits(PIXMAN_a8r8g8b8, 16, 16, reinterpret_cast<uint32_t*>(gfx::BitmapPixels(b)),
                                       gfx::BitmapPitch(b));
    pixman_transform_t t;
    // Pixman maps destination to source, so enlarging 16 pixels to 1920 takes the factor 16 /
    // 1920, not its inverse.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(16.0 / kW), pixman_double_to_fixed(16.0 / kH));
    pixman_image_set_transform(ps.wash, &t);
    pixman_image_set_filter(ps.wash, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (int tex : s.textures) {
      cairo_surface_t* ts = screen::SpriteSurface(tex);
      auto* img = pixman_image_create_bits(PIXMAN_a8r8g8b8, 100, 75, reinterpret_cast<uint32_t*>(gfx::BitmapPixels(ts)),
                                           gfx::BitmapPitch(ts));
      pixman_image_set_filter(img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      ps.textures.push_back(img);
    }
    return ps;
  }();
  return p;
}

// The smallest whole-pixel box around the corners: x from 10.2 to 20.5 gives x = 10 and w = 11.
void Bounds(const screen::QuadVertex c[4], int& x, int& y, int& w, int& h) {
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (int k = 1; k < 4; ++k) {
    x0 = std::min(x0, c[k].x); x1 = std::max(x1, c[k].x);
    y0 = std::min(y0, c[k].y); y1 = std::max(y1, c[k].y);
  }
  x = int(std::floor(x0)); y = int(std::floor(y0));
  w = int(std::ceil(x1)) - x; h = int(std::ceil(y1)) - y;
}

void DrawPixmanFrame(PixmanScene& p, const Scene& s) {
  // SRC overwrites every destination pixel, so nothing of the previous frame remains to be blended
  // with.
  pixman_image_composite32(PIXMAN_OP_SRC, p.wash, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  for (std::size_t i = 0; i < s.tiles.size(); ++i) {
    for (int pass = 0; pass < 2; ++pass) {
      const Quad& q = pass == 0 ? s.tiles[i] : s.mirrors[i];
      // The same texture as q.texture, because both lists are in the same order and are indexed by
      // i modulo their size.
      pixman_image_t* src = p.textures[i % p.textures.size()];
      pixman_transform_t t;
      if (!QuadTransform(q.c, 100, 75, &t)) continue;
      int x, y, w, h;
      Bounds(q.c, x, y, w, h);
      // Source coordinates are relative to the composite's origin: move the transform there.
      pixman_transform_t shift;
      pixman_transform_init_translate(&shift, pixman_int_to_fixed(x), pixman_int_to_fixed(y));
      // The shift applies first, then the map: column 0 of a composite placed at x = 300 is looked
      // up as screen column 300.
      pixman_transform_multiply(&t, &t, &shift);
      // The transform belongs to the image, and 600 quads share 30 images, so it has to be set
      // again before each composite.
      pixman_image_set_transform(src, &t);
      pixman_image_t* mask = nullptr;
      if (pass == 1) {
        // The mirror's fade: a vertical gradient from alpha 150 to 0 over its height.
        pixman_gradient_stop_t stops[2] = {{0, {65535, 65535, 65535, 150 * 257}}, {pixman_int_to_fixed(1), {0, 0, 0, 0}}};
        // Mask coordinates start at the top of the bounding box, so the fade spans the box height
        // h. Stop colours have 16 bits per channel, and 150 * 257 = 38550 is 150 of 255 on that
        // scale.
        pixman_point_fixed_t p1 = {0, pixman_int_to_fixed(0)}, p2 = {0, pixman_int_to_fixed(h)};
        mask = pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
      }
      // The box is larger than a slanted quad. Samples outside the texture are transparent by
      // pixman's default, so OVER leaves those pixels unchanged.
      pixman_image_composite32(PIXMAN_OP_OVER, src, mask, p.dst, 0, 0, 0, 0, x, y, w, h);
      if (mask) pixman_image_unref(mask);
    }
  }
}

// Each stays 0 when its benchmark did not run, for example under a filter; main then prints no
// comparison.
double g_ours_ms = 0, g_pixman_ms = 0;
const char* const kPathNames[] = {"narrow", "AVX2", "AVX-512"};

void BM_WallFrame(benchmark::State& state) {
  // The scene is built before the clock starts, so its setup is not timed.
  Scene& s = TheScene();
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) DrawFrame(s);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  g_ours_ms = ms / double(state.iterations());
  state.counters["ms_per_frame"] = g_ours_ms;
}
BENCHMARK(BM_WallFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Where a frame's time goes: the wash alone, the wash and the tiles, the wash and the mirrors
// (the tiles' and the mirrors' share are the differences to the wash alone).
void BM_WallFrameParts(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) DrawFrame(s, int(state.range(0)));
}
BENCHMARK(BM_WallFrameParts)->Arg(kPartWash)->Arg(kPartWash | kPartTiles)->Arg(kPartWash | kPartMirrors)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same frame on each narrower vector path the processor has, for comparison.
void BM_WallFrameOnPath(benchmark::State& state) {
  Scene& s = TheScene();
  // Read before the limit is set, because the limit has to be put back to this value after the
  // loop; later benchmarks and the path name printed by main depend on it.
  const int widest = screen::detail::Vectors();
  const int level = int(state.range(0));
  if (level >= widest) {
    state.SkipWithError("the processor's widest path is the frame above");
    return;
  }
  screen::detail::LimitVectors(level);
  for (auto _ : state) DrawFrame(s);
  screen::detail::LimitVectors(widest);
}
BENCHMARK(BM_WallFrameOnPath)->Arg(screen::detail::kAvx2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WallFramePixman(benchmark::State& state) {
  Scene& s = TheScene();
  PixmanScene& p = ThePixmanScene();
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) DrawPixmanFrame(p, s);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  g_pixman_ms = ms / double(state.iterations());
  state.counters["ms_per_frame"] = g_pixman_ms;
}
BENCHMARK(BM_WallFramePixman)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ours_ms > 0 && g_pixman_ms > 0)
    std::printf("wall frame 1920x1080: renderer %.2f ms (%s path), pixman %.2f ms, ratio %.2f (goal: under 6 ms, ratio <= 1)\n",
                g_ours_ms, kPathNames[screen::detail::Vectors()], g_pixman_ms, g_ours_ms / g_pixman_ms);
  // Timings on a busy machine say little on their own: show how busy it was.
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    // The line read keeps its own newline, so the format has none.
    if (std::fgets(line, sizeof line, f)) std::printf("load average during the run: %s", line);
    std::fclose(f);
  }
  // WALL_PNG=path keeps the last frame for a look.
  if (getenv("WALL_PNG")) screen::SaveScreenPng(getenv("WALL_PNG"));
  return 0;
}
