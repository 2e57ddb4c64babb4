// The wide path of the quad renderer: eight pixels at a time. Built with AVX2 enabled (the whole
// file) and only called after Vectors() checked the processor. Every step mirrors the narrow
// path in raster.cpp so that both give the same pixels.
#include "platform/screen/raster_wide.h"

#include <immintrin.h>

#include <cstddef>

namespace screen::detail {

namespace {

// a + ((b - a) x w + 63) >> 7 of fields 0x00XX00YY, the narrow path's rule, with w given as
// -w x 256 (0..128 weights fit as negatives: -32768 is w = 128). The rounding multiply gives
// ((b - a) x -w + 64) >> 7, whose negative is the rule's term: one multiply, no shift.
inline __m256i Lerp(__m256i a, __m256i b, __m256i nw) {
  return _mm256_sub_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), nw));
}

// The alpha-green fields of texels, 0x00AA00GG: a 16-bit shift leaves each high byte alone.
inline __m256i HighBytes(__m256i t) { return _mm256_srli_epi16(t, 8); }

// Colour channel (0..255 expected) to the nearest whole value (ties to even), unclamped, like
// FactorF before its clamp.
inline __m256i Nearest(__m256 v) { return _mm256_cvtps_epi32(v); }

// Product of 32-bit lanes that both hold 0..32767: one multiply-add of their 16-bit halves,
// cheaper than a full 32-bit multiply.
inline __m256i MulSmall(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }

// Left and right texels of each pixel's pairs, in pixel order.
inline void Split(const __m128i* x, __m256i& left, __m256i& right) {
  __m256i a = _mm256_set_m128i(_mm_unpacklo_epi64(x[4], x[5]), _mm_unpacklo_epi64(x[0], x[1]));
  __m256i b = _mm256_set_m128i(_mm_unpacklo_epi64(x[6], x[7]), _mm_unpacklo_epi64(x[2], x[3]));
  left = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
  right = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
}

// Where each pixel samples, and its colour factors: the part of a pixel that depends on its
// perspective divide.
struct Sample {
  __m256i idx;     // texel offset (bilinear: of the top left one of the four)
  __m256i wu, wv;  // bilinear weights 0..128 as -w x 256, in both 16-bit halves
  __m256i frb, fag;  // colour factors per channel (kColourVary), in 16-bit halves
};

// Spans go in chunks of this many blocks of eight: first where every pixel samples, then the
// texels and the blending. Each loop's body is then short enough for the processor to overlap
// several blocks, instead of waiting on each block's divide, conversions and texel loads in
// turn.
constexpr int kChunkBlocks = 8;

