// The BriefLZ block format: one block compressed in memory, as the answer cache stores it.
//
// A block starts with one literal byte; after it, 16-bit little-endian tag words supply
// control bits (most significant first) between the data bytes: 0 = a literal byte follows,
// 1 = a match: gamma2 code of (length - 2), gamma2 code of ((offset - 1) >> 8) + 2, then the
// low byte of (offset - 1). The depacked size is not in the block; the caller stores it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blz {

// Worst case of Pack for n input bytes.
constexpr size_t MaxPackedSize(size_t n) { return n + n / 8 + 64; }

// Packs n bytes into dst (capacity dstCapacity, at least MaxPackedSize(n) to be sure).
// Returns the packed size; 0 for empty input or when dst is too small.
size_t Pack(const uint8_t* src, size_t n, uint8_t* dst, size_t dstCapacity);

// Unpacks exactly depackedSize bytes into dst. Every read and every match is bounds-checked:
// false when the block is truncated, refers before the start of the output, would produce
// more than depackedSize bytes, or leaves packed bytes unused.
bool Depack(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t depackedSize);

// Whether Depack would succeed, found without any output memory: a block that claims a large
// size can be refused before that much is allocated.
bool Unpacks(const uint8_t* src, size_t srcSize, size_t depackedSize);

}  // namespace blz
