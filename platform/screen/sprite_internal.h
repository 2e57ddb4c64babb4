// Shared between 2D and 3D sprites.
#pragma once

#include "platform/screen/sprite.h"

namespace screen::detail {

// The pixels a sprite shows as a texture: its own, or a copy with colour-keyed texels made
// transparent, refreshed when the sprite's pixels or key changed. Null for no sprite.
cairo_surface_t* SpriteTexture(int id);

}  // namespace screen::detail