template <bool kBilinear, int kMode>
void Draw(const Span& span, const Row* rows, int count) {
  // Locals: the stores into the destination could otherwise alias the span's fields.
  const std::uint32_t* const tex = span.tex;
  const int tpitch = span.pitch;
  const Span s = span;
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 fixed = _mm256_set1_ps(65536.0f);
  const __m256 GQ = _mm256_set1_ps(s.gq), GU = _mm256_set1_ps(s.gu), GV = _mm256_set1_ps(s.gv);
  const __m256i pitch = _mm256_set1_epi32(s.pitch);
  const __m256i mrb = _mm256_set1_epi32(s.m[2] << 16 | s.m[0]);
  const __m256i mag = _mm256_set1_epi32(s.m[3] << 16 | s.m[1]);
  const __m256i k32768 = _mm256_set1_epi32(32768), k127 = _mm256_set1_epi32(127), k128x = _mm256_set1_epi32(128);
  const __m256i umax = _mm256_set1_epi32(s.tw * 65536 - 32768), vmax = _mm256_set1_epi32(s.th * 65536 - 32768);
  const __m256i ulast = _mm256_set1_epi32(s.tw - 1), vlast = _mm256_set1_epi32(s.th - 1);
  const __m256i k255 = _mm256_set1_epi32(255), lane_ids = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  // The low byte of each 32-bit lane into both its 16-bit halves (weights and 255 - alpha fit
  // a byte): one shuffle instead of a shift and an or.
  const __m256i both = _mm256_setr_epi8(0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12, -128,
                                        0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12, -128);
  // The same byte into the high byte of both halves: -w x 256 for the rounding multiply.
  const __m256i high_both = _mm256_setr_epi8(-128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12,
                                             -128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12);
  for (int r = 0; r < count; ++r) {
    const Row& row = rows[r];
    if (r + kRowsAhead < count) {
      const char* ahead = reinterpret_cast<const char*>(rows[r + kRowsAhead].dst);
      for (int off = -64; off < rows[r + kRowsAhead].n * 4 + 64; off += 64) _mm_prefetch(ahead + off, _MM_HINT_T0);
    }
    std::uint32_t* const dst = row.dst;
    const int n = row.n;
    const __m256 Q = _mm256_set1_ps(row.q), UQ = _mm256_set1_ps(row.uq), VQ = _mm256_set1_ps(row.vq);
    const int blocks = (n + 7) / 8;
    Sample samples[kChunkBlocks];
    for (int b0 = 0; b0 < blocks; b0 += kChunkBlocks) {
      const int bn = blocks - b0 < kChunkBlocks ? blocks - b0 : kChunkBlocks;
      for (int k = 0; k < bn; ++k) {
        Sample& sm = samples[k];
        __m256 fi = _mm256_add_ps(_mm256_set1_ps(float((b0 + k) * 8)), lanes);
        // 65536 x z: u/z and v/z straight to 16.16 fixed point, as on the narrow path.
        __m256 z16 = _mm256_div_ps(fixed, _mm256_add_ps(Q, _mm256_mul_ps(fi, GQ)));
        __m256i U = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(UQ, _mm256_mul_ps(fi, GU)), z16));
        __m256i V = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(VQ, _mm256_mul_ps(fi, GV)), z16));
        if constexpr (kBilinear) {
          __m256i su = _mm256_sub_epi32(_mm256_min_epi32(_mm256_max_epi32(U, k32768), umax), k32768);
          __m256i sv = _mm256_sub_epi32(_mm256_min_epi32(_mm256_max_epi32(V, k32768), vmax), k32768);
          __m256i iu = _mm256_srli_epi32(su, 16), iv = _mm256_srli_epi32(sv, 16);
          __m256i wu = _mm256_and_si256(_mm256_srli_epi32(su, 9), k127);
          __m256i wv = _mm256_and_si256(_mm256_srli_epi32(sv, 9), k127);
          // On the last texel (weight 0 there) read the pair before it with full weight on its
          // right half: the same texel, and no read past the border.
          __m256i at_u = _mm256_cmpeq_epi32(iu, ulast);
          __m256i at_v = _mm256_cmpeq_epi32(iv, vlast);
          iu = _mm256_add_epi32(iu, at_u);
          iv = _mm256_add_epi32(iv, at_v);
          wu = _mm256_or_si256(wu, _mm256_and_si256(at_u, k128x));
          wv = _mm256_or_si256(wv, _mm256_and_si256(at_v, k128x));
          sm.idx = _mm256_add_epi32(MulSmall(iv, pitch), iu);
          sm.wu = _mm256_shuffle_epi8(_mm256_sub_epi32(zero, wu), high_both);
          sm.wv = _mm256_shuffle_epi8(_mm256_sub_epi32(zero, wv), high_both);
        } else {
          __m256i iu = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(U, 16), zero), ulast);
          __m256i iv = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(V, 16), zero), vlast);
          sm.idx = _mm256_add_epi32(MulSmall(iv, pitch), iu);
        }
        if constexpr (kMode == kColourVary) {
          const __m256 z = _mm256_mul_ps(z16, _mm256_set1_ps(1.0f / 65536.0f));
          auto channel = [&](int c) {
            return _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(row.c[c]), _mm256_mul_ps(fi, _mm256_set1_ps(s.gc[c]))), z);
          };
          // Two channels per register in 16-bit lanes: packing with unsigned saturation is the
          // clamp at 0, one minimum the clamp at 255. Within each half of the register: b b b b
          // r r r r and g g g g a a a a, pixels in order.
          const __m256i k255w = _mm256_set1_epi16(255);
          __m256i br = _mm256_min_epu16(_mm256_packus_epi32(Nearest(channel(2)), Nearest(channel(0))), k255w);
          __m256i ga = _mm256_min_epu16(_mm256_packus_epi32(Nearest(channel(1)), Nearest(channel(3))), k255w);
          br = _mm256_add_epi16(br, _mm256_srli_epi16(br, 7));  // 0..255 -> 0..256
          ga = _mm256_add_epi16(ga, _mm256_srli_epi16(ga, 7));
          __m256i fa = _mm256_unpackhi_epi64(ga, ga);
          // (f x fa) >> 8 for f, fa up to 256 without leaving 16 bits: the high half of
          // (f << 7) x (fa << 1).
          __m256i fa2 = _mm256_slli_epi16(fa, 1);
          br = _mm256_mulhi_epu16(_mm256_slli_epi16(br, 7), fa2);
          __m256i fg = _mm256_mulhi_epu16(_mm256_slli_epi16(ga, 7), fa2);
          sm.frb = _mm256_unpacklo_epi16(br, _mm256_unpackhi_epi64(br, br));
          sm.fag = _mm256_unpacklo_epi16(fg, fa);
        }
      }
      for (int k = 0; k < bn; ++k) {
        const Sample& sm = samples[k];
        const int b = b0 + k;
        // The last block may be short: its extra lanes read clamped (so valid) texels and write nothing.
        const int live = n - b * 8 < 8 ? n - b * 8 : 8;
        __m256i rb, ag;
        if constexpr (kBilinear) {
          alignas(32) int idx[8];
          _mm256_store_si256(reinterpret_cast<__m256i*>(idx), sm.idx);
          __m128i top[8], bot[8];
  #pragma GCC unroll 8
          for (int i = 0; i < 8; ++i) {
            const std::uint32_t* p = tex + idx[i];
            top[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            bot[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + tpitch));
          }
          __m256i tl, tr, bl, br;
          Split(top, tl, tr);
          Split(bot, bl, br);
          __m256i lrb = Lerp(_mm256_and_si256(tl, mask), _mm256_and_si256(bl, mask), sm.wv);
          __m256i lag = Lerp(HighBytes(tl), HighBytes(bl), sm.wv);
          __m256i rrb = Lerp(_mm256_and_si256(tr, mask), _mm256_and_si256(br, mask), sm.wv);
          __m256i rag = Lerp(HighBytes(tr), HighBytes(br), sm.wv);
          rb = Lerp(lrb, rrb, sm.wu);
          ag = Lerp(lag, rag, sm.wu);
        } else {
          __m256i t = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex), sm.idx, 4);
          rb = _mm256_and_si256(t, mask);
          ag = HighBytes(t);
        }
        if constexpr (kMode == kColourScale || kMode == kColourConst) {
          rb = _mm256_srli_epi16(_mm256_mullo_epi16(rb, mrb), 8);
          ag = _mm256_srli_epi16(_mm256_mullo_epi16(ag, mag), 8);
        } else if constexpr (kMode == kColourVary) {
          rb = _mm256_srli_epi16(_mm256_mullo_epi16(rb, sm.frb), 8);
          ag = _mm256_srli_epi16(_mm256_mullo_epi16(ag, sm.fag), 8);
        }
        __m256i src = _mm256_or_si256(rb, _mm256_slli_epi32(ag, 8));
        __m256i a = _mm256_srli_epi32(ag, 16);
        std::uint32_t* d = dst + b * 8;
        __m256i is_opaque = _mm256_cmpeq_epi32(a, k255);
        const int live_bits = (1 << live) - 1;
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(is_opaque)) & live_bits) == live_bits) {
          // Opaque everywhere it draws: the destination need not be read.
          if (live == 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), src);
          else _mm256_maskstore_epi32(reinterpret_cast<int*>(d), _mm256_cmpgt_epi32(_mm256_set1_epi32(live), lane_ids), src);
        } else {
          // dst x (255 - a) / 255 with exact rounding, then plus the source; alpha 0 leaves dst.
          // For t = dst x (255 - a) + 128 (below 65536), (t + (t >> 8)) >> 8 is (t x 257) >> 16.
          const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(live), lane_ids);
          __m256i ia = _mm256_sub_epi32(k255, a);
          ia = _mm256_shuffle_epi8(ia, both);
          __m256i dv = _mm256_maskload_epi32(reinterpret_cast<const int*>(d), keep);
          const __m256i k257 = _mm256_set1_epi16(257);
          __m256i x = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(dv, mask), ia), k128), k257);
          __m256i y = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(HighBytes(dv), ia), k128), k257);
          // An opaque lane keeps nothing of dst (the rounding above gives 0 for a = 255).
          __m256i out = _mm256_add_epi8(src, _mm256_or_si256(x, _mm256_slli_epi32(y, 8)));
          _mm256_maskstore_epi32(reinterpret_cast<int*>(d), keep, out);
        }
      }
    }
  }
}

}  // namespace

