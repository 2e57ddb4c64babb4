// The quad renderer behind 3D sprites: two triangles (the strip top left, top right, bottom
// left / top right, bottom right, bottom left) with perspective-correct texture coordinates and
// colours, texel x vertex colour, "source over" blending onto premultiplied 32-bit pixels. A flat
// convex quad, which is what a rectangle seen in perspective gives, is drawn in one piece with the
// same coverage.
//
// Coverage follows pixel centres: a row is drawn when its centre y lies in [top, bottom), a pixel
// when its centre x lies in [left, right), with each edge's crossing computed the same way for
// both pieces that share it, so the diagonal is neither skipped nor drawn twice.
#include "platform/screen/sprite3d.h"

#include "platform/screen/raster_wide.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace screen {

namespace {

using detail::ColourMode;
using detail::kColourConst;
using detail::kColourNone;
using detail::kColourScale;
using detail::kColourVary;

// Every pixel gets its own perspective divide, in float, so that pixels are exact and all paths
// agree bit for bit: one divide gives 65536 x z, which scales u/z and v/z straight to 16.16
// fixed point (scaling by a power of two rounds alike before and after), and z for colours.

struct V {
  double x, y;
  double q, uq, vq;  // 1/z, u/z, v/z
  double c[4];       // colour channels (r, g, b, a in 0..255) / z
};

struct Grad {
  double q, uq, vq, c[4];
};

struct Job {
  std::uint32_t* dst;
  int dw, dh, dpitch;  // pitch in words
  const std::uint32_t* tex;
  int tw, th, tpitch;
  const std::uint64_t* pairs = nullptr;
  bool bilinear;
  ColourMode mode;
  int m[4];  // constant factors 0..256 for b, g, r, a (memory order)
  // A texture of one texel value under one colour (a backdrop stretched over the wall) draws
  // the same pixel everywhere: then spans are plain fills of it.
  bool solid = false;
  std::uint32_t solid_px = 0;
};

const __m128i kZero = _mm_setzero_si128();

inline __m128i Unpack(std::uint32_t p) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), kZero); }
inline std::uint32_t Pack(__m128i x) { return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(x, x))); }

// Float (already in 16.16 units) to fixed point the way the vector instructions do it:
// truncation, and INT_MIN for what does not fit (then clamped like any far-off value).
inline int ToFixed(float t) { return _mm_cvttss_si32(_mm_set_ss(t)); }

// Bilinear sample at fixed-point (u, v); positions within half a texel of the border take the
// border texel (clamp to edge). 7-bit weights, vertical first; each step is
// a + ((b - a) x w + 63) >> 7, which the wide paths get from one rounding multiply.
inline __m128i Bilinear(const detail::Span& s, int u, int v) {
  int su = std::clamp(u, 32768, s.tw * 65536 - 32768) - 32768;
  int sv = std::clamp(v, 32768, s.th * 65536 - 32768) - 32768;
  int iu = su >> 16, iv = sv >> 16;
  int wu = (su >> 9) & 127, wv = (sv >> 9) & 127;
  int iu1 = iu + (iu < s.tw - 1);
  const std::uint32_t* r0 = s.tex + std::size_t(iv) * s.pitch;
  const std::uint32_t* r1 = iv < s.th - 1 ? r0 + s.pitch : r0;
  __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r0[iu])), _mm_cvtsi32_si128(int(r0[iu1]))), kZero);
  __m128i cd = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r1[iu])), _mm_cvtsi32_si128(int(r1[iu1]))), kZero);
  const __m128i k63 = _mm_set1_epi16(63);
  auto lerp = [&](__m128i a, __m128i b, int w) {  // |(b - a) x w| + 63 fits 16 signed bits
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), _mm_set1_epi16(short(w))), k63);
    return _mm_add_epi16(a, _mm_srai_epi16(t, 7));
  };
  __m128i vert = lerp(ab, cd, wv);  // left texel in the low half, right in the high
  return lerp(vert, _mm_srli_si128(vert, 8), wu);
}

