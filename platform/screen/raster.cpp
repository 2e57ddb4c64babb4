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

#include <emmintrin.h>

namespace screen {

namespace {

// Texture coordinates are stepped in 16.16 fixed point across spans of up to kSegment pixels,
// with an exact perspective divide at both ends of every span (and none at all when the quad
// has one depth: then the mapping is affine and one span covers the row).
constexpr int kSegment = 16;

struct V {
  double x, y;
  double q, uq, vq;  // 1/z, u/z, v/z
  double c[4];       // colour channels (r, g, b, a in 0..255) / z
};

struct Grad {
  double q, uq, vq, c[4];
};

enum ColourMode { kColourNone, kColourScale, kColourConst, kColourVary };

struct Job {
  std::uint32_t* dst;
  int dw, dh, dpitch;  // pitch in words
  const std::uint32_t* tex;
  int tw, th, tpitch;
  bool bilinear;
  ColourMode mode;
  int m[4];  // constant factors 0..256 for b, g, r, a (memory order)
};

const __m128i kZero = _mm_setzero_si128();

inline __m128i Unpack(std::uint32_t p) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), kZero); }
inline std::uint32_t Pack(__m128i x) { return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(x, x))); }

inline void Over16(std::uint32_t& d, __m128i s);
inline void Over32(std::uint32_t& d, std::uint32_t s);
inline __m128i Mul(__m128i x, __m128i m);

// Bilinear sample at fixed-point (u, v); positions within half a texel of the border take the
// border texel (clamp to edge).
template <bool kClamp>
inline __m128i Bilinear(const Job& j, int u, int v) {
  int su = (kClamp ? std::clamp(u, 32768, j.tw * 65536 - 32768) : u) - 32768;
  int sv = (kClamp ? std::clamp(v, 32768, j.th * 65536 - 32768) : v) - 32768;
  int iu = su >> 16, iv = sv >> 16;
  int wu = (su >> 8) & 255, wv = (sv >> 8) & 255;
  const std::uint32_t* r0 = j.tex + std::size_t(iv) * j.tpitch;
  int iu1 = iu + 1;
  const std::uint32_t* r1 = r0 + j.tpitch;
  if constexpr (kClamp) {
    iu1 = iu + (iu < j.tw - 1);
    r1 = iv < j.th - 1 ? r1 : r0;
  }
  __m128i ab, cd;
  if (!kClamp || iu1 == iu + 1) {  // both texels of a row side by side: one load each
    ab = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + iu)), kZero);
    cd = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + iu)), kZero);
  } else {
    ab = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r0[iu])), _mm_cvtsi32_si128(int(r0[iu1]))), kZero);
    cd = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r1[iu])), _mm_cvtsi32_si128(int(r1[iu1]))), kZero);
  }
  const __m128i k256 = _mm_set1_epi16(256);
  __m128i wvv = _mm_set1_epi16(short(wv));
  __m128i vert = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(ab, _mm_sub_epi16(k256, wvv)), _mm_mullo_epi16(cd, wvv)), 8);
  __m128i wuu = _mm_set1_epi16(short(wu));
  __m128i h = _mm_mullo_epi16(vert, _mm_unpacklo_epi64(_mm_sub_epi16(k256, wuu), wuu));
  return _mm_srli_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), 8);
}

template <bool kClamp>
inline std::uint32_t PointTexel(const Job& j, int u, int v) {
  if constexpr (!kClamp) return j.tex[std::size_t(v >> 16) * j.tpitch + (u >> 16)];
  int iu = std::clamp(u >> 16, 0, j.tw - 1), iv = std::clamp(v >> 16, 0, j.th - 1);
  return j.tex[std::size_t(iv) * j.tpitch + iu];
}