int StretchRows256(const Stretch& st, int y0, int y1, Row* out) {
  // Four rows at a time, as on the AVX-512 path.
  const __m256d half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd(), width = _mm256_set1_pd(st.width);
  const __m256d steps = _mm256_setr_pd(0, 1, 2, 3);
  const __m256d ax0 = _mm256_set1_pd(st.a.x0), ay0 = _mm256_set1_pd(st.a.y0), aslope = _mm256_set1_pd(st.a.slope);
  const __m256d bx0 = _mm256_set1_pd(st.b.x0), by0 = _mm256_set1_pd(st.b.y0), bslope = _mm256_set1_pd(st.b.slope);
  const __m256d ox = _mm256_set1_pd(st.ox), oy = _mm256_set1_pd(st.oy);
  const int values = st.colours ? 7 : 3;
  constexpr int kCeil = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
  int made = 0;
  for (int y = y0; y < y1; y += 4) {
    const int rows = y1 - y < 4 ? y1 - y : 4;
    const __m256d py = _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(double(y)), steps), half);
    const __m256d xa = _mm256_add_pd(ax0, _mm256_mul_pd(_mm256_sub_pd(py, ay0), aslope));
    const __m256d xb = _mm256_add_pd(bx0, _mm256_mul_pd(_mm256_sub_pd(py, by0), bslope));
    const __m256d left = _mm256_min_pd(xa, xb), right = _mm256_max_pd(xa, xb);
    const __m256d fx0 = _mm256_max_pd(_mm256_round_pd(_mm256_sub_pd(left, half), kCeil), zero);
    const __m256d fx1 = _mm256_min_pd(_mm256_round_pd(_mm256_sub_pd(right, half), kCeil), width);
    __m256d keep = _mm256_and_pd(_mm256_cmp_pd(left, right, _CMP_LT_OQ), _mm256_cmp_pd(fx0, fx1, _CMP_LT_OQ));
    const __m256d dx = _mm256_sub_pd(_mm256_add_pd(fx0, half), ox), dy = _mm256_sub_pd(py, oy);
    alignas(16) float v[7][4];
    for (int k = 0; k < values; ++k) {
      const __m256d value = _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(st.at[k]), _mm256_mul_pd(_mm256_set1_pd(st.gx[k]), dx)),
                                          _mm256_mul_pd(_mm256_set1_pd(st.gy[k]), dy));
      if (k == 0) keep = _mm256_and_pd(keep, _mm256_cmp_pd(value, zero, _CMP_GT_OQ));
      _mm_store_ps(v[k], _mm256_cvtpd_ps(value));
    }
    // Lanes left out are zeroed first: they may hold values beyond int.
    alignas(16) int x0[4], x1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm256_cvttpd_epi32(_mm256_and_pd(keep, fx0)));
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), _mm256_cvttpd_epi32(_mm256_and_pd(keep, fx1)));
    made += PutRows<4>(st, y, unsigned(_mm256_movemask_pd(keep)) & ((1u << rows) - 1), x0, x1, v, out + made);
  }
  return made;
}

void WideRows(const Span& s, const Row* rows, int count) {
  using Fn = void (*)(const Span&, const Row*, int);
  static const Fn table[2][4] = {
      {Draw<false, 0>, Draw<false, 1>, Draw<false, 2>, Draw<false, 3>},
      {Draw<true, 0>, Draw<true, 1>, Draw<true, 2>, Draw<true, 3>},
  };
  table[s.bilinear ? 1 : 0][s.mode & 3](s, rows, count);
}

}  // namespace screen::detail
