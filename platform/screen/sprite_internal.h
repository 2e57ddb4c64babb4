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
// height rows. Made the second time the same pixels are asked for and kept until they change
// or until room is needed for newer ones; null before that, while the sprite is open for
// drawing, for textures narrower or lower than 2 or larger than kMaxPairTexels, and when the
// tables drawn in the current scene already fill kTexelPairsBudget.
constexpr std::size_t kMaxPairTexels = std::size_t(1) << 21;
const std::uint64_t* SpriteTexelPairs(int id);

// All tables together stay within this; the least recently drawn go first. A wall tile's
// 160 x 120 texture takes 151 KiB of pairs and a 1920 x 1080 wall shows about 190 tiles, 28 MiB:
// 64 MiB keeps the tiles of a larger window or of a wall scrolled back and forth, and even the
// largest table (kMaxPairTexels, 16 MiB) fits, while a wall of thousands scrolled through no
// longer holds a table for every tile it has shown.
constexpr std::size_t kTexelPairsBudget = std::size_t(64) << 20;

// A new 3D scene begins: tables asked for from now on are the ones it draws.
void StartTexelPairsScene();

// The bytes all tables take together, and whether a sprite holds one now.
std::size_t TexelPairsBytes();
bool HasTexelPairs(int id);

// Sets the budget (returning the old one) and frees every table.
std::size_t LimitTexelPairs(std::size_t bytes);

}  // namespace screen::detail
