// 3D sprites: textured quads made from a sprite, drawn on the screen by the CPU renderer.
//
// A 3D sprite always shows the current pixels of its sprite (looked up by number at each draw;
// a missing sprite draws nothing). Its quad is either zoomed (a w x h rectangle, depth 1) or
// transformed (four screen corners with camera depth). Mapping is perspective-correct (u/z, v/z,
// 1/z interpolated across the screen), colour = texel x vertex colour (RGB and alpha), blending
// is source alpha over inverse source alpha, and there is no depth buffer: what is drawn later
// lies on top. Colour-keyed texels have alpha 0. Pixel centres lie at (x + 0.5, y + 0.5), so a
// quad zoomed to its sprite's size at whole coordinates reproduces the sprite exactly.
#pragma once

#include "platform/gfx/images.h"

#include <cstdint>
#include <vector>

namespace screen {

int CreateSprite3D(int id, int sprite);  // the 3D sprite number or 0
void FreeSprite3D(int id);
void FreeAllSprite3D();
bool IsSprite3D(int id);

// The quad becomes an axis-aligned w x h rectangle whose top left lies at the display position.
void ZoomSprite3D(int id, int w, int h);
// The quad's corners in the order top left, top right, bottom right, bottom left of the
// texture: screen x, y (pixels, before the display offset) and camera depth z.
void TransformSprite3D(int id, float x1, float y1, float z1, float x2, float y2, float z2,
                       float x3, float y3, float z3, float x4, float y4, float z4);

// Vertices in their stored order (a triangle strip): note that it differs from the corner
// order of TransformSprite3D in the bottom two.
enum Vertex { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };
// Colour with alpha (gfx::Rgba). New 3D sprites have white with alpha 0 at every vertex.
void SetSprite3DVertexColour(int id, int vertex, gfx::Colour rgba);
gfx::Colour Sprite3DVertexColour(int id, int vertex);

// Texture filter for the following draws.
enum Filter { kFilterPoint = 0, kFilterBilinear = 1 };
void Sprite3DQuality(int filter);
int CurrentSprite3DQuality();

// The 3D pass. Draws outside it are ignored. Start3D fails while the device is lost or no
// screen is open.
bool Start3D();
void Stop3D();
bool In3D();

// Draws the quad moved by (x, y) with `alpha` (limited to 0..255) ORed into the alpha byte of
// the four vertex colours. Nothing is drawn when a corner has depth <= 0.
void DisplaySprite3D(int id, int x, int y, int alpha = 255);

// Recording of screen draws, for tests of draw order and alphas. Draws still happen.
enum class DrawKind { Sprite3D, Sprite, TransparentSprite };
struct DrawRecord {
  DrawKind kind = DrawKind::Sprite3D;
  int sprite3d = 0;  // 0 for 2D sprite displays
  int sprite = 0;
  float x[4]{}, y[4]{}, z[4]{};  // corners after the display offset, corner order as transformed
  int alpha = 0;                 // draw alpha, or intensity for 2D displays
  int filter = kFilterPoint;
  gfx::Colour colours[4]{};      // vertex colours in vertex order, after the alpha OR
  bool drawn = false;            // false when refused (corner behind the camera, no sprite, ...)
};
void StartRecording();
// The records since StartRecording; recording stops.
std::vector<DrawRecord> StopRecording();
bool IsRecording();

// The raw quad renderer, exposed for benchmarks: draws the texture (premultiplied, tw x th,
// pitch in bytes) onto dst. Corners in transform order, colours in vertex order (with their
// final alpha); nothing drawn when a corner has z <= 0. `pairs`, when given, holds the same
// texels in vertical pairs, which bilinear filtering reads faster (the pixels are the same
// without it): entry (x, y) has texel (x, y) low and (x, y + 1) high, with the last row and
// column repeated, tw + 1 entries a row, th rows.
struct QuadVertex { float x, y, z; };
void RenderQuad(std::uint32_t* dst, int dst_w, int dst_h, int dst_pitch,
                const std::uint32_t* tex, int tw, int th, int tex_pitch,
                const QuadVertex corners[4], const gfx::Colour colours[4], int filter,
                const std::uint64_t* pairs = nullptr);

}  // namespace screen
