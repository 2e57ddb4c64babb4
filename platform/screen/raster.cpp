// The quad renderer behind 3D sprites: two triangles (the strip top left, top right, bottom
// left / top right, bottom right, bottom left) with perspective-correct texture coordinates and
// colours, texel x vertex colour, "source over" blending onto premultiplied 32-bit pixels.
//
// Coverage follows pixel centres: a row is drawn when its centre y lies in [top, bottom), a pixel
// when its centre x lies in [left, right), with each edge's crossing computed the same way for
// both triangles that share it, so the diagonal is neither skipped nor drawn twice.
#include "platform/screen/sprite3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace screen {

namespace {

struct V {
  double x, y;
  float q, uq, vq;     // 1/z, u/z, v/z
  float c[4];          // colour channels (r, g, b, a in 0..255) / z
};

struct Grad {
  float q, uq, vq, c[4];
};

struct Tex {
  const std::uint32_t* px;
  int w, h, pitch_words;
};

inline std::uint32_t Fetch(const Tex& t, int x, int y) {
  x = x < 0 ? 0 : (x >= t.w ? t.w - 1 : x);
  y = y < 0 ? 0 : (y >= t.h ? t.h - 1 : y);
  return t.px[std::size_t(y) * t.pitch_words + x];
}

// Scales all four channels of a premultiplied pixel by f / 256 (f in 0..256).
inline std::uint32_t Scale(std::uint32_t p, unsigned f) {
  std::uint32_t rb = ((p & 0x00FF00FFu) * f >> 8) & 0x00FF00FFu;
  std::uint32_t ag = ((p >> 8 & 0x00FF00FFu) * f) & 0xFF00FF00u;
  return rb | ag;
}

inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, unsigned f) {  // f in 0..256
  std::uint32_t rb = (((a & 0x00FF00FFu) * (256 - f) + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = (((a >> 8 & 0x00FF00FFu) * (256 - f) + (b >> 8 & 0x00FF00FFu) * f)) & 0xFF00FF00u;
  return rb | ag;
}

inline std::uint32_t Bilinear(const Tex& t, float u, float v) {
  // Texel centres lie at i + 0.5.
  float fu = u - 0.5f, fv = v - 0.5f;
  int iu = int(std::floor(fu)), iv = int(std::floor(fv));
  unsigned wu = unsigned((fu - float(iu)) * 256.0f + 0.5f);
  unsigned wv = unsigned((fv - float(iv)) * 256.0f + 0.5f);
  std::uint32_t a, b, c, d;
  if (iu >= 0 && iv >= 0 && iu + 1 < t.w && iv + 1 < t.h) {
    const std::uint32_t* r0 = t.px + std::size_t(iv) * t.pitch_words + iu;
    const std::uint32_t* r1 = r0 + t.pitch_words;
    a = r0[0]; b = r0[1]; c = r1[0]; d = r1[1];
  } else {
    a = Fetch(t, iu, iv); b = Fetch(t, iu + 1, iv); c = Fetch(t, iu, iv + 1); d = Fetch(t, iu + 1, iv + 1);
  }
  return Lerp(Lerp(a, b, wu), Lerp(c, d, wu), wv);
}

inline std::uint32_t Point(const Tex& t, float u, float v) {
  int iu = int(std::floor(u)), iv = int(std::floor(v));
  iu = iu < 0 ? 0 : (iu >= t.w ? t.w - 1 : iu);
  iv = iv < 0 ? 0 : (iv >= t.h ? t.h - 1 : iv);
  return t.px[std::size_t(iv) * t.pitch_words + iu];
}

inline void Over(std::uint32_t& d, std::uint32_t s) {
  unsigned a = s >> 24;
  if (a == 255) { d = s; return; }
  if (s == 0) return;
  unsigned ia = 255 - a;
  // d * ia / 255, with the usual rounding of 8-bit products.
  std::uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
  rb = ((rb + (rb >> 8 & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t ag = (d >> 8 & 0x00FF00FFu) * ia + 0x00800080u;
  ag = (ag + (ag >> 8 & 0x00FF00FFu)) & 0xFF00FF00u;
  d = s + (rb | ag);
}

// Texel x colour, premultiplied: rgb' = t.rgb x c.rgb x c.a, a' = t.a x c.a (channels 0..255).
inline std::uint32_t Modulate(std::uint32_t t, const int m[4]) {  // m: factors 0..256 for r, g, b, a
  unsigned r = ((t >> 16 & 255) * unsigned(m[0])) >> 8;
  unsigned g = ((t >> 8 & 255) * unsigned(m[1])) >> 8;
  unsigned b = ((t & 255) * unsigned(m[2])) >> 8;
  unsigned a = ((t >> 24) * unsigned(m[3])) >> 8;
  return a << 24 | r << 16 | g << 8 | b;
}

inline int Factor(float v) {  // 0..255 -> 0..256
  int f = int(v + 0.5f);
  f = f < 0 ? 0 : (f > 255 ? 255 : f);
  return f + (f >> 7);
}

struct Job {
  std::uint32_t* dst;
  int dw, dh, dpitch_words;
  Tex tex;
  bool bilinear;
  bool vary;           // colours differ between vertices
  int m[4];            // constant modulation factors (when !vary)
  bool white;          // constant colour is white: scale by alpha only
};

template <bool kBilinear, bool kWhite>
void Span(const Job& j, std::uint32_t* row, int x0, int x1, float q, float uq, float vq, const Grad& g) {
  for (int x = x0; x < x1; ++x) {
    float z = 1.0f / q;
    float u = uq * z, v = vq * z;
    std::uint32_t t = kBilinear ? Bilinear(j.tex, u, v) : Point(j.tex, u, v);
    std::uint32_t s;
    if constexpr (kWhite) s = j.m[3] == 256 ? t : Scale(t, unsigned(j.m[3]));
    else s = Modulate(t, j.m);
    Over(row[x], s);
    q += g.q;
    uq += g.uq;
    vq += g.vq;
  }
}

// Edge crossing at row centre py, always computed from the upper end so that both triangles
// sharing an edge get the same value.
inline double EdgeX(const V& a, const V& b, double py) {
  const V& top = (a.y < b.y || (a.y == b.y && a.x < b.x)) ? a : b;
  const V& bot = (&top == &a) ? b : a;
  return top.x + (py - top.y) * (bot.x - top.x) / (bot.y - top.y);
}

void Triangle(const Job& j, const V& p0, const V& p1, const V& p2) {
  double area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
  if (!(std::fabs(area) > 1e-9)) return;
  // Attribute gradients of the plane through the three vertices.
  auto grad = [&](float a0, float a1, float a2, float& gx, float& gy) {
    gx = float(((a1 - a0) * (p2.y - p0.y) - (a2 - a0) * (p1.y - p0.y)) / area);
    gy = float(((a2 - a0) * (p1.x - p0.x) - (a1 - a0) * (p2.x - p0.x)) / area);
  };
  Grad gx{}, gy{};
  grad(p0.q, p1.q, p2.q, gx.q, gy.q);
  grad(p0.uq, p1.uq, p2.uq, gx.uq, gy.uq);
  grad(p0.vq, p1.vq, p2.vq, gx.vq, gy.vq);
  if (j.vary)
    for (int k = 0; k < 4; ++k) grad(p0.c[k], p1.c[k], p2.c[k], gx.c[k], gy.c[k]);

  const V* s[3] = {&p0, &p1, &p2};
  std::sort(s, s + 3, [](const V* a, const V* b) { return a->y < b->y || (a->y == b->y && a->x < b->x); });
  const V &a = *s[0], &b = *s[1], &c = *s[2];
  // Is the middle vertex left of the long edge a-c?
  double side = (c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x);
  bool mid_left = side > 0;

  int y0 = int(std::ceil(a.y - 0.5)), y1 = int(std::ceil(c.y - 0.5));
  y0 = std::max(y0, 0);
  y1 = std::min(y1, j.dh);
  for (int y = y0; y < y1; ++y) {
    double py = y + 0.5;
    double xl = EdgeX(a, c, py);
    double xs = py < b.y ? EdgeX(a, b, py) : EdgeX(b, c, py);
    double left = mid_left ? xs : xl, right = mid_left ? xl : xs;
    int x0 = int(std::ceil(left - 0.5)), x1 = int(std::ceil(right - 0.5));
    x0 = std::max(x0, 0);
    x1 = std::min(x1, j.dw);
    if (x0 >= x1) continue;
    float dx = float(x0 + 0.5 - p0.x), dy = float(py - p0.y);
    float q = p0.q + gx.q * dx + gy.q * dy;
    float uq = p0.uq + gx.uq * dx + gy.uq * dy;
    float vq = p0.vq + gx.vq * dx + gy.vq * dy;
    std::uint32_t* row = j.dst + std::size_t(y) * j.dpitch_words;
    if (j.vary) {
      // Colours vary: step them per pixel alongside (kept simple; mirrors are few).
      float cc[4];
      for (int k = 0; k < 4; ++k) cc[k] = p0.c[k] + gx.c[k] * dx + gy.c[k] * dy;
      for (int x = x0; x < x1; ++x) {
        float z = 1.0f / q;
        float u = uq * z, v = vq * z;
        std::uint32_t t = j.bilinear ? Bilinear(j.tex, u, v) : Point(j.tex, u, v);
        int m[4];
        int fa = Factor(cc[3] * z);
        m[3] = fa;
        m[0] = (Factor(cc[0] * z) * fa) >> 8;
        m[1] = (Factor(cc[1] * z) * fa) >> 8;
        m[2] = (Factor(cc[2] * z) * fa) >> 8;
        Over(row[x], Modulate(t, m));
        q += gx.q; uq += gx.uq; vq += gx.vq;
        for (int k = 0; k < 4; ++k) cc[k] += gx.c[k];
      }
    } else if (j.bilinear) {
      if (j.white) Span<true, true>(j, row, x0, x1, q, uq, vq, gx);
      else Span<true, false>(j, row, x0, x1, q, uq, vq, gx);
    } else {
      if (j.white) Span<false, true>(j, row, x0, x1, q, uq, vq, gx);
      else Span<false, false>(j, row, x0, x1, q, uq, vq, gx);
    }
  }
}

}  // namespace

void RenderQuad(std::uint32_t* dst, int dst_w, int dst_h, int dst_pitch, const std::uint32_t* tex,
                int tw, int th, int tex_pitch, const QuadVertex corners[4], const gfx::Colour colours[4],
                int filter) {
  if (!dst || !tex || tw <= 0 || th <= 0 || dst_w <= 0 || dst_h <= 0) return;
  for (int k = 0; k < 4; ++k)
    if (!(corners[k].z > 0) || !std::isfinite(corners[k].x) || !std::isfinite(corners[k].y)) return;
  // Corner order (TL, TR, BR, BL) -> colours in vertex order (TL, TR, BL, BR).
  static const int kColourOf[4] = {kTopLeft, kTopRight, kBottomRight, kBottomLeft};
  const float uv[4][2] = {{0, 0}, {float(tw), 0}, {float(tw), float(th)}, {0, float(th)}};
  Job j;
  j.dst = dst;
  j.dw = dst_w;
  j.dh = dst_h;
  j.dpitch_words = dst_pitch / 4;
  j.tex = {tex, tw, th, tex_pitch / 4};
  j.bilinear = filter == kFilterBilinear;
  gfx::Colour c0 = colours[0];
  j.vary = colours[1] != c0 || colours[2] != c0 || colours[3] != c0;
  if (gfx::AlphaOf(c0) == 0 && !j.vary) return;  // fully transparent
  int fa = Factor(float(gfx::AlphaOf(c0)));
  j.m[3] = fa;
  j.m[0] = (Factor(float(gfx::Red(c0))) * fa) >> 8;
  j.m[1] = (Factor(float(gfx::Green(c0))) * fa) >> 8;
  j.m[2] = (Factor(float(gfx::Blue(c0))) * fa) >> 8;
  j.white = (c0 & 0xFFFFFF) == 0xFFFFFF;
  V v[4];
  for (int k = 0; k < 4; ++k) {
    float q = 1.0f / corners[k].z;
    gfx::Colour col = colours[kColourOf[k]];
    v[k] = V{corners[k].x, corners[k].y, q, uv[k][0] * q, uv[k][1] * q,
             {float(gfx::Red(col)) * q, float(gfx::Green(col)) * q, float(gfx::Blue(col)) * q,
              float(gfx::AlphaOf(col)) * q}};
  }
  Triangle(j, v[0], v[1], v[3]);
  Triangle(j, v[1], v[2], v[3]);
}

}  // namespace screen