inline std::uint32_t PointTexel(const detail::Span& s, int u, int v) {
  int iu = std::clamp(u >> 16, 0, s.tw - 1), iv = std::clamp(v >> 16, 0, s.th - 1);
  return s.tex[std::size_t(iv) * s.pitch + iu];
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

inline __m128i Mul(__m128i x, __m128i m) { return _mm_srli_epi16(_mm_mullo_epi16(x, m), 8); }

inline int Factor(double v) {  // 0..255 -> 0..256
  int f = int(v + 0.5);
  f = f < 0 ? 0 : (f > 255 ? 255 : f);
  return f + (f >> 7);
}

inline int FactorF(float v) {  // the same from float, to nearest even as the wide paths round it
  int f = _mm_cvtss_si32(_mm_set_ss(v));
  f = f < 0 ? 0 : (f > 255 ? 255 : f);
  return f + (f >> 7);
}

// Pixel i of a span.
template <bool kBilinear, int kMode>
inline void DrawPixel(const detail::Span& s, int i) {
  float fi = float(i);
  float z16 = 65536.0f / (s.q + fi * s.gq);
  int u = ToFixed((s.uq + fi * s.gu) * z16), v = ToFixed((s.vq + fi * s.gv) * z16);
  std::uint32_t& d = s.dst[i];
  if constexpr (!kBilinear && kMode == kColourNone) {
    std::uint32_t t = PointTexel(s, u, v);
    if ((t >> 24) == 255) d = t;
    else Over16(d, Unpack(t));
    return;
  }
  __m128i t = kBilinear ? Bilinear(s, u, v) : Unpack(PointTexel(s, u, v));
  if constexpr (kMode == kColourNone) {
    Over16(d, t);
  } else if constexpr (kMode == kColourVary) {
    float z = z16 * (1.0f / 65536.0f);
    int fa = FactorF((s.c[3] + fi * s.gc[3]) * z);
    int fr = (FactorF((s.c[0] + fi * s.gc[0]) * z) * fa) >> 8;
    int fg = (FactorF((s.c[1] + fi * s.gc[1]) * z) * fa) >> 8;
    int fb = (FactorF((s.c[2] + fi * s.gc[2]) * z) * fa) >> 8;
    Over16(d, Mul(t, _mm_setr_epi16(short(fb), short(fg), short(fr), short(fa), 0, 0, 0, 0)));
  } else {
    Over16(d, Mul(t, _mm_setr_epi16(short(s.m[0]), short(s.m[1]), short(s.m[2]), short(s.m[3]), 0, 0, 0, 0)));
  }
}

template <bool kBilinear, int kMode>
void NarrowSpan(const detail::Span& s, int from) {
  for (int i = from; i < s.n; ++i) DrawPixel<kBilinear, kMode>(s, i);
}

using NarrowFn = void (*)(const detail::Span&, int);

NarrowFn PickNarrow(bool bilinear, int mode) {
  static const NarrowFn table[2][4] = {
      {NarrowSpan<false, 0>, NarrowSpan<false, 1>, NarrowSpan<false, 2>, NarrowSpan<false, 3>},
      {NarrowSpan<true, 0>, NarrowSpan<true, 1>, NarrowSpan<true, 2>, NarrowSpan<true, 3>},
  };
  return table[bilinear ? 1 : 0][mode];
}

// The per-triangle part of a span; each row adds its own start values.
detail::Span SpanTemplate(const Job& j, const Grad& g) {
  detail::Span s{};
  s.gq = float(g.q);
  s.gu = float(g.uq);
  s.gv = float(g.vq);
  for (int k = 0; k < 4; ++k) s.gc[k] = float(g.c[k]);
  s.tex = j.tex;
  s.tw = j.tw;
  s.th = j.th;
  s.pitch = j.tpitch;
  s.pairs = j.bilinear ? j.pairs : nullptr;
  s.bilinear = j.bilinear;
  s.mode = j.mode;
  for (int k = 0; k < 4; ++k) s.m[k] = j.m[k];
  return s;
}

constexpr int kStringFill = 256;

void FillSpan(std::uint32_t* d, int n, std::uint32_t px) {
  if ((px >> 24) == 255) {
    if (n >= kStringFill) {
      // Long fills (a backdrop over the whole screen) by the processor's string store, which
      // writes whole cache lines without first reading them in.
      std::size_t count = std::size_t(n);
      asm volatile("rep stosl" : "+D"(d), "+c"(count) : "a"(px) : "memory");
      return;
    }
    const __m128i v = _mm_set1_epi32(int(px));
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
    for (; i < n; ++i) d[i] = px;
  } else if (px != 0) {
    __m128i s = Unpack(px);
    for (int i = 0; i < n; ++i) Over16(d[i], s);
  }
}

// Rows of one polygon, gathered so that a wide path sets up its constants once for all of them.
struct RowBatch {
  static constexpr int kRows = 64;
  detail::Span& span;
  const NarrowFn narrow;
  const int wide;
  int count = 0;
  detail::Row rows[kRows];

  RowBatch(detail::Span& s, NarrowFn n, int w) : span(s), narrow(n), wide(w) {}

  void Flush() {
    if (count == 0) return;
    if (wide == detail::kAvx512) detail::Wide512Rows(span, rows, count);
    else if (wide == detail::kAvx2) detail::WideRows(span, rows, count);
    else
      for (int r = 0; r < count; ++r) {
        const detail::Row& row = rows[r];
        span.dst = row.dst;
        span.n = row.n;
        span.q = row.q;
        span.uq = row.uq;
        span.vq = row.vq;
        if (span.mode == kColourVary)
          for (int k = 0; k < 4; ++k) span.c[k] = row.c[k];
        narrow(span, 0);
      }
    count = 0;
  }
  // Room for up to `room` rows at the end of the batch, which Added() then takes in.
  detail::Row* Room(int& room) {
    if (count == kRows) Flush();
    room = kRows - count;
    return rows + count;
  }
  void Added(int n) { count += n; }
};

// An edge's crossing of row centres, always computed from its upper end so that both triangles
// sharing an edge get the same values.
detail::EdgeLine MakeEdge(const V& a, const V& b) {
  const V& top = (a.y < b.y || (a.y == b.y && a.x < b.x)) ? a : b;
  const V& bot = (&top == &a) ? b : a;
  return {top.x, top.y, bot.y != top.y ? (bot.x - top.x) / (bot.y - top.y) : 0};
}

// Attribute gradients of the plane through three vertices; false when they are in a line.
bool Plane(const Job& j, const V& p0, const V& p1, const V& p2, Grad& gx, Grad& gy) {
  double area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
  if (!(std::fabs(area) > 1e-9)) return false;
  auto grad = [&](double a0, double a1, double a2, double& ox, double& oy) {
    ox = ((a1 - a0) * (p2.y - p0.y) - (a2 - a0) * (p1.y - p0.y)) / area;
    oy = ((a2 - a0) * (p1.x - p0.x) - (a1 - a0) * (p2.x - p0.x)) / area;
  };
  gx = Grad{};
  gy = Grad{};
  grad(p0.q, p1.q, p2.q, gx.q, gy.q);
  grad(p0.uq, p1.uq, p2.uq, gx.uq, gy.uq);
  grad(p0.vq, p1.vq, p2.vq, gx.vq, gy.vq);
  if (j.mode == kColourVary)
    for (int k = 0; k < 4; ++k) grad(p0.c[k], p1.c[k], p2.c[k], gx.c[k], gy.c[k]);
  return true;
}

// Draws the convex polygon pts[0..count) (3 or 4 corners) with the attributes of the plane
// (p0, gx, gy). A row holds the pixels whose centres lie between the polygon's two edges that
// cross it; each edge counts for row centres in [upper end, lower end).
void Polygon(const Job& j, const V* const* pts, int count, const V& p0, const Grad& gx, const Grad& gy) {
  const detail::EdgeLine edges[4] = {MakeEdge(*pts[0], *pts[1]), MakeEdge(*pts[1], *pts[2]),
                                     MakeEdge(*pts[2], *pts[count > 3 ? 3 : 0]), MakeEdge(*pts[3 % count], *pts[0])};
  double top[4], bottom[4];
  double ymin = pts[0]->y, ymax = pts[0]->y;
  for (int i = 0; i < count; ++i) {
    const V& a = *pts[i];
    const V& b = *pts[(i + 1) % count];
    top[i] = std::min(a.y, b.y);
    bottom[i] = std::max(a.y, b.y);
    ymin = std::min(ymin, a.y);
    ymax = std::max(ymax, a.y);
  }
  detail::Span span = SpanTemplate(j, gx);
  const NarrowFn narrow = PickNarrow(j.bilinear, j.mode);
  const int wide = j.tw >= 2 && j.th >= 2 && j.tpitch < 32768 ? detail::Vectors() : detail::kNarrow;
  RowBatch batch(span, narrow, wide);
  const double ylo = std::max(std::ceil(ymin - 0.5), 0.0), yhi = std::min(std::ceil(ymax - 0.5), double(j.dh));
  if (!(ylo < yhi)) return;
  // The rows each edge counts for, [first, end): those whose centre lies in [top, bottom).
  // Between consecutive ends of these ranges the same edges cross every row.
  auto row_of = [&](double limit) {  // the first row whose centre is not below limit
    double y = std::min(std::max(std::ceil(limit - 0.5), ylo), yhi);
    while (y < yhi && y + 0.5 < limit) ++y;
    while (y > ylo && y - 0.5 >= limit) --y;
    return int(y);
  };
  int first[4], end[4], cuts[10];
  int ncuts = 0;
  cuts[ncuts++] = int(ylo);
  cuts[ncuts++] = int(yhi);
  for (int i = 0; i < count; ++i) {
    first[i] = row_of(top[i]);
    end[i] = row_of(bottom[i]);
    cuts[ncuts++] = first[i];
    cuts[ncuts++] = end[i];
  }
  for (int i = 1; i < ncuts; ++i)  // at most ten: an insertion sort
    for (int k = i; k > 0 && cuts[k - 1] > cuts[k]; --k) std::swap(cuts[k - 1], cuts[k]);
  detail::Stretch st;
  st.ox = p0.x;
  st.oy = p0.y;
  const double at[7] = {p0.q, p0.uq, p0.vq, p0.c[0], p0.c[1], p0.c[2], p0.c[3]};
  const double ax[7] = {gx.q, gx.uq, gx.vq, gx.c[0], gx.c[1], gx.c[2], gx.c[3]};
  const double ay[7] = {gy.q, gy.uq, gy.vq, gy.c[0], gy.c[1], gy.c[2], gy.c[3]};
  for (int k = 0; k < 7; ++k) {
    st.at[k] = at[k];
    st.gx[k] = ax[k];
    st.gy[k] = ay[k];
  }
  st.colours = j.mode == kColourVary;
  st.width = double(j.dw);
  st.dst = j.dst;
  st.pitch = j.dpitch;
  using RowsFn = int (*)(const detail::Stretch&, int, int, detail::Row*);
  static const RowsFn kRowsOf[] = {detail::StretchRows, detail::StretchRows256, detail::StretchRows512};
  const RowsFn stretch_rows = kRowsOf[detail::Vectors()];
  for (int c = 0; c + 1 < ncuts; ++c) {
    const int a = cuts[c], b = cuts[c + 1];
    if (a == b) continue;
    // A row centre meets the outline of a convex polygon in exactly two of the edges' ranges
    // (none outside it), so every stretch with rows has two edges.
    const detail::EdgeLine* active[2];
    int nactive = 0;
    for (int i = 0; i < count; ++i)
      if (first[i] <= a && end[i] >= b && nactive < 2) active[nactive++] = &edges[i];
    if (nactive < 2) continue;
    st.a = *active[0];
    st.b = *active[1];
    for (int y = a; y < b;) {
      int room = 0;
      detail::Row* out = batch.Room(room);
      const int take = std::min(b - y, room);
      const int made = stretch_rows(st, y, y + take, out);
      if (j.solid) {
        for (int r = 0; r < made; ++r) FillSpan(out[r].dst, out[r].n, j.solid_px);
      } else {
        batch.Added(made);
      }
      y += take;
    }
  }
  batch.Flush();
}

void Triangle(const Job& j, const V& p0, const V& p1, const V& p2) {
  Grad gx, gy;
  if (!Plane(j, p0, p1, p2, gx, gy)) return;
  const V* pts[3] = {&p0, &p1, &p2};
  Polygon(j, pts, 3, p0, gx, gy);
}

// A convex quad whose fourth corner lies on the plane of the other three (any flat rectangle
// seen in perspective) is drawn in one piece: the same pixels as its two triangles, in half the
// spans.
bool WholeQuad(const Job& j, const V v[4]) {
  double cross[4];
  for (int i = 0; i < 4; ++i) {
    const V& a = v[i];
    const V& b = v[(i + 1) % 4];
    const V& c = v[(i + 2) % 4];
    cross[i] = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
  }
  bool convex = (cross[0] > 0 && cross[1] > 0 && cross[2] > 0 && cross[3] > 0) ||
                (cross[0] < 0 && cross[1] < 0 && cross[2] < 0 && cross[3] < 0);
  if (!convex) return false;
  Grad gx, gy;
  if (!Plane(j, v[0], v[1], v[3], gx, gy)) return false;
  // The fourth corner as the plane predicts it, against its own values.
  double dx = v[2].x - v[0].x, dy = v[2].y - v[0].y;
  auto close = [](double predicted, double a0, double a1, double a2, double a3) {
    double scale = std::max({std::fabs(a0), std::fabs(a1), std::fabs(a2), std::fabs(a3)});
    return std::fabs(predicted - a2) <= 1e-5 * scale + 1e-12;
  };
  if (!close(v[0].q + gx.q * dx + gy.q * dy, v[0].q, v[1].q, v[2].q, v[3].q)) return false;
  if (!close(v[0].uq + gx.uq * dx + gy.uq * dy, v[0].uq, v[1].uq, v[2].uq, v[3].uq)) return false;
  if (!close(v[0].vq + gx.vq * dx + gy.vq * dy, v[0].vq, v[1].vq, v[2].vq, v[3].vq)) return false;
  if (j.mode == kColourVary)
    for (int k = 0; k < 4; ++k)
      if (!close(v[0].c[k] + gx.c[k] * dx + gy.c[k] * dy, v[0].c[k], v[1].c[k], v[2].c[k], v[3].c[k])) return false;
  const V* pts[4] = {&v[0], &v[1], &v[2], &v[3]};
  Polygon(j, pts, 4, v[0], gx, gy);
  return true;
}

}  // namespace

