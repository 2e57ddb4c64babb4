// 2D sprites: 32-bit pictures drawn on the screen, addressed by program-chosen numbers.
//
// A sprite is also a drawing output (SpriteOutput), and 3D sprites made from it always show its
// current pixels: after StopDrawing they pick up whatever was drawn into it. Sprites start
// opaque black. The transparent colour (colour key) makes pixels of exactly that RGB invisible in
// keyed displays and in 3D sprites; the programs use Rgb(232, 42, 140).
// Sprite calls belong to the user interface thread.
#pragma once

#include "platform/gfx/draw.h"

#include <cstdint>
#include <string>

namespace screen {

// Creation flags are accepted for the programs' sake; every sprite can be drawn into and used
// as a texture.
enum SpriteFlags : unsigned { kSpriteTexture = 1, kSpriteSystemMemory = 2, kSpriteAlpha = 4 };

// Results: the sprite number (>= 1) or 0. A number in use is freed first.
int CreateSprite(int id, int w, int h, unsigned flags = 0);
// From a picture file (PNG alpha kept); 0 when it does not decode.
int LoadSprite(int id, const std::string& path, unsigned flags = 0);
// From an image of the gfx registry.
int SpriteFromImage(int id, int image);
int CopySprite(int src, int id, unsigned flags = 0);
// A snapshot of the part (x, y, w, h) of the screen's back buffer; parts outside it are black.
int GrabSprite(int id, int x, int y, int w, int h, unsigned flags = 0);
void FreeSprite(int id);
void FreeAllSprites();
bool IsSprite(int id);
int SpriteWidth(int id);
int SpriteHeight(int id);
int SpriteCount();

constexpr gfx::Colour kNoKey = 0xFFFFFFFFu;
// Sets (an RGB colour) or clears (kNoKey) the colour key.
void TransparentSpriteColour(int id, gfx::Colour rgb);
gfx::Colour SpriteKey(int id);

// Drawing into a sprite.
gfx::Output SpriteOutput(int id);
// Surface of the sprite (owned by the sprite) and its pixel version, raised whenever drawing
// into it ends; 0 for no sprite.
cairo_surface_t* SpriteSurface(int id);
std::uint64_t SpriteVersion(int id);

// On the screen (outside or inside the 3D pass), clipped to the screen:
// plain copy of every pixel;
void DisplaySprite(int id, int x, int y);
// colour-keyed, blended with the sprite's alpha times intensity / 255 (255 = as it is, 0 = nothing).
void DisplayTransparentSprite(int id, int x, int y, int intensity = 255);

}  // namespace screen
