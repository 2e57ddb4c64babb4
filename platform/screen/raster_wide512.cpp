// The widest path of the quad renderer: sixteen pixels at a time with AVX-512 (F and BW). Built
// with those instructions enabled (the whole file) and only called after VectorLevel() checked
// the processor. Every step mirrors the narrow path in raster.cpp lane by lane, so all paths
// give the same pixels; what the wider registers buy besides width is texel pairs fetched by
// gathers, masked tails and masked blends.
#include "platform/screen/raster_wide.h"

#include <immintrin.h>

#include <cstddef>

namespace screen::detail {

namespace {

// a + ((b - a) x w + 63) >> 7 of fields 0x00XX00YY, with w given as -w x 256: see the AVX2 path.
inline __m512i Lerp(__m512i a, __m512i b, __m512i nw) {
  return _mm512_sub_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), nw));
}

// The alpha-green fields of texels, 0x00AA00GG: a 16-bit shift leaves each high byte alone.
inline __m512i HighBytes(__m512i t) { return _mm512_srli_epi16(t, 8); }

inline __m512i Nearest(__m512 v) { return _mm512_cvtps_epi32(v); }

// What a block's pixels sample. The texels are fetched here, with the rest of the block's
// samples, rather than where they are blended: a fetch waits on a long chain (divide,
// conversions, address), and issued early it completes while other blocks' work goes on.
struct Sample {
  // Bilinear from gathers: texel pairs (left, right) of the upper and lower row of pixels 0-7
  // (t0, b0) and 8-15 (t1, b1). Bilinear from the texel pairs table: the four texels (upper
  // left, lower left, upper right, lower right) of pixels 4q + i in quarter q of t0, t1, b0, b1
  // for i = 0, 1, 2, 3. Point: t0.
  __m512i t0, t1, b0, b1;
  __m512i wu, wv;          // bilinear weights 0..128 as -w x 256, in both 16-bit halves
  __m512i frb, fag;        // colour factors per channel (kColourVary), in 16-bit halves
  __mmask16 keep;          // the lanes that hold pixels of the row
};

// As on the AVX2 path: a run of blocks gets its samples first, then blending, so that the
// divides and fetches of several blocks overlap.
constexpr int kChunkBlocks = 4;

// Gathers of the lanes in k, the others 0. The empty asm hides the mask's value from the
// compiler, which otherwise drops the zero source of a full mask and lets the gather wait on
// whatever its register held before.
inline __m512i GatherPairs(__mmask8 k, __m256i idx, const std::uint32_t* base) {
  asm("" : "+k"(k));
  return _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), k, idx, base, 4);
}
inline __m512i GatherTexels(__mmask16 k, __m512i idx, const std::uint32_t* base) {
  asm("" : "+k"(k));
  return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), k, idx, base, 4);
}

// The four texels around each of a block's pixels from the texel pairs table: one 16-byte read
// a pixel, which costs far less than gathering the texels in pairs.
inline void ReadQuads(const std::uint64_t* pairs, __m512i idx, __m512i* out) {
  // The offsets two at a time from the register (a store and sixteen loads back would wait
  // on the store).
  const __m256i lo = _mm512_castsi512_si256(idx), hi = _mm512_extracti64x4_epi64(idx, 1);
  const __m128i quarters[4] = {_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1), _mm256_castsi256_si128(hi),
                               _mm256_extracti128_si256(hi, 1)};
  std::uint64_t at2[8];
  for (int i = 0; i < 4; ++i) {
    const __m128i q = quarters[i];
    at2[2 * i] = std::uint64_t(_mm_cvtsi128_si64(q));
    at2[2 * i + 1] = std::uint64_t(_mm_extract_epi64(q, 1));
  }
  const auto quad = [&](int i) {
    const std::uint32_t at = std::uint32_t(at2[i >> 1] >> (i & 1 ? 32 : 0));
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + at));
  };
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    __m512i v = _mm512_castsi128_si512(quad(i));
    v = _mm512_inserti32x4(v, quad(i + 4), 1);
    v = _mm512_inserti32x4(v, quad(i + 8), 2);
    out[i] = _mm512_inserti32x4(v, quad(i + 12), 3);
  }
}