namespace detail {

int StretchRows(const Stretch& st, int y0, int y1, Row* out) {
  int made = 0;
  for (int y = y0; y < y1; ++y) {
    const double py = y + 0.5;
    const double xa = st.a.At(py), xb = st.b.At(py);
    const double left = std::min(xa, xb), right = std::max(xa, xb);
    if (!(left < right)) continue;
    const double fx0 = std::max(std::ceil(left - 0.5), 0.0), fx1 = std::min(std::ceil(right - 0.5), st.width);
    if (!(fx0 < fx1)) continue;
    const double dx = fx0 + 0.5 - st.ox, dy = py - st.oy;
    const double q = st.at[0] + st.gx[0] * dx + st.gy[0] * dy;
    if (!(q > 0)) continue;
    Row& row = out[made++];
    const int x0 = int(fx0);
    row.dst = st.dst + std::size_t(y) * st.pitch + x0;
    row.n = int(fx1) - x0;
    row.q = float(q);
    row.uq = float(st.at[1] + st.gx[1] * dx + st.gy[1] * dy);
    row.vq = float(st.at[2] + st.gx[2] * dx + st.gy[2] * dy);
    if (st.colours)
      for (int k = 0; k < 4; ++k) row.c[k] = float(st.at[3 + k] + st.gx[3 + k] * dx + st.gy[3 + k] * dy);
  }
  return made;
}

namespace {

std::atomic<int> g_wide{-1};

int Supported() {
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return kAvx512;
  return __builtin_cpu_supports("avx2") ? kAvx2 : kNarrow;
}

}  // namespace

int Vectors() {
  int w = g_wide.load(std::memory_order_relaxed);
  if (w < 0) {
    w = Supported();
    g_wide.store(w, std::memory_order_relaxed);
  }
  return w;
}

int LimitVectors(int level) {
  int w = std::min(level, Supported());
  g_wide.store(w);
  return w;
}

}  // namespace detail

