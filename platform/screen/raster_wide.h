// Shared by the paths of the quad renderer: the per-span values and the per-pixel rules, so
// that the wide paths (AVX2, eight pixels at a time; AVX-512, sixteen) and the narrow path
// (SSE2, one pixel) compute exactly the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace screen::detail {

enum ColourMode { kColourNone = 0, kColourScale = 1, kColourConst = 2, kColourVary = 3 };

// One span of a row: pixel i (from 0) has 1/z = q + i x gq, u/z = uq + i x gu, v/z = vq + i x gv
// and colour channels / z = c[k] + i x gc[k], all in float, evaluated exactly in this order.
struct Span {
  std::uint32_t* dst;
  int n;
  float q, gq, uq, gu, vq, gv;
  float c[4], gc[4];  // r, g, b, a (0..255) / z, for kColourVary
  const std::uint32_t* tex;
  int tw, th, pitch;  // texture size and pitch in words
  // The texels in vertical pairs (see RenderQuad), or null; only the AVX-512 path reads them.
  const std::uint64_t* pairs;
  bool bilinear;
  int mode;           // ColourMode
  int m[4];           // constant factors 0..256 in memory order b, g, r, a
};

// The per-row part of a span: what Span holds in dst, n, q, uq, vq and c.
struct Row {
  std::uint32_t* dst;
  int n;
  float q, uq, vq;
  float c[4];
};

// An edge of a polygon: its x at row centre py.
struct EdgeLine {
  double x0, y0, slope;
  double At(double py) const { return x0 + (py - y0) * slope; }
};

// A stretch of rows of a polygon that the same two edges cross, with the plane of its values:
// value k at pixel centre (x, y) is at[k] + gx[k] x (x - ox) + gy[k] x (y - oy), evaluated in
// exactly this order, in double; the values are 1/z, u/z, v/z and, when `colours`, the colour
// channels / z.
struct Stretch {
  EdgeLine a, b;
  double ox, oy;
  double at[7], gx[7], gy[7];
  bool colours;
  double width;        // pixels lie in [0, width)
  std::uint32_t* dst;  // the destination's row 0
  int pitch;           // in words
};

// The rows y in [y0, y1) of a stretch that hold a pixel centre between its edges, with 1/z > 0
// at their first pixel, go to out[] (room for y1 - y0 rows) in order; returns how many. All
// three give the same rows; call the wide ones only after Vectors() said so.
int StretchRows(const Stretch& st, int y0, int y1, Row* out);

// The vector forms' last step: the rows y + i of the lanes i set in `lanes`, from their first and
// end pixel x0[i], x1[i] and values v[k][i], appended to out; returns how many.
template <int kLanes>
int PutRows(const Stretch& st, int y, unsigned lanes, const int* x0, const int* x1, const float (*v)[kLanes], Row* out) {
  int made = 0;
  for (; lanes != 0; lanes &= lanes - 1) {
    const int i = __builtin_ctz(lanes);
    Row& row = out[made++];
    row.dst = st.dst + std::size_t(y + i) * st.pitch + x0[i];
    row.n = x1[i] - x0[i];
    row.q = v[0][i];
    row.uq = v[1][i];
    row.vq = v[2][i];
    if (st.colours)
      for (int k = 0; k < 4; ++k) row.c[k] = v[3 + k][i];
  }
  return made;
}

int StretchRows256(const Stretch& st, int y0, int y1, Row* out);  // AVX2, four rows at a time
int StretchRows512(const Stretch& st, int y0, int y1, Row* out);

// Draw rows of one polygon, each a span with the shared values of s (the last few pixels of
// each in a masked block). The constants of a polygon are set up once, not once per row. Both
// need tw, th >= 2 and a pitch below 32768 words.
void WideRows(const Span& s, const Row* rows, int count);     // AVX2
void Wide512Rows(const Span& s, const Row* rows, int count);  // AVX-512 F and BW

// How many rows ahead the wide paths ask for the destination: a quad's rows lie a screen pitch
// apart, each in pages of its own, where the processor's own prefetching does not follow, so
// without this each row waits on its first lines.
constexpr int kRowsAhead = 3;

enum VectorLevel { kNarrow = 0, kAvx2 = 1, kAvx512 = 2 };
// The path in use: the widest the processor has, unless a test asked for a narrower one.
int Vectors();
// Asks for at most this path (never more than the processor has); returns the one now in use.
int LimitVectors(int level);

}  // namespace screen::detail