template <bool kBilinear, int kMode, bool kPairs = false>
void Draw(const Span& span, const Row* rows, int count) {
  // Locals: the stores into the destination could otherwise alias the span's fields.
  const std::uint32_t* const tex = span.tex;
  const std::uint64_t* const pairs = span.pairs;
  const __m512i pairs_pitch = _mm512_set1_epi32(span.tw + 1);
  const int tpitch = span.pitch;
  const Span s = span;
  const __m512i mask = _mm512_set1_epi32(0x00FF00FF);
  const __m512i k128 = _mm512_set1_epi16(128), k257 = _mm512_set1_epi16(257);
  const __m512 lanes = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512 fixed = _mm512_set1_ps(65536.0f);
  const __m512 GQ = _mm512_set1_ps(s.gq), GU = _mm512_set1_ps(s.gu), GV = _mm512_set1_ps(s.gv);
  const __m512i pitch = _mm512_set1_epi32(s.pitch);
  const __m512i mrb = _mm512_set1_epi32(s.m[2] << 16 | s.m[0]);
  const __m512i mag = _mm512_set1_epi32(s.m[3] << 16 | s.m[1]);
  const __m512i k32768 = _mm512_set1_epi32(32768), k127 = _mm512_set1_epi32(127), k128x = _mm512_set1_epi32(128);
  const __m512i umax = _mm512_set1_epi32(s.tw * 65536 - 32768), vmax = _mm512_set1_epi32(s.th * 65536 - 32768);
  const __m512i ulast = _mm512_set1_epi32(s.tw - 1), vlast = _mm512_set1_epi32(s.th - 1);
  const __m512i k255 = _mm512_set1_epi32(255), k1 = _mm512_set1_epi32(1);
  const __m512i zero = _mm512_setzero_si512();
  // The low byte of each 32-bit lane into both its 16-bit halves (weights and 255 - alpha fit
  // a byte): one shuffle instead of a shift and an or.
  const __m512i both = _mm512_setr4_epi32(int(0x80008000u), int(0x80048004u), int(0x80088008u), int(0x800C800Cu));
  // The same byte into the high byte of both halves: -w x 256 for the rounding multiply.
  const __m512i high_both = _mm512_setr4_epi32(0x00800080, 0x04800480, 0x08800880, 0x0C800C80);
  // Left and right texels of the pairs two gathers bring, in pixel order.
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  for (int r = 0; r < count; ++r) {
    const Row& row = rows[r];
    if (r + kRowsAhead < count) {
      const char* ahead = reinterpret_cast<const char*>(rows[r + kRowsAhead].dst);
      for (int off = -64; off < rows[r + kRowsAhead].n * 4 + 64; off += 64) _mm_prefetch(ahead + off, _MM_HINT_T0);
    }
    std::uint32_t* const dst = row.dst;
    const int n = row.n;
    const __m512 Q = _mm512_set1_ps(row.q), UQ = _mm512_set1_ps(row.uq), VQ = _mm512_set1_ps(row.vq);
    const int blocks = (n + 15) / 16;
    Sample samples[kChunkBlocks];
    for (int b0 = 0; b0 < blocks; b0 += kChunkBlocks) {
      const int bn = blocks - b0 < kChunkBlocks ? blocks - b0 : kChunkBlocks;
      for (int k = 0; k < bn; ++k) {
        Sample& sm = samples[k];
        const int live = n - (b0 + k) * 16 < 16 ? n - (b0 + k) * 16 : 16;
        sm.keep = __mmask16((1u << live) - 1);
        __m512 fi = _mm512_add_ps(_mm512_set1_ps(float((b0 + k) * 16)), lanes);
        // 65536 x z: u/z and v/z straight to 16.16 fixed point, as on the narrow path.
        __m512 z16 = _mm512_div_ps(fixed, _mm512_add_ps(Q, _mm512_mul_ps(fi, GQ)));
        __m512i U = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_add_ps(UQ, _mm512_mul_ps(fi, GU)), z16));
        __m512i V = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_add_ps(VQ, _mm512_mul_ps(fi, GV)), z16));
        if constexpr (kBilinear) {
          __m512i su = _mm512_sub_epi32(_mm512_min_epi32(_mm512_max_epi32(U, k32768), umax), k32768);
          __m512i sv = _mm512_sub_epi32(_mm512_min_epi32(_mm512_max_epi32(V, k32768), vmax), k32768);
          __m512i iu = _mm512_srli_epi32(su, 16), iv = _mm512_srli_epi32(sv, 16);
          __m512i wu = _mm512_and_si512(_mm512_srli_epi32(su, 9), k127);
          __m512i wv = _mm512_and_si512(_mm512_srli_epi32(sv, 9), k127);
          if constexpr (kPairs) {
            // The table repeats the last column and row, which the last texel (weight 0 there)
            // reads as its neighbours. Every lane reads: those past the row's end hold clamped,
            // so valid, positions.
            ReadQuads(pairs, _mm512_add_epi32(_mm512_madd_epi16(iv, pairs_pitch), iu), &sm.t0);
          } else {
            // On the last texel (weight 0 there) take the pair before it with full weight on its
            // right half: the same texel, and no read past the border.
            __mmask16 at_u = _mm512_cmpeq_epi32_mask(iu, ulast);
            __mmask16 at_v = _mm512_cmpeq_epi32_mask(iv, vlast);
            iu = _mm512_mask_sub_epi32(iu, at_u, iu, k1);
            iv = _mm512_mask_sub_epi32(iv, at_v, iv, k1);
            wu = _mm512_mask_or_epi32(wu, at_u, wu, k128x);
            wv = _mm512_mask_or_epi32(wv, at_v, wv, k128x);
            const __m512i idx = _mm512_add_epi32(_mm512_madd_epi16(iv, pitch), iu);
            const __m256i lo = _mm512_castsi512_si256(idx), hi = _mm512_extracti64x4_epi64(idx, 1);
            const __mmask8 klo = __mmask8(sm.keep), khi = __mmask8(sm.keep >> 8);
            sm.t0 = GatherPairs(klo, lo, tex);
            sm.t1 = GatherPairs(khi, hi, tex);
            sm.b0 = GatherPairs(klo, lo, tex + tpitch);
            sm.b1 = GatherPairs(khi, hi, tex + tpitch);
          }
          sm.wu = _mm512_shuffle_epi8(_mm512_sub_epi32(zero, wu), high_both);
          sm.wv = _mm512_shuffle_epi8(_mm512_sub_epi32(zero, wv), high_both);
        } else {
          __m512i iu = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(U, 16), zero), ulast);
          __m512i iv = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(V, 16), zero), vlast);
          sm.t0 = GatherTexels(sm.keep, _mm512_add_epi32(_mm512_madd_epi16(iv, pitch), iu), tex);
        }
        if constexpr (kMode == kColourVary) {
          const __m512 z = _mm512_mul_ps(z16, _mm512_set1_ps(1.0f / 65536.0f));
          auto channel = [&](int c) {
            return _mm512_mul_ps(_mm512_add_ps(_mm512_set1_ps(row.c[c]), _mm512_mul_ps(fi, _mm512_set1_ps(s.gc[c]))), z);
          };
          // The AVX2 path's packing, per 128-bit quarter: b b b b r r r r and g g g g a a a a.
          const __m512i k255w = _mm512_set1_epi16(255);
          __m512i br = _mm512_min_epu16(_mm512_packus_epi32(Nearest(channel(2)), Nearest(channel(0))), k255w);
          __m512i ga = _mm512_min_epu16(_mm512_packus_epi32(Nearest(channel(1)), Nearest(channel(3))), k255w);
          br = _mm512_add_epi16(br, _mm512_srli_epi16(br, 7));  // 0..255 -> 0..256
          ga = _mm512_add_epi16(ga, _mm512_srli_epi16(ga, 7));
          __m512i fa = _mm512_unpackhi_epi64(ga, ga);
          __m512i fa2 = _mm512_slli_epi16(fa, 1);
          br = _mm512_mulhi_epu16(_mm512_slli_epi16(br, 7), fa2);
          __m512i fg = _mm512_mulhi_epu16(_mm512_slli_epi16(ga, 7), fa2);
          sm.frb = _mm512_unpacklo_epi16(br, _mm512_unpackhi_epi64(br, br));
          sm.fag = _mm512_unpacklo_epi16(fg, fa);
        }
      }
      for (int k = 0; k < bn; ++k) {
        const Sample& sm = samples[k];
        // The last block may be short: its extra lanes hold no texels and write nothing.
        const __mmask16 keep = sm.keep;
        __m512i rb, ag;
        if constexpr (kBilinear) {
          __m512i tl, tr, bl, br;
          if constexpr (kPairs) {
            // Four by four transposes within each quarter.
            const __m512i a = _mm512_unpacklo_epi32(sm.t0, sm.t1), b = _mm512_unpacklo_epi32(sm.b0, sm.b1);
            const __m512i c = _mm512_unpackhi_epi32(sm.t0, sm.t1), d = _mm512_unpackhi_epi32(sm.b0, sm.b1);
            tl = _mm512_unpacklo_epi64(a, b);
            bl = _mm512_unpackhi_epi64(a, b);
            tr = _mm512_unpacklo_epi64(c, d);
            br = _mm512_unpackhi_epi64(c, d);
          } else {
            tl = _mm512_permutex2var_epi32(sm.t0, even, sm.t1);
            tr = _mm512_permutex2var_epi32(sm.t0, odd, sm.t1);
            bl = _mm512_permutex2var_epi32(sm.b0, even, sm.b1);
            br = _mm512_permutex2var_epi32(sm.b0, odd, sm.b1);
          }
          __m512i lrb = Lerp(_mm512_and_si512(tl, mask), _mm512_and_si512(bl, mask), sm.wv);
          __m512i lag = Lerp(HighBytes(tl), HighBytes(bl), sm.wv);
          __m512i rrb = Lerp(_mm512_and_si512(tr, mask), _mm512_and_si512(br, mask), sm.wv);
          __m512i rag = Lerp(HighBytes(tr), HighBytes(br), sm.wv);
          rb = Lerp(lrb, rrb, sm.wu);
          ag = Lerp(lag, rag, sm.wu);
        } else {
          rb = _mm512_and_si512(sm.t0, mask);
          ag = HighBytes(sm.t0);
        }
        if constexpr (kMode == kColourScale || kMode == kColourConst) {
          rb = _mm512_srli_epi16(_mm512_mullo_epi16(rb, mrb), 8);
          ag = _mm512_srli_epi16(_mm512_mullo_epi16(ag, mag), 8);
        } else if constexpr (kMode == kColourVary) {
          rb = _mm512_srli_epi16(_mm512_mullo_epi16(rb, sm.frb), 8);
          ag = _mm512_srli_epi16(_mm512_mullo_epi16(ag, sm.fag), 8);
        }
        __m512i src = _mm512_or_si512(rb, _mm512_slli_epi32(ag, 8));
        __m512i a = _mm512_srli_epi32(ag, 16);
        std::uint32_t* d = dst + (b0 + k) * 16;
        const __mmask16 opaque = _mm512_cmpeq_epi32_mask(a, k255);
        if ((opaque & keep) == keep) {
          // Opaque everywhere it draws: the destination need not be read.
          _mm512_mask_storeu_epi32(d, keep, src);
          continue;
        }
        // Lanes of alpha 0 add nothing (premultiplied) and keep dst: neither read nor written.
        const __mmask16 draw = keep & _mm512_test_epi32_mask(a, a);
        if (!draw) continue;
        // dst x (255 - a) / 255 with exact rounding, then plus the source. For t = dst x (255 - a)
        // + 128 (below 65536), (t + (t >> 8)) >> 8 is (t x 257) >> 16: one high-half multiply.
        __m512i ia = _mm512_sub_epi32(k255, a);
        ia = _mm512_shuffle_epi8(ia, both);
        __m512i dv = _mm512_maskz_loadu_epi32(draw, d);
        __m512i x = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(dv, mask), ia), k128), k257);
        __m512i y = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(HighBytes(dv), ia), k128), k257);
        // An opaque lane keeps nothing of dst (the rounding above gives 0 for a = 255).
        __m512i out = _mm512_add_epi8(src, _mm512_or_si512(x, _mm512_slli_epi32(y, 8)));
        _mm512_mask_storeu_epi32(d, draw, out);
      }
    }
  }
}

}  // namespace