void RenderQuad(std::uint32_t* dst, int dst_w, int dst_h, int dst_pitch, const std::uint32_t* tex,
                int tw, int th, int tex_pitch, const QuadVertex corners[4], const gfx::Colour colours[4],
                int filter, const std::uint64_t* pairs) {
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
  j.pairs = pairs;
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
  // Worth a look at the texels only when they are far fewer than the pixels to draw.
  double area = std::fabs((v[2].x - v[0].x) * (v[3].y - v[1].y) - (v[3].x - v[1].x) * (v[2].y - v[0].y)) / 2;
  if (!vary && double(tw) * th * 8 <= area) {
    std::uint32_t t0 = tex[0];
    bool uniform = true;
    for (int y = 0; y < th && uniform; ++y)
      for (int x = 0; x < tw; ++x)
        if (tex[std::size_t(y) * j.tpitch + x] != t0) { uniform = false; break; }
    if (uniform) {
      // Exactly what sampling and modulating give for every pixel.
      __m128i t = Unpack(t0);
      if (j.mode != kColourNone)
        t = Mul(t, _mm_setr_epi16(short(j.m[0]), short(j.m[1]), short(j.m[2]), short(j.m[3]), 0, 0, 0, 0));
      j.solid = true;
      j.solid_px = Pack(t);
    }
  }
  if (WholeQuad(j, v)) return;
  Triangle(j, v[0], v[1], v[3]);
  Triangle(j, v[1], v[2], v[3]);
}

}  // namespace screen
