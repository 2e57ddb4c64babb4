#include "plugins/torvex/brieflz.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace blz {
namespace {

constexpr size_t kMinMatch = 4;
constexpr int kHashBits = 16;
constexpr int kMaxChain = 16;           // about what compression level 6 searches
constexpr size_t kWindow = size_t(1) << 17;  // farther matches rarely pay for their offset
constexpr size_t kNiceLength = 256;     // long enough: stop searching
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

struct Writer {
  uint8_t* dst;
  size_t cap;
  size_t pos = 0;
  size_t tagPos = SIZE_MAX;  // no tag word reserved yet
  uint32_t tag = 0;
  int bitsLeft = 0;
  bool overflow = false;

  void Byte(uint8_t b) {
    if (pos >= cap) { overflow = true; return; }
    dst[pos++] = b;
  }
  void StoreTag() {
    if (tagPos == SIZE_MAX) return;
    dst[tagPos] = uint8_t(tag & 0xFF);
    dst[tagPos + 1] = uint8_t((tag >> 8) & 0xFF);
  }
  // A new tag word is reserved exactly where the depacker will look for it: at the moment the
  // first of its bits is needed.
  void Bit(unsigned b) {
    if (bitsLeft == 0) {
      StoreTag();
      if (pos + 2 > cap) { overflow = true; tagPos = SIZE_MAX; return; }
      tagPos = pos;
      pos += 2;
      tag = 0;
      bitsLeft = 16;
    }
    tag = (tag << 1) | (b & 1u);
    --bitsLeft;
  }
  void Gamma(uint64_t v) {  // v >= 2
    int top = 63;
    while (!((v >> top) & 1u)) --top;
    for (int i = top - 1; i >= 0; --i) {
      Bit(unsigned((v >> i) & 1u));
      Bit(i > 0 ? 1u : 0u);
    }
  }
  void Finish() {
    if (tagPos == SIZE_MAX) return;
    tag <<= bitsLeft;
    StoreTag();
  }
};

inline size_t GammaBits(uint64_t v) {
  int top = 63;
  while (!((v >> top) & 1u)) --top;
  return size_t(top) * 2;
}

inline size_t MatchBits(size_t len, size_t off) {
  return 1 + GammaBits(len - 2) + GammaBits(((off - 1) >> 8) + 2) + 8;
}

inline uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

size_t Pack(const uint8_t* src, size_t n, uint8_t* dst, size_t dstCapacity) {
  if (n == 0 || src == nullptr || dst == nullptr) return 0;
  if (n >= kNone) return 0;
  Writer w{dst, dstCapacity};
  std::vector<uint32_t> head(size_t(1) << kHashBits, kNone);
  std::vector<uint32_t> prev(std::min(n, kWindow), kNone);  // a ring over the window
  auto insert = [&](size_t i) {
    if (i + kMinMatch > n) return;
    uint32_t h = Hash4(src + i);
    prev[i % kWindow] = head[h];
    head[h] = uint32_t(i);
  };

  w.Byte(src[0]);
  insert(0);
  size_t i = 1;
  while (i < n && !w.overflow) {
    size_t bestLen = 0, bestOff = 0;
    if (i + kMinMatch <= n) {
      uint32_t cand = head[Hash4(src + i)];
      uint32_t here;
      std::memcpy(&here, src + i, 4);
      for (int chain = 0; cand != kNone && chain < kMaxChain && i - cand < kWindow;
           ++chain, cand = prev[cand % kWindow]) {
        size_t len = 0, max = n - i;
        const uint8_t* a = src + cand;
        const uint8_t* b = src + i;
        uint32_t there;
        std::memcpy(&there, a, 4);
        if (there != here || (bestLen < max && a[bestLen] != b[bestLen])) continue;
        len = 4;
        while (len < max && a[len] == b[len]) ++len;
        if (len < kMinMatch) continue;
        size_t off = i - cand;
        // A longer match wins only when it is also cheaper per byte than what we have.
        if (len > bestLen && MatchBits(len, off) < 9 * len) {
          bestLen = len;
          bestOff = off;
          if (len == max || len >= kNiceLength) break;
        }
      }
    }
    if (bestLen >= kMinMatch) {
      w.Bit(1);
      w.Gamma(bestLen - 2);
      w.Gamma(((bestOff - 1) >> 8) + 2);
      w.Byte(uint8_t((bestOff - 1) & 0xFF));
      for (size_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
    } else {
      w.Bit(0);
      w.Byte(src[i]);
      insert(i);
      ++i;
    }
  }
  if (w.overflow) return 0;
  w.Finish();
  return w.pos;
}

namespace {

// One walk of a block. Without dst it only checks that the block is whole and unpacks to
// exactly depackedSize bytes: every length and offset is known without the bytes themselves.
bool Walk(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t depackedSize) {
  if (depackedSize == 0) return srcSize == 0;
  if (src == nullptr) return false;
  size_t sp = 0, dp = 0;
  uint32_t tag = 0x4000;  // one bit left, and it is 0: the block starts with a literal
  int bitsLeft = 1;
  bool ok = true;
  auto bit = [&]() -> unsigned {
    if (bitsLeft-- == 0) {
      if (sp + 2 > srcSize) { ok = false; return 0; }
      tag = uint32_t(src[sp]) | (uint32_t(src[sp + 1]) << 8);
      sp += 2;
      bitsLeft = 15;
    }
    unsigned b = (tag >> 15) & 1u;
    tag = (tag << 1) & 0xFFFFu;
    return b;
  };
  auto gamma = [&]() -> uint64_t {
    uint64_t v = 1;
    do {
      v = (v << 1) + bit();
      if (v > (uint64_t(1) << 40)) { ok = false; return 0; }
    } while (ok && bit());
    return v;
  };

  while (dp < depackedSize) {
    unsigned isMatch = bit();
    if (!ok) return false;
    if (isMatch) {
      uint64_t len = gamma() + 2;
      uint64_t hi = gamma();
      if (!ok || sp >= srcSize) return false;
      uint64_t off = ((hi - 2) << 8) + src[sp++] + 1;
      if (off > dp || len > depackedSize - dp) return false;
      if (dst) {
        const uint8_t* p = dst + dp - off;
        for (uint64_t k = 0; k < len; ++k) dst[dp + k] = p[k];  // may overlap forwards
      }
      dp += len;
    } else {
      if (sp >= srcSize) return false;
      if (dst) dst[dp] = src[sp];
      ++dp;
      ++sp;
    }
  }
  return sp == srcSize;
}

}  // namespace

bool Depack(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t depackedSize) {
  if (depackedSize > 0 && dst == nullptr) return false;
  return Walk(src, srcSize, dst, depackedSize);
}

bool Unpacks(const uint8_t* src, size_t srcSize, size_t depackedSize) {
  return Walk(src, srcSize, nullptr, depackedSize);
}

}  // namespace blz