int StretchRows512(const Stretch& st, int y0, int y1, Row* out) {
  // Eight rows at a time, each lane doing in double exactly what the scalar loop does for its
  // row; minimum and maximum may differ from it in the sign of a zero, which no later step sees.
  const __m512d half = _mm512_set1_pd(0.5), zero = _mm512_setzero_pd(), width = _mm512_set1_pd(st.width);
  const __m512d steps = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
  const __m512d ax0 = _mm512_set1_pd(st.a.x0), ay0 = _mm512_set1_pd(st.a.y0), aslope = _mm512_set1_pd(st.a.slope);
  const __m512d bx0 = _mm512_set1_pd(st.b.x0), by0 = _mm512_set1_pd(st.b.y0), bslope = _mm512_set1_pd(st.b.slope);
  const __m512d ox = _mm512_set1_pd(st.ox), oy = _mm512_set1_pd(st.oy);
  const int values = st.colours ? 7 : 3;
  constexpr int kCeil = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
  int made = 0;
  for (int y = y0; y < y1; y += 8) {
    const int rows = y1 - y < 8 ? y1 - y : 8;
    const __m512d py = _mm512_add_pd(_mm512_add_pd(_mm512_set1_pd(double(y)), steps), half);
    const __m512d xa = _mm512_add_pd(ax0, _mm512_mul_pd(_mm512_sub_pd(py, ay0), aslope));
    const __m512d xb = _mm512_add_pd(bx0, _mm512_mul_pd(_mm512_sub_pd(py, by0), bslope));
    const __m512d left = _mm512_min_pd(xa, xb), right = _mm512_max_pd(xa, xb);
    __mmask8 keep = __mmask8((1u << rows) - 1) & _mm512_cmp_pd_mask(left, right, _CMP_LT_OQ);
    const __m512d fx0 = _mm512_max_pd(_mm512_roundscale_pd(_mm512_sub_pd(left, half), kCeil), zero);
    const __m512d fx1 = _mm512_min_pd(_mm512_roundscale_pd(_mm512_sub_pd(right, half), kCeil), width);
    keep &= _mm512_cmp_pd_mask(fx0, fx1, _CMP_LT_OQ);
    const __m512d dx = _mm512_sub_pd(_mm512_add_pd(fx0, half), ox), dy = _mm512_sub_pd(py, oy);
    alignas(32) float v[7][8];
    for (int k = 0; k < values; ++k) {
      const __m512d value = _mm512_add_pd(_mm512_add_pd(_mm512_set1_pd(st.at[k]), _mm512_mul_pd(_mm512_set1_pd(st.gx[k]), dx)),
                                          _mm512_mul_pd(_mm512_set1_pd(st.gy[k]), dy));
      if (k == 0) keep &= _mm512_cmp_pd_mask(value, zero, _CMP_GT_OQ);
      _mm256_store_ps(v[k], _mm512_cvtpd_ps(value));
    }
    // Lanes left out may hold anything, even values beyond int: they are not read.
    alignas(32) int x0[8], x1[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(x0), _mm512_cvttpd_epi32(_mm512_maskz_mov_pd(keep, fx0)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(x1), _mm512_cvttpd_epi32(_mm512_maskz_mov_pd(keep, fx1)));
    made += PutRows<8>(st, y, keep, x0, x1, v, out + made);
  }
  return made;
}

void Wide512Rows(const Span& s, const Row* rows, int count) {
  using Fn = void (*)(const Span&, const Row*, int);
  static const Fn table[3][4] = {
      {Draw<false, 0>, Draw<false, 1>, Draw<false, 2>, Draw<false, 3>},
      {Draw<true, 0>, Draw<true, 1>, Draw<true, 2>, Draw<true, 3>},
      {Draw<true, 0, true>, Draw<true, 1, true>, Draw<true, 2, true>, Draw<true, 3, true>},
  };
  table[s.bilinear ? (s.pairs ? 2 : 1) : 0][s.mode & 3](s, rows, count);
}

}  // namespace screen::detail