// The pixels of one span piece: n pixels from (u, v) in steps of (du, dv).
template <bool kBilinear, ColourMode kMode, bool kClamp>
void RunPixels(const Job& j, std::uint32_t* d, int n, int u, int v, int du, int dv, __m128i m32, __m128i dm) {
  const __m128i mconst = _mm_setr_epi16(short(j.m[0]), short(j.m[1]), short(j.m[2]), short(j.m[3]), 0, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    if constexpr (!kBilinear && kMode == kColourNone) {
      std::uint32_t t = PointTexel<kClamp>(j, u, v);
      if ((t >> 24) == 255) d[i] = t;
      else Over32(d[i], t);
    } else {
      __m128i t = kBilinear ? Bilinear<kClamp>(j, u, v) : Unpack(PointTexel<kClamp>(j, u, v));
      if constexpr (kMode == kColourNone) {
        Over16(d[i], t);
      } else if constexpr (kMode == kColourVary) {
        Over16(d[i], Mul(t, _mm_packs_epi32(_mm_srli_epi32(m32, 16), kZero)));
        m32 = _mm_add_epi32(m32, dm);
      } else {
        Over16(d[i], Mul(t, mconst));
      }
    }
    u += du;
    v += dv;
  }
}

// Whether every step of a piece stays where no clamping is needed.
inline bool Inside(int a, int da, int n, int lo, int hi) {
  std::int64_t last = std::int64_t(a) + std::int64_t(da) * (n - 1);
  return a >= lo && a <= hi && last >= lo && last <= hi;
}

// "Source over" of an unpacked premultiplied pixel, with exact rounding of the 8-bit products.
inline void Over16(std::uint32_t& d, __m128i s) {
  int a = _mm_extract_epi16(s, 3);
  if (a >= 255) { d = Pack(s); return; }
  if (a == 0) return;  // premultiplied: nothing left to add
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(Unpack(d), _mm_set1_epi16(short(255 - a))), _mm_set1_epi16(128));
  t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  d = Pack(_mm_add_epi16(s, t));
}

inline void Over32(std::uint32_t& d, std::uint32_t s) {
  unsigned a = s >> 24;
  if (a == 255) { d = s; return; }
  if (a == 0) return;
  Over16(d, Unpack(s));
}

inline __m128i Mul(__m128i x, __m128i m) { return _mm_srli_epi16(_mm_mullo_epi16(x, m), 8); }

inline int Factor(double v) {  // 0..255 -> 0..256
  int f = int(v + 0.5);
  f = f < 0 ? 0 : (f > 255 ? 255 : f);
  return f + (f >> 7);
}

// Texture coordinate in 16.16 fixed point, bounded so that stepping cannot overflow.
inline int Fixed(double t) {
  double f = t * 65536.0;
  if (!(f > -1073741824.0)) return -1073741824;  // also catches NaN
  if (f > 1073741824.0) return 1073741824;
  return int(std::floor(f));
}

// Colour factors (b, g, r, a memory order) premultiplied by alpha, 0..256 in 16.16 fixed point.
inline void Factors(const double* c, int out[4]) {
  double a = std::clamp(c[3], 0.0, 255.0) / 255.0;
  out[0] = int(std::clamp(c[2], 0.0, 255.0) * a / 255.0 * 256.0 * 65536.0);
  out[1] = int(std::clamp(c[1], 0.0, 255.0) * a / 255.0 * 256.0 * 65536.0);
  out[2] = int(std::clamp(c[0], 0.0, 255.0) * a / 255.0 * 256.0 * 65536.0);
  out[3] = int(a * 256.0 * 65536.0);
}

