// Shared by the paths of the quad renderer: the per-span values and the per-pixel rules, so
// that the wide paths (AVX2, eight pixels at a time; AVX-512, sixteen) and the narrow path
// (SSE2, one pixel) compute exactly the same pixels.
#pragma once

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
  bool bilinear;
  int mode;           // ColourMode
  int m[4];           // constant factors 0..256 in memory order b, g, r, a
};

// Draw the span (the last few pixels in a masked block); return how many they drew, all of
// them. Both need tw, th >= 2 and a pitch below 32768 words.
int WideSpan(const Span& s);     // AVX2
int Wide512Span(const Span& s);  // AVX-512 F and BW

enum VectorLevel { kNarrow = 0, kAvx2 = 1, kAvx512 = 2 };
// The path in use: the widest the processor has, unless a test asked for a narrower one.
int Vectors();
// Asks for at most this path (never more than the processor has); returns the one now in use.
int LimitVectors(int level);

}  // namespace screen::detail
