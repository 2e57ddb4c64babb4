// Shared between 2D and 3D sprites.
#pragma once

#include "platform/screen/sprite.h"

#include <cstddef>
#include <cstdint>

namespace screen::detail {

// The pixels a sprite shows as a texture: its own, or a copy with colour-keyed texels made
// transparent, refreshed when the sprite's pixels or key changed. Null for no sprite.
cairo_surface_t* SpriteTexture(int id);

// The texture's texels in vertical pairs, for bilinear sampling: entry (x, y) holds texel (x, y)
// in its low half and (x, y + 1) in its high half, so that the four texels around a point are
// one 16-byte read. The last row and column repeat, as the edges clamp: width + 1 entries a row,
// height rows. Made the second time the same pixels are
// asked for and kept until they change; null before that, while the sprite is open for drawing,
// and for textures narrower or lower than 2 or larger than kMaxPairTexels.
constexpr std::size_t kMaxPairTexels = std::size_t(1) << 21;
const std::uint64_t* SpriteTexelPairs(int id);

}  // namespace screen::detail