template <bool kBilinear, ColourMode kMode>
void DrawSpan(const Job& j, std::uint32_t* row, int x0, int x1, double q, double uq, double vq, const double* cq,
              const Grad& g) {
  const bool affine = g.q == 0;
  double c[4] = {cq[0], cq[1], cq[2], cq[3]};
  int x = x0;
  while (x < x1) {
    int n = affine ? x1 - x : std::min(kSegment, x1 - x);
    // Exact values at the first pixel and at the pixel after the span (or its last pixel, at
    // the end of the row: beyond the quad the depth may pass the camera).
    int steps = x + n < x1 ? n : n - 1;
    double z = 1.0 / q;
    double qe = q + g.q * steps, ze = 1.0 / qe;
    double uqe = uq + g.uq * steps, vqe = vq + g.vq * steps;
    int u = Fixed(uq * z), v = Fixed(vq * z);
    int du = 0, dv = 0;
    if (steps > 0) {
      du = int((std::int64_t(Fixed(uqe * ze)) - u) / steps);
      dv = int((std::int64_t(Fixed(vqe * ze)) - v) / steps);
    }
    std::uint32_t* d = row + x;
    __m128i m32 = kZero, dm = kZero;
    if constexpr (kMode == kColourVary) {
      double cs[4], ce[4];
      for (int k = 0; k < 4; ++k) { cs[k] = c[k] * z; ce[k] = (c[k] + g.c[k] * steps) * ze; }
      int fs[4], fe[4];
      Factors(cs, fs);
      Factors(ce, fe);
      int div = steps > 0 ? steps : 1;
      m32 = _mm_setr_epi32(fs[0] + 32768, fs[1] + 32768, fs[2] + 32768, fs[3] + 32768);
      dm = _mm_setr_epi32((fe[0] - fs[0]) / div, (fe[1] - fs[1]) / div, (fe[2] - fs[2]) / div, (fe[3] - fs[3]) / div);
      for (int k = 0; k < 4; ++k) c[k] += g.c[k] * n;
    }
    // Bilinear reads the texel to the right and below: keep one texel short of the far border.
    const int ulo = kBilinear ? 32768 : 0, vlo = kBilinear ? 32768 : 0;
    const int uhi = kBilinear ? j.tw * 65536 - 32768 - 1 : j.tw * 65536 - 1;
    const int vhi = kBilinear ? j.th * 65536 - 32768 - 1 : j.th * 65536 - 1;
    if (Inside(u, du, n, ulo, uhi) && Inside(v, dv, n, vlo, vhi))
      RunPixels<kBilinear, kMode, false>(j, d, n, u, v, du, dv, m32, dm);
    else
      RunPixels<kBilinear, kMode, true>(j, d, n, u, v, du, dv, m32, dm);
    q += g.q * n;
    uq += g.uq * n;
    vq += g.vq * n;
    x += n;
  }
}

using SpanFn = void (*)(const Job&, std::uint32_t*, int, int, double, double, double, const double*, const Grad&);

SpanFn PickSpan(bool bilinear, ColourMode mode) {
  static const SpanFn table[2][4] = {
      {DrawSpan<false, kColourNone>, DrawSpan<false, kColourScale>, DrawSpan<false, kColourConst>, DrawSpan<false, kColourVary>},
      {DrawSpan<true, kColourNone>, DrawSpan<true, kColourScale>, DrawSpan<true, kColourConst>, DrawSpan<true, kColourVary>},
  };
  return table[bilinear ? 1 : 0][mode];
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
  auto grad = [&](double a0, double a1, double a2, double& gx, double& gy) {
    gx = ((a1 - a0) * (p2.y - p0.y) - (a2 - a0) * (p1.y - p0.y)) / area;
    gy = ((a2 - a0) * (p1.x - p0.x) - (a1 - a0) * (p2.x - p0.x)) / area;
  };
  Grad gx{}, gy{};
  grad(p0.q, p1.q, p2.q, gx.q, gy.q);
  grad(p0.uq, p1.uq, p2.uq, gx.uq, gy.uq);
  grad(p0.vq, p1.vq, p2.vq, gx.vq, gy.vq);
  bool vary = j.mode == kColourVary;
  if (vary)
    for (int k = 0; k < 4; ++k) grad(p0.c[k], p1.c[k], p2.c[k], gx.c[k], gy.c[k]);
  SpanFn span = PickSpan(j.bilinear, j.mode);

  const V* s[3] = {&p0, &p1, &p2};
  std::sort(s, s + 3, [](const V* a, const V* b) { return a->y < b->y || (a->y == b->y && a->x < b->x); });
  const V &a = *s[0], &b = *s[1], &c = *s[2];
  // Is the middle vertex left of the long edge a-c?
  double side = (c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x);
  bool mid_left = side > 0;

  double ylo = std::max(std::ceil(a.y - 0.5), 0.0), yhi = std::min(std::ceil(c.y - 0.5), double(j.dh));
  for (int y = int(ylo); y < int(yhi); ++y) {
    double py = y + 0.5;
    double xl = EdgeX(a, c, py);
    double xs = py < b.y ? EdgeX(a, b, py) : EdgeX(b, c, py);
    double left = mid_left ? xs : xl, right = mid_left ? xl : xs;
    double fx0 = std::max(std::ceil(left - 0.5), 0.0), fx1 = std::min(std::ceil(right - 0.5), double(j.dw));
    if (!(fx0 < fx1)) continue;
    int x0 = int(fx0), x1 = int(fx1);
    double dx = x0 + 0.5 - p0.x, dy = py - p0.y;
    double q = p0.q + gx.q * dx + gy.q * dy;
    double uq = p0.uq + gx.uq * dx + gy.uq * dy;
    double vq = p0.vq + gx.vq * dx + gy.vq * dy;
    double cq[4] = {0, 0, 0, 0};
    if (vary)
      for (int k = 0; k < 4; ++k) cq[k] = p0.c[k] + gx.c[k] * dx + gy.c[k] * dy;
    if (!(q > 0)) continue;
    span(j, j.dst + std::size_t(y) * j.dpitch, x0, x1, q, uq, vq, cq, gx);
  }
}

}  // namespace

