// Small encoders that make test pictures of every kind the decoders read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace testpic {

using Bytes = std::vector<std::uint8_t>;
// Straight RGBA of pixel (x, y).
struct Rgba { std::uint8_t r, g, b, a; };
using PixelFn = std::function<Rgba(int x, int y)>;

// colour_type: 0 grey, 2 RGB, 3 palette (colours taken from the first 256 distinct pixels),
// 4 grey + alpha, 6 RGB + alpha. depth 8 or 16 (not for palette).
Bytes Png(int w, int h, int colour_type, const PixelFn& px, int depth = 8, bool interlaced = false);
Bytes Jpeg(int w, int h, const PixelFn& px, bool grey = false, int quality = 90);
// Palette indices via index_of; `transparent` = index shown transparent (-1 none).
Bytes Gif(int w, int h, const std::vector<Rgba>& palette, const std::function<int(int, int)>& index_of,
          int transparent = -1, bool interlaced = false);
// bpp 24 or 32 (plain), 8 (palette from index_of % 256 of grey levels) or 16 (5-6-5 bit fields).
Bytes Bmp(int w, int h, int bpp, const PixelFn& px, bool top_down = false);

}  // namespace testpic