void RenderQuad(std::uint32_t* dst, int dst_w, int dst_h, int dst_pitch, const std::uint32_t* tex,
                int tw, int th, int tex_pitch, const QuadVertex corners[4], const gfx::Colour colours[4],
                int filter) {
  if (!dst || !tex || tw <= 0 || th <= 0 || tw > 16384 || th > 16384 || dst_w <= 0 || dst_h <= 0) return;
  for (int k = 0; k < 4; ++k)
    if (!(corners[k].z > 0) || !std::isfinite(corners[k].x) || !std::isfinite(corners[k].y) ||
        !std::isfinite(corners[k].z))
      return;
  // Corner order (TL, TR, BR, BL) -> colours in vertex order (TL, TR, BL, BR).
  static const int kColourOf[4] = {kTopLeft, kTopRight, kBottomRight, kBottomLeft};
  const double uv[4][2] = {{0, 0}, {double(tw), 0}, {double(tw), double(th)}, {0, double(th)}};
  Job j;
  j.dst = dst;
  j.dw = dst_w;
  j.dh = dst_h;
  j.dpitch = dst_pitch / 4;
  j.tex = tex;
  j.tw = tw;
  j.th = th;
  j.tpitch = tex_pitch / 4;
  j.bilinear = filter == kFilterBilinear;
  gfx::Colour c0 = colours[0];
  bool vary = colours[1] != c0 || colours[2] != c0 || colours[3] != c0;
  if (!vary && gfx::AlphaOf(c0) == 0) return;  // fully transparent
  int fa = Factor(gfx::AlphaOf(c0));
  j.m[0] = (Factor(gfx::Blue(c0)) * fa) >> 8;
  j.m[1] = (Factor(gfx::Green(c0)) * fa) >> 8;
  j.m[2] = (Factor(gfx::Red(c0)) * fa) >> 8;
  j.m[3] = fa;
  bool white = (c0 & 0xFFFFFF) == 0xFFFFFF;
  j.mode = vary ? kColourVary : (white ? (fa == 256 ? kColourNone : kColourScale) : kColourConst);
  if (j.mode == kColourScale) j.m[0] = j.m[1] = j.m[2] = fa;
  V v[4];
  for (int k = 0; k < 4; ++k) {
    double q = 1.0 / corners[k].z;
    gfx::Colour col = colours[kColourOf[k]];
    v[k] = V{corners[k].x, corners[k].y, q, uv[k][0] * q, uv[k][1] * q,
             {gfx::Red(col) * q, gfx::Green(col) * q, gfx::Blue(col) * q, gfx::AlphaOf(col) * q}};
  }
  Triangle(j, v[0], v[1], v[3]);
  Triangle(j, v[1], v[2], v[3]);
}

}  // namespace screen
